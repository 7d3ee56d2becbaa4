#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace gtl {

namespace {
// Numbers the mappings of this process, in their names.
std::atomic<int32_t> s_nMappingCounter{0};
// Mapped reads and writes of at least this many bytes are copied by the system.
constexpr uint64_t st_CopyBySystemAtLeast = 4096;
} // namespace

GtuWinMappedFile::GtuWinMappedFile(int iHandle, const char* acName) : GtuWinFile(iHandle, acName) { }

GtuWinMappedFile::GtuWinMappedFile(const char* acName) : GtuWinFile(acName) { }

GtuWinMappedFile::~GtuWinMappedFile()
{
    GTU_NOTHROW_BEGIN("GtuWinMappedFile::~GtuWinMappedFile")
        OnClose();
    GTU_NOTHROW_END
}

bool GtuWinMappedFile::PrepareFileMapping(uint64_t nSize, bool bReadOnly)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::PrepareFileMapping")
        if (!IsOpen()) return false;
        // The views of a mapping that only grows are kept (and later moved to the larger size), so
        // the pages they show stay mapped; otherwise they go with the old mapping.
        struct KeptViews {
            View read, write;
            ~KeptViews()
            {
                UnmapView(read);
                UnmapView(write);
            }
        } kept;
        if (m_bMapped && bReadOnly == m_bReadOnly && nSize >= m_nMappingSize) {
            std::swap(kept.read, m_readView);
            std::swap(kept.write, m_writeView);
        }
        // Only the writing view goes (as OnFlush does while mapped): syncing the file first would
        // wait for the device, which mapping it does not need.
        UnmapView(m_writeView);
        CloseFileMapping();
        m_nLogicalPosition = GtuWinFile::OnGetPosition();
        const int32_t nCounter = s_nMappingCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        char acName[64];
        gtx_sprintf(acName, sizeof acName, "%d_GtuWinMappedFile_%d", static_cast<int>(::getpid()), nCounter);
        m_strMappingName = acName;
        if (nSize == 0) return false; // a mapping of no bytes could hand out no view
        const uint64_t nMappingSize = std::max(nSize, GetAllocationGranularity());
        if (nMappingSize > static_cast<uint64_t>(INT64_MAX)) return false;
        try {
            const uint64_t nLength = GtuWinFile::OnGetLength();
            if (bReadOnly) {
                // Mended: a view past the end of the file would fault when read.
                if (nMappingSize > nLength) return false;
            } else {
                const int iFlags = ::fcntl(GetHandle(), F_GETFL);
                if (iFlags < 0 || (iFlags & O_ACCMODE) != O_RDWR) return false;
                // Mended: the grown bytes are allocated now, so a full device is a failure here and
                // never a fault when a view of them is written.
                if (nMappingSize > nLength
                    && ::posix_fallocate(GetHandle(), static_cast<off_t>(nLength),
                                         static_cast<off_t>(nMappingSize - nLength))
                        != 0) {
                    if (::ftruncate(GetHandle(), static_cast<off_t>(nLength)) != 0) {
                        // The file keeps what was allocated; nothing maps it.
                    }
                    return false;
                }
                ::futimens(GetHandle(), nullptr);
            }
        } catch (const GtuException&) {
            HandleException();
        }
        m_bMapped = true;
        m_nMappingSize = nMappingSize;
        m_bReadOnly = bReadOnly;
        std::swap(kept.read, m_readView);
        std::swap(kept.write, m_writeView);
        return true;
    GTU_TRY_END
}

void GtuWinMappedFile::UnmapView(View& view)
{
    if (view.pBase) ::munmap(view.pBase, static_cast<size_t>(view.nEnd - view.nStart));
    view = View{};
}

void GtuWinMappedFile::CloseFileMapping()
{
    GTU_TRY_BEGIN("GtuWinMappedFile::CloseFileMapping")
        if (m_bMapped && !m_bReadOnly) ::futimens(GetHandle(), nullptr);
        UnmapView(m_readView);
        UnmapView(m_writeView);
        if (!m_bMapped) return;
        m_bMapped = false;
        m_nMappingSize = 0;
        m_bReadOnly = true;
        GtuWinFile::OnSeek(static_cast<int64_t>(m_nLogicalPosition), GTU_SEEK_BEGIN);
    GTU_TRY_END
}

