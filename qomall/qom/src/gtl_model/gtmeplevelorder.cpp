#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace gtl {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Bit b of an index moved to bit 3b: the bits of one axis spread for interleaving.
constexpr auto kSpread = [] {
    std::array<uint64_t, 128> table{};
    for (uint32_t v = 0; v < 128; ++v) {
        for (uint32_t b = 0; b < 7; ++b) table[v] |= static_cast<uint64_t>((v >> b) & 1u) << (3 * b);
    }
    return table;
}();

// The ordering cells of one call, kept in one pool and linked by index. Each point's cell path
// (its child code at every level above the deepest, the first level in the highest bits) is
// worked out once, in point order, with the same centres the cells have; the points sorted by
// (path, index) then lie in the order of a depth-first walk of the cells, each cell's points one
// run of that order in ascending index. A cell above the deepest level holds at most one point;
// a cell of the deepest level holds a run of the sorted points as its list.
class CellPool {
public:
    CellPool(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize, bool bDeeper)
        : m_nMaxLevel(bDeeper ? 8 : 7), m_sorted(new uint64_t[nPoints])
    {
        m_cells.reserve(1 + static_cast<size_t>(nPoints));
        m_cells.emplace_back();
        const uint32_t nCodes = m_nMaxLevel - 1;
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
        for (uint32_t i = 0; i < nPoints; ++i) {
            const float* pPoint = pCoordinates + 3 * static_cast<size_t>(i);
            uint32_t x = 1, y = 1, z = 1;
            for (uint32_t l = 0; l < nCodes; ++l) {
                x = 2 * x + (pPoint[0] > planes[0][x] ? 1 : 0);
                y = 2 * y + (pPoint[1] > planes[1][y] ? 1 : 0);
                z = 2 * z + (pPoint[2] > planes[2][z] ? 1 : 0);
            }
            const uint32_t nMask = (1u << nCodes) - 1; // drops the leading 1
            const uint64_t nPath = (kSpread[x & nMask] << 2) | (kSpread[y & nMask] << 1) | kSpread[z & nMask];
            m_sorted[i] = (nPath << 32) | i;
        }
        SortByPath(nPoints, 3 * nCodes);
        Build(0, 0, nPoints);
    }

    // Lifts one point into every cell that has children but no point, the first child (in child
    // order) that has one giving up its point, or the last point of its list.
    void PullUp(uint32_t nCell)
    {
        Cell& cell = m_cells[nCell];
        if (cell.nFirstChild == kNone) return;
        if (cell.nOne == kNone) {
            for (uint32_t i = 0; i < cell.nChildren; ++i) {
                const uint32_t nChild = cell.nFirstChild + i;
                PullUp(nChild);
                Cell& child = m_cells[nChild];
                if (child.nOne != kNone) {
                    cell.nOne = child.nOne;
                    child.nOne = kNone;
                    break;
                }
                if (child.nTail != child.nHead) { // the last point of the list goes up
                    cell.nOne = PointAt(--child.nTail);
                    break;
                }
            }
        }
        if (cell.nOne != kNone) {
            for (uint32_t i = 0; i < cell.nChildren; ++i) PullUp(cell.nFirstChild + i);
        }
    }

    void Gather(uint32_t nCell, std::vector<uint32_t> (&levels)[GTM_EP_LEVEL_COUNT], std::vector<uint32_t>& deep) const
    {
        const Cell& cell = m_cells[nCell];
        std::vector<uint32_t>& into = cell.nLevel > GTM_EP_LEVEL_COUNT ? deep : levels[cell.nLevel - 1];
        if (cell.nOne != kNone) into.push_back(cell.nOne);
        for (uint32_t k = cell.nHead; k != cell.nTail; ++k) into.push_back(PointAt(k));
        if (cell.nFirstChild != kNone) {
            for (uint32_t i = 0; i < cell.nChildren; ++i) Gather(cell.nFirstChild + i, levels, deep);
        }
    }

private:
    struct Cell {
        uint32_t nFirstChild = kNone; // the children that hold points, consecutive in child order
        uint32_t nChildren = 0;
        uint32_t nOne = kNone; // the point of a cell above the deepest level
        uint32_t nHead = 0;    // the list of a cell of the deepest level: positions [head, tail) of the sorted points
        uint32_t nTail = 0;
        uint32_t nLevel = 1;
    };

    uint32_t PointAt(uint32_t nPosition) const { return static_cast<uint32_t>(m_sorted[nPosition]); }
    uint32_t CodeAt(uint32_t nPosition, uint32_t nLevel) const
    {
        return static_cast<uint32_t>(m_sorted[nPosition] >> (32 + 3 * (m_nMaxLevel - 1 - nLevel))) & 7u;
    }

