#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace gtl {

namespace {

struct Entry {
    uint32_t nIndex;
    const float* pPoint;
};

// One ordering cell; its children (when split) are owned by it.
struct Cell {
    std::vector<Entry> entries;
    uint32_t nLevel = 1;
    std::unique_ptr<Cell[]> children;
    float centre[3] = {0, 0, 0};
    float fHalfSize = 0;
    bool bDeeper = false;

    uint32_t MaxLevel() const { return bDeeper ? 8 : 7; }

    void Split()
    {
        children = std::make_unique<Cell[]>(8);
        for (int i = 0; i < 8; ++i) {
            Cell& child = children[i];
            child.nLevel = nLevel + 1;
            child.bDeeper = bDeeper;
            GtxEpChildCell(centre, fHalfSize, i, child.centre, child.fHalfSize);
        }
    }

    void Insert(const Entry& entry)
    {
        // Depth is bounded by the maximum level (8), so the recursion stays shallow.
        if (nLevel >= MaxLevel()) {
            entries.push_back(entry);
        } else if (children) {
            children[GtxEpChildOf(entry.pPoint, centre)].Insert(entry);
        } else if (entries.empty()) {
            entries.push_back(entry);
        } else {
            const Entry stored = entries.front();
            entries.clear();
            Split();
            Insert(stored);
            Insert(entry);
        }
    }

    void PullUp()
    {
        if (!children) return;
        if (entries.empty()) {
            for (int i = 0; i < 8; ++i) {
                Cell& child = children[i];
                child.PullUp();
                if (!child.entries.empty()) {
                    entries.push_back(child.entries.back());
                    child.entries.pop_back();
                    break;
                }
            }
        }
        if (!entries.empty()) {
            for (int i = 0; i < 8; ++i) children[i].PullUp();
        }
    }

    void Gather(std::vector<uint32_t> (&levels)[GTM_EP_LEVEL_COUNT], std::vector<uint32_t>& deep) const
    {
        for (const Entry& entry : entries) {
            if (nLevel > GTM_EP_LEVEL_COUNT) deep.push_back(entry.nIndex);
            else levels[nLevel - 1].push_back(entry.nIndex);
        }
        if (children) {
            for (int i = 0; i < 8; ++i) children[i].Gather(levels, deep);
        }
    }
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
    Cell root;
    std::memcpy(root.centre, centre, sizeof(root.centre));
    root.fHalfSize = fHalfSize;
    root.bDeeper = bDeeper;
    for (uint32_t i = 0; i < nPoints; ++i) root.Insert({i, pCoordinates + 3 * static_cast<size_t>(i)});
    root.PullUp();

    std::vector<uint32_t> levels[GTM_EP_LEVEL_COUNT];
    result.order.clear();
    result.deep.clear();
    root.Gather(levels, result.deep);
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