void* GtuWinMappedFile::GetMappedPointer(uint64_t nOffset, uint64_t nSize, View* pView, bool bForReading)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::GetMappedPointer")
        GTU_REQUIRE(pView != nullptr, "pView != NULL");
        if (!m_bMapped || (!bForReading && m_bReadOnly)) return nullptr;
        if (nOffset > m_nMappingSize || nSize > m_nMappingSize - nOffset || m_bDirectBufferInUse) return nullptr;
        View& view = *pView;
        if (view.pBase && view.nStart == 0 && nOffset + nSize > view.nEnd) {
            // A view kept from a smaller mapping of the same file grows with the pages it maps.
            void* pBase = ::mremap(view.pBase, static_cast<size_t>(view.nEnd), static_cast<size_t>(m_nMappingSize),
                                   MREMAP_MAYMOVE);
            if (pBase != MAP_FAILED) view = View{pBase, 0, m_nMappingSize};
        }
        if (!view.pBase || nOffset < view.nStart || nOffset + nSize > view.nEnd) {
            UnmapView(view);
            // One view covers the whole mapping: a 64-bit process has the address space for it,
            // and it is made once per mapping rather than once per access.
            void* pBase = ::mmap(nullptr, static_cast<size_t>(m_nMappingSize),
                                 bForReading ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, GetHandle(), 0);
            if (pBase == MAP_FAILED) return nullptr;
            view = View{pBase, 0, m_nMappingSize};
        }
        m_bDirectBufferInUse = true;
        return static_cast<char*>(view.pBase) + (nOffset - view.nStart);
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::MappedTransfer(bool bWrite, void* pBuffer, uint64_t nCount)
{
    if (nCount == 0) return 0;
    const uint64_t nAt = m_nLogicalPosition;
    if (nCount < st_CopyBySystemAtLeast) {
        void* p = OnGetDirectBuffer(!bWrite, nAt, nCount);
        GTU_REQUIRE(p != nullptr, "fail to get view.");
        if (bWrite)
            std::memcpy(p, pBuffer, static_cast<size_t>(nCount));
        else
            std::memcpy(pBuffer, p, static_cast<size_t>(nCount));
        OnReleaseDirectBuffer();
    } else {
        SystemCopy(bWrite, pBuffer, nCount, nAt);
    }
    OnSeek(static_cast<int64_t>(nAt + nCount), GTU_SEEK_BEGIN);
    return nCount;
}

uint64_t GtuWinMappedFile::CopyAt(bool bWrite, void* pBuffer, uint64_t nCount, uint64_t nOffset)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::CopyAt")
        return SystemCopy(bWrite, pBuffer, nCount, nOffset);
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::SystemCopy(bool bWrite, void* pBuffer, uint64_t nCount, uint64_t nOffset)
{
    // The same rules as a view; the bytes go by the system's copy into the same pages the views
    // show, which spares a page fault per page.
    const bool bInMapping = m_bMapped && nOffset <= m_nMappingSize && nCount <= m_nMappingSize - nOffset;
    GTU_REQUIRE(bInMapping && !m_bDirectBufferInUse && !(bWrite && m_bReadOnly), "fail to get view.");
    GTU_REQUIRE(Transfer(bWrite, pBuffer, nCount, static_cast<int64_t>(nOffset)) == nCount, "fail to get view.");
    return nCount;
}

