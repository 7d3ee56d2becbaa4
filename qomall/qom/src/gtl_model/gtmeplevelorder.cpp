#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace gtl {

namespace {

// The points whose work arrays a thread keeps for its next call (17 bytes a point): past them an
// allocation costs little beside the ordering, and a thread holds no more than 4.5 MB.
constexpr size_t kKeptWorkPoints = size_t{1} << 18;

// Bit b of an index moved to bit 3b: the bits of one axis spread for interleaving.
constexpr auto kSpread = [] {
    std::array<uint64_t, 128> table{};
    for (uint32_t v = 0; v < 128; ++v) {
        for (uint32_t b = 0; b < 7; ++b) table[v] |= static_cast<uint64_t>((v >> b) & 1u) << (3 * b);
    }
    return table;
}();

// The points' cell paths: each point's child code at every level above the deepest (the first
// level in the highest bits), worked out with the same centres the cells of the octree have, as
// (path << 32) | index words sorted by path and, among equal paths, by index. The sorted points
// lie in the order of a depth-first walk of the cells: every cell is one run of them, and a cell of
// the deepest level (one path) lists its points in ascending index.
template <uint32_t nCodes>
void SortedPaths(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize, uint64_t* pSorted,
                 GtmEpWorkArray<uint64_t>& scratch)
{
    // Per axis, the centres of the cells of every level above the deepest as a binary tree
    // (entry 1 the root's, entries 2k and 2k + 1 those of the lower and the upper half of
    // entry k), made as the cells make theirs: a point's bits on an axis are its way down.
    float planes[3][1u << 7];
    for (int a = 0; a < 3; ++a) {
        planes[a][1] = centre[a];
        float fHalf = fHalfSize;
        for (uint32_t nAt = 1; nAt < (1u << (nCodes - 1)); nAt *= 2, fHalf /= 2) {
            for (uint32_t k = nAt; k < 2 * nAt; ++k) {
                float lower[3], upper[3], fChildHalf = 0;
                const float cell[3] = {planes[a][k], planes[a][k], planes[a][k]};
                GtxEpChildCell(cell, fHalf, 0, lower, fChildHalf);
                GtxEpChildCell(cell, fHalf, 7, upper, fChildHalf);
                planes[a][2 * k] = lower[a];
                planes[a][2 * k + 1] = upper[a];
            }
        }
    }
    // stably by path in two digits, the low one first, so that equal paths stay in index order;
    // the counts of both digits are taken as the paths are made
    const uint32_t nLowBits = 3 * nCodes / 2;
    const uint32_t nLowMask = (1u << nLowBits) - 1;
    const uint32_t nHighCount = 1u << (3 * nCodes - nLowBits);
    uint32_t lowStarts[1u << 10] = {}, highStarts[1u << 11] = {};
    // the way down each axis (an even split of the cube, checked against the centres)
    constexpr uint32_t nCells = 1u << nCodes; // of the deepest level, per axis
    const float fScale = static_cast<float>(nCells / 2) / fHalfSize;
    const GtmEpAxisWay<nCodes> ways[3] = {{planes[0], centre[0] - fHalfSize, fScale},
                                          {planes[1], centre[1] - fHalfSize, fScale},
                                          {planes[2], centre[2] - fHalfSize, fScale}};
    for (uint32_t i = 0; i < nPoints; ++i) {
        const float* pPoint = pCoordinates + 3 * static_cast<size_t>(i);
        const uint32_t x = ways[0](pPoint[0]), y = ways[1](pPoint[1]), z = ways[2](pPoint[2]);
        const uint64_t nPath = (kSpread[x] << 2) | (kSpread[y] << 1) | kSpread[z];
        pSorted[i] = (nPath << 32) | i;
        ++lowStarts[nPath & nLowMask];
        ++highStarts[nPath >> nLowBits];
    }
    if (nPoints < 2) return;
    if (nPoints < 256) {
        std::sort(pSorted, pSorted + nPoints); // the index in the low word breaks ties
        return;
    }
    const auto toStarts = [](uint32_t* pStarts, uint32_t nCount) {
        for (uint32_t d = 0, nAt = 0; d < nCount; ++d) {
            const uint32_t n = pStarts[d];
            pStarts[d] = nAt;
            nAt += n;
        }
    };
    toStarts(lowStarts, nLowMask + 1);
    toStarts(highStarts, nHighCount);
    uint64_t* pScratch = scratch.Room(nPoints, kKeptWorkPoints);
    for (uint32_t i = 0; i < nPoints; ++i) {
        const uint64_t nWord = pSorted[i];
        pScratch[lowStarts[(nWord >> 32) & nLowMask]++] = nWord;
    }
    for (uint32_t i = 0; i < nPoints; ++i) {
        const uint64_t nWord = pScratch[i];
        pSorted[highStarts[nWord >> (32 + nLowBits)]++] = nWord;
    }
}

// The level of every sorted point (1 to the deepest, nCodes + 1). The ordering's cells are those
// that inserting the points one by one builds: a cell above the deepest level splits when two or
// more points fall in it and otherwise holds its point, a cell of the deepest level lists its
// points. Then every split cell takes one point from its first child (in child order) that can
// give one, a child that gave taking the next from below; a list gives its last point. So a cell
// hands up its points in the order of its run of sorted points with each list reversed (its
// supply), a split cell holds the first point of its supply that its parent did not take, and
// the cells of the walk from the root down to one list took the supply positions from
// held[level] on: held[child] = max(start of the child, held[parent] + 1). A point is at the
// level of the cell that holds it, or at the deepest level when it stays in its list. Each
// level's points are then read in sorted order, as reading the cells depth first would.
void AssignLevels(const uint64_t* pSorted, uint32_t nPoints, uint32_t nCodes, std::vector<uint8_t>& levels)
{
    const uint32_t nDeepest = nCodes + 1;
    GtxEpGrowBacked(levels, nPoints);
    levels.assign(nPoints, static_cast<uint8_t>(nDeepest)); // the points left in their lists
    uint64_t held[8]
        = {}; // per level above the deepest: the supply position the walk's cell holds (its start when it took none)
    for (uint32_t nBegin = 0, nEnd = 0; nBegin < nPoints; nBegin = nEnd) {
        const uint64_t nPath = pSorted[nBegin] >> 32;
        nEnd = nBegin + 1;
        while (nEnd < nPoints && pSorted[nEnd] >> 32 == nPath) ++nEnd;
        // the cells from level nNew on start here: the first code that differs from the last path's
        // decides the level below which the cells are new
        uint32_t nNew = 2;
        if (nBegin != 0) {
            const uint32_t nHighBit = 63 - static_cast<uint32_t>(std::countl_zero(nPath ^ (pSorted[nBegin - 1] >> 32)));
            nNew = nCodes - nHighBit / 3 + 1;
        }
        // the supply positions of this run that the cells above take, one a level: supply position
        // nBegin + k is the list's k-th point from its end. The held positions grow down the walk,
        // so the cells that go on from the last run and hold one of this run are the lowest of them.
        const auto take = [&](uint32_t l) {
            if (held[l] < nEnd) levels[nEnd - 1 - (held[l] - nBegin)] = static_cast<uint8_t>(l);
        };
        for (uint32_t l = nNew - 1; l >= 1 && held[l] >= nBegin; --l) take(l);
        for (uint32_t l = nNew; l < nDeepest; ++l) {
            held[l] = std::max<uint64_t>(nBegin, held[l - 1] + 1);
            take(l);
        }
    }
}

uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

void GtxEpBackPages(const void* p, size_t nBytes) noexcept
{
    if (nBytes < (size_t{64} << 10)) return;
    static const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t nBegin = (reinterpret_cast<uintptr_t>(p) + nPage - 1) / nPage * nPage;
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(p) + nBytes) / nPage * nPage;
    // a system without this advice leaves the pages to their faults
    if (nEnd > nBegin) madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_POPULATE_WRITE);
}

