// Level-of-detail ordering of a set of points: a temporary octree of cells picks one
// representative point per cell, level by level (root level 1, at most level 7, or 8 with the
// deeper flag), so that the first points of the order form a coarse view and each further level
// refines it.
//
// Cells follow the octree's child rule: child = (x > cx ? 4 : 0) + (y > cy ? 2 : 0) +
// (z > cz ? 1 : 0), a coordinate equal to the centre going to the lower half. The cells exist only
// during one call. Nothing here throws except allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace gtl {

// Words of a level table: per level L = 1..7, word 2(L-1) is the sampling radius (float bits),
// word 2(L-1)+1 the number of points in levels 1 to L; the last word is the number ordered.
constexpr int GTM_EP_LEVEL_COUNT = 7;
constexpr int GTM_EP_LEVEL_TABLE_WORDS = 14;

// The child cell (0..7) of a point about a centre.
inline int GtxEpChildOf(const float* pPoint, const float* pCentre)
{
    return (pPoint[0] > pCentre[0] ? 4 : 0) + (pPoint[1] > pCentre[1] ? 2 : 0) + (pPoint[2] > pCentre[2] ? 1 : 0);
}

// Child iChild's centre and half size (h / 2) of a cell with centre and half size h.
void GtxEpChildCell(const float* pCentre, float fHalfSize, int iChild, float* pChildCentre, float& fChildHalfSize);

struct GtmEpLevelOrder {
    std::vector<uint32_t> order;     // point indexes of levels 1..7, in level order
    std::vector<uint32_t> deep;      // with the deeper flag: the points of level-8 cells
    uint32_t levelTable[GTM_EP_LEVEL_TABLE_WORDS] = {};
};

// Orders nPoints points (3 floats each at pCoordinates) in the cube of the given centre and half
// size. The radius of level L is sqrt(3) * half size / 2^(L-1).
void GtxEpOrderByLevel(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize, bool bDeeper,
                       GtmEpLevelOrder& result);

// A per-point array of nPer entries a point in a new order: point order[i] of it becomes point i.
// An empty array (an attribute the points do not have) stays empty.
template <class T>
std::vector<T> GtxEpInOrder(const std::vector<T>& from, const std::vector<uint32_t>& order, size_t nPer)
{
    std::vector<T> out;
    if (from.empty()) return out;
    out.resize(order.size() * nPer);
    // a copy of a fixed count per point (a library call per point of a few bytes costs more than the copy)
    const auto copy = [&](auto fixed) {
        constexpr size_t nFixed = decltype(fixed)::value;
        T* pTo = out.data();
        for (const uint32_t nFrom : order) {
            const T* pFrom = from.data() + static_cast<size_t>(nFrom) * nFixed;
            for (size_t k = 0; k < nFixed; ++k) pTo[k] = pFrom[k];
            pTo += nFixed;
        }
    };
    if (nPer == 1) copy(std::integral_constant<size_t, 1>());
    else if (nPer == 3) copy(std::integral_constant<size_t, 3>());
    else if (nPer == 4) copy(std::integral_constant<size_t, 4>());
    else {
        for (size_t i = 0; i < order.size(); ++i) {
            for (size_t k = 0; k < nPer; ++k) out[i * nPer + k] = from[static_cast<size_t>(order[i]) * nPer + k];
        }
    }
    return out;
}

// The shape of a level table: radii >= 0 (not NaN) and non-increasing, counts non-decreasing.
bool GtxEpIsLevelTableOrdered(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]);
// The level-table checks shared by leaves and samples: ordered, the last count equal to nPoints.
bool GtxEpIsLevelTableValid(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], uint64_t nPoints);
// The radius of a level (1..7) as a float.
float GtxEpLevelRadius(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], int iLevel);

} // namespace gtl
