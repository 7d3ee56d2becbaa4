/*
 * Packs several arrays into one contiguous block and unpacks it again. Writing builds the block in
 * memory and hands it to the storage object; reading fetches the stored bytes whole, then the
 * parse turns the counts into offsets. Element sizes are not stored, so a reader must pass the
 * writer's sizes in the same order.
 */
#include "qomall/qom/src/gtl_model/gtmepcountedblock.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include <cstring>
#include <limits>

namespace gtl {

std::vector<uint8_t> GtxEpBuildCountedBlock(const GtxEpBlockArray* pArrays, size_t nArrays)
{
    // Three 4-byte and two 8-byte elements give 16 + 12 + 16 = 44 bytes, with the arrays at
    // offsets 16 and 28.
    uint64_t nTotal = 8 * nArrays;
    for (size_t i = 0; i < nArrays; ++i) nTotal += pArrays[i].nCount * pArrays[i].nElementSize;
    std::vector<uint8_t> block(nTotal);
    uint8_t* p = block.data();
    for (size_t i = 0; i < nArrays; ++i) {
        const uint64_t nCount = pArrays[i].nCount; // u64 count, little-endian
        std::memcpy(p, &nCount, 8);
        p += 8;
    }
    for (size_t i = 0; i < nArrays; ++i) {
        const uint64_t nBytes = pArrays[i].nCount * pArrays[i].nElementSize;
        if (nBytes != 0) std::memcpy(p, pArrays[i].pData, nBytes);
        p += nBytes;
    }
    return block;
}

// Counts and offsets are filled in as the loop goes, so after a false result they may be partly
// set and must not be used.
bool GtxEpParseCountedBlock(const uint8_t* pBlock, uint64_t nSize, size_t nArrays, const uint64_t* pElementSizes,
                            uint64_t* pCounts, uint64_t* pOffsets)
{
    const uint64_t nHeader = 8 * static_cast<uint64_t>(nArrays);
    if (nSize < nHeader) return false;
    uint64_t nOffset = nHeader;
    constexpr uint64_t nMax = std::numeric_limits<uint64_t>::max();
    for (size_t i = 0; i < nArrays; ++i) {
        uint64_t nCount = 0;
        std::memcpy(&nCount, pBlock + 8 * i, 8);
        // CHECKED: count × element size and the running total stay inside 64 bits.
        if (pElementSizes[i] != 0 && nCount > nMax / pElementSizes[i]) return false;
        const uint64_t nBytes = nCount * pElementSizes[i];
        // Comparing with the room left avoids forming a sum that could wrap.
        if (nBytes > nMax - nOffset) return false;
        pCounts[i] = nCount;
        pOffsets[i] = nOffset;
        nOffset += nBytes;
    }
    // CHECKED: a block longer or shorter than its header says is refused.
    return nOffset == nSize;
}

bool GtxEpReadCountedBlock(GtmEpOutOfCoreData& block, size_t nArrays, const uint64_t* pElementSizes,
                           std::vector<uint8_t>& bytes, uint64_t* pCounts, uint64_t* pOffsets)
{
    bytes.clear();
    // Zeroed first, so a block that was never stored reads as empty arrays.
    for (size_t i = 0; i < nArrays; ++i) pCounts[i] = pOffsets[i] = 0;
    const uint64_t nSize = block.GetStoredSize();
    if (nSize == 0) return true;
    // CHECKED: a block shorter than its header is refused before anything is read, and one
    // longer than the storage's block before anything is allocated (ReadWholeStoredBlock).
    if (nSize < 8 * static_cast<uint64_t>(nArrays)) return GtxEpFail();
    if (!block.ReadWholeStoredBlock(bytes)) return GtxEpFail();
    if (!GtxEpParseCountedBlock(bytes.data(), nSize, nArrays, pElementSizes, pCounts, pOffsets)) return GtxEpFail();
    return true;
}

bool GtxEpWriteCountedBlock(GtmEpOutOfCoreData& block, const GtxEpBlockArray* pArrays, size_t nArrays)
{
    const std::vector<uint8_t> bytes = GtxEpBuildCountedBlock(pArrays, nArrays);
    if (!block.WriteToStorage(bytes.data(), bytes.size())) return GtxEpFail();
    return true;
}

} // namespace gtl
