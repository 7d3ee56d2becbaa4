// Level-of-detail ordering of a set of points: a temporary octree of cells picks one
// representative point per cell, level by level (root level 1, at most level 7, or 8 with the
// deeper flag), so that the first points of the order form a coarse view and each further level
// refines it.
//
// Cells follow the octree's child rule: child = (x > cx ? 4 : 0) + (y > cy ? 2 : 0) +
// (z > cz ? 1 : 0), a coordinate equal to the centre going to the lower half. The cells exist only
// during one call. Nothing here throws except allocation.
#pragma once

#include "qomall/qom/src/gtl_model/gtmeppointstorage.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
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
    std::vector<uint32_t> order; // point indexes of levels 1..7, in level order
    std::vector<uint32_t> deep; // with the deeper flag: the points of level-8 cells
    uint32_t levelTable[GTM_EP_LEVEL_TABLE_WORDS] = {};
};

// Orders nPoints points (3 floats each at pCoordinates) in the cube of the given centre and half
// size. The radius of level L is sqrt(3) * half size / 2^(L-1).
void GtxEpOrderByLevel(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize,
                       bool bDeeper, GtmEpLevelOrder& result);
// The same in a cube given as its box (min x, y, z, max x, y, z), as a leaf or a sample orders its
// points.
void GtxEpOrderInBox(const float* pCoordinates, uint32_t nPoints, const float box[6], bool bDeeper,
                     GtmEpLevelOrder& result);

// The way down one axis of a tree of cells nLevels deep: the cells' centres on the axis as a binary
// tree (entry 1 the top cell's, entries 2k and 2k + 1 those of the lower and the upper half of
// entry k), a coordinate above a centre going to the upper half; the way down is the deepest
// cell's number (0 to 2^nLevels - 1), the first level in its highest bit. When the centres read in
// order (a cell's lower half's before its own, its upper half's after) do not decrease, it is the
// number of centres below the coordinate: the cell that an even split from fLow with fScale
// cells per unit gives is taken when the centres on either side of it agree, and the way is
// walked down otherwise (a coordinate on or next to a centre, NaN, or a cube too small or too far
// out for its float centres, whose centres may then fall).
template <uint32_t nLevels> class GtmEpAxisWay {
public:
    static constexpr uint32_t kCells = 1u << nLevels;

    GtmEpAxisWay(const float* pCentres, float fLow, float fScale) : m_fLow(fLow), m_fScale(fScale)
    {
        std::copy(pCentres + 1, pCentres + kCells, m_centres + 1);
        m_bounds[0] = -std::numeric_limits<float>::infinity();
        m_bounds[kCells] = std::numeric_limits<float>::infinity();
        for (uint32_t j = 1; j < kCells; ++j) {
            m_bounds[j] = m_centres[(kCells + j) >> (std::countr_zero(j) + 1)]; // the centre between cells j - 1 and j
            m_bInOrder = m_bInOrder && m_bounds[j - 1] <= m_bounds[j];
        }
    }
    uint32_t operator()(float f) const
    {
        if (m_bInOrder) {
            const float fCell = (f - m_fLow) * m_fScale;
            const uint32_t c = static_cast<uint32_t>(
                fCell >= 0 ? (fCell < static_cast<float>(kCells - 1) ? fCell : static_cast<float>(kCells - 1)) : 0.0f);
            if (m_bounds[c] < f && !(m_bounds[c + 1] < f)) return c; // NaN never is
        }
        uint32_t k = 1;
        for (uint32_t l = 0; l < nLevels; ++l) k = 2 * k + (f > m_centres[k] ? 1u : 0u);
        return k - kCells; // drops the leading 1
    }

private:
    float m_centres[kCells] = {};
    float m_bounds[kCells + 1] = {}; // m_bounds[c] and m_bounds[c + 1]: the centres below and above cell c
    float m_fLow;
    float m_fScale;
    bool m_bInOrder = true;
};

// Backs the whole pages inside nBytes at p (memory of this process about to be written) in one
// call, when they are 64 KiB or more: a fault per 4 KiB page costs far more. Only advice.
void GtxEpBackPages(const void* p, size_t nBytes) noexcept;

