/*
 * Brackets part of an archive with a length that is known only once that part is finished. When
 * storing, the constructor diverts the output to a buffer, and End writes the buffer's size and
 * content to the former file. When loading, the constructor sets a chunk end on the archive, and
 * End restores the outer one, checks what was read and skips the rest. Nested scopes must end in
 * reverse order.
 */
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <exception>
#include <limits>

namespace gtl {

namespace {
constexpr size_t st_SkipStep = 256;
} // namespace

template <class TLength>
GtmSerialSizeScopeT<TLength>::GtmSerialSizeScopeT(GtmArchive& ar)
    : m_ar(ar), m_bActive(!ar.IsRaw()), m_nUncaughtAtStart(std::uncaught_exceptions())
{
    GTU_TRY_BEGIN("GtmSerialSizeScope::GtmSerialSizeScope")
        if (!m_bActive) return;
        if (m_ar.IsStoring()) {
            m_pBuffer = std::make_unique<GtuSpillFile>(GTM_SIZE_CHUNK_MEMORY_LIMIT);
            // In a nested chunk the saved file is the outer chunk's buffer, so the outer length
            // also counts the inner length field.
            m_pSavedFile = m_ar.RedirectToFile(m_pBuffer.get());
            return;
        }
        TLength nLength = 0;
        m_ar >> nLength;
        m_nSerialSize = nLength;
        BeginLoading(true);
    GTU_TRY_END
}

template <class TLength>
GtmSerialSizeScopeT<TLength>::GtmSerialSizeScopeT(GtmArchive& ar, TLength nSerialSize)
    : m_ar(ar), m_bActive(!ar.IsRaw() && ar.IsLoading()), m_nUncaughtAtStart(std::uncaught_exceptions()),
      m_nSerialSize(nSerialSize)
{
    GTU_TRY_BEGIN("GtmSerialSizeScope::GtmSerialSizeScope")
        if (m_bActive) BeginLoading(m_nSerialSize != 0);
    GTU_TRY_END
}

template <class TLength> void GtmSerialSizeScopeT<TLength>::BeginLoading(bool bKnownLength)
{
    // Checked before use: a chunk cannot be longer than what remains of the stream.
    if (m_nSerialSize < 0 || static_cast<uint64_t>(m_nSerialSize) > m_ar.GetRemainingBytes())
        GtxThrowArchiveException(m_nSerialSize < 0 ? GTM_ARCHIVE_GENERIC : GTM_ARCHIVE_END_OF_FILE, "");
    m_nHeadPos = m_ar.GetReadingPositionInFile();
    if (bKnownLength) {
        m_nOuterChunkEnd = m_ar.GetChunkEnd();
        // A length of 100 read with the payload starting at position 40 gives a chunk end of 140.
        m_ar.SetChunkEnd(m_nHeadPos + static_cast<uint64_t>(m_nSerialSize));
        m_bChunkEndSet = true;
    }
}

template <class TLength> void GtmSerialSizeScopeT<TLength>::RestoreChunkEnd()
{
    if (!m_bChunkEndSet) return;
    m_bChunkEndSet = false;
    m_ar.SetChunkEnd(m_nOuterChunkEnd);
}

template <class TLength> void GtmSerialSizeScopeT<TLength>::RestoreFile()
{
    if (!m_pSavedFile) return;
    GtuFile* pSaved = m_pSavedFile;
    // Cleared before the call, so the destructor does not restore a second time if the call
    // throws.
    m_pSavedFile = nullptr;
    m_ar.RestoreFileAfterFlush(pSaved);
}

template <class TLength> void GtmSerialSizeScopeT<TLength>::End()
{
    GTU_TRY_BEGIN("GtmSerialSizeScope::~GtmSerialSizeScope")
        if (!m_bActive) return;
        // Cleared first, so the destructor does not repeat the work after an explicit End.
        m_bActive = false;
        if (m_ar.IsStoring()) {
            // The former file must be back before the length is written, or the length would land
            // in the buffer it measures.
            RestoreFile();
            const uint64_t nLength = m_pBuffer->OnGetLength();
            GTU_REQUIRE(nLength <= static_cast<uint64_t>(std::numeric_limits<TLength>::max()),
                        "chunk too long for its length field");
            m_ar << static_cast<TLength>(nLength);
            m_ar.AppendFileBytes(m_pBuffer.get(), nLength);
            m_pBuffer.reset();
            return;
        }
        // A length read from the stream is checked even when it is 0; only a length of 0 that
        // the caller gave means no check and no skip.
        const bool bReadLength = m_bChunkEndSet;
        // Done before the check below, so the outer limit is back even when that check raises.
        RestoreChunkEnd();
        if (!bReadLength) return;
        const uint64_t nConsumed = m_ar.GetReadingPositionInFile() - m_nHeadPos;
        const auto nSize = static_cast<uint64_t>(m_nSerialSize);
        GTU_REQUIRE(nConsumed <= nSize, "nCurrentPos - m_nHeadPos <= m_nSerialSize");
        unsigned char abSkip[st_SkipStep];
        // With a length of 600 and 50 bytes consumed, 550 are left and are read in steps of 256,
        // 256 and 38.
        for (uint64_t nLeft = nSize - nConsumed; nLeft > 0;) {
            const size_t nStep = nLeft < st_SkipStep ? static_cast<size_t>(nLeft) : st_SkipStep;
            const size_t nRead = m_ar.Read(abSkip, nStep);
            if (nRead < nStep) break; // the end of the file ends the skip quietly
            nLeft -= nRead;
        }
    GTU_TRY_END
}

template <class TLength> GtmSerialSizeScopeT<TLength>::~GtmSerialSizeScopeT() noexcept(false)
{
    // Comparing counts, not testing for zero, lets a scope created during an earlier unwinding
    // still finish normally.
    if (std::uncaught_exceptions() > m_nUncaughtAtStart) {
        RestoreChunkEnd();
        // Already failing: the collected bytes are dropped, the archive gets its own file back.
        if (m_pSavedFile) {
            // An exception leaving a destructor during unwinding would terminate the process.
            try {
                m_ar.RestoreFileAfterFlush(m_pSavedFile);
            } catch (...) {
            }
        }
        return;
    }
    End();
}

// The members are defined in this source, so another length type needs its own line here to link.
template class GtmSerialSizeScopeT<uint32_t>;
template class GtmSerialSizeScopeT<int64_t>;

} // namespace gtl
