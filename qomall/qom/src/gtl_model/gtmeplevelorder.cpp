#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace gtl {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The ordering cells of one call, kept in one pool and linked by index (a leaf's commit orders
// thousands of points; a cell per allocation made the allocator the largest cost). A cell above
// the deepest level holds at most one point; only cells of the deepest level gather many, in
// lists linked through two arrays of one entry per point (no allocation per list), so that a cell
// stays small.
class CellPool {
public:
    CellPool(const float* pCoordinates, const float centre[3], float fHalfSize, bool bDeeper)
        : m_pCoordinates(pCoordinates), m_nMaxLevel(bDeeper ? 8 : 7)
    {
        Cell& root = m_cells.emplace_back();
        std::memcpy(root.centre, centre, sizeof(root.centre));
        root.fHalfSize = fHalfSize;
    }

    void Reserve(uint32_t nPoints)
    {
        m_cells.reserve(1 + 2 * static_cast<size_t>(nPoints));
        m_next.reset(new uint32_t[nPoints]);
        m_prev.reset(new uint32_t[nPoints]);
    }

    // Builds the cells that inserting the points 0 ... n-1 one by one would build, a cell level at
    // a time: a cell above the deepest level splits exactly when two or more points fall
    // in it, and a deepest cell lists its points in index order. The points of a cell, in
    // ascending index order, are partitioned stably among its children; pPoints and pScratch
    // hold n entries each. The same cells, without a walk from the root for every point.
    void Build(uint32_t nCell, uint32_t* pPoints, uint32_t n, uint32_t* pScratch, uint8_t* pChild)
    {
        if (n == 0) return;
        if (m_cells[nCell].nLevel >= m_nMaxLevel) {
            for (uint32_t k = 0; k < n; ++k) Append(nCell, pPoints[k]);
            return;
        }
        if (n == 1) {
            m_cells[nCell].nOne = pPoints[0];
            return;
        }
        Split(nCell); // the pool may move: the cell is looked up again below
        const Cell& cell = m_cells[nCell];
        uint32_t counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            pChild[k] = static_cast<uint8_t>(GtxEpChildOf(Point(pPoints[k]), cell.centre));
            ++counts[pChild[k]];
        }
        uint32_t starts[8];
        for (uint32_t c = 0, nAt = 0; c < 8; ++c) {
            starts[c] = nAt;
            nAt += counts[c];
        }
        uint32_t next[8];
        std::memcpy(next, starts, sizeof(next));
        for (uint32_t k = 0; k < n; ++k) pScratch[next[pChild[k]]++] = pPoints[k];
        std::memcpy(pPoints, pScratch, sizeof(uint32_t) * n);
        const uint32_t nFirst = cell.nFirstChild;
        for (uint32_t c = 0; c < 8; ++c) Build(nFirst + c, pPoints + starts[c], counts[c], pScratch + starts[c], pChild + starts[c]);
    }

    // Lifts one point into every cell that has children but no point, the first child (in child
    // order) that has one giving up its last point.
    void PullUp(uint32_t nCell)
    {
        Cell& cell = m_cells[nCell];
        if (cell.nFirstChild == kNone) return;
        if (cell.nOne == kNone) {
            for (uint32_t i = 0; i < 8; ++i) {
                const uint32_t nChild = cell.nFirstChild + i;
                PullUp(nChild);
                Cell& child = m_cells[nChild];
                if (child.nOne != kNone) {
                    cell.nOne = child.nOne;
                    child.nOne = kNone;
                    break;
                }
                if (child.nTail != kNone) { // the last point of the list goes up
                    cell.nOne = child.nTail;
                    child.nTail = m_prev[child.nTail];
                    if (child.nTail == kNone) child.nHead = kNone;
                    else m_next[child.nTail] = kNone;
                    break;
                }
            }
        }
        if (cell.nOne != kNone) {
            for (uint32_t i = 0; i < 8; ++i) PullUp(cell.nFirstChild + i);
        }
    }

    void Gather(uint32_t nCell, std::vector<uint32_t> (&levels)[GTM_EP_LEVEL_COUNT], std::vector<uint32_t>& deep) const
    {
        const Cell& cell = m_cells[nCell];
        std::vector<uint32_t>& into = cell.nLevel > GTM_EP_LEVEL_COUNT ? deep : levels[cell.nLevel - 1];
        if (cell.nOne != kNone) into.push_back(cell.nOne);
        for (uint32_t p = cell.nHead; p != kNone; p = m_next[p]) into.push_back(p);
        if (cell.nFirstChild != kNone) {
            for (uint32_t i = 0; i < 8; ++i) Gather(cell.nFirstChild + i, levels, deep);
        }
    }

private:
    struct Cell {
        float centre[3] = {0, 0, 0};
        float fHalfSize = 0;
        uint32_t nFirstChild = kNone;
        uint32_t nOne = kNone;     // the point of a cell above the deepest level
        uint32_t nHead = kNone; // the list of a cell of the deepest level: first and last point
        uint32_t nTail = kNone;
        uint32_t nLevel = 1;
    };

    // Appends a point at the tail of a deepest cell's list.
    void Append(uint32_t nCell, uint32_t nPoint)
    {
        Cell& cell = m_cells[nCell];
        m_next[nPoint] = kNone;
        m_prev[nPoint] = cell.nTail;
        if (cell.nTail == kNone) cell.nHead = nPoint;
        else m_next[cell.nTail] = nPoint;
        cell.nTail = nPoint;
    }

    const float* Point(uint32_t nPoint) const { return m_pCoordinates + 3 * static_cast<size_t>(nPoint); }

    void Split(uint32_t nCell)
    {
        const uint32_t nFirst = static_cast<uint32_t>(m_cells.size());
        m_cells.resize(m_cells.size() + 8);
        Cell& cell = m_cells[nCell];
        cell.nFirstChild = nFirst;
        for (uint32_t i = 0; i < 8; ++i) {
            Cell& child = m_cells[nFirst + i];
            child.nLevel = cell.nLevel + 1;
            GtxEpChildCell(cell.centre, cell.fHalfSize, static_cast<int>(i), child.centre, child.fHalfSize);
        }
    }

    const float* m_pCoordinates;
    uint32_t m_nMaxLevel;
    std::vector<Cell> m_cells;
    std::unique_ptr<uint32_t[]> m_next; // the point after / before each point in its cell's list
    std::unique_ptr<uint32_t[]> m_prev;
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
    CellPool cells(pCoordinates, centre, fHalfSize, bDeeper);
    cells.Reserve(nPoints);
    {
        std::unique_ptr<uint32_t[]> points(new uint32_t[nPoints]), scratch(new uint32_t[nPoints]);
        std::unique_ptr<uint8_t[]> children(new uint8_t[nPoints]);
        for (uint32_t i = 0; i < nPoints; ++i) points[i] = i;
        cells.Build(0, points.get(), nPoints, scratch.get(), children.get());
    }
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