uint64_t GtuWinMappedFile::GatherAt(const Piece* pPieces, int nPieces, uint64_t nOffset)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::GatherAt")
        GTU_REQUIRE(pPieces != nullptr && nPieces >= 0 && nPieces <= 4, "nPieces <= 4");
        iovec aVectors[4];
        for (int i = 0; i < nPieces; ++i)
            aVectors[i] = {const_cast<void*>(pPieces[i].pData), static_cast<size_t>(pPieces[i].nCount)};
        return VectorTransfer(true, aVectors, nPieces, nOffset);
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::ScatterAt(const Target* pTargets, int nTargets, uint64_t nOffset)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::ScatterAt")
        GTU_REQUIRE(pTargets != nullptr && nTargets >= 0 && nTargets <= 4, "nPieces <= 4");
        iovec aVectors[4];
        for (int i = 0; i < nTargets; ++i) aVectors[i] = {pTargets[i].pData, static_cast<size_t>(pTargets[i].nCount)};
        return VectorTransfer(false, aVectors, nTargets, nOffset);
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::VectorTransfer(bool bWrite, iovec* pVectors, int nVectors, uint64_t nOffset)
{
    // Empty pieces are left out; the pieces together must lie within the mapping.
    uint64_t nTotal = 0;
    int nKept = 0;
    for (int i = 0; i < nVectors; ++i) {
        if (pVectors[i].iov_len == 0) continue;
        GTU_REQUIRE(pVectors[i].iov_len <= m_nMappingSize - std::min(nTotal, m_nMappingSize), "fail to get view.");
        nTotal += pVectors[i].iov_len;
        pVectors[nKept++] = pVectors[i];
    }
    const bool bInMapping = m_bMapped && nOffset <= m_nMappingSize && nTotal <= m_nMappingSize - nOffset;
    GTU_REQUIRE(bInMapping && !m_bDirectBufferInUse && !(bWrite && m_bReadOnly), "fail to get view.");
    uint64_t nDone = 0;
    iovec* pNext = pVectors;
    try {
        while (nKept > 0) {
            const auto nAt = static_cast<off_t>(nOffset + nDone);
            const ssize_t iRet
                = bWrite ? ::pwritev(GetHandle(), pNext, nKept, nAt) : ::preadv(GetHandle(), pNext, nKept, nAt);
            if (iRet < 0 && errno == EINTR) continue;
            GTU_REQUIRE(iRet >= 0, "iRet != 0");
            GTU_REQUIRE(iRet != 0, bWrite ? "liNumberOfBytesWritten == (size_t)nCount" : "fail to get view.");
            nDone += static_cast<uint64_t>(iRet);
            // Past the pieces moved whole, into the one moved in part.
            for (auto n = static_cast<size_t>(iRet); n > 0;) {
                const size_t nTaken = std::min(n, pNext->iov_len);
                pNext->iov_base = static_cast<char*>(pNext->iov_base) + nTaken;
                pNext->iov_len -= nTaken;
                n -= nTaken;
                if (pNext->iov_len == 0) {
                    ++pNext;
                    --nKept;
                }
            }
        }
    } catch (const GtuException&) {
        HandleException();
    }
    return nDone;
}

uint64_t GtuWinMappedFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnRead")
        if (!m_bMapped) return GtuWinFile::OnRead(pBuffer, nCount);
        return MappedTransfer(false, pBuffer, nCount);
    GTU_TRY_END
}

void GtuWinMappedFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnWrite")
        if (!m_bMapped) return GtuWinFile::OnWrite(pBuffer, nCount);
        MappedTransfer(true, const_cast<void*>(pBuffer), nCount);
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnSeek")
        if (!m_bMapped) return GtuWinFile::OnSeek(iOffset, iOrigin);
        const auto nOffset = static_cast<uint64_t>(iOffset);
        if (iOrigin == GTU_SEEK_BEGIN)
            m_nLogicalPosition = nOffset;
        else if (iOrigin == GTU_SEEK_CURRENT)
            m_nLogicalPosition += nOffset;
        else if (iOrigin == GTU_SEEK_END)
            m_nLogicalPosition = OnGetLength() + nOffset;
        else
            GTU_REQUIRE(false, "unknown nFrom value.");
        return m_nLogicalPosition;
    GTU_TRY_END
}

uint64_t GtuWinMappedFile::OnGetPosition()
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnGetPosition")
        return m_bMapped ? m_nLogicalPosition : GtuWinFile::OnGetPosition();
    GTU_TRY_END
}

void GtuWinMappedFile::OnFlush()
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnFlush")
        if (!m_bMapped) return GtuWinFile::OnFlush();
        UnmapView(m_writeView);
    GTU_TRY_END
}

void* GtuWinMappedFile::OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize)
{
    GTU_TRY_BEGIN("GtuWinMappedFile::OnGetDirectBuffer")
        return GetMappedPointer(nOffset, nSize, bForReading ? &m_readView : &m_writeView, bForReading);
    GTU_TRY_END
}

} // namespace gtl
