// The point cloud over its octree: global numbering and the lookup cache, per-point queries, edits
// that take effect at the commit (checked against a plain array kept beside the cloud), layers,
// read-only refusals and the per-thread lock.
#include "fixtures/pointoctree.h"

#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"
#include "qomall/qom/src/gtl_model/gtmeppointcloudpointreader.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <thread>

using namespace gtl;
using namespace octreetest;

namespace {

using Point = std::array<float, 3>;

// Hands out its points (optionally with the normal (1, 0, 0)) in blocks as large as asked; the
// identifier of a point is its index, kept with the point when bKeepIds is set.
class ArrayReader : public GtmEpPointReader {
public:
    ArrayReader(std::vector<Point> p, bool bVectors = false) : points(std::move(p)), m_bVectors(bVectors) { }
    std::vector<Point> points;
    // Only HasPointIdentifiers depends on this flag; ReadPoints writes the identifiers either way.
    // Left false, a build is told that there are none to keep, and GetPointIdentifier on the built
    // cloud then fails.
    bool bKeepIds = false;

    bool HasPointIdentifiers(uint64_t) override { return bKeepIds; }
    bool HasVectors() override { return m_bVectors; }
    bool HasColours() override { return false; }
    bool HasLayerNumbers() override { return false; }
    bool HasValue16() override { return false; }
    bool HasPointLayers() override { return false; }
    bool HasNodeLayers() override { return false; }
    int64_t GetPointCount() override { return static_cast<int64_t>(points.size()); }
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t*, uint8_t*, uint16_t*,
                    uint64_t* pIds, bool* pEnd) override
    {
        // The block is the smaller of the request and what is left: 10 points asked for in blocks
        // of 4 come as 4, 4 and 2. Once the points are used up n is 0, and the call still returns
        // true with the end flag set.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*pCount, points.size() - m_nNext));
        for (uint32_t k = 0; k < n; ++k) {
            std::copy_n(points[m_nNext + k].data(), 3, pCoordinates + 3 * k);
            // Only x is written. The y and z components keep what the caller's buffer held, so the
            // normal is (1, 0, 0) only over zeroed memory.
            if (pNormals != nullptr) pNormals[3 * k] = 1.0f;
            // There is no null check here, unlike for the normals: the caller must pass an
            // identifier buffer even when HasPointIdentifiers answers false.
            pIds[k] = m_nNext + k;
        }
        // The position is not reset anywhere, so a reader delivers its points once. That is why
        // the tests make a new reader for each build.
        m_nNext += n;
        *pCount = n;
        *pEnd = m_nNext == points.size();
        return true;
    }

private:
    bool m_bVectors;
    size_t m_nNext = 0;
};

// nPerOctant points in each octant of the cube [0, 8]^3 (centre 4): 8 x nPerOctant points.
std::vector<Point> OctantPoints(size_t nPerOctant, uint32_t nSeed = 7)
{
    // The fixed seed gives the same points for the same arguments, so a test can call
    // OctantPoints(3000) again to get the list that the fixture's cloud was built from.
    std::mt19937 rng(nSeed);
    // The range keeps a gap of 0.5 to the planes at 4, so a point's octant is beyond doubt. For
    // octant 5 (bits 4 and 1) x and z lie in 4.5 to 7.5 and y in 0.5 to 3.5.
    std::uniform_real_distribution<float> u(0.5f, 3.5f);
    std::vector<Point> v;
    // The octants are listed one after the other, so point j belongs to octant j / nPerOctant. The
    // bits of o (x 4, y 2, z 1) are those of the octree's child numbers, which lets tests compare
    // the two directly.
    for (int o = 0; o < 8; ++o)
        for (size_t i = 0; i < nPerOctant; ++i)
            v.push_back(
                {(o & 4 ? 4.0f : 0.0f) + u(rng), (o & 2 ? 4.0f : 0.0f) + u(rng), (o & 1 ? 4.0f : 0.0f) + u(rng)});
    return v;
}

std::vector<Point> Sorted(std::vector<Point> v)
{
    // Arrays compare lexicographically, x first, then y, then z. Sorting both sides makes a
    // comparison independent of the order in which the leaves hold the points.
    std::sort(v.begin(), v.end());
    return v;
}

// Reads the cloud point by point through its global indexes and returns the points sorted. A
// failed read is reported with its index and leaves (0, 0, 0) in the list, so the loop goes on and
// the comparison in the caller is likely to fail too.
std::vector<Point> CloudPoints(GtmPointCloud& cloud)
{
    std::vector<Point> v(cloud.GetPointCount());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(cloud.GetPoint(i, v[i].data())) << i;
    return Sorted(v);
}

// Counts the failure hook calls of each test. The hook is a global pointer, so it is installed
// before the test and cleared after it; a test that expects one step to call the hook sets
// HookCalls() back to 0 just before that step.
class PointCloudTest : public ::testing::Test {
public:
    void SetUp() override
    {
        HookCalls() = 0;
        GtmEpFailureHook = &CountingHook;
    }
    void TearDown() override { GtmEpFailureHook = nullptr; }
};

// 24000 points, 3000 per octant: the root splits once into nodes 1 ... 8 of 3000 points each.
class SplitCloudTest : public PointCloudTest {
public:
    void SetUp() override
    {
        // The base fixture goes first: without it the counting hook would not be installed and the
        // check that the build stays silent would prove nothing.
        PointCloudTest::SetUp();
        ArrayReader reader(OctantPoints(3000));
        // A fatal failure in SetUp makes the framework skip the test body, so the tests below can
        // rely on the nine nodes and the 24000 points.
        ASSERT_TRUE(cloud.BuildFromReader(&reader));
        ASSERT_EQ(cloud.GetNodeCount(), 9u);
        ASSERT_EQ(HookCalls(), 0);
    }
    GtmPointCloud cloud;
};

TEST_F(SplitCloudTest, RunningTotalsOnePerNodeWithTheInnerRootAddingNothing)
{
    // Entry i is the sum of the points of nodes 0 to i, so a node's own count is the difference of
    // two neighbours: node 5 has 15000 - 12000 = 3000. The first entry is 0 because the root is an
    // inner node.
    const std::vector<uint64_t> expected = {0, 3000, 6000, 9000, 12000, 15000, 18000, 21000, 24000};
    EXPECT_EQ(cloud.GetPointCounts(), expected);
    EXPECT_EQ(cloud.GetPointCount(), 24000u);
    EXPECT_TRUE(cloud.IsValid());
}

