#include "qomall/qom/src/gtl_utility/gtuwinfile.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace gtl {

namespace {
// The most one read or write call is asked for; larger counts loop.
constexpr uint64_t st_MaxPiece = uint64_t{1} << 30;
} // namespace

GtuWinFile::GtuWinFile(int iHandle, const char* acName) : m_iHandle(iHandle)
{
    if (acName) m_strName = GtuString(acName, GtxGetDefaultStringCode());
}

GtuWinFile::GtuWinFile(const char* acName)
{
    if (!Open(acName)) GtxThrowFileException(GTU_FILE_GENERIC, acName);
}

GtuWinFile::~GtuWinFile()
{
    GTU_NOTHROW_BEGIN("GtuWinFile::~GtuWinFile")
        Close();
    GTU_NOTHROW_END
}

void GtuWinFile::HandleException()
{
    GtxTraceError("GtuWinFile::HandleException", 0, "", __FILE__, __LINE__);
    throw;
}

bool GtuWinFile::Open(const char* acName)
{
    GTU_TRY_BEGIN("GtuWinFile::Open")
        Close();
        if (!acName) return false;
        m_strName = GtuString(acName, GtxGetDefaultStringCode());
        const std::string strPath = m_strName.GetAcpString();
        // Safe form: a temporary file is always new and private, so a name that already exists
        // (perhaps planted as a link in a shared folder) is refused rather than emptied.
        m_iHandle = ::open(strPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_iHandle == INVALID_HANDLE) {
            m_strName = GtuString();
            return false;
        }
        ::unlink(strPath.c_str()); // deleted on close, and after a crash too
        return true;
    GTU_TRY_END
}

void GtuWinFile::Close()
{
    GTU_TRY_BEGIN("GtuWinFile::Close")
        OnClose();
        if (m_iHandle == INVALID_HANDLE) return;
        const int iRet = ::close(m_iHandle);
        m_iHandle = INVALID_HANDLE;
        m_strName = GtuString();
        GTU_REQUIRE(iRet == 0 || errno == EINTR, "CloseHandle(m_hFile)");
    GTU_TRY_END
}

void GtuWinFile::OnClose() { }

std::string GtuWinFile::OnGetFilePath()
{
    GTU_TRY_BEGIN("GtuWinFile::OnGetFilePath")
        return m_strName.GetString();
    GTU_TRY_END
}

uint64_t GtuWinFile::Transfer(bool bWrite, void* pBuffer, uint64_t nCount, int64_t iOffset)
{
    uint64_t nDone = 0;
    try {
        // Mended: the count is 64-bit; one call never carries more than st_MaxPiece bytes.
        while (nDone < nCount) {
            char* p = static_cast<char*>(pBuffer) + nDone;
            const size_t nPiece = static_cast<size_t>(std::min(nCount - nDone, st_MaxPiece));
            const off_t iAt = static_cast<off_t>(iOffset + static_cast<int64_t>(nDone));
            const ssize_t iRet = bWrite
                ? (iOffset < 0 ? ::write(m_iHandle, p, nPiece) : ::pwrite(m_iHandle, p, nPiece, iAt))
                : (iOffset < 0 ? ::read(m_iHandle, p, nPiece) : ::pread(m_iHandle, p, nPiece, iAt));
            if (iRet < 0 && errno == EINTR) continue;
            GTU_REQUIRE(iRet >= 0, "iRet != 0");
            if (iRet == 0 && !bWrite) break; // end of the file
            GTU_REQUIRE(iRet != 0, "liNumberOfBytesWritten == (size_t)nCount");
            nDone += static_cast<uint64_t>(iRet);
        }
    } catch (const GtuException&) {
        HandleException();
    }
    return nDone;
}

uint64_t GtuWinFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuWinFile::OnRead")
        return Transfer(false, pBuffer, nCount, -1);
    GTU_TRY_END
}

void GtuWinFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuWinFile::OnWrite")
        Transfer(true, const_cast<void*>(pBuffer), nCount, -1);
    GTU_TRY_END
}

uint64_t GtuWinFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuWinFile::OnSeek")
        static constexpr int s_origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        GTU_REQUIRE(iOrigin >= 0 && iOrigin <= 2, "unknown nFrom value.");
        off_t iNew = -1;
        try {
            iNew = ::lseek(m_iHandle, static_cast<off_t>(iOffset), s_origins[iOrigin]);
            // Mended: a failed move (before the start, closed file) is an error, not a position.
            GTU_REQUIRE(iNew >= 0, "iRet != 0");
        } catch (const GtuException&) {
            HandleException();
        }
        return static_cast<uint64_t>(iNew);
    GTU_TRY_END
}

uint64_t GtuWinFile::OnGetPosition()
{
    GTU_TRY_BEGIN("GtuWinFile::OnGetPosition")
        return GtuWinFile::OnSeek(0, GTU_SEEK_CURRENT);
    GTU_TRY_END
}

void GtuWinFile::OnFlush()
{
    GTU_TRY_BEGIN("GtuWinFile::OnFlush")
        try {
            const int iRet = ::fsync(m_iHandle);
            // A descriptor that cannot be synchronised (a pipe, a special file) has nothing to push.
            GTU_REQUIRE(iRet == 0 || errno == EINVAL || errno == EROFS, "iRet != 0");
        } catch (const GtuException&) {
            HandleException();
        }
    GTU_TRY_END
}

uint64_t GtuWinFile::OnGetLength()
{
    GTU_TRY_BEGIN("GtuWinFile::OnGetLength")
        struct stat info { };
        try {
            GTU_REQUIRE(::fstat(m_iHandle, &info) == 0, "iRet != 0");
        } catch (const GtuException&) {
            HandleException();
        }
        return static_cast<uint64_t>(info.st_size);
    GTU_TRY_END
}

} // namespace gtl
