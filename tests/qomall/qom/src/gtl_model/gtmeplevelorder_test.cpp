// Level-of-detail ordering: the child rule, insertion down to the maximum level, the pull-up of
// representatives and the level table, on cases worked out by hand and against a plain reference.
#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gtl;

namespace {

float Radius(const uint32_t* table, int level)
{
    float f;
    std::memcpy(&f, &table[2 * (level - 1)], 4);
    return f;
}

TEST(LevelOrderTest, ChildRuleSendsCentrePlanesToTheLowerHalf)
{
    const float centre[3] = {1, 2, 3};
    struct Row {
        const char* name;
        float point[3];
        int child;
    };
    const Row rows[] = {
        {"on the centre", {1, 2, 3}, 0},
        {"x above, y and z on their planes", {1.5f, 2, 3}, 4},
        {"x on its plane, y above", {1, 2.5f, 3}, 2},
        {"z above only", {0, 0, 3.1f}, 1},
        {"all above", {2, 3, 4}, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GtxEpChildOf(row.point, centre), row.child);
    }
    float c[3], h = 0;
    GtxEpChildCell(centre, 2, 5, c, h); // bits 4 (x) and 1 (z)
    EXPECT_EQ(c[0], 2.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 4.0f);
    EXPECT_EQ(h, 1.0f);
}

struct Case {
    const char* name;
    std::vector<float> points;
    bool deeper;
    std::vector<uint32_t> order;
    std::vector<uint32_t> counts; // cumulative per level 1..7
    size_t nDeep;
};

TEST(LevelOrderTest, HandWorkedCases)
{
    std::vector<float> nineSame;
    for (int i = 0; i < 9; ++i) nineSame.insert(nineSame.end(), {0.3f, 0.3f, 0.3f});
    const Case cases[] = {
        {"one point: level 1 holds it, every count 1", {0.2f, -0.4f, 0.1f}, false, {0}, {1, 1, 1, 1, 1, 1, 1}, 0},
        {"two equal points: the later represents level 1, the earlier level 2",
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         false,
         {1, 0},
         {1, 2, 2, 2, 2, 2, 2},
         0},
        // q0 in child 7; q1 and q2 in grandchildren 0 and 7 of child 0: the pull-up lifts q1 to
        // the root, child 0 refills from below with q2, child 7 keeps q0.
        {"pull-up through a refilled child",
         {0.5f, 0.5f, 0.5f, -0.75f, -0.75f, -0.75f, -0.25f, -0.25f, -0.25f},
         false,
         {1, 2, 0},
         {1, 3, 3, 3, 3, 3, 3},
         0},
        {"nine equal points: level 7 gathers what levels 1 to 6 leave",
         nineSame,
         false,
         {8, 7, 6, 5, 4, 3, 0, 1, 2},
         {1, 2, 3, 4, 5, 6, 9},
         0},
        {"nine equal points, deeper: two stay in the level-8 cell",
         nineSame,
         true,
         {8, 7, 6, 5, 4, 3, 2},
         {1, 2, 3, 4, 5, 6, 7},
         2},
        {"no points", {}, false, {}, {0, 0, 0, 0, 0, 0, 0}, 0},
    };
    const float centre[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtmEpLevelOrder result;
        GtxEpOrderByLevel(c.points.data(), static_cast<uint32_t>(c.points.size() / 3), centre, 1.0f, c.deeper, result);
        EXPECT_EQ(result.order, c.order);
        EXPECT_EQ(result.deep.size(), c.nDeep);
        for (int l = 1; l <= 7; ++l) {
            EXPECT_EQ(result.levelTable[2 * l - 1], c.counts[l - 1]) << "level " << l;
            EXPECT_FLOAT_EQ(Radius(result.levelTable, l), std::sqrt(3.0f) / static_cast<float>(1 << (l - 1)))
                << "level " << l;
        }
        EXPECT_TRUE(GtxEpIsLevelTableValid(result.levelTable, result.order.size()));
    }
}

TEST(LevelOrderTest, LevelTableChecks)
{
    GtmEpLevelOrder good;
    const float point[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    GtxEpOrderByLevel(point, 1, centre, 1, false, good);
    struct Row {
        const char* name;
        int word;
        uint32_t value;
    };
    const float bigger = 5.0f, negative = -1.0f, nan = std::nanf("");
    uint32_t b, n, q;
    std::memcpy(&b, &bigger, 4);
    std::memcpy(&n, &negative, 4);
    std::memcpy(&q, &nan, 4);
    const Row rows[] = {
        {"a radius growing with the level", 4, b},
        {"a negative radius", 12, n},
        {"a NaN radius", 0, q},
        {"a count falling", 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
        std::memcpy(table, good.levelTable, sizeof(table));
        table[row.word] = row.value;
        EXPECT_FALSE(GtxEpIsLevelTableOrdered(table));
    }
    EXPECT_FALSE(GtxEpIsLevelTableValid(good.levelTable, 2)); // the last count is not the point count
}

// A plain reference of the ordering: the points go into a tree of cells one by one (a cell above
// the deepest level holds one point and splits when a second arrives; a deepest cell lists its
// points), then every split cell without a point takes one from its first child that has one (a
// list gives its last point), and the cells are read depth first. The production ordering builds
// the same cells a level at a time; both must give the same order on any input.
struct RefCell {
    float centre[3];
    float half;
    int level;
    int64_t one = -1;
    std::vector<uint32_t> list;
    std::unique_ptr<RefCell> kids[8];
    bool split = false;
};

class RefOrder {
public:
    RefOrder(const std::vector<float>& points, const float centre[3], float half, bool deeper)
        : m_points(points), m_maxLevel(deeper ? 8 : 7)
    {
        for (int a = 0; a < 3; ++a) m_root.centre[a] = centre[a];
        m_root.half = half;
        m_root.level = 1;
        for (uint32_t i = 0; i < points.size() / 3; ++i) Insert(m_root, i);
        PullUp(m_root);
        Gather(m_root);
    }
    std::vector<uint32_t> order, deep;
    uint32_t counts[7] = {};

private:
    void Insert(RefCell& cell, uint32_t p)
    {
        if (cell.level >= m_maxLevel) {
            cell.list.push_back(p);
        } else if (cell.split) {
            Insert(*cell.kids[GtxEpChildOf(&m_points[3 * p], cell.centre)], p);
        } else if (cell.one < 0) {
            cell.one = p;
        } else {
            const uint32_t stored = static_cast<uint32_t>(cell.one);
            cell.one = -1;
            cell.split = true;
            for (int i = 0; i < 8; ++i) {
                cell.kids[i] = std::make_unique<RefCell>();
                GtxEpChildCell(cell.centre, cell.half, i, cell.kids[i]->centre, cell.kids[i]->half);
                cell.kids[i]->level = cell.level + 1;
            }
            Insert(cell, stored);
            Insert(cell, p);
        }
    }
    void PullUp(RefCell& cell)
    {
        if (!cell.split) return;
        if (cell.one < 0) {
            for (auto& kid : cell.kids) {
                PullUp(*kid);
                if (kid->one >= 0) {
                    cell.one = kid->one;
                    kid->one = -1;
                    break;
                }
                if (!kid->list.empty()) {
                    cell.one = kid->list.back();
                    kid->list.pop_back();
                    break;
                }
            }
        }
        if (cell.one >= 0) {
            for (auto& kid : cell.kids) PullUp(*kid);
        }
    }
    void Gather(const RefCell& cell)
    {
        std::vector<uint32_t>& into = cell.level > 7 ? deep : m_levels[cell.level - 1];
        if (cell.one >= 0) into.push_back(static_cast<uint32_t>(cell.one));
        into.insert(into.end(), cell.list.begin(), cell.list.end());
        if (cell.split) {
            for (const auto& kid : cell.kids) Gather(*kid);
        }
        if (&cell == &m_root) {
            for (int l = 0; l < 7; ++l) {
                order.insert(order.end(), m_levels[l].begin(), m_levels[l].end());
                counts[l] = static_cast<uint32_t>(order.size());
            }
        }
    }
    const std::vector<float>& m_points;
    int m_maxLevel;
    RefCell m_root;
    std::vector<uint32_t> m_levels[7];
};

TEST(LevelOrderTest, SameOrderAsInsertingThePointsOneByOne)
{
    struct Shape {
        const char* name;
        int n;
        float spread;
        int distinct;
        float centre[3] = {0, 0, 0}; // the cube: its centre and half size; the points scaled to it
        float half = 1.0f;
        bool bNonFinite = false; // the first points at +infinity, -infinity and NaN
    };
    // distinct: the points are drawn from this many positions (0: all different), so that
    // duplicates pile up in the deepest cells
    const Shape shapes[] = {
        {"uniform, 3000 points", 3000, 1.0f, 0},
        {"tight cluster, 2000 points", 2000, 0.01f, 0},
        {"40 positions repeated, 1500 points", 1500, 1.0f, 40},
        {"points on the cell planes of a grid", 1200, 1.0f, -1},
        {"a few points", 5, 1.0f, 0},
        {"a cube far from the origin", 2000, 1.0f, 0, {1.0e5f, -3.0e4f, 250.5f}, 37.0f},
        {"a cube too small for its float centres", 2000, 1.0f, 0, {1.0e7f, -3.0e6f, 12345.678f}, 0.001f},
        {"a cube of size zero", 300, 1.0f, 0, {5, 5, 5}, 0.0f},
        {"infinite and NaN coordinates among the points", 1000, 1.0f, 0, {0, 0, 0}, 1.0f, true},
    };
    std::mt19937 random(12345);
    for (const Shape& shape : shapes) {
        std::uniform_real_distribution<float> coordinate(-shape.spread, shape.spread);
        std::vector<float> positions;
        const int nPositions = shape.distinct > 0 ? shape.distinct : shape.n;
        for (int i = 0; i < nPositions; ++i) {
            for (int a = 0; a < 3; ++a) {
                float v = coordinate(random);
                if (shape.distinct < 0) v = std::round(v * 8) / 8; // on the planes of levels 1 to 4
                positions.push_back(v);
            }
        }
        std::vector<float> points;
        std::uniform_int_distribution<int> pick(0, nPositions - 1);
        for (int i = 0; i < shape.n; ++i) {
            const int k = shape.distinct > 0 ? pick(random) : i;
            for (int a = 0; a < 3; ++a)
                points.push_back(shape.centre[a] + positions[static_cast<size_t>(3 * k + a)] * shape.half);
        }
        if (shape.bNonFinite) {
            points[0] = std::numeric_limits<float>::infinity();
            points[4] = -std::numeric_limits<float>::infinity();
            points[8] = std::nanf("");
        }
        for (const bool deeper : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (deeper ? ", deeper" : ""));
            const RefOrder expected(points, shape.centre, shape.half, deeper);
            GtmEpLevelOrder result;
            GtxEpOrderByLevel(points.data(), static_cast<uint32_t>(shape.n), shape.centre, shape.half, deeper, result);
            EXPECT_EQ(result.order, expected.order);
            EXPECT_EQ(result.deep, expected.deep);
            for (int l = 1; l <= 7; ++l)
                EXPECT_EQ(result.levelTable[2 * l - 1], expected.counts[l - 1]) << "level " << l;
        }
    }
}

// A thread's work array: room that fits keeps the array and its entries, a growth takes at least
// twice the capacity, and an array asked for more than it may keep is given back at the next call.
TEST(LevelOrderTest, WorkArrayKeepsWhatFitsGrowsTwofoldAndGivesBackALargeOne)
{
    constexpr size_t nPer = 3;
    constexpr size_t nKept = (size_t{1} << 18) * nPer;
    struct Step {
        const char* name;
        size_t nAsked;
        size_t nCapacity;
        bool bSameArray; // the same array, with the entries written before
    };
    const Step steps[] = {
        {"the first room", 10, 10, false},
        {"room that fits", 7, 10, true},
        {"one more than fits: twice the capacity", 11, 20, false},
        {"more than twice: what is asked", 50, 50, false},
        {"again within it", 50, 50, true},
        {"more than is kept", nKept + 3, nKept + 3, false},
        {"the next call after it: given back", 6, 6, false},
        {"and kept again", 6, 6, true},
    };
    GtmEpWorkArray<float> work;
    const float* pLast = nullptr;
    size_t nWritten = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        float* p = GtxEpWorkRoom(work, step.nAsked, nPer);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(work.Capacity(), step.nCapacity);
        if (step.bSameArray) {
            EXPECT_EQ(p, pLast);
            for (size_t i = 0; i < nWritten; ++i) ASSERT_EQ(p[i], static_cast<float>(i)) << i;
        }
        for (size_t i = 0; i < step.nAsked; ++i) p[i] = static_cast<float>(i);
        pLast = p;
        nWritten = step.nAsked;
    }
    work.Free();
    EXPECT_EQ(work.Capacity(), 0u);
    EXPECT_EQ(work.Data(), nullptr);
}

} // namespace