// A point added on one of the root's centre planes goes to the lower half on that axis: the
// child whose bit for the axis is clear (x 4, y 2, z 1); one coordinate above its centre sets the bit.
TEST_F(SplitCloudTest, APointOnACentrePlaneGoesToTheLowerChild)
{
    // The centre is read from the cloud instead of being taken as 4, because the planes must be
    // hit exactly. A float converts to double without loss, so a point built from cx, cy and cz
    // lies on the planes and not just near them.
    const float* c = cloud.GetNode(0)->GetCentre();
    const double cx = c[0], cy = c[1], cz = c[2];
    struct Row {
        const char* name;
        double point[3];
        uint32_t child;
    };
    const Row rows[] = {
        {"on the centre", {cx, cy, cz}, 0},
        {"x above, y and z on their planes", {cx + 1, cy, cz}, 4},
        {"y above, x and z on their planes", {cx, cy + 1, cz}, 2},
        {"z above, x and y on their planes", {cx, cy, cz + 1}, 1},
        {"x and z above, y on its plane", {cx + 1, cy, cz + 1}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows add to one and the same cloud, so the counts are taken afresh for each row.
        // Child c is node 1 + c: for x and z above, the child is 4 + 1 = 5 and only node 6 may
        // grow, by one point.
        std::vector<uint32_t> before;
        for (uint32_t i = 1; i <= 8; ++i) before.push_back(cloud.GetNode(i)->GetTotalPointCount());
        cloud.AddPoint(row.point);
        for (uint32_t i = 1; i <= 8; ++i)
            EXPECT_EQ(cloud.GetNode(i)->GetTotalPointCount(), before[i - 1] + (i == 1 + row.child ? 1 : 0)) << i;
        EXPECT_TRUE(cloud.IsValid());
    }
    EXPECT_EQ(HookCalls(), 0);
}

// The local index is the global index less the running total before the node. Index 4500 lies in
// node 2, which covers 3000 to 5999, so the local index is 1500; 14999 is the last point of node
// 5, at 14999 - 12000 = 2999.
TEST_F(SplitCloudTest, FindPointAnswersNodeLocalIndexAndCache)
{
    // each row looks up after the previous one: the cache carries from row to row
    const struct {
        const char* name;
        uint64_t index;
        bool ok;
        int32_t node;
        uint32_t local;
        // The node that GetLastNode must report after the row. A failed lookup leaves it alone:
        // both rows beyond the count still expect 8 from the row before them.
        uint32_t cacheAfter;
    } rows[] = {
        {"first point: node 1, never the empty root", 0, true, 1, 0, 1},
        {"inside node 2", 4500, true, 2, 1500, 2},
        {"first point of node 5 after node 2", 12000, true, 5, 0, 5},
        {"same node again, from the cache", 14999, true, 5, 2999, 5},
        {"last point", 23999, true, 8, 2999, 8},
        {"index equal to the count", 24000, false, -1, 0, 8},
        {"far beyond", UINT64_MAX, false, -1, 0, 8},
        {"back to node 1", 2999, true, 1, 2999, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HookCalls() = 0;
        GtmPointCloud::NodeIterator it;
        // No row expects 77, so a lookup that reports success without writing the local index is
        // noticed.
        uint32_t nLocal = 77;
        ASSERT_EQ(cloud.FindPoint(row.index, &it, &nLocal), row.ok);
        // A lookup that succeeds must be silent, and one beyond the count must call the hook
        // exactly once.
        EXPECT_EQ(HookCalls(), row.ok ? 0 : 1);
        if (row.ok) {
            EXPECT_EQ(it.index, row.node);
            EXPECT_EQ(it.pNode, cloud.GetNode(row.node));
            EXPECT_EQ(nLocal, row.local);
        }
        EXPECT_EQ(cloud.GetLastNode(), row.cacheAfter);
    }
}

TEST_F(SplitCloudTest, EveryPointIsTheSourcePointOfItsIdentifier)
{
    const std::vector<Point> source = OctantPoints(3000);
    uint64_t nId = 0;
    HookCalls() = 0;
    // The fixture's reader has bKeepIds unset, so its cloud has no identifiers to give. The cloud
    // declared below hides the fixture's one and is built from the same points with the
    // identifiers kept.
    EXPECT_FALSE(cloud.GetPointIdentifier(0, &nId)); // this build kept none
    EXPECT_GE(HookCalls(), 1);
    GtmPointCloud cloud;
    ArrayReader reader(source);
    reader.bKeepIds = true;
    ASSERT_TRUE(cloud.BuildFromReader(&reader));
    // A step of 7 keeps the test short and still reaches each of the eight nodes at many different
    // local indexes, since 7 does not divide 3000.
    for (uint64_t i = 0; i < cloud.GetPointCount(); i += 7) {
        Point p;
        // The start value is beyond the source list, so an identifier that was not written fails
        // the range check below before it can be used as an index.
        uint64_t id = UINT64_MAX;
        ASSERT_TRUE(cloud.GetPoint(i, p.data()));
        ASSERT_TRUE(cloud.GetPointIdentifier(i, &id));
        ASSERT_LT(id, source.size());
        ASSERT_EQ(p, source[id]) << i;
        // node k + 1 holds octant k, which the source lists k-th
        EXPECT_EQ(id / 3000, i / 3000) << i;
    }
}

// Each row makes one call that must return false and call the hook at least once. Index 5 exists,
// so the first four rows can only fail for want of the attribute; 24000 is one past the last
// index, 23999.
TEST_F(SplitCloudTest, QueriesOfAttributesTheCloudLacksOrBeyondTheCountFail)
{
    float v[3];
    uint8_t colour[4];
    uint8_t layer;
    uint16_t value;
    float p[3];
    const struct {
        const char* name;
        std::function<bool()> call;
    } rows[] = {
        {"vector", [&] { return cloud.GetVector(5, v); }},
        {"colour", [&] { return cloud.GetColour(5, colour); }},
        {"layer number", [&] { return cloud.GetLayerNumber(5, &layer); }},
        {"16-bit value", [&] { return cloud.GetValue16(5, &value); }},
        {"point at the count", [&] { return cloud.GetPoint(24000, p); }},
        {"null iterator",
         [&] {
             // Index 0 and the local output are good here, which leaves the null iterator as the
             // only reason to fail.
             uint32_t n;
             return cloud.FindPoint(0, nullptr, &n);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HookCalls() = 0;
        EXPECT_FALSE(row.call());
        EXPECT_GE(HookCalls(), 1);
    }
}

TEST_F(PointCloudTest, AddPointOnAnEmptyCloudBuildsNodeZeroOverOneLeaf)
{
    GtmPointCloud cloud;
    // With room for 0 points and no buffer the call gives only the count, which is 0 for a cloud
    // without nodes.
    EXPECT_EQ(cloud.GetAllPoint(0, nullptr), 0u);
    EXPECT_EQ(cloud.GetPointCount(), 0u);
    float box[6];
    EXPECT_FALSE(cloud.GetBoundingBox(box));
    // These coordinates have exact float values, so they come back as the same doubles and can be
    // compared for equality.
    const double point[3] = {1.5, -2.0, 3.25};
    cloud.AddPoint(point);
    EXPECT_EQ(HookCalls(), 0);
    ASSERT_EQ(cloud.GetNodeCount(), 1u);
    ASSERT_NE(cloud.GetNode(0)->GetMospt(), nullptr);
    // AddPoint commits by itself, so the count is right at once. InsertPoint, by contrast, leaves
    // its point pending until CommitEdits.
    EXPECT_EQ(cloud.GetPointCount(), 1u);
    double back[1][3] = {};
    EXPECT_EQ(cloud.GetAllPoint(1, back), 1u);
    EXPECT_EQ(back[0][0], 1.5);
    EXPECT_EQ(back[0][1], -2.0);
    EXPECT_EQ(back[0][2], 3.25);
    EXPECT_TRUE(cloud.IsValid());
    // a second point goes through InsertPoint and the commit
    const double second[3] = {1.5, -2.0, 3.0};
    cloud.AddPoint(second);
    EXPECT_EQ(cloud.GetPointCount(), 2u);
    EXPECT_TRUE(cloud.IsValid());
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(PointCloudTest, AddPointOnACloudWithVectorsGivesTheDefaultAttributes)
{
    GtmPointCloud cloud;
    // The reader gives its three points the normal (1, 0, 0). The default for the added point is
    // (0, 0, 1), so the x and z components are enough to tell the two apart.
    ArrayReader reader({{1, 1, 1}, {2, 2, 2}, {3, 1, 2}}, true);
    ASSERT_TRUE(cloud.BuildFromReader(&reader));
    ASSERT_TRUE(cloud.HasVectors());
    const double point[3] = {2.5, 1.5, 1.5};
    cloud.AddPoint(point);
    ASSERT_EQ(cloud.GetPointCount(), 4u);
    int nFound = 0;
    for (uint64_t i = 0; i < 4; ++i) {
        float p[3], v[3];
        ASSERT_TRUE(cloud.GetPoint(i, p));
        ASSERT_TRUE(cloud.GetVector(i, v));
        // The index of the new point depends on the order within the leaf, so it is recognised by
        // its coordinates. They have exact float values, which makes the comparison by equality
        // valid.
        const bool bNew = p[0] == 2.5f && p[1] == 1.5f && p[2] == 1.5f;
        nFound += bNew;
        EXPECT_EQ(v[0], bNew ? 0.0f : 1.0f) << i;
        EXPECT_EQ(v[2], bNew ? 1.0f : 0.0f) << i;
    }
    // Without this count the loop would also pass if the new point had been stored with other
    // coordinates.
    EXPECT_EQ(nFound, 1);
    EXPECT_TRUE(cloud.IsValid());
}

// Follows one point at a time through the running totals. The insertion makes entry 1 3001; moving
// global index 0 out of node 1 brings it back to 3000 and the total to 24001. Entry 7 staying at
// 21000 shows that the moved point arrived in node 8 and not in a node before it.
TEST_F(SplitCloudTest, InsertMoveAndRemoveTakeEffectAtTheCommit)
{
    const float inside[3] = {1, 1, 1}; // octant 0: node 1
    const float other[3] = {7, 7, 7}; // octant 7: node 8
    ASSERT_TRUE(cloud.InsertPoint(inside, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(cloud.GetPointCount(), 24000u); // pending until the commit
    ASSERT_TRUE(cloud.CommitEdits(true));
    EXPECT_EQ(cloud.GetPointCounts()[1], 3001u);
    // a point of node 1 moved into node 8's cube leaves node 1
    ASSERT_TRUE(cloud.MovePoint(0, other));
    ASSERT_TRUE(cloud.CommitEdits(true));
    EXPECT_EQ(cloud.GetPointCounts()[1], 3000u);
    EXPECT_EQ(cloud.GetPointCounts()[8], 24001u);
    EXPECT_EQ(cloud.GetPointCounts()[7], 21000u);
    // There are 24001 points at this moment, so 23999 is a valid index, and it lies in node 8,
    // which starts at 21000.
    ASSERT_TRUE(cloud.RemovePoint(23999));
    ASSERT_TRUE(cloud.CommitEdits(true));
    EXPECT_EQ(cloud.GetPointCount(), 24000u);
    EXPECT_TRUE(cloud.IsValid());
    EXPECT_EQ(HookCalls(), 0);
}

// Applies the same random edits to the cloud and to a plain vector and compares the two at the
// end. Op 0 inserts, 1 moves, 2 removes, and 3 edits nothing but still commits, which flushes
// insertions left pending by earlier steps.
TEST_F(SplitCloudTest, SeededEditSequenceKeepsTheCloudValidAndEqualToAPlainArray)
{
    std::vector<Point> plain = OctantPoints(3000);
    std::mt19937 rng(2024);
    // The range is a little wider than the source points' 0.5 to 7.5, so an edit can also land
    // outside the box of the points that were built in.
    std::uniform_real_distribution<float> u(0.25f, 7.75f);
    std::vector<std::pair<uint64_t, Point>> pendingMoves;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const int op = static_cast<int>(rng() % 4);
        // The count covers committed points only, so i below never addresses an insertion that is
        // still pending.
        const uint64_t n = cloud.GetPointCount();
        if (op == 0) {
            const Point p{u(rng), u(rng), u(rng)};
            ASSERT_TRUE(cloud.InsertPoint(p.data(), nullptr, nullptr, nullptr, nullptr, nullptr));
            plain.push_back(p);
        } else if (op == 1) {
            // move and remove address committed indexes: one edit of either kind per commit
            const uint64_t i = rng() % n;
            Point from, to{u(rng), u(rng), u(rng)};
            // The coordinates are read before the edit because they are the only link to the plain
            // array, whose order differs from the cloud's. If two points were equal, it would not
            // matter which of them std::find picks.
            ASSERT_TRUE(cloud.GetPoint(i, from.data()));
            ASSERT_TRUE(cloud.MovePoint(i, to.data()));
            *std::find(plain.begin(), plain.end(), from) = to;
        } else if (op == 2) {
            const uint64_t i = rng() % n;
            Point from;
            ASSERT_TRUE(cloud.GetPoint(i, from.data()));
            ASSERT_TRUE(cloud.RemovePoint(i));
            plain.erase(std::find(plain.begin(), plain.end(), from));
        }
        // An insertion is committed at once only at steps 0, 10, 20 and so on; otherwise it waits
        // for the next commit. This way IsValid is also checked while insertions are pending, and
        // a commit can carry several of them, together with a move or a removal.
        if (op != 0 || step % 10 == 0) { ASSERT_TRUE(cloud.CommitEdits(true)); }
        ASSERT_TRUE(cloud.IsValid());
    }
    // The last steps may have left insertions pending, which the plain array already contains, so
    // they must be committed before the comparison.
    ASSERT_TRUE(cloud.CommitEdits(true));
    ASSERT_TRUE(cloud.IsValid());
    EXPECT_EQ(cloud.GetPointCount(), plain.size());
    EXPECT_EQ(CloudPoints(cloud), Sorted(plain));
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(SplitCloudTest, LayersAddFindRemoveAndReuse)
{
    // One variable serves the whole table, so the expected id of a row that writes none is what
    // the row before left. The refused type 9 keeps 99, while adding an existing name returns
    // false and still writes that layer's id, 0.
    uint32_t id = 99;
    const struct {
        const char* name;
        std::function<bool()> call;
        bool ok;
        uint32_t id;
    } rows[] = {
        {"point layer of type 9 refused", [&] { return cloud.AddPointLayer("too big", 9, &id); }, false, 99},
        {"first point layer", [&] { return cloud.AddPointLayer("a", 3, &id); }, true, 0},
        {"second point layer", [&] { return cloud.AddPointLayer("b", 8, &id); }, true, 1},
        {"existing name reports its id", [&] { return cloud.AddPointLayer("a", 1, &id); }, false, 0},
        {"no id output", [&] { return cloud.AddPointLayer("c", 1, nullptr); }, false, 0},
        {"remove the first", [&] { return cloud.RemovePointLayer(0); }, true, 0},
        {"the free record is reused", [&] { return cloud.AddPointLayer("c", 2, &id); }, true, 0},
        {"node layer of size 8", [&] { return cloud.AddNodeLayer("n8", 8, &id); }, true, 0},
        {"removed with reuse: keeps the channel", [&] { return cloud.RemoveNodeLayer(0); }, true, 0},
        {"node layer of size 4: a new channel", [&] { return cloud.AddNodeLayer("n4", 4, &id); }, true, 1},
        {"another node layer of size 8 reuses it", [&] { return cloud.AddNodeLayer("m8", 8, &id); }, true, 0},
        {"remove beyond the records", [&] { return cloud.RemovePointLayer(7); }, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HookCalls() = 0;
        EXPECT_EQ(row.call(), row.ok);
        EXPECT_EQ(HookCalls() != 0, !row.ok);
        EXPECT_EQ(id, row.id);
    }
    // Record 0 was freed by removing a layer of size 8. The layer of size 4 did not fit and took
    // record 1, and the next layer of size 8 got record 0 back under its own name. Point layers
    // and node layers are numbered separately.
    EXPECT_EQ(cloud.GetNodeLayers()[0].name, "m8");
    int32_t iFound = -1;
    EXPECT_TRUE(cloud.FindPointLayer("c", &iFound));
    EXPECT_EQ(iFound, 0);
    EXPECT_FALSE(cloud.FindPointLayer("a", &iFound));
    EXPECT_EQ(iFound, 2); // not found: the number of records
    uint32_t nType = 0, nSize = 0;
    // Layer 1 is "b", which was added with type 8 and not touched by the removal and reuse of
    // record 0.
    EXPECT_TRUE(cloud.GetPointLayerType(1, &nType));
    EXPECT_EQ(nType, 8u);
    EXPECT_TRUE(cloud.GetNodeLayerSize(1, &nSize));
    EXPECT_EQ(nSize, 4u);
    EXPECT_EQ(GtxMakeEpWorkDataCacheSizeKey(8), "GTM_EP_WORK_DATA_CACHE_SIZE_8");
    EXPECT_TRUE(cloud.IsValid());
}

TEST_F(SplitCloudTest, MoveKeepsThePointsLayerValues)
{
    uint32_t id = 0;
    ASSERT_TRUE(cloud.AddNodeLayer("w", 4, &id));
    ASSERT_TRUE(cloud.CommitEdits(true));
    GtmPointCloud::NodeIterator it;
    uint32_t nLocal = 0;
    ASSERT_TRUE(cloud.FindPoint(10, &it, &nLocal));
    const uint32_t nMark = 0xA1B2C3D4;
    GtmEpAdditionalRecord record;
    // The three lists run in parallel: the layer id, the tag 5 and the address of the four bytes
    // of the value. The checks after the move look for this tag and this value.
    record.work = {{id}, {5}, {&nMark}};
    ASSERT_TRUE(it.pNode->SetAdditionalRecord(nLocal, &record));
    Point p;
    ASSERT_TRUE(cloud.GetPoint(10, p.data()));
    // In x and y the target is above the centre and in z below it, so it belongs to child 4 + 2 =
    // 6, node 7. Point 10 starts in node 1, so the layer value has to travel with it from one leaf
    // to another.
    const Point to{7.5f, 7.5f, 0.5f};
    ASSERT_TRUE(cloud.MovePoint(10, to.data()));
    ASSERT_TRUE(cloud.CommitEdits(true));
    int nFound = 0;
    for (uint64_t i = 0; i < cloud.GetPointCount(); ++i) {
        Point q;
        ASSERT_TRUE(cloud.GetPoint(i, q.data()));
        if (q != to) continue;
        ++nFound;
        // The node and the local index found before the move are out of date after the commit, so
        // the point is looked up again.
        ASSERT_TRUE(cloud.FindPoint(i, &it, &nLocal));
        const uint8_t* pData = it.pNode->GetWorkDataPtr(id, nLocal);
        ASSERT_NE(pData, nullptr);
        uint32_t nBack = 0;
        // The value is copied bytewise because the layer data is a plain byte pointer with no
        // promise that it is aligned for a 32-bit read.
        std::memcpy(&nBack, pData, 4);
        EXPECT_EQ(nBack, nMark);
        EXPECT_EQ(it.pNode->GetWorkDataTag(id, nLocal), 5);
    }
    EXPECT_EQ(nFound, 1);
}

TEST_F(SplitCloudTest, ReadOnlyCloudRefusesEveryEditAndChangesNothing)
{
    cloud.SetReadOnly(true);
    const float p[3] = {1, 1, 1};
    const double d[3] = {1, 1, 1};
    uint32_t id = 0;
    ArrayReader reader({{1, 2, 3}});
    const struct {
        const char* name;
        std::function<bool()> call;
    } rows[] = {
        {"AddPoint",
         [&] {
             // AddPoint returns nothing, so the row supplies the false itself. For this row the
             // refusal shows only in the hook call and the unchanged counts.
             cloud.AddPoint(d);
             return false;
         }},
        {"InsertPoint", [&] { return cloud.InsertPoint(p, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"MovePoint", [&] { return cloud.MovePoint(3, p); }},
        {"RemovePoint", [&] { return cloud.RemovePoint(3); }},
        {"CommitEdits at node format 0", [&] { return cloud.CommitEdits(true); }},
        {"AddPointLayer", [&] { return cloud.AddPointLayer("a", 1, &id); }},
        {"AddNodeLayer", [&] { return cloud.AddNodeLayer("a", 1, &id); }},
        {"SetSourceFileName", [&] { return cloud.SetSourceFileName("x"); }},
        {"BuildFromReader", [&] { return cloud.BuildFromReader(&reader); }},
        {"SplitNode", [&] { return cloud.SplitNode(1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HookCalls() = 0;
        EXPECT_FALSE(row.call());
        EXPECT_GE(HookCalls(), 1);
        EXPECT_EQ(cloud.GetPointCount(), 24000u);
        EXPECT_EQ(cloud.GetNodeCount(), 9u);
    }
    cloud.SetReadOnly(false);
    // The commit runs with the refusal lifted, so an edit that had been queued in spite of it
    // would show now: a kept insertion, for example, would give 24001 points.
    ASSERT_TRUE(cloud.CommitEdits(true));
    EXPECT_EQ(cloud.GetPointCount(), 24000u); // nothing was pending
}

// The public attribute queries and list lookups call the hook where a caller asks the wrong
// cloud or the wrong index; the internal forms the octree's own blocks use stay silent.
TEST_F(PointCloudTest, AttributeQueriesAndListLookupsCallTheHookAsTheirRulesSay)
{
    GtmPointCloud empty;
    GtmPointCloud plain; // built, no attributes
    GtmPointCloud flagged; // built, all four attributes set
    {
        ArrayReader reader(OctantPoints(2));
        ASSERT_TRUE(plain.BuildFromReader(&reader));
        // The first reader has delivered its points and would have none left for a second build.
        ArrayReader again(OctantPoints(2));
        ASSERT_TRUE(flagged.BuildFromReader(&again));
        // Only the flags are changed; the leaves were built without these attributes. The rows
        // below therefore ask about the flags and never read an attribute value of this cloud.
        flagged.SetAttributeFlags(true, true, true, true);
    }
    GtmEpPointCloudPointReader emptySource(&empty, 1e-12, nullptr);
    // The count itself is used as the first index beyond the list, and the count less one as the
    // last valid index.
    const int64_t nNodes = static_cast<int64_t>(plain.GetNodeCount());
    const int64_t nLeaves = static_cast<int64_t>(plain.GetMosptCount());
    const struct {
        const char* name;
        std::function<bool()> ask; // the answer
        bool answer;
        // The exact number of hook calls, not just whether there was one. The answer alone is not
        // enough: node -1 and the node beyond the list both give null, but only the second calls
        // the hook.
        int hooks;
    } rows[] = {
        {"vectors of a cloud without nodes: true", [&] { return empty.HasVectors(); }, true, 1},
        {"colours of a cloud without nodes: true", [&] { return empty.HasColours(); }, true, 1},
        {"layer numbers of a cloud without nodes: true", [&] { return empty.HasLayerNumbers(); }, true, 1},
        {"16-bit values of a cloud without nodes: true", [&] { return empty.HasValue16(); }, true, 1},
        {"the reader over a source without nodes asks the same", [&] { return emptySource.HasVectors(); }, true, 1},
        {"vectors of a built cloud without them", [&] { return plain.HasVectors(); }, false, 0},
        {"layer numbers of a built cloud without them", [&] { return plain.HasLayerNumbers(); }, false, 0},
        {"vectors set, storage mode 0", [&] { return flagged.HasVectors(); }, true, 0},
        {"colours set, storage mode 0", [&] { return flagged.HasColours(); }, true, 0},
        {"layer numbers set outside storage mode 1", [&] { return flagged.HasLayerNumbers(); }, true, 1},
        {"16-bit values set outside storage mode 1", [&] { return flagged.HasValue16(); }, true, 1},
        {"layer numbers set in storage mode 1",
         [&] {
             // The mode is changed for this one question and set back, because the other rows on
             // this cloud expect mode 0. Both queries must be silent here, whereas outside mode 1
             // each of them calls the hook once.
             flagged.SetStorageMode(1);
             const bool b = flagged.HasLayerNumbers() && flagged.HasValue16();
             flagged.SetStorageMode(0);
             return b;
         },
         true, 0},
        {"internal flags of a cloud without nodes: none, silent",
         [&] {
             const GtmEpPointAttributes a = empty.GetAttributesForQomInternalUse();
             return a.bNormals || a.bColours || a.bLayers || a.bValues;
         },
         false, 0},
        {"box of a cloud without nodes: false, silent",
         [&] {
             float box[6];
             return empty.GetBoundingBox(box);
         },
         false, 0},
        {"last node", [&] { return plain.GetNode(nNodes - 1) != nullptr; }, true, 0},
        {"node -1: null, silent", [&] { return plain.GetNode(-1) != nullptr; }, false, 0},
        {"node beyond the list", [&] { return plain.GetNode(nNodes) != nullptr; }, false, 1},
        {"node 0 of a cloud without nodes", [&] { return empty.GetNode(0) != nullptr; }, false, 1},
        {"leaf beyond the list", [&] { return plain.GetMospt(nLeaves) != nullptr; }, false, 1},
        {"leaf -1: null, silent", [&] { return plain.GetMospt(-1) != nullptr; }, false, 0},
        {"internal node beyond the list: null, silent",
         [&] { return plain.GetNodeForQomInternalUse(nNodes) != nullptr; }, false, 0},
        {"internal leaf beyond the list: null, silent",
         [&] { return plain.GetMosptForQomInternalUse(nLeaves) != nullptr; }, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HookCalls() = 0;
        EXPECT_EQ(row.ask(), row.answer);
        EXPECT_EQ(HookCalls(), row.hooks);
    }
}

TEST_F(PointCloudTest, BuildFromReaderRefusesACloudWithNodesOrNoReader)
{
    GtmPointCloud cloud;
    // A refused null reader leaves the cloud empty and usable: the build right below succeeds on
    // the same object.
    EXPECT_FALSE(cloud.BuildFromReader(nullptr));
    ArrayReader reader({{1, 2, 3}});
    ASSERT_TRUE(cloud.BuildFromReader(&reader));
    // A fresh reader with a point to deliver makes sure that the refusal comes from the nodes
    // already in the cloud and not from a reader that has run out.
    ArrayReader again({{1, 2, 3}});
    HookCalls() = 0;
    EXPECT_FALSE(cloud.BuildFromReader(&again));
    EXPECT_GE(HookCalls(), 1);
    EXPECT_EQ(cloud.GetPointCount(), 1u);
    ArrayReader none({});
    GtmPointCloud empty;
    EXPECT_FALSE(empty.BuildFromReader(&none)); // no point and no box: cleared again
    EXPECT_EQ(empty.GetNodeCount(), 0u);
}

TEST_F(PointCloudTest, SecondThreadWaitsForTheLockHolder)
{
    GtmPointCloud cloud;
    const double point[3] = {1, 2, 3};
    std::atomic<bool> bDone{false};
    // Declared outside the block so that it can be joined after the guards are gone. Joining
    // inside the block would wait forever, since the thread needs the lock that this one holds.
    std::thread other;
    {
        GtmPointCloud::LockGuard guard(cloud);
        GtmPointCloud::LockGuard again(cloud); // re-entrant on this thread
        EXPECT_EQ(GtmPointCloud::GetThreadLockDepth(), 2u);
        other = std::thread([&] {
            cloud.AddPoint(point);
            bDone = true;
        });
        // Gives the other thread time to reach the lock. If it starts late, the checks below still
        // pass, so a slow machine cannot make this test fail; it can only make it prove less.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(bDone);
        EXPECT_EQ(cloud.GetPointCount(), 0u);
    }
    other.join();
    EXPECT_TRUE(bDone);
    EXPECT_EQ(cloud.GetPointCount(), 1u);
    // The depth is counted per thread, and both guards of this thread have been destroyed by now.
    EXPECT_EQ(GtmPointCloud::GetThreadLockDepth(), 0u);
}

TEST_F(PointCloudTest, GuardOnASecondCloudTakesNothingWhileOneIsHeld)
{
    GtmPointCloud first;
    auto* second = new GtmPointCloud; // left to a thread that never got its lock
    // Another thread takes the second cloud's lock (within ten seconds) while this one holds its guards.
    const auto takenByAnotherThread = [second] {
        // The detached thread may still be running when this function has returned, so the promise
        // is shared: the thread's copy of the pointer keeps it alive until then.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> taken = done->get_future();
        // Detached and not joined, because a thread that never gets the lock would make a join
        // hang. The wait with a time limit turns that case into an ordinary test failure.
        std::thread([second, done] {
            GtmPointCloud::LockGuard g(*second);
            done->set_value();
        }).detach();
        return taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    {
        GtmPointCloud::LockGuard guard(first);
        {
            GtmPointCloud::LockGuard inner(*second);
            // The guard on the second cloud changes neither owner nor depth: the thread stays
            // recorded as holding the first cloud once.
            EXPECT_EQ(GtmPointCloud::GetThreadLockOwner(), &first);
            EXPECT_EQ(GtmPointCloud::GetThreadLockDepth(), 1u);
            if (!takenByAnotherThread()) {
                ADD_FAILURE() << "the inner guard took the second cloud's lock";
                // Leaves without deleting the second cloud, because the helper thread may still be
                // waiting on its lock.
                return;
            }
        }
        EXPECT_EQ(GtmPointCloud::GetThreadLockDepth(), 1u);
        EXPECT_EQ(GtmPointCloud::GetThreadLockOwner(), &first);
        // Asked again after the inner guard is gone: its destructor must not touch the second
        // cloud's lock either, since its constructor took nothing.
        if (!takenByAnotherThread()) {
            ADD_FAILURE() << "the inner guard left the second cloud's lock taken";
            return;
        }
    }
    EXPECT_EQ(GtmPointCloud::GetThreadLockOwner(), nullptr);
    EXPECT_EQ(GtmPointCloud::GetThreadLockDepth(), 0u);
    delete second;
}

// A rotation by dDegrees about the z axis through (cx, cy), row-major with column vectors.
std::array<double, 16> RotationZ(double dDegrees, double cx, double cy)
{
    // The fourth column is the centre less the rotated centre, which keeps the centre in place.
    // For 90 degrees about (4, 4) it is (8, 0): the point (4, 4) turns to (-4, 4) and is shifted
    // back to (4, 4).
    const double a = dDegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {c, -s, 0, cx - c * cx + s * cy, s, c, 0, cy - s * cx - c * cy, 0, 0, 1, 0, 0, 0, 0, 1};
}

std::array<double, 16> Translation(double tx, double ty, double tz)
{
    // With column vectors the shift stands in the fourth column, at indexes 3, 7 and 11 of the
    // row-major array.
    return {1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1};
}

// The points moved as the in-place transform moves them (widened, transformed, narrowed).
std::vector<Point> Moved(const std::vector<Point>& v, const std::array<double, 16>& m)
{
    // Sums in double and narrows once at the end, as the transform does, so that the expected
    // values differ from the cloud's by rounding at most. The result is sorted again because a
    // rotation changes the order of the coordinates.
    std::vector<Point> out;
    for (const Point& p : v) {
        Point q;
        for (int r = 0; r < 3; ++r)
            q[r] = static_cast<float>(m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]);
        out.push_back(q);
    }
    return Sorted(out);
}

// Compares two lists pairwise, so both must be sorted the same way. The size check comes first
// because b is indexed by a's length. A fatal failure here ends only this helper; the calling test
// goes on.
void ExpectNear(const std::vector<Point>& a, const std::vector<Point>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(a[i][k], b[i][k], 1e-4) << i;
}

TEST_F(SplitCloudTest, TransformMovesInPlaceUpToOnePercentOfTheCubeDiagonalElseRebuilds)
{
    float box[6];
    ASSERT_TRUE(cloud.GetBoundingBox(box));
    // Half the side of the cube. For a side of 8, r is 4 and the diagonal 13.86, so the limit of 1
    // % is about 0.139: the first shift is 0.125 and the second 0.152. Turning by 45 degrees
    // pushes the corners out by 0.414 x 4 = 1.66, far beyond it.
    const double r = (box[3] - box[0]) / 2.0;
    const double cx = box[0] + r, cy = box[1] + r;
    const double dDiagonal = 2 * std::sqrt(3.0) * r;
    const struct {
        const char* name;
        std::array<double, 16> m;
        bool inPlace;
    } rows[] = {
        {"translation below 1 % of the diagonal", Translation(0.009 * dDiagonal, 0, 0), true},
        {"translation above 1 % of the diagonal", Translation(0.011 * dDiagonal, 0, 0), false},
        {"90 degrees about z through the centre maps the cube onto itself", RotationZ(90, cx, cy), true},
        {"45 degrees moves the corners (sqrt 2 - 1) r out", RotationZ(45, cx, cy), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row builds its own cloud because an in-place transform changes the source. For the
        // same reason the points before the transform are read now and not afterwards.
        GtmPointCloud source;
        ArrayReader reader(OctantPoints(3000));
        ASSERT_TRUE(source.BuildFromReader(&reader));
        const std::vector<Point> before = CloudPoints(source);
        HookCalls() = 0;
        GtmMultiPointImpl* pResult = source.Transform(1e-12, row.m.data());
        ASSERT_NE(pResult, nullptr);
        EXPECT_EQ(pResult == &source, row.inPlace);
        // Transform returns either the source itself or a new cloud that the caller owns. The
        // source is a local object and must not be deleted, so the pointer stays null in that
        // case.
        std::unique_ptr<GtmPointCloud> pOwned(pResult == &source ? nullptr : static_cast<GtmPointCloud*>(pResult));
        GtmPointCloud& result = pOwned ? *pOwned : source;
        EXPECT_TRUE(result.IsValid());
        ExpectNear(CloudPoints(result), Moved(before, row.m));
        if (pOwned) ExpectNear(CloudPoints(source), before); // the source is left as it was
        EXPECT_EQ(HookCalls(), 0);
    }
}

TEST_F(PointCloudTest, TransformRulesForVectorsEmptyAndReadOnlyClouds)
{
    // A shift this small is far below the limit for moving in place, so only the vectors can be
    // the reason for the rebuild.
    const auto shift = Translation(1e-6, 0, 0);
    GtmPointCloud withVectors;
    ArrayReader reader({{1, 1, 1}, {2, 2, 2}}, true);
    ASSERT_TRUE(withVectors.BuildFromReader(&reader));
    std::unique_ptr<GtmMultiPointImpl> pRebuilt(withVectors.Transform(1e-12, shift.data()));
    ASSERT_NE(pRebuilt, nullptr);
    EXPECT_NE(pRebuilt.get(), &withVectors); // vectors always rebuild
    EXPECT_TRUE(static_cast<GtmPointCloud&>(*pRebuilt).HasVectors());
    GtmPointCloud empty;
    // A cloud without points has nothing to move, so it returns itself, and the caller must not
    // take ownership of the result.
    EXPECT_EQ(empty.Transform(1e-12, shift.data()), &empty);
    withVectors.SetReadOnly(true);
    HookCalls() = 0;
    // On a read-only cloud the result is null, so callers have to check for null as well as for
    // the source itself.
    EXPECT_EQ(withVectors.Transform(1e-12, shift.data()), nullptr);
    EXPECT_GE(HookCalls(), 1);
}

TEST_F(PointCloudTest, CloneOfAnEmptyCloudIsAnEmptyCloudNotNull)
{
    GtmPointCloud empty;
    std::unique_ptr<GtmMultiPointImpl> pClone(empty.CreateClone());
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->GetAllPoint(0, nullptr), 0u);
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(SplitCloudTest, CloneCopiesPointsLayersAndLayerValuesAndDropsIdentifiers)
{
    uint32_t nPoint = 0, nWork = 0;
    ASSERT_TRUE(cloud.AddPointLayer("kept", 3, &nPoint));
    ASSERT_TRUE(cloud.AddNodeLayer("work", 4, &nWork));
    GtmPointCloud::NodeIterator it;
    uint32_t nLocal = 0;
    ASSERT_TRUE(cloud.FindPoint(20000, &it, &nLocal));
    // Four different bytes, so a copy that is cut short or in the wrong byte order does not
    // compare equal.
    const uint32_t nMark = 0x01020304;
    GtmEpAdditionalRecord record;
    record.work = {{nWork}, {3}, {&nMark}};
    ASSERT_TRUE(it.pNode->SetAdditionalRecord(nLocal, &record));
    Point marked;
    ASSERT_TRUE(cloud.GetPoint(20000, marked.data()));
    std::unique_ptr<GtmPointCloud> pClone(static_cast<GtmPointCloud*>(cloud.CreateClone()));
    ASSERT_NE(pClone, nullptr);
    EXPECT_TRUE(pClone->IsValid());
    EXPECT_EQ(CloudPoints(*pClone), CloudPoints(cloud));
    int32_t iId = -1;
    EXPECT_TRUE(pClone->FindPointLayer("kept", &iId));
    uint32_t nType = 0;
    EXPECT_TRUE(pClone->GetPointLayerType(static_cast<uint32_t>(iId), &nType));
    EXPECT_EQ(nType, 3u);
    // Asserted, not just expected: the id found here is used for the layer lookups on each point
    // in the loop below.
    ASSERT_TRUE(pClone->FindNodeLayer("work", &iId));
    int nMarked = 0;
    for (uint64_t i = 0; i < pClone->GetPointCount(); ++i) {
        Point p;
        ASSERT_TRUE(pClone->GetPoint(i, p.data()));
        ASSERT_TRUE(pClone->FindPoint(i, &it, &nLocal));
        // A negative tag means that the point has no value in this layer. Each point except the
        // marked one must answer so, which shows that the copy did not spread the value or attach
        // it to the wrong point.
        const int32_t iTag = it.pNode->GetWorkDataTag(static_cast<uint32_t>(iId), nLocal);
        if (p != marked) {
            EXPECT_LT(iTag, 0) << i;
            continue;
        }
        ++nMarked;
        EXPECT_EQ(iTag, 3);
        uint32_t nBack = 0;
        std::memcpy(&nBack, it.pNode->GetWorkDataPtr(static_cast<uint32_t>(iId), nLocal), 4);
        EXPECT_EQ(nBack, nMark);
    }
    EXPECT_EQ(nMarked, 1);
    uint64_t nId = 0;
    EXPECT_FALSE(pClone->GetPointIdentifier(0, &nId)); // freed after the copy
}

TEST_F(SplitCloudTest, CloudPointReaderDeliversBlocksWithSourceIndexesAsIdentifiers)
{
    GtmEpPointCloudPointReader reader(&cloud, 1e-12, nullptr);
    std::vector<float> coordinates(3 * 10000);
    std::vector<uint64_t> ids(10000);
    bool bEnd = false;
    uint32_t n = 0;
    EXPECT_TRUE(reader.ReadPoints(&n, coordinates.data(), nullptr, nullptr, nullptr, nullptr, ids.data(), &bEnd));
    EXPECT_FALSE(bEnd); // a request of 0 at the start delivers nothing and leaves end unset
    // The 24000 points come as 10000, 10000 and 4000. The request after that still succeeds, with
    // 0 points and the end flag set, so a caller can stop on either sign.
    const uint32_t expected[] = {10000, 10000, 4000, 0};
    uint64_t nNext = 0;
    for (uint32_t nExpected : expected) {
        n = 10000;
        ASSERT_TRUE(reader.ReadPoints(&n, coordinates.data(), nullptr, nullptr, nullptr, nullptr, ids.data(), &bEnd));
        ASSERT_EQ(n, nExpected);
        EXPECT_EQ(bEnd, nExpected != 10000);
        // Samples 11 points of a full block and 5 of the last one. The identifier must be the
        // point's global index in the source cloud, which is the position in the block plus the
        // points delivered before it.
        for (uint32_t k = 0; k < n; k += 999) {
            EXPECT_EQ(ids[k], nNext + k);
            Point p;
            ASSERT_TRUE(cloud.GetPoint(nNext + k, p.data()));
            EXPECT_EQ(p[0], coordinates[3 * k]);
        }
        nNext += n;
    }
    // A missing count makes the call fail, in contrast to the end of the points, which is a
    // success with count 0.
    EXPECT_FALSE(reader.ReadPoints(nullptr, coordinates.data(), nullptr, nullptr, nullptr, nullptr, ids.data(), &bEnd));
}

TEST_F(SplitCloudTest, IsEqualComparesNodesLayersAndFlags)
{
    GtmPointCloud same;
    ArrayReader reader(OctantPoints(3000));
    ASSERT_TRUE(same.BuildFromReader(&reader));
    EXPECT_TRUE(cloud.IsEqual(same));
    uint32_t id = 0;
    // The points are still the same on both sides, so the added layer alone must make the clouds
    // differ.
    ASSERT_TRUE(same.AddPointLayer("x", 1, &id));
    HookCalls() = 0;
    EXPECT_FALSE(cloud.IsEqual(same));
    EXPECT_GE(HookCalls(), 1);
    GtmPointCloud other;
    // Seed 8 gives as many points per octant as seed 7 but other coordinates, so equal counts
    // alone must not pass for equality.
    ArrayReader otherReader(OctantPoints(3000, 8));
    ASSERT_TRUE(other.BuildFromReader(&otherReader));
    EXPECT_FALSE(cloud.IsEqual(other));
}

} // namespace

namespace {

// Follows the two keys of a cloud kept in memory through their life: the build creates them,
// asking for the owner again returns the same key, Release removes the point key's manager, and
// the emptied cloud can be built again.
TEST_F(PointCloudTest, KeyOwnersWithoutTheOutOfCoreFlagHaveNoLimitAndReleaseDropsThem)
{
    GtmPointCloud cloud;
    EXPECT_FALSE(cloud.IsOutOfCore()); // the process-wide defaults: no out-of-core flag, storage mode 0
    EXPECT_EQ(cloud.GetStorageMode(), 0u);
    ArrayReader reader(OctantPoints(10));
    ASSERT_TRUE(cloud.BuildFromReader(&reader));
    const uint32_t nPointKey = cloud.GetPointKey();
    const uint32_t nWorkKey = cloud.GetWorkKey();
    EXPECT_NE(nPointKey, 0u);
    EXPECT_NE(nWorkKey, 0u);
    EXPECT_NE(nPointKey, nWorkKey);
    EXPECT_EQ(cloud.GetPointKeyOwner(false, false)->GetKey(), nPointKey); // created once
    EXPECT_EQ(GtmEpOutOfCoreManager::GetKeyLimit(nPointKey), -1); // never swapped, never stored
    EXPECT_EQ(GtmEpOutOfCoreManager::GetKeyLimit(nWorkKey), -1);
    for (const uint32_t nKey : {nPointKey, nWorkKey}) {
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(nKey);
        ASSERT_NE(pManager, nullptr);
        HookCalls() = 0;
        EXPECT_EQ(pManager->GetStorageName(), "") << "key " << nKey;
        EXPECT_EQ(HookCalls(), 1) << "key " << nKey; // no storage at all, so no name
    }
    HookCalls() = 0;
    cloud.Release();
    EXPECT_EQ(cloud.GetNodeCount(), 0u);
    EXPECT_EQ(cloud.GetPointCount(), 0u);
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(nPointKey), nullptr);
    // the emptied cloud builds again
    ArrayReader again(OctantPoints(10));
    EXPECT_TRUE(cloud.BuildFromReader(&again));
    // Like Release, this empties a cloud that has nodes. The check of the hook count that follows
    // covers the whole stretch from Release on, including the second build.
    cloud.Initialize();
    EXPECT_EQ(cloud.GetNodeCount(), 0u);
    EXPECT_EQ(HookCalls(), 0);
}

} // namespace

namespace {

TEST_F(SplitCloudTest, NodeIterationWalksTheLeafNodesAndTheRootsChildren)
{
    std::vector<int32_t> leaves;
    // The walk ends with index -1, which is also what the loop would see at once if there were no
    // leaf node. The inner root is passed over, so the first index is 1.
    for (auto it = cloud.FirstLeafNode(); it.index != -1; it = cloud.NextLeafNode(it)) {
        EXPECT_TRUE(cloud.IsLeafNode(it));
        leaves.push_back(it.index);
    }
    EXPECT_EQ(leaves, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Only the index is set. The calls below must work from it alone and find the node themselves.
    GtmPointCloud::NodeIterator root{0, nullptr};
    EXPECT_FALSE(cloud.IsLeafNode(root));
    float centre[3];
    ASSERT_TRUE(cloud.GetNodeCentre(root, centre));
    GtmPointCloud::NodeIterator children[8];
    ASSERT_TRUE(cloud.GetChildNodes(root, children));
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(children[c].index, 1 + c);
        float child[3];
        ASSERT_TRUE(cloud.GetNodeCentre(children[c], child));
        // ChildOf must give back the number under which the child is stored. Child 5, for example,
        // has its centre above the root's in x and z and below it in y, hence 4 + 1.
        EXPECT_EQ(GtmPointCloud::ChildOf(centre, child), static_cast<uint32_t>(c)); // the child rule
    }
    HookCalls() = 0;
    EXPECT_FALSE(cloud.GetChildNodes(children[0], children)); // a leaf node: false without the hook
    EXPECT_EQ(HookCalls(), 0);
    GtmPointCloud::NodeIterator none{-1, nullptr};
    EXPECT_FALSE(cloud.GetNodeCentre(none, centre));
    EXPECT_EQ(HookCalls(), 1);
}

} // namespace

namespace {

TEST_F(SplitCloudTest, LeafSlotsFreedByTheSplitAreReusedSmallestFirst)
{
    // the root's leaf was slot 0 before the split; its slot is free now
    EXPECT_EQ(cloud.GetFreeLeafSlots(), (std::set<int32_t>{0}));
    const GtmEpPointAttributes none;
    const float box[6] = {0, 0, 0, 1, 1, 1};
    // CreateMospt returns the slot it used. Slot 0 is the only free one, so it is taken before the
    // list grows.
    EXPECT_EQ(GtmEpMospt::CreateMospt(&cloud, none, box, 0, 0), 0u);
    EXPECT_TRUE(cloud.GetFreeLeafSlots().empty());
    const size_t nLeaves = cloud.GetMosptCount();
    EXPECT_EQ(GtmEpMospt::CreateMospt(&cloud, none, box, 0, 0), nLeaves); // none free: appended
    HookCalls() = 0;
    // After the append the last slot is nLeaves, so nLeaves + 1 is the first index beyond the
    // list. This and -1 each call the hook once.
    EXPECT_FALSE(cloud.RemoveMospt(static_cast<int64_t>(nLeaves) + 1));
    EXPECT_FALSE(cloud.RemoveMospt(-1));
    EXPECT_EQ(HookCalls(), 2);
    EXPECT_TRUE(cloud.RemoveMospt(0));
    EXPECT_TRUE(cloud.RemoveMospt(static_cast<int64_t>(nLeaves)));
    // Removing leaves only marks their slots as free, the last slot included; the next leaf
    // created would get slot 0 again.
    EXPECT_EQ(cloud.GetFreeLeafSlots(), (std::set<int32_t>{0, static_cast<int32_t>(nLeaves)}));
}

// ---- edits that keep every point

// The octant points scaled into [0, 1]^3.
std::vector<Point> UnitPoints(size_t nPerOctant)
{
    std::vector<Point> v = OctantPoints(nPerOctant);
    // Dividing by 8 only lowers the exponent of the floats, so the points keep their octants
    // exactly, now about the centre 0.5, within 0.0625 to 0.9375.
    for (Point& p : v)
        for (float& f : p) f /= 8;
    return v;
}

TEST_F(PointCloudTest, CloudStaysValidWhenItsBoundingBoxOutgrowsTheBuildCube)
{
    {
        GtmPointCloud grown;
        ArrayReader reader(UnitPoints(3000));
        ASSERT_TRUE(grown.BuildFromReader(&reader));
        ASSERT_GT(grown.GetNodeCount(), 1u); // inner nodes with samples
        // Far outside the cube of the build, whose points all lie below 1. The commit must take
        // the point in and the nodes must still pass IsValid, although the bounding box now
        // reaches beyond that cube.
        const float far[3] = {5, 5, 5};
        ASSERT_TRUE(grown.InsertPoint(far, nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(grown.CommitEdits(true));
        EXPECT_EQ(grown.GetPointCount(), 24001u);
        EXPECT_TRUE(grown.IsValid());
    }
    GtmPointCloud moved;
    ArrayReader reader(UnitPoints(3000));
    ASSERT_TRUE(moved.BuildFromReader(&reader));
    std::vector<Point> expected = Sorted(UnitPoints(3000));
    // Each step is 0.9 % of the current diagonal, so it stays in place, but the four add up to
    // more than 3 %. Validity must hold for the sum of the shifts and not just for one. The box is
    // read again each time because the last step moved it.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        float box[6];
        ASSERT_TRUE(moved.GetBoundingBox(box));
        const auto shift = Translation(0.009 * std::sqrt(3.0) * (box[3] - box[0]), 0, 0);
        ASSERT_EQ(moved.Transform(1e-12, shift.data()), &moved); // in place
        expected = Moved(expected, shift);
        EXPECT_TRUE(moved.IsValid());
    }
    ExpectNear(CloudPoints(moved), expected);
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(PointCloudTest, PointsAddedWhileTheLeavesHoldReaderIdentifiersAreKept)
{
    // UnitPoints lists the octants in turn with 3000 points each, so the first 500 all lie in
    // octant 0, while 24000 is the whole list spread over the eight octants.
    for (size_t nPoints : {size_t{500}, size_t{24000}}) {
        SCOPED_TRACE(nPoints);
        std::vector<Point> points = UnitPoints(3000);
        points.resize(nPoints);
        ArrayReader reader(points);
        reader.bKeepIds = true;
        GtmPointCloud cloud;
        ASSERT_TRUE(cloud.BuildFromReader(&reader));
        uint64_t nId = 0;
        ASSERT_TRUE(cloud.GetPointIdentifier(0, &nId)); // the leaves hold the reader's identifiers
        // One point goes in through AddPoint and one through InsertPoint with a commit, so both
        // ways are tried on leaves that hold identifiers.
        const double added[3] = {0.3, 0.4, 0.6};
        cloud.AddPoint(added);
        EXPECT_EQ(cloud.GetPointCount(), nPoints + 1);
        const float inserted[3] = {0.7f, 0.2f, 0.1f};
        ASSERT_TRUE(cloud.InsertPoint(inserted, nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(cloud.CommitEdits(true));
        EXPECT_EQ(cloud.GetPointCount(), nPoints + 2);
        EXPECT_TRUE(cloud.IsValid());
        std::vector<Point> expected = points;
        // AddPoint was given doubles and the cloud stores floats. The expected values are written
        // as floats so that the comparison by equality holds.
        expected.push_back({0.3f, 0.4f, 0.6f});
        expected.push_back({0.7f, 0.2f, 0.1f});
        EXPECT_EQ(CloudPoints(cloud), Sorted(expected));
        // the reader's points keep their identifiers; the added ones have none
        std::set<uint64_t> ids;
        for (uint64_t i = 0; i < cloud.GetPointCount(); ++i) {
            ASSERT_TRUE(cloud.GetPointIdentifier(i, &nId));
            Point p;
            ASSERT_TRUE(cloud.GetPoint(i, p.data()));
            if (nId == GTM_EP_NO_POINT_IDENTIFIER) continue;
            ASSERT_LT(nId, points.size());
            EXPECT_EQ(points[nId], p);
            ids.insert(nId);
        }
        // The set holds each identifier once. Its size shows that none was lost or doubled, and
        // that just the two added points came without one.
        EXPECT_EQ(ids.size(), nPoints);
    }
    EXPECT_EQ(HookCalls(), 0);
}

// A free layer record below one that holds values, of either kind: the copy keeps the ids.
TEST_F(SplitCloudTest, CloneAndRebuildingTransformKeepFreeLayerRecordsAtTheirIds)
{
    // bWork picks node layers over point layers for the same steps. bReuse decides whether a
    // removed node layer keeps its channel for a later layer; for point layers it stays false.
    struct Row {
        const char* name;
        bool bWork, bReuse;
    };
    const Row rows[] = {
        {"point layers", false, false}, {"node layers kept for reuse", true, true}, {"node layers freed", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool bWork = row.bWork;
        GtmPointCloud source;
        source.SetReuseWorkChannels(row.bReuse);
        ArrayReader reader(OctantPoints(3000));
        ASSERT_TRUE(source.BuildFromReader(&reader));
        // The layer to be freed is added first and gets id 0, so the layer with the value has id
        // 1. A copy that closed the gap would move it to 0, which is what this test is meant to
        // catch.
        uint32_t nFreed = 0, nKept = 0;
        ASSERT_TRUE(bWork ? source.AddNodeLayer("freed", 4, &nFreed) : source.AddPointLayer("freed", 3, &nFreed));
        ASSERT_TRUE(bWork ? source.AddNodeLayer("kept", 4, &nKept) : source.AddPointLayer("kept", 3, &nKept));
        ASSERT_EQ(nKept, 1u);
        GtmPointCloud::NodeIterator it;
        uint32_t nLocal = 0;
        ASSERT_TRUE(source.FindPoint(12345, &it, &nLocal));
        const uint32_t nMark = 0x0A0B0C0D;
        GtmEpAdditionalRecord record;
        (bWork ? record.work : record.kept) = {{nKept}, {5}, {&nMark}};
        ASSERT_TRUE(it.pNode->SetAdditionalRecord(nLocal, &record));
        Point marked;
        ASSERT_TRUE(source.GetPoint(12345, marked.data()));
        ASSERT_TRUE(bWork ? source.RemoveNodeLayer(nFreed) : source.RemovePointLayer(nFreed));
        float box[6];
        ASSERT_TRUE(source.GetBoundingBox(box));
        const double r = (box[3] - box[0]) / 2.0;
        // A turn of 45 degrees about the middle of the box goes beyond the limit for moving in
        // place, so Transform has to build a new cloud and the source stays available for
        // comparison.
        const auto turn = RotationZ(45, box[0] + r, box[1] + r);
        std::unique_ptr<GtmPointCloud> pClone(static_cast<GtmPointCloud*>(source.CreateClone()));
        std::unique_ptr<GtmMultiPointImpl> pTurned(source.Transform(1e-12, turn.data()));
        ASSERT_NE(pClone, nullptr);
        ASSERT_NE(pTurned, nullptr);
        ASSERT_NE(pTurned.get(), &source); // rebuilt
        for (GtmPointCloud* pCopy : {pClone.get(), static_cast<GtmPointCloud*>(pTurned.get())}) {
            EXPECT_TRUE(pCopy->IsValid());
            // the records as the source has them: the freed one free, or kept for reuse under its cache name
            const auto& layers = bWork ? pCopy->GetNodeLayers() : pCopy->GetPointLayers();
            const auto& sourceLayers = bWork ? source.GetNodeLayers() : source.GetPointLayers();
            ASSERT_EQ(layers.size(), 2u);
            // A record that is free has id -1, while one kept for reuse still has its own id, 0,
            // and its name.
            EXPECT_EQ(layers[0].id, row.bReuse ? 0 : -1);
            EXPECT_EQ(layers[0].name, sourceLayers[0].name);
            EXPECT_EQ(row.bReuse, !sourceLayers[0].name.empty());
            EXPECT_EQ(layers[1].id, 1);
            EXPECT_EQ(layers[1].name, "kept");
            EXPECT_EQ(pCopy->GetReuseWorkChannels(), row.bReuse);
            int nMarked = 0;
            for (uint64_t i = 0; i < pCopy->GetPointCount(); ++i) {
                ASSERT_TRUE(pCopy->FindPoint(i, &it, &nLocal));
                // The value is asked for under id 1 directly, without a lookup by name, because
                // the ids themselves must survive the copy.
                const int32_t iTag = bWork ? it.pNode->GetWorkDataTag(1, nLocal) : it.pNode->GetKeptDataTag(1, nLocal);
                if (iTag < 0) continue;
                ++nMarked;
                EXPECT_EQ(iTag, 5);
                uint32_t nBack = 0;
                std::memcpy(&nBack, bWork ? it.pNode->GetWorkDataPtr(1, nLocal) : it.pNode->GetKeptDataPtr(1, nLocal),
                            4);
                EXPECT_EQ(nBack, nMark);
            }
            EXPECT_EQ(nMarked, 1);
        }
        // Only the clone can be compared with the source, since the points of the other copy have
        // been turned.
        ExpectNear(CloudPoints(*pClone), CloudPoints(source));
    }
    EXPECT_EQ(HookCalls(), 0);
}

// Pending edits of each kind, then an in-place transform and a commit: every edit is carried.
TEST_F(PointCloudTest, InPlaceTransformCarriesThePendingEdits)
{
    const std::vector<Point> source = Sorted(OctantPoints(2500)); // 20000 points
    // The shift is about 0.022 long. The points span nearly 7 on each axis, so 1 % of the diagonal
    // is about 0.12 and the transform stays in place.
    const auto shift = Translation(0.01, 0.02, 0);
    struct Row {
        const char* name;
        bool remove, move, insert;
    };
    const Row rows[] = {
        {"pending removal", true, false, false},
        {"pending move", false, true, false},
        {"pending insertion", false, false, true},
        {"all three", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmPointCloud cloud;
        ArrayReader reader(source);
        ASSERT_TRUE(cloud.BuildFromReader(&reader));
        std::vector<Point> expected = source;
        Point p;
        if (row.remove) {
            // Read before the removal, because the array is sorted while the cloud numbers its
            // points by node: index 100 is not the same point in both. Pending edits do not
            // renumber, so in the last row 200 still means the committed point 200.
            ASSERT_TRUE(cloud.GetPoint(100, p.data()));
            ASSERT_TRUE(cloud.RemovePoint(100));
            expected.erase(std::find(expected.begin(), expected.end(), p));
        }
        if (row.move) {
            const Point to{7.5f, 0.5f, 7.5f};
            ASSERT_TRUE(cloud.GetPoint(200, p.data()));
            ASSERT_TRUE(cloud.MovePoint(200, to.data()));
            *std::find(expected.begin(), expected.end(), p) = to;
        }
        if (row.insert) {
            const Point at{3.0f, 5.0f, 1.0f};
            ASSERT_TRUE(cloud.InsertPoint(at.data(), nullptr, nullptr, nullptr, nullptr, nullptr));
            expected.push_back(at);
        }
        ASSERT_EQ(cloud.Transform(1e-12, shift.data()), &cloud);
        ASSERT_TRUE(cloud.CommitEdits(true));
        EXPECT_EQ(cloud.GetPointCount(), expected.size());
        EXPECT_TRUE(cloud.IsValid());
        // The edits are applied to the expected points first and the shift afterwards. A pending
        // target must therefore be moved along with the committed points: the insertion at (3, 5,
        // 1) has to end up at (3.01, 5.02, 1).
        ExpectNear(CloudPoints(cloud), Moved(expected, shift));
    }
    EXPECT_EQ(HookCalls(), 0);
}

} // namespace

TEST_F(PointCloudTest, LayerNumberFormatFromNodeFormatThree)
{
    const struct {
        const char* name;
        uint32_t storageMode;
        int64_t format; // -1: none set
        bool expected;
    } rows[] = {
        {"default in memory (0)", 0, -1, false},
        {"default in a file set (5)", 1, -1, true},
        {"format 2", 0, 2, false},
        {"format 3", 0, 3, true},
        {"format 4", 1, 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GtmPointCloud cloud;
        cloud.SetStorageMode(row.storageMode);
        // A negative format leaves the cloud's default in force, which depends on the storage
        // mode: 0 in memory and 5 in a file set. With the limit at 3, only the second default has
        // the layer number format.
        if (row.format >= 0) cloud.SetNodeFormatNumber(row.format);
        EXPECT_EQ(cloud.IsLayerNumberFormat(), row.expected);
    }
}

TEST_F(PointCloudTest, ValidityAndEqualityAreOverridable)
{
    struct Checked : GtmPointCloud {
        int calls = 0;
        bool IsValid() override
        {
            ++calls;
            return false;
        }
        bool IsEqual(GtmPointCloud&) override
        {
            ++calls;
            return true;
        }
    } checked;
    // The calls go through a reference to the base class, so they reach the overrides only if both
    // methods are virtual. The answers are the opposite of what one would expect from two empty
    // clouds, and the counter confirms one call of each.
    GtmPointCloud& cloud = checked;
    GtmPointCloud other;
    EXPECT_FALSE(cloud.IsValid());
    EXPECT_TRUE(cloud.IsEqual(other));
    EXPECT_EQ(checked.calls, 2);
}

TEST_F(PointCloudTest, SamplesFailOnANodeWithNeitherLeafNorChildren)
{
    GtmPointCloud cloud;
    const float cube[6] = {0, 0, 0, 8, 8, 8};
    // Starts a build with no attributes over the cube from (0, 0, 0) to (8, 8, 8) and adds no
    // points, which leaves node 0 with an empty leaf.
    ASSERT_TRUE(cloud.BeginBuild(false, false, false, false, cube));
    ASSERT_TRUE(cloud.CommitAllNodes()); // a leaf: nothing to sample
    // Takes the leaf away from node 0 without giving it children. The commit that succeeded just
    // before now finds nothing to draw samples from and must fail through the hook.
    cloud.GetNodeForQomInternalUse(0)->ReleaseMospt();
    HookCalls() = 0;
    EXPECT_FALSE(cloud.CommitAllNodes());
    EXPECT_GE(HookCalls(), 1);
}