// A per-point array of nPer entries a point in a new order: point order[i] of pFrom becomes
// point i. No array (an attribute the points do not have, pFrom null) gives an empty one. Each
// entry is written once (no zero fill of the new array first: its pages are touched by the copy
// itself).
template <class T> GtmEpPointVector<T> GtxEpInOrder(const T* pFrom, const std::vector<uint32_t>& order, size_t nPer)
{
    GtmEpPointVector<T> out;
    if (pFrom == nullptr) return out;
    out.reserve(order.size() * nPer);
    GtxEpBackPages(out.data(), out.capacity() * sizeof(T));
    // a copy of a fixed count per point (a library call per point of a few bytes costs more than the copy)
    const auto copy = [&](auto fixed) {
        constexpr size_t nFixed = decltype(fixed)::value;
        for (const uint32_t nFrom : order) {
            const T* pPoint = pFrom + static_cast<size_t>(nFrom) * nFixed;
            for (size_t k = 0; k < nFixed; ++k) out.push_back(pPoint[k]);
        }
    };
    if (nPer == 1)
        copy(std::integral_constant<size_t, 1>());
    else if (nPer == 3)
        copy(std::integral_constant<size_t, 3>());
    else if (nPer == 4)
        copy(std::integral_constant<size_t, 4>());
    else {
        for (const uint32_t nFrom : order) {
            for (size_t k = 0; k < nPer; ++k) out.push_back(pFrom[static_cast<size_t>(nFrom) * nPer + k]);
        }
    }
    return out;
}
// The same for a vector, empty when the points do not have the attribute.
template <class T, class A>
GtmEpPointVector<T> GtxEpInOrder(const std::vector<T, A>& from, const std::vector<uint32_t>& order, size_t nPer)
{
    return GtxEpInOrder(from.empty() ? nullptr : from.data(), order, nPer);
}

// Capacity for n entries in a work array whose entries are all written before they are read: a
// growth (at least to twice the capacity, so that a thread's arrays grow a few times only) drops
// the old entries, nothing is copied, and backs the pages of the n entries in one call.
template <class T> void GtxEpGrowBacked(std::vector<T>& v, size_t n)
{
    if (n <= v.capacity()) return;
    const size_t nCapacity = std::max(n, 2 * v.capacity());
    std::vector<T>().swap(v);
    v.reserve(nCapacity);
    GtxEpBackPages(v.data(), n * sizeof(T));
}

// A work array that a thread keeps from call to call, for entries that the caller writes before
// it reads them: nothing in it is filled or copied. Room(n) keeps the array, and its entries,
// while n entries fit; else it drops them for an array of at least twice the capacity (so that a
// thread's arrays grow a few times only) and backs the pages of the n entries in one call. An
// array that was asked for more than nKept entries since it was made is given back first.
template <class T> class GtmEpWorkArray {
public:
    T* Room(size_t n, size_t nKept)
    {
        if (m_nAsked > nKept) Free();
        if (n > m_nCapacity) {
            const size_t nCapacity = std::max(n, 2 * m_nCapacity);
            Free();
            m_p = std::make_unique_for_overwrite<T[]>(nCapacity);
            m_nCapacity = nCapacity;
            GtxEpBackPages(m_p.get(), n * sizeof(T));
        }
        m_nAsked = std::max(m_nAsked, n);
        return m_p.get();
    }
    T* Data() const { return m_p.get(); }
    size_t Capacity() const { return m_nCapacity; }
    void Free()
    {
        m_p.reset();
        m_nCapacity = 0;
        m_nAsked = 0;
    }

private:
    std::unique_ptr<T[]> m_p;
    size_t m_nCapacity = 0;
    size_t m_nAsked = 0; // the most entries asked for since the array was made
};

// Room for n entries in a per-point work array of nPer entries a point that a thread keeps: one
// that was asked for more than 2^18 points is given back before it is used again.
template <class T> T* GtxEpWorkRoom(GtmEpWorkArray<T>& work, size_t n, size_t nPer)
{
    return work.Room(n, (size_t{1} << 18) * nPer);
}

// The shape of a level table: radii >= 0 (not NaN) and non-increasing, counts non-decreasing.
bool GtxEpIsLevelTableOrdered(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]);
// The level-table checks shared by leaves and samples: ordered, the last count equal to nPoints.
bool GtxEpIsLevelTableValid(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], uint64_t nPoints);
// The radius of a level (1..7) as a float.
float GtxEpLevelRadius(const uint32_t table[GTM_EP_LEVEL_TABLE_WORDS], int iLevel);

} // namespace gtl
