/*
 * Puts one memory block between callers and another GtuFile, so that small reads or writes are
 * gathered into larger ones. The first OnRead or OnWrite allocates the block and fixes the
 * direction; the opposite call is then refused. When loading, m_pCurrent to m_pEnd is the unread
 * data; when storing, the block's start to m_pCurrent is data not yet passed on. OnFlush brings
 * the underlying file level with the caller's position, which is why OnSeek and the destructor go
 * through it.
 */
#include "qomall/qom/src/gtl_utility/gtubufferfile.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <cstring>

namespace gtl {

GtuBufferFile::GtuBufferFile(GtuFile* pUnderlying, int32_t nBufferSize)
    : m_nBufferSize(nBufferSize), m_pFile(pUnderlying)
{
}

// Passes on what is still buffered, so the underlying file must still be usable here. An exception
// from the flush does not leave the destructor.
GtuBufferFile::~GtuBufferFile()
{
    GTU_NOTHROW_BEGIN("GtuBufferFile::~GtuBufferFile")
        OnFlush();
        GTU_NOTHROW_END_WITH("GtuBufferFile::Flush")
}

// Runs on first use, so a bad size or a null file is reported by the first read or write and not
// by the constructor.
void GtuBufferFile::Allocate()
{
    GTU_REQUIRE(m_nBufferSize > 0 && m_pFile != nullptr, "m_nBufferSize > 0");
    m_pBuffer = std::make_unique<unsigned char[]>(static_cast<size_t>(m_nBufferSize));
}

// Calls the underlying OnRead until nWanted bytes arrived or it delivers nothing.
uint64_t GtuBufferFile::ReadUnderlying(unsigned char* pTarget, uint64_t nWanted)
{
    uint64_t nDone = 0;
    while (nDone < nWanted) {
        const uint64_t nRead = m_pFile->OnRead(pTarget + nDone, nWanted - nDone);
        if (nRead == 0) break;
        nDone += nRead;
    }
    return nDone;
}

// Serves a request in three steps: buffered bytes, then whole blocks straight into the caller's
// memory, then a refill for the remainder. A result below nCount means the underlying file
// delivered nothing more.
uint64_t GtuBufferFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuBufferFile::OnRead")
        if (!m_pBuffer) {
            Allocate();
            m_bLoading = true;
            // Both pointers at the end mean an empty buffer, so the first read goes on to the
            // underlying file.
            m_pCurrent = m_pEnd = m_pBuffer.get() + m_nBufferSize;
        }
        if (nCount == 0) return 0;
        GTU_REQUIRE(pBuffer != nullptr, "lpBuf != NULL");
        GTU_REQUIRE(m_bLoading, "IsLoading()");
        auto* pTarget = static_cast<unsigned char*>(pBuffer);
        const uint64_t nBuffered = std::min<uint64_t>(static_cast<uint64_t>(m_pEnd - m_pCurrent), nCount);
        std::memcpy(pTarget, m_pCurrent, static_cast<size_t>(nBuffered));
        m_pCurrent += nBuffered;
        uint64_t nLeft = nCount - nBuffered;
        if (nLeft == 0) return nCount;
        pTarget += nBuffered;

        const uint64_t nSize = static_cast<uint64_t>(m_nBufferSize);
        // With a 4096-byte buffer and 10000 bytes left, 8192 are read directly and 1808 come from
        // the refill.
        const uint64_t nDirect = nLeft - nLeft % nSize;
        if (nDirect > 0) {
            const uint64_t nRead = ReadUnderlying(pTarget, nDirect);
            // The buffer is already used up here, so the position stays right without touching its
            // pointers.
            if (nRead < nDirect) return nBuffered + nRead;
            pTarget += nDirect;
            nLeft -= nDirect;
            if (nLeft == 0) return nCount;
        }
        // Refill: up to one buffer, stopping once the bytes still wanted are in.
        uint64_t nFilled = 0;
        while (nFilled < nSize && nFilled < nLeft) {
            const uint64_t nRead = m_pFile->OnRead(m_pBuffer.get() + nFilled, nSize - nFilled);
            if (nRead == 0) break;
            nFilled += nRead;
        }
        m_pCurrent = m_pBuffer.get();
        m_pEnd = m_pBuffer.get() + nFilled;
        const uint64_t nCopy = std::min(nFilled, nLeft);
        std::memcpy(pTarget, m_pCurrent, static_cast<size_t>(nCopy));
        m_pCurrent += nCopy;
        // If 1808 bytes were wanted and the refill brought 1000, the result is nCount - 808.
        return nCount - (nLeft - nCopy);
    GTU_TRY_END
}

void GtuBufferFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuBufferFile::OnWrite")
        if (!m_pBuffer) {
            Allocate();
            m_bLoading = false;
            m_pCurrent = m_pBuffer.get();
            m_pEnd = m_pBuffer.get() + m_nBufferSize;
        }
        if (nCount == 0) return;
        GTU_REQUIRE(pBuffer != nullptr, "lpBuf != NULL");
        GTU_REQUIRE(!m_bLoading, "IsStoring()");
        const auto* pSource = static_cast<const unsigned char*>(pBuffer);
        // New bytes first top up the buffer, so a flush forced by a large write passes on a full
        // block.
        const uint64_t nFits = std::min<uint64_t>(static_cast<uint64_t>(m_pEnd - m_pCurrent), nCount);
        std::memcpy(m_pCurrent, pSource, static_cast<size_t>(nFits));
        m_pCurrent += nFits;
        uint64_t nLeft = nCount - nFits;
        if (nLeft == 0) return;
        pSource += nFits;
        // Must come before the direct write to keep the bytes in order; it also resets m_pCurrent
        // to the start, where the remainder, always shorter than the buffer, is then copied.
        OnFlush();
        const uint64_t nSize = static_cast<uint64_t>(m_nBufferSize);
        const uint64_t nDirect = nLeft - nLeft % nSize;
        m_pFile->OnWrite(pSource, nDirect);
        std::memcpy(m_pCurrent, pSource + nDirect, static_cast<size_t>(nLeft - nDirect));
        m_pCurrent += nLeft - nDirect;
    GTU_TRY_END
}

// Does nothing before the first read or write.
void GtuBufferFile::OnFlush()
{
    GTU_TRY_BEGIN("GtuBufferFile::OnFlush")
        if (!m_pBuffer) return;
        if (m_bLoading) {
            const auto nUnread = static_cast<int64_t>(m_pEnd - m_pCurrent);
            if (nUnread > 0) {
                // The underlying file has read ahead of the caller, so it is moved back by the
                // unread count. Emptying the buffer afterwards makes the next read fetch from
                // there.
                m_pFile->OnSeek(-nUnread, GTU_SEEK_CURRENT);
                m_pCurrent = m_pEnd;
            }
        } else if (m_pCurrent > m_pBuffer.get()) {
            const auto nBuffered = static_cast<uint64_t>(m_pCurrent - m_pBuffer.get());
            m_pCurrent = m_pBuffer.get(); // dropped even when the write fails, so a retry cannot duplicate
            m_pFile->OnWrite(m_pBuffer.get(), nBuffered);
        }
    GTU_TRY_END
}

uint64_t GtuBufferFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuBufferFile::OnSeek")
        OnFlush();
        return m_pFile->OnSeek(iOffset, iOrigin);
    GTU_TRY_END
}

// Gives the caller's position: with the underlying file at 4096 and 1000 bytes unread it is 3096;
// with 1000 bytes waiting to be written it is 5096.
uint64_t GtuBufferFile::OnGetPosition()
{
    GTU_TRY_BEGIN("GtuBufferFile::OnGetPosition")
        const uint64_t nUnderlying = m_pFile->OnGetPosition();
        if (!m_pBuffer) return nUnderlying;
        if (m_bLoading) return nUnderlying - static_cast<uint64_t>(m_pEnd - m_pCurrent);
        return nUnderlying + static_cast<uint64_t>(m_pCurrent - m_pBuffer.get());
    GTU_TRY_END
}

uint64_t GtuBufferFile::OnGetLength()
{
    GTU_TRY_BEGIN("GtuBufferFile::OnGetLength")
        const uint64_t nUnderlying = m_pFile->OnGetLength();
        if (m_bLoading) return nUnderlying;
        // Pending bytes count only where they reach past the end: length 100 with 30 bytes pending
        // at 90 gives 120, but at 20 it stays 100.
        return std::max(nUnderlying, OnGetPosition());
    GTU_TRY_END
}

} // namespace gtl
