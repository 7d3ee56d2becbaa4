/*
 * Buffers a file in memory and switches to disk when a write would end beyond the limit. Calls go
 * to whichever file is current, and only OnWrite can trigger the switch. The switch is one way:
 * once the disk file is set it stays in use, even if later writes are small.
 */
#include "qomall/qom/src/gtl_utility/gtuspillfile.h"

#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtutemporarydirectory.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuwinfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace gtl {

namespace {
constexpr uint64_t st_MemFileBlockSize = 1024;
constexpr uint64_t st_CopyPieceSize = uint64_t{1} << 20;
} // namespace

GtuSpillFile::GtuSpillFile(uint64_t nMemoryLimit)
    : m_nMemoryLimit(nMemoryLimit), m_pMemFile(std::make_unique<GtuMemFile>(st_MemFileBlockSize, nullptr))
{
}

// Defined here because the header only forward-declares the two file classes, and destroying their
// unique_ptr members needs the complete types.
GtuSpillFile::~GtuSpillFile() = default;

GtuFile* GtuSpillFile::Current() const
{
    if (m_pDiskFile) return m_pDiskFile.get();
    return m_pMemFile.get();
}

void GtuSpillFile::Spill()
{
    GTU_TRY_BEGIN("GtuSpillFile::Spill")
        std::string strPath = GtxGetTemporaryPath() + "/gtl-spill-XXXXXX";
        // safety: a new private file of our own (mkostemp: O_EXCL, mode 0600), unlinked at once
        const int iHandle = ::mkostemp(strPath.data(), O_CLOEXEC);
        if (iHandle < 0) GtxThrowFileException(GTU_FILE_GENERIC, strPath.c_str());
        ::unlink(strPath.c_str());
        // The name is already gone, so the open handle is the only way to reach the bytes.
        auto pDiskFile = std::make_unique<GtuWinFile>(iHandle, nullptr);
        const uint64_t nPosition = m_pMemFile->OnGetPosition();
        m_pMemFile->OnSeek(0, GTU_SEEK_BEGIN);
        GtxCopyFile(m_pMemFile.get(), pDiskFile.get(), st_CopyPieceSize);
        // Copying moves the position, so the caller's is put back: if it stood at 300 of 900
        // bytes, the pending write must still land at 300.
        pDiskFile->OnSeek(static_cast<int64_t>(nPosition), GTU_SEEK_BEGIN);
        // Installed only after the whole copy has succeeded; if an earlier step throws, the memory
        // file remains current with its bytes.
        m_pDiskFile = std::move(pDiskFile);
        m_pMemFile.reset();
    GTU_TRY_END
}

uint64_t GtuSpillFile::OnRead(void* pBuffer, uint64_t nCount)
{
    return Current()->OnRead(pBuffer, nCount);
}

void GtuSpillFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuSpillFile::OnWrite")
        if (!m_pDiskFile) {
            const uint64_t nPosition = m_pMemFile->OnGetPosition();
            // With limit 1000 and position 990, 10 bytes stay in memory and 11 spill, since 990
            // exceeds 989. The count is tested first so that the subtraction cannot wrap.
            if (nCount > m_nMemoryLimit || nPosition > m_nMemoryLimit - nCount) Spill();
        }
        Current()->OnWrite(pBuffer, nCount);
    GTU_TRY_END
}

uint64_t GtuSpillFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    return Current()->OnSeek(iOffset, iOrigin);
}

uint64_t GtuSpillFile::OnGetPosition()
{
    return Current()->OnGetPosition();
}

uint64_t GtuSpillFile::OnGetLength()
{
    return Current()->OnGetLength();
}

} // namespace gtl
