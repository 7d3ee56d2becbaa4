/*
 * Stores a file in equal blocks and maps each position to a block by division and to an offset in
 * it by remainder. Reads and writes copy piece by piece up to block borders; a write first calls
 * GrowFile when its end passes the capacity, then advances the position and, if needed, the
 * length. Block memory is obtained, copied and released through virtual methods, so a derived file
 * can replace them.
 */
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

namespace gtl {

namespace {
constexpr uint64_t st_MaxCapacity = 1ull << 47; // the user address space of a 64-bit process
}

GtuMemFile::GtuMemFile(uint64_t nBlockSize, void* pFirstBlock)
    : m_nBlockSize(nBlockSize), m_pFirstBlock(pFirstBlock) { }

GtuMemFile::~GtuMemFile()
{
    // Inside this destructor the virtual Free resolves to GtuMemFile's own. A derived file with
    // its own Alloc and Free therefore has to call Close in its own destructor; the block list is
    // then empty here.
    GTU_NOTHROW_BEGIN("GtuMemFile::~GtuMemFile")
        if (!m_blocks.empty()) Close();
    GTU_NOTHROW_END
}

// The zeroed length makes OnRead return before it divides by the block size, and the zeroed block
// size is what GrowFile refuses.
void GtuMemFile::Close()
{
    GTU_TRY_BEGIN("GtuMemFile::Close")
        m_nBlockSize = m_nPosition = m_nCapacity = m_nLength = 0;
        if (m_bOwnsBlocks)
            for (void* pBlock : m_blocks) Free(pBlock);
        m_blocks.clear();
    GTU_TRY_END
}

unsigned char* GtuMemFile::Block(uint64_t nIndex) const
{
    // m_blocks leaves out the caller's block, so when there is one, block i is entry i - 1.
    if (m_pFirstBlock) return static_cast<unsigned char*>(nIndex == 0 ? m_pFirstBlock : m_blocks[nIndex - 1]);
    return static_cast<unsigned char*>(m_blocks[nIndex]);
}

uint64_t GtuMemFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuMemFile::OnRead")
        if (nCount == 0 || m_nPosition >= m_nLength) return 0;
        const uint64_t nRead = std::min(nCount, m_nLength - m_nPosition);
        auto* pTarget = static_cast<unsigned char*>(pBuffer);
        // With blocks of 16, reading 30 bytes at position 10 copies 6 bytes from block 0, 16 from
        // block 1 and 8 from block 2.
        for (uint64_t nDone = 0; nDone < nRead;) {
            const uint64_t nAt = m_nPosition + nDone;
            const uint64_t nOffset = nAt % m_nBlockSize;
            const uint64_t nPiece = std::min(nRead - nDone, m_nBlockSize - nOffset);
            Memcpy(pTarget + nDone, Block(nAt / m_nBlockSize) + nOffset, nPiece);
            nDone += nPiece;
        }
        m_nPosition += nRead;
        return nRead;
    GTU_TRY_END
}

void GtuMemFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuMemFile::OnWrite")
        if (nCount == 0) return;
        // Must come before the capacity test, where a wrapped sum could look small enough to fit.
        if (nCount > std::numeric_limits<uint64_t>::max() - m_nPosition) GtxThrowMemoryException(); // overflow check
        if (m_nPosition + nCount > m_nCapacity) GrowFile(m_nPosition + nCount);
        const auto* pSource = static_cast<const unsigned char*>(pBuffer);
        for (uint64_t nDone = 0; nDone < nCount;) {
            const uint64_t nAt = m_nPosition + nDone;
            const uint64_t nOffset = nAt % m_nBlockSize;
            const uint64_t nPiece = std::min(nCount - nDone, m_nBlockSize - nOffset);
            Memcpy(Block(nAt / m_nBlockSize) + nOffset, pSource + nDone, nPiece);
            nDone += nPiece;
        }
        m_nPosition += nCount;
        m_nLength = std::max(m_nLength, m_nPosition);
    GTU_TRY_END
}

uint64_t GtuMemFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuMemFile::OnSeek")
        switch (iOrigin) {
        case GTU_SEEK_BEGIN: m_nPosition = static_cast<uint64_t>(iOffset); break;
        // A negative offset works by unsigned wraparound: -4 from position 10 gives 6.
        case GTU_SEEK_CURRENT: m_nPosition += static_cast<uint64_t>(iOffset); break;
        case GTU_SEEK_END: m_nPosition = m_nLength + static_cast<uint64_t>(iOffset); break;
        default: return std::numeric_limits<uint64_t>::max();
        }
        return m_nPosition;
    GTU_TRY_END
}

void* GtuMemFile::Alloc(uint64_t nSize)
{
    return std::malloc(static_cast<size_t>(nSize));
}
void* GtuMemFile::Realloc(void* pBlock, uint64_t nSize)
{
    return std::realloc(pBlock, static_cast<size_t>(nSize));
}
void* GtuMemFile::Memcpy(void* pTarget, const void* pSource, uint64_t nCount)
{
    return std::memcpy(pTarget, pSource, static_cast<size_t>(nCount));
}
void GtuMemFile::Free(void* pBlock)
{
    std::free(pBlock);
}

void GtuMemFile::GrowFile(uint64_t nNewCapacity)
{
    GTU_TRY_BEGIN("GtuMemFile::GrowFile")
        if (nNewCapacity <= m_nCapacity) return;
        if (m_nBlockSize == 0) GtxThrowMemoryException();
        if (nNewCapacity > st_MaxCapacity) GtxThrowMemoryException(); // bounded: more than the address space
        uint64_t nCapacity = m_nCapacity;
        std::vector<void*> added;
        if (m_pFirstBlock && nCapacity == 0) nCapacity = m_nBlockSize; // the caller's block needs no allocation
        // Rounded up to whole blocks: with blocks of 16 and a capacity of 16, asking for 40 gives
        // (24 + 15) / 16 = 2 new blocks and a capacity of 48.
        const uint64_t nMissing
            = nNewCapacity > nCapacity ? (nNewCapacity - nCapacity + m_nBlockSize - 1) / m_nBlockSize : 0;
        if (nMissing > st_MaxCapacity / 64) GtxThrowMemoryException(); // bounded: the block list alone would not fit
        // Lists sized first, so that appending cannot fail after blocks were obtained.
        added.reserve(static_cast<size_t>(nMissing));
        m_blocks.reserve(m_blocks.size() + static_cast<size_t>(nMissing));
        for (uint64_t i = 0; i < nMissing; ++i) {
            void* pBlock = Alloc(m_nBlockSize);
            if (!pBlock) {
                // The file's block list and capacity are still the old ones, so releasing the new
                // blocks undoes the whole attempt.
                for (void* pAdded : added) Free(pAdded);
                GtxThrowMemoryException();
            }
            added.push_back(pBlock);
        }
        m_blocks.insert(m_blocks.end(), added.begin(), added.end());
        m_nCapacity = nCapacity + nMissing * m_nBlockSize;
    GTU_TRY_END
}

} // namespace gtl
