/*
 * Swaps a memory file into the archive for the scope's lifetime; Close gives the real file back
 * before it appends the collected bytes. The saved file pointer doubles as the mark that the swap
 * is still in force.
 */
#include "qomall/qom/src/gtl_model/gtmarchivememfilescope.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmArchiveMemFileScope::GtmArchiveMemFileScope(GtmArchive& ar) : m_ar(ar), m_pSavedFile(nullptr)
{
    GTU_TRY_BEGIN("GtmArchiveMemFileScope::GtmArchiveMemFileScope")
        m_pMemFile = std::make_unique<GtuMemFile>(1024, nullptr);
        m_pSavedFile = m_ar.RedirectToFile(m_pMemFile.get());
    GTU_TRY_END
}

GtmArchiveMemFileScope::~GtmArchiveMemFileScope()
{
    GTU_NOTHROW_BEGIN("GtmArchiveMemFileScope::~GtmArchiveMemFileScope")
        RestoreFile(); // the bytes still buffered go to the memory file and are dropped with it
    GTU_NOTHROW_END
}

void GtmArchiveMemFileScope::RestoreFile()
{
    GTU_TRY_BEGIN("GtmArchiveMemFileScope::RestoreFile")
        if (!m_pSavedFile) return;
        GtuFile* pSaved = m_pSavedFile;
        // Cleared before the restore, so a later call, such as the destructor's after Close,
        // returns at once.
        m_pSavedFile = nullptr;
        m_ar.RestoreFileAfterFlush(pSaved);
    GTU_TRY_END
}

void GtmArchiveMemFileScope::Close()
{
    GTU_TRY_BEGIN("GtmArchiveMemFileScope::Close")
        RestoreFile();
        m_ar.AppendFileBytes(m_pMemFile.get(), m_pMemFile->OnGetLength());
    GTU_TRY_END
}

} // namespace gtl