void GtxEpChildCell(const float* pCentre, float fHalfSize, int iChild, float* pChildCentre, float& fChildHalfSize)
{
    for (int a = 0; a < 3; ++a) {
        const bool bUpper = (iChild & (4 >> a)) != 0;
        pChildCentre[a] = pCentre[a] - fHalfSize / 2 + (bUpper ? fHalfSize : 0.0f);
    }
    fChildHalfSize = fHalfSize / 2;
}

void GtxEpOrderInBox(const float* pCoordinates, uint32_t nPoints, const float box[6], bool bDeeper,
                     GtmEpLevelOrder& result)
{
    const float centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    GtxEpOrderByLevel(pCoordinates, nPoints, centre, (box[3] - box[0]) / 2, bDeeper, result);
}

void GtxEpOrderByLevel(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize,
                       bool bDeeper, GtmEpLevelOrder& result)
{
    // the work arrays of one thread, kept from call to call
    thread_local GtmEpWorkArray<uint64_t> sorted, scratch;
    thread_local std::vector<uint8_t> levels;
    const uint32_t nCodes = bDeeper ? 7 : 6;
    uint64_t* pSorted = sorted.Room(nPoints, kKeptWorkPoints);
    if (bDeeper)
        SortedPaths<7>(pCoordinates, nPoints, centre, fHalfSize, pSorted, scratch);
    else
        SortedPaths<6>(pCoordinates, nPoints, centre, fHalfSize, pSorted, scratch);
    AssignLevels(pSorted, nPoints, nCodes, levels);
    // levels 1 to 7 into the order, level 8 (the deeper flag) apart, each in sorted order
    uint32_t starts[GTM_EP_LEVEL_COUNT + 2] = {};
    for (const uint8_t nLevel : levels) ++starts[nLevel];
    float fRadius = std::sqrt(3.0f) * fHalfSize;
    uint32_t nAt = 0;
    for (int l = 1; l <= GTM_EP_LEVEL_COUNT; ++l) {
        const uint32_t nCount = starts[l];
        starts[l] = nAt;
        nAt += nCount;
        result.levelTable[2 * (l - 1)] = FloatBits(fRadius);
        result.levelTable[2 * (l - 1) + 1] = nAt;
        fRadius /= 2;
    }
    const uint32_t nDeep = starts[GTM_EP_LEVEL_COUNT + 1];
    starts[GTM_EP_LEVEL_COUNT + 1] = 0;
    GtxEpGrowBacked(result.order, nAt);
    GtxEpGrowBacked(result.deep, nDeep);
    result.order.resize(nAt);
    result.deep.resize(nDeep);
    for (uint32_t k = 0; k < nPoints; ++k) {
        const uint8_t nLevel = levels[k];
        std::vector<uint32_t>& into = nLevel > GTM_EP_LEVEL_COUNT ? result.deep : result.order;
        into[starts[nLevel]++] = static_cast<uint32_t>(pSorted[k]);
    }
    if (sorted.Capacity() > kKeptWorkPoints) { // a rare large set: its arrays are not held on to
        sorted.Free();
        scratch.Free();
        std::vector<uint8_t>().swap(levels);
    }
}

float GtxEpLevelRadius(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], int iLevel)
{
    float f;
    std::memcpy(&f, &table[2 * (iLevel - 1)], 4);
    return f;
}

bool GtxEpIsLevelTableValid(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], uint64_t nPoints)
{
    return GtxEpIsLevelTableOrdered(table) && table[GTM_EP_LEVEL_TABLE_WORDS - 1] == nPoints;
}

bool GtxEpIsLevelTableOrdered(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS])
{
    for (int l = 1; l <= GTM_EP_LEVEL_COUNT; ++l) {
        const float fRadius = GtxEpLevelRadius(table, l);
        if (!(fRadius >= 0)) return false;
        if (l > 1 && fRadius > GtxEpLevelRadius(table, l - 1)) return false;
        if (l > 1 && table[2 * l - 1] < table[2 * l - 3]) return false;
    }
    return true;
}

} // namespace gtl