    // Sorts the (path, index) words by their path bits, stably (least significant digit first), so
    // that equal paths stay in index order.
    void SortByPath(uint32_t n, uint32_t nBits)
    {
        if (n < 2) return;
        if (n < 256) {
            std::sort(m_sorted.get(), m_sorted.get() + n); // the index in the low word breaks ties
            return;
        }
        std::unique_ptr<uint64_t[]> scratch(new uint64_t[n]);
        uint64_t* pFrom = m_sorted.get();
        uint64_t* pTo = scratch.get();
        const uint32_t nDigit = (nBits + 2) / 3;
        for (uint32_t nShift = 32; nShift < 32 + nBits; nShift += nDigit) {
            const uint64_t nMask = (uint64_t{1} << nDigit) - 1;
            uint32_t starts[1u << 7] = {};
            for (uint32_t k = 0; k < n; ++k) ++starts[(pFrom[k] >> nShift) & nMask];
            for (uint32_t d = 0, nAt = 0; d <= nMask; ++d) {
                const uint32_t nCount = starts[d];
                starts[d] = nAt;
                nAt += nCount;
            }
            for (uint32_t k = 0; k < n; ++k) pTo[starts[(pFrom[k] >> nShift) & nMask]++] = pFrom[k];
            std::swap(pFrom, pTo);
        }
        if (pFrom != m_sorted.get()) std::memcpy(m_sorted.get(), pFrom, sizeof(uint64_t) * n);
    }

    // The cells that inserting the points one by one would build: a cell above the deepest level
    // splits exactly when two or more points fall in it, and a cell of the deepest level lists its
    // points in index order. [nBegin, nEnd) are the cell's sorted points.
    void Build(uint32_t nCell, uint32_t nBegin, uint32_t nEnd)
    {
        if (nBegin == nEnd) return;
        const uint32_t nLevel = m_cells[nCell].nLevel;
        if (nLevel >= m_nMaxLevel) {
            m_cells[nCell].nHead = nBegin;
            m_cells[nCell].nTail = nEnd;
            return;
        }
        if (nEnd - nBegin == 1) {
            m_cells[nCell].nOne = PointAt(nBegin);
            return;
        }
        // the cell's points run through the child codes of this level in ascending order; a child
        // without points would take none and give none, so only the others are made
        uint32_t runs[9];
        uint32_t nRuns = 0;
        runs[0] = nBegin;
        for (uint32_t nAt = nBegin; nAt < nEnd;) {
            const uint32_t nCode = CodeAt(nAt, nLevel);
            uint32_t nLow = nAt + 1, nHigh = nEnd; // the run's end: the first later code, by halving
            while (nLow < nHigh) {
                const uint32_t nMid = nLow + (nHigh - nLow) / 2;
                if (CodeAt(nMid, nLevel) == nCode) nLow = nMid + 1;
                else nHigh = nMid;
            }
            nAt = nLow;
            runs[++nRuns] = nAt;
        }
        const uint32_t nFirst = static_cast<uint32_t>(m_cells.size());
        m_cells.resize(m_cells.size() + nRuns);
        m_cells[nCell].nFirstChild = nFirst;
        m_cells[nCell].nChildren = nRuns;
        for (uint32_t i = 0; i < nRuns; ++i) m_cells[nFirst + i].nLevel = nLevel + 1;
        for (uint32_t i = 0; i < nRuns; ++i) Build(nFirst + i, runs[i], runs[i + 1]);
    }

    uint32_t m_nMaxLevel;
    std::vector<Cell> m_cells;
    std::unique_ptr<uint64_t[]> m_sorted; // (path << 32) | point index
};

uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

void GtxEpChildCell(const float* pCentre, float fHalfSize, int iChild, float* pChildCentre, float& fChildHalfSize)
{
    for (int a = 0; a < 3; ++a) {
        const bool bUpper = (iChild & (4 >> a)) != 0;
        pChildCentre[a] = pCentre[a] - fHalfSize / 2 + (bUpper ? fHalfSize : 0.0f);
    }
    fChildHalfSize = fHalfSize / 2;
}

void GtxEpOrderByLevel(const float* pCoordinates, uint32_t nPoints, const float centre[3], float fHalfSize, bool bDeeper,
                       GtmEpLevelOrder& result)
{
    CellPool cells(pCoordinates, nPoints, centre, fHalfSize, bDeeper);
    cells.PullUp(0);

    std::vector<uint32_t> levels[GTM_EP_LEVEL_COUNT];
    result.order.clear();
    result.deep.clear();
    cells.Gather(0, levels, result.deep);
    float fRadius = std::sqrt(3.0f) * fHalfSize;
    for (int l = 0; l < GTM_EP_LEVEL_COUNT; ++l) {
        result.order.insert(result.order.end(), levels[l].begin(), levels[l].end());
        result.levelTable[2 * l] = FloatBits(fRadius);
        result.levelTable[2 * l + 1] = static_cast<uint32_t>(result.order.size());
        fRadius /= 2;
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
