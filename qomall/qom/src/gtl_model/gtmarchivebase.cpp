/*
 * Moves bytes between callers and a file through one fixed buffer, in one direction per archive.
 * While storing, m_pBufferStart to m_pCurrent holds bytes not yet handed to m_pFile; while
 * loading, m_pCurrent to m_pEnd holds bytes read ahead but not yet consumed. Write and Read pass
 * whole multiples of the buffer size around the buffer. The file's position therefore runs behind
 * or ahead of the archive's until Flush makes the two agree, so Flush has to come before other use
 * of the file.
 */
#include "qomall/qom/src/gtl_model/gtmarchivebase.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>

namespace gtl {

GtmArchiveBase::GtmArchiveBase(GtuFile* pFile, uint32_t nMode, int32_t nBufferSize)
    : m_nMode(nMode), m_nBufferSize(nBufferSize)
{
    GTU_TRY_BEGIN("GtmArchiveBase::GtmArchiveBase")
        GTU_REQUIRE(pFile != nullptr, "pFile != NULL");
        // A reservation must fit in one buffer; the widest compact integer of GtmArchive takes 9
        // bytes (the byte 255 and an i64).
        GTU_REQUIRE(nBufferSize >= 16, "nBufferSize >= 16");
        m_strFilePath = pFile->OnGetFilePath();
        m_pOwnedBufferFile = std::make_unique<GtuBufferFile>(pFile, nBufferSize);
        m_pFile = m_pOwnedBufferFile.get();
        m_pBuffer = std::make_unique<unsigned char[]>(static_cast<size_t>(nBufferSize));
        m_pBufferStart = m_pBuffer.get();
        m_pBufferEnd = m_pBufferStart + nBufferSize;
        m_pCurrent = m_pEnd = IsLoading() ? m_pBufferEnd : m_pBufferStart; // the first read refills
    GTU_TRY_END
}

GtmArchiveBase::~GtmArchiveBase()
{
    // Two guarded blocks, so that Abort still releases the buffer file when Close throws. With
    // GTM_ARCHIVE_NO_CLOSE nothing is flushed here, and bytes still buffered are dropped.
    GTU_NOTHROW_BEGIN("GtmArchiveBase::~GtmArchiveBase")
        if (m_pFile && (m_nMode & GTM_ARCHIVE_NO_CLOSE) == 0) Close();
    GTU_NOTHROW_END
    GTU_NOTHROW_BEGIN("GtmArchiveBase::~GtmArchiveBase")
        Abort();
    GTU_NOTHROW_END
}

void GtmArchiveBase::RequireFile(int32_t iCauseForWrongMode, bool bForLoading)
{
    // Tested before the mode, so a closed archive reports the generic cause in either direction.
    if (!m_pFile) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, m_strFilePath); // closed
    if (IsLoading() != bForLoading) GtxThrowArchiveException(iCauseForWrongMode, m_strFilePath);
}

void GtmArchiveBase::MakeRoomForWrite(size_t n)
{
    GTU_TRY_BEGIN("GtmArchiveBase::Write")
        RequireFile(GTM_ARCHIVE_READ_ONLY, false);
        Flush();
        GTU_REQUIRE(n <= static_cast<size_t>(m_nBufferSize), "n <= m_nBufferSize");
    GTU_TRY_END
}

// Fills the buffer, flushes it, writes whole buffer sizes directly and keeps the rest. With a
// 4096-byte buffer holding 4000 bytes, writing 10000 takes 96 to fill it, 8192 directly and leaves
// 1712 buffered.
void GtmArchiveBase::Write(const void* pData, size_t n)
{
    GTU_TRY_BEGIN("GtmArchiveBase::Write")
        RequireFile(GTM_ARCHIVE_READ_ONLY, false);
        if (n == 0) return;
        const auto* pSource = static_cast<const unsigned char*>(pData);
        const size_t nFits = std::min(n, static_cast<size_t>(m_pBufferEnd - m_pCurrent));
        std::memcpy(m_pCurrent, pSource, nFits);
        m_pCurrent += nFits;
        size_t nLeft = n - nFits;
        if (nLeft == 0) return;
        pSource += nFits;
        Flush();
        const size_t nDirect = nLeft - nLeft % static_cast<size_t>(m_nBufferSize);
        if (nDirect) m_pFile->OnWrite(pSource, nDirect);
        std::memcpy(m_pCurrent, pSource + nDirect, nLeft - nDirect);
        m_pCurrent += nLeft - nDirect;
    GTU_TRY_END
}

// Returns fewer than n bytes at the end of the file instead of throwing, so callers must check the
// count. With a 4096-byte buffer and 100 bytes unread, reading 9000 takes those 100, then 8192
// directly, then 708 from a refill.
size_t GtmArchiveBase::Read(void* pData, size_t n)
{
    GTU_TRY_BEGIN("GtmArchiveBase::Read")
        RequireFile(GTM_ARCHIVE_WRITE_ONLY, true);
        if (n == 0) return 0;
        auto* pTarget = static_cast<unsigned char*>(pData);
        const size_t nBuffered = std::min(n, static_cast<size_t>(m_pEnd - m_pCurrent));
        std::memcpy(pTarget, m_pCurrent, nBuffered);
        m_pCurrent += nBuffered;
        size_t nDone = nBuffered;
        const size_t nSize = static_cast<size_t>(m_nBufferSize);
        const size_t nDirectEnd = nDone + (n - nDone) - (n - nDone) % nSize;
        while (nDone < nDirectEnd) {
            const uint64_t nRead = m_pFile->OnRead(pTarget + nDone, nDirectEnd - nDone);
            if (nRead == 0) return nDone;
            nDone += static_cast<size_t>(nRead);
        }
        if (nDone == n) return n;
        // Refill one buffer and hand out what is still wanted.
        uint64_t nFilled = 0;
        // OnRead may deliver less than asked; the loop stops once the wanted bytes are in, even if
        // the buffer is not full.
        while (nFilled < nSize && nDone + nFilled < n) {
            const uint64_t nRead = m_pFile->OnRead(m_pBufferStart + nFilled, nSize - nFilled);
            if (nRead == 0) break;
            nFilled += nRead;
        }
        m_pCurrent = m_pBufferStart;
        m_pEnd = m_pBufferStart + nFilled;
        const size_t nCopy = std::min(static_cast<size_t>(nFilled), n - nDone);
        std::memcpy(pTarget + nDone, m_pCurrent, nCopy);
        m_pCurrent += nCopy;
        return nDone + nCopy;
    GTU_TRY_END
}

