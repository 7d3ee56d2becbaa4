// Level-of-detail ordering: the child rule, insertion down to the maximum level, the pull-up of
// representatives and the level table, on cases worked out by hand.
#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
    struct Row { const char* name; float point[3]; int child; };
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
        {"two equal points: the later represents level 1, the earlier level 2", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, false, {1, 0},
         {1, 2, 2, 2, 2, 2, 2}, 0},
        // q0 in child 7; q1 and q2 in grandchildren 0 and 7 of child 0: the pull-up lifts q1 to
        // the root, child 0 refills from below with q2, child 7 keeps q0.
        {"pull-up through a refilled child", {0.5f, 0.5f, 0.5f, -0.75f, -0.75f, -0.75f, -0.25f, -0.25f, -0.25f}, false, {1, 2, 0},
         {1, 3, 3, 3, 3, 3, 3}, 0},
        {"nine equal points: level 7 gathers what levels 1 to 6 leave", nineSame, false, {8, 7, 6, 5, 4, 3, 0, 1, 2},
         {1, 2, 3, 4, 5, 6, 9}, 0},
        {"nine equal points, deeper: two stay in the level-8 cell", nineSame, true, {8, 7, 6, 5, 4, 3, 2}, {1, 2, 3, 4, 5, 6, 7}, 2},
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
            EXPECT_FLOAT_EQ(Radius(result.levelTable, l), std::sqrt(3.0f) / static_cast<float>(1 << (l - 1))) << "level " << l;
        }
        EXPECT_TRUE(GtxEpIsLevelTableValid(result.levelTable, result.order.size()));
    }
}

TEST(LevelOrderTest, LevelTableChecks)
{
    GtmEpLevelOrder good;
    const float point[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    GtxEpOrderByLevel(point, 1, centre, 1, false, good);
    struct Row { const char* name; int word; uint32_t value; };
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

} // namespace
