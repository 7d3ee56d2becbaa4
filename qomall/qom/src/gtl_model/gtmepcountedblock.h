// The stored form shared by the point-cloud blocks: a header of unsigned 64-bit element counts
// (little-endian), then the arrays in the same order, each element as it lies in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gtl {

class GtmEpOutOfCoreData;

// One array of a counted block: its elements and their size in bytes.
struct GtxEpBlockArray {
    const void* pData;
    uint64_t nCount;
    uint64_t nElementSize;
};

// Builds the header of counts and the arrays after it.
std::vector<uint8_t> GtxEpBuildCountedBlock(const GtxEpBlockArray* pArrays, size_t nArrays);

// Reads the header of a block of nSize bytes with nArrays counts whose element sizes are given:
// false when the block is shorter than its header or when the total length that the counts give
// differs from nSize (products and sums checked against overflow). On success pCounts[i] and
// pOffsets[i] (byte offset of array i) are set.
bool GtxEpParseCountedBlock(const uint8_t* pBlock, uint64_t nSize, size_t nArrays, const uint64_t* pElementSizes,
                            uint64_t* pCounts, uint64_t* pOffsets);

// Reads the whole stored block of `block` and checks it as above (the hook is called on a
// failure). A block never stored gives true with bytes empty and every count 0.
bool GtxEpReadCountedBlock(GtmEpOutOfCoreData& block, size_t nArrays, const uint64_t* pElementSizes,
                           std::vector<uint8_t>& bytes, uint64_t* pCounts, uint64_t* pOffsets);
// Builds the block and stores it through `block` (the hook is called on a failure).
bool GtxEpWriteCountedBlock(GtmEpOutOfCoreData& block, const GtxEpBlockArray* pArrays, size_t nArrays);

// Sets v to nCount elements copied from bytes at nOffset (a range that the parse has checked).
template <typename T, typename A>
void GtxEpAssignArray(std::vector<T, A>& v, const std::vector<uint8_t>& bytes, uint64_t nOffset, uint64_t nCount)
{
    v.resize(nCount);
    if (nCount != 0) std::memcpy(v.data(), bytes.data() + nOffset, nCount * sizeof(T));
}

} // namespace gtl
