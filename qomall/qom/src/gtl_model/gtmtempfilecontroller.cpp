/*
 * Turns file ids into paths inside one temporary directory, and finds, opens, copies and removes
 * the files there. Two routes lead to a path. Lookup and removal hand FilePathIn the directory's
 * present path and get an empty text while there is none, so they never make the directory.
 * Opening and adding a stored file by path go through PrepareFilePath, which checks the id, makes
 * the directory when needed and then forms the path.
 */
#include "qomall/qom/src/gtl_model/gtmtempfilecontroller.h"

#include "qomall/qom/src/gtl_model/gtmfullpathstoredfile.h"
#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtufilepath.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <unistd.h>

namespace gtl {

GtmTempFileController::GtmTempFileController()
    : m_pzTemporaryDirectory(std::make_unique<GtuTemporaryDirectory>(GtuString()))
{
}

GtmTempFileController::~GtmTempFileController()
{
    // Resetting here rather than leaving it to the member's own destructor keeps an error of the
    // removal inside the guard; an exception leaving a destructor would end the process.
    GTU_NOTHROW_BEGIN("GtmTempFileController::~GtmTempFileController")
        m_pzTemporaryDirectory.reset();
    GTU_NOTHROW_END
}

std::string GtmTempFileController::GetDirectoryPath() const
{
    GTU_TRY_BEGIN("GtmTempFileController::GetDirectoryPath")
        GTU_REQUIRE(m_pzTemporaryDirectory != nullptr, "m_pzTemporaryDirectory != NULL");
        return m_pzTemporaryDirectory->GetPath();
    GTU_TRY_END
}

std::string GtmTempFileController::OpenDirectory()
{
    GTU_TRY_BEGIN("GtmTempFileController::OpenDirectory")
        GTU_REQUIRE(m_pzTemporaryDirectory != nullptr, "m_pzTemporaryDirectory != NULL");
        m_pzTemporaryDirectory->Open();
        return m_pzTemporaryDirectory->GetPath();
    GTU_TRY_END
}

std::string GtmTempFileController::FilePathIn(const std::string& strDirectory, const std::string& strFileId) const
{
    // Mended: before the directory exists the path would be the bare id, relative to the current directory.
    if (strDirectory.empty()) return std::string();
    // safety: an id must stay a file name inside the directory
    if (!GtxIsPlainFileName(strFileId)) return std::string();
    GtuFilePath path(strDirectory);
    path.AppendName(strFileId);
    // The result is in the process-wide string code, which is why OnIsFileExist converts it back
    // before it asks the system.
    return GtuString(path.GetPath(), GTU_STRING_CODE_ACP).GetString();
}

std::string GtmTempFileController::PrepareFilePath(const std::string& strFileId)
{
    // safety: refused before the directory is made, so an unsafe id leaves nothing behind
    GTU_REQUIRE(GtxIsPlainFileName(strFileId), "IsPlainFileName(strFileId)");
    return FilePathIn(OpenDirectory(), strFileId);
}

bool GtmTempFileController::OnIsFileExist(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnIsFileExist")
        const std::string strPath = FilePathIn(GetDirectoryPath(), strFileId);
        if (strPath.empty()) return false;
        // F_OK asks only whether the name exists, so a file that may not be read counts as present
        // too.
        return ::access(GtuString(strPath, GtxGetDefaultStringCode()).GetAcpString().c_str(), F_OK) == 0;
    GTU_TRY_END
}

void GtmTempFileController::OnAddAbstractStoredFile(const std::string& strFileId,
                                                    GtuRefCountPtr<GtmAbstractStoredFile> pzStoredFile)
{
    GTU_TRY_BEGIN("GtmFileStorage::OnAddAbstractStoredFile")
        GTU_REQUIRE(!pzStoredFile.IsNull(), "!pzStoredFile.IsNull()");
        // Mended: a stored file of this very file would be emptied by opening it to write; the
        // copy by path recognises the same file and leaves it as it is.
        if (auto* pPathFile = dynamic_cast<GtmFullPathStoredFile*>(pzStoredFile.Get())) {
            pPathFile->CopyTo(PrepareFilePath(strFileId));
            return;
        }
        // Other kinds of stored file take the base class's way; the pointer is moved on and must
        // not be used after this.
        GtmFileStorage::OnAddAbstractStoredFile(strFileId, std::move(pzStoredFile));
    GTU_TRY_END
}

GtuRefCountPtr<GtmAbstractStoredFile> GtmTempFileController::OnGetAbstractStoredFile(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnGetAbstractStoredFile")
        GTU_REQUIRE(OnIsFileExist(strFileId), "IsFileExist(strFileId)");
        // An unsafe id has already failed the existence test, so PrepareFilePath only has to form
        // the path here.
        return GtuRefCountPtr<GtmAbstractStoredFile>(
            new GtmFullPathStoredFile(GtuString(PrepareFilePath(strFileId), GtxGetDefaultStringCode())));
    GTU_TRY_END
}

// Nothing here keeps the new file object, so it belongs to the caller.
GtuFile* GtmTempFileController::OpenFile(const std::string& strFileId, const char* acMode)
{
    return new GtuStdioFile(PrepareFilePath(strFileId).c_str(), acMode);
}

// Even a read makes the directory when it is not there yet; the open itself then fails, as "rb"
// creates no file.
GtuFile* GtmTempFileController::OnOpenFileToRead(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnOpenFileToRead")
        return OpenFile(strFileId, "rb");
    GTU_TRY_END
}

// The mode "wb" creates the file or empties the one already there.
GtuFile* GtmTempFileController::OnOpenFileToWrite(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnOpenFileToWrite")
        return OpenFile(strFileId, "wb");
    GTU_TRY_END
}

// The mode "rb+" keeps the contents but creates nothing, so the file must have been written
// before.
GtuFile* GtmTempFileController::OnOpenFileToReadWrite(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnOpenFileToReadWrite")
        return OpenFile(strFileId, "rb+");
    GTU_TRY_END
}

void GtmTempFileController::OnRemoveFile(const std::string& strFileId)
{
    GTU_TRY_BEGIN("GtmTempFileController::OnRemoveFile")
        const std::string strPath = FilePathIn(GetDirectoryPath(), strFileId);
        if (!strPath.empty()) gtx_remove(strPath.c_str());
    GTU_TRY_END
}

} // namespace gtl