// nMissing counts the bytes lacking beyond the unread ones: with 3 unread, an 8-byte value needs
// 5. A total larger than the buffer also ends as end of file.
void GtmArchiveBase::FillBuffer(uint32_t nMissing)
{
    GTU_TRY_BEGIN("GtmArchiveBase::FillBuffer")
        RequireFile(GTM_ARCHIVE_WRITE_ONLY, true);
        const size_t nUnread = static_cast<size_t>(m_pEnd - m_pCurrent);
        // The ranges can overlap, hence memmove.
        std::memmove(m_pBufferStart, m_pCurrent, nUnread);
        m_pCurrent = m_pBufferStart;
        m_pEnd = m_pBufferStart + nUnread;
        const size_t nNeeded = nUnread + nMissing;
        while (static_cast<size_t>(m_pEnd - m_pBufferStart) < nNeeded && m_pEnd < m_pBufferEnd) {
            const uint64_t nRead = m_pFile->OnRead(m_pEnd, static_cast<uint64_t>(m_pBufferEnd - m_pEnd));
            if (nRead == 0) break;
            m_pEnd += nRead;
        }
        if (static_cast<size_t>(m_pEnd - m_pBufferStart) < nNeeded)
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    GTU_TRY_END
}

void GtmArchiveBase::Flush()
{
    GTU_TRY_BEGIN("GtmArchiveBase::Flush")
        if (!m_pFile) return;
        if (IsLoading()) {
            const auto nUnread = static_cast<int64_t>(m_pEnd - m_pCurrent);
            // Steps the file back over the bytes read ahead, so that its next user starts at the
            // first unconsumed byte.
            if (nUnread > 0) m_pFile->OnSeek(-nUnread, GTU_SEEK_CURRENT);
            m_pCurrent = m_pEnd = m_pBufferEnd;
        } else if (m_pCurrent > m_pBufferStart) {
            const auto nBuffered = static_cast<uint64_t>(m_pCurrent - m_pBufferStart);
            // Reset before the write: if OnWrite throws, a later Flush or Close does not write the
            // same bytes again.
            m_pCurrent = m_pBufferStart;
            m_pFile->OnWrite(m_pBufferStart, nBuffered);
        }
    GTU_TRY_END
}

// A second call does nothing, since Flush returns without a file and the moved pointer is null.
void GtmArchiveBase::Close()
{
    GTU_TRY_BEGIN("GtmArchiveBase::Close")
        Flush();
        std::unique_ptr<GtuBufferFile> pBufferFile = std::move(m_pOwnedBufferFile);
        m_pFile = nullptr;
        ParkPointers();
        if (pBufferFile) pBufferFile->OnFlush(); // a failure here must reach the caller, not the destructor
    GTU_TRY_END
}

// Unlike Close, discards what the archive's buffer holds without writing it.
void GtmArchiveBase::Abort()
{
    GTU_TRY_BEGIN("GtmArchiveBase::Abort")
        m_pFile = nullptr;
        ParkPointers();
        m_pOwnedBufferFile.reset();
    GTU_TRY_END
}

uint64_t GtmArchiveBase::GetStoringPositionInFile()
{
    GTU_TRY_BEGIN("GtmArchive::GetStoringPositionInFile")
        if (!m_pFile) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, m_strFilePath);
        // With the file at 8192 and 100 bytes buffered, the next byte stored lands at 8292.
        return m_pFile->OnGetPosition() + static_cast<uint64_t>(m_pCurrent - m_pBufferStart);
    GTU_TRY_END
}

uint64_t GtmArchiveBase::GetReadingPositionInFile()
{
    GTU_TRY_BEGIN("GtmArchive::GetReadingPositionInFile")
        if (!m_pFile) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, m_strFilePath);
        // With the file at 4096 and 4000 bytes unread, the next byte read comes from 96.
        return m_pFile->OnGetPosition() - static_cast<uint64_t>(m_pEnd - m_pCurrent);
    GTU_TRY_END
}

uint64_t GtmArchiveBase::GetRemainingBytes()
{
    GTU_TRY_BEGIN("GtmArchiveBase::GetRemainingBytes")
        RequireFile(GTM_ARCHIVE_WRITE_ONLY, true);
        // Keyed by file, because GtmArchive can redirect the archive to another one, whose length
        // must be asked anew.
        if (m_pLengthOf != m_pFile) { // a loading file does not change length: asked once
            m_nKnownFileLength = m_pFile->OnGetLength();
            m_pLengthOf = m_pFile;
        }
        const uint64_t nFilePosition = m_pFile->OnGetPosition();
        // A position beyond the known length counts as nothing left; the unsigned difference would
        // wrap to a huge value.
        const uint64_t nBehind = nFilePosition <= m_nKnownFileLength ? m_nKnownFileLength - nFilePosition : 0;
        return nBehind + static_cast<uint64_t>(m_pEnd - m_pCurrent);
    GTU_TRY_END
}

} // namespace gtl
