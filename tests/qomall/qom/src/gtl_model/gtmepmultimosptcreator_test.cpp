// The octree builder: reading in blocks of 65536 (the end flag with or without points), the
// bounding cube, distribution with splits at 10000 pending points down to 10 levels, and the
// commit and samples that end a build.
#include "fixtures/pointoctree.h"

#include "qomall/qom/src/gtl_model/gtmepapointreader.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include "fixtures/archive_memory.h"
#include "fixtures/fakeoutofcorestorage.h"
#include "fixtures/scopedtempdir.h"
#include "qomall/qom/src/gtl_model/gtmarchive.h"

#include <omp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace gtl;
using namespace octreetest;

namespace {

// Hands out its points in calls of at most nPerCall points, with colours (i mod 256) and
// identifiers 1000 + i; optionally a box, and optionally one more call that sets end with 0 points.
class VectorReader : public GtmEpPointReader {
public:
    std::vector<float> points;
    std::optional<std::array<float, 6>> box;
    uint32_t nPerCall = GTM_EP_READ_BLOCK_POINTS;
    bool bEmptyLastCall = false;
    bool bFail = false;
    uint32_t nCalls = 0;
    int iIdsEvery = 1; // identifiers on the points whose index in the call is a multiple; 0: none

    bool HasVectors() override { return false; }
    bool HasColours() override { return true; }
    bool HasLayerNumbers() override { return false; }
    bool HasValue16() override { return false; }
    bool HasPointLayers() override { return true; }
    bool HasNodeLayers() override { return false; }
    int64_t GetPointCount() override { return static_cast<int64_t>(points.size() / 3); }
    bool HasPointIdentifiers(uint64_t i) override
    {
        return iIdsEvery != 0 && i % static_cast<uint64_t>(iIdsEvery) == 0;
    }
    bool GetBoundingBox(float b[6]) override
    {
        if (!box) return false;
        std::copy(box->begin(), box->end(), b);
        return true;
    }
    const char* GetSourceName() override { return "scan 7"; }
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues, uint64_t* pIds, bool* pEnd) override
    {
        ++nCalls;
        EXPECT_EQ(*pCount, GTM_EP_READ_BLOCK_POINTS); // the room of the arrays
        EXPECT_EQ(pNormals, nullptr);
        EXPECT_EQ(pLayers, nullptr);
        EXPECT_EQ(pValues, nullptr);
        if (bFail) return false;
        const size_t nLeft = points.size() / 3 - m_nNext;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(nLeft, nPerCall));
        for (uint32_t k = 0; k < n; ++k) {
            const size_t i = m_nNext + k;
            std::copy_n(&points[3 * i], 3, pCoordinates + 3 * k);
            pColours[4 * k] = static_cast<uint8_t>(i);
            pIds[k] = 1000 + i;
        }
        m_nNext += n;
        *pCount = n;
        *pEnd = m_nNext == points.size() / 3 && !(bEmptyLastCall && n != 0);
        return true;
    }

private:
    size_t m_nNext = 0;
};

// Floats in [0, 1) from a fixed seed (a linear congruential sequence).
class UnitRandom {
public:
    explicit UnitRandom(uint32_t nSeed) : m_nState(nSeed) { }
    float operator()()
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return static_cast<float>(m_nState >> 8) / static_cast<float>(1u << 24);
    }

private:
    uint32_t m_nState;
};

std::vector<float> Repeat(const std::array<float, 3>& p, size_t n)
{
    std::vector<float> v;
    for (size_t i = 0; i < n; ++i) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Every node of the built cloud is valid and the leaves hold every point once.
void ExpectBuiltCloud(GtmPointCloud& cloud, uint64_t nPoints)
{
    uint64_t nHeld = 0;
    for (size_t i = 0; i < cloud.GetNodeCount(); ++i) {
        GtmEpMosptNode& node = *cloud.GetNode(static_cast<int64_t>(i));
        EXPECT_TRUE(node.IsValid()) << "node " << i;
        nHeld += node.GetTotalPointCount();
        if (node.GetMospt() == nullptr) { EXPECT_TRUE(node.HasSample()) << "node " << i; }
    }
    EXPECT_EQ(nHeld, nPoints);
    EXPECT_NO_THROW(cloud.CheckOctreeLinks());
}

// Two clouds with the same nodes, leaves, points, samples and identifiers, in the same order.
void ExpectSameOctree(GtmPointCloud& built, GtmPointCloud& expected)
{
    ASSERT_EQ(built.GetNodeCount(), expected.GetNodeCount());
    ASSERT_EQ(built.GetMosptCount(), expected.GetMosptCount());
    for (size_t i = 0; i < built.GetNodeCount(); ++i) {
        GtmEpMosptNode& a = *built.GetNode(static_cast<int64_t>(i));
        GtmEpMosptNode& b = *expected.GetNode(static_cast<int64_t>(i));
        EXPECT_TRUE(a.IsEqual(b)) << "node " << i;
        // blocks swapped out (a cloud in its file set) are loaded to be compared
        ASSERT_TRUE(a.GetSample().Load() && b.GetSample().Load()) << "node " << i;
        EXPECT_EQ(a.GetSample().GetCoordinates(), b.GetSample().GetCoordinates()) << "node " << i;
        EXPECT_EQ(a.GetSample().GetColours(), b.GetSample().GetColours()) << "node " << i;
    }
    for (size_t j = 0; j < built.GetMosptCount(); ++j) {
        GtmEpMospt* a = built.GetMospt(static_cast<int64_t>(j));
        GtmEpMospt* b = expected.GetMospt(static_cast<int64_t>(j));
        ASSERT_EQ(a == nullptr, b == nullptr) << "leaf " << j;
        if (a == nullptr) continue;
        ASSERT_TRUE(a->GetPointData().Load() && b->GetPointData().Load()) << "leaf " << j;
        EXPECT_EQ(a->GetPointData().GetCoordinates(), b->GetPointData().GetCoordinates()) << "leaf " << j;
        EXPECT_EQ(a->GetPointData().GetColours(), b->GetPointData().GetColours()) << "leaf " << j;
        ASSERT_TRUE(a->GetPendingData().Load() && b->GetPendingData().Load()) << "leaf " << j;
        EXPECT_EQ(a->GetPendingData().GetPointIdentifiers(), b->GetPendingData().GetPointIdentifiers()) << "leaf " << j;
    }
}

// The archive form of a cloud of storage mode 0: every node, leaf, sample and level table.
std::vector<uint8_t> ArchiveBytes(GtmPointCloud& cloud)
{
    archivetest::MemoryFile file;
    {
        GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar << cloud;
        ar.Close();
    }
    return file.Content();
}

using BuilderTest = OctreeTest;

TEST_F(BuilderTest, ReadingInBlocksAndTheBoundingCube)
{
    struct Row {
        const char* name;
        std::vector<float> points;
        std::optional<std::array<float, 6>> box;
        bool bEmptyLastCall;
        bool bOk;
        size_t nBlocks;
        std::array<float, 6> cube;
    };
    const Row rows[] = {
        {"no point and no box: the build fails", {}, std::nullopt, false, false, 1, {}},
        {"no point but a box: an empty root",
         {},
         std::array<float, 6>{0, 0, 0, 2, 4, 6},
         false,
         true,
         1,
         {-2, -1, 0, 4, 5, 6}},
        {"a flat set of points: the cube about its centre with the largest half extent",
         {0, 0, 0, 10, 2, 1},
         std::nullopt,
         false,
         true,
         1,
         {0, -4, -4.5f, 10, 6, 5.5f}},
        {"exactly 65536 points with end on the first call: one block",
         Repeat({1, 2, 3}, 65536),
         std::nullopt,
         false,
         true,
         1,
         {1, 2, 3, 1, 2, 3}},
        {"end only with a second call of 0 points: two blocks",
         Repeat({1, 2, 3}, 65536),
         std::nullopt,
         true,
         true,
         2,
         {1, 2, 3, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmPointCloud c;
        c.SetStorageMode(1);
        VectorReader reader;
        reader.points = row.points;
        reader.box = row.box;
        reader.bEmptyLastCall = row.bEmptyLastCall;
        GtmEpMultiMosptCreator creator;
        HookCalls() = 0;
        EXPECT_EQ(creator.Create(&reader, &c), row.bOk);
        EXPECT_EQ(creator.GetBlockCount(), row.nBlocks);
        if (!row.bOk) {
            EXPECT_GT(HookCalls(), 0);
            EXPECT_EQ(c.GetNodeCount(), 0u);
            continue;
        }
        EXPECT_EQ(c.GetName(), "scan 7");
        EXPECT_EQ(std::vector<float>(creator.GetBox(), creator.GetBox() + 6),
                  std::vector<float>(row.cube.begin(), row.cube.end()));
        ASSERT_GE(c.GetNodeCount(), 1u);
        // the root is the cube's node (its leaf, when it still has one, the cube itself)
        const GtmEpMosptNode& root = *c.GetNode(0);
        EXPECT_EQ(root.GetCentre()[1], (row.cube[1] + row.cube[4]) / 2);
        EXPECT_EQ(root.GetHalfSize(), (row.cube[3] - row.cube[0]) / 2);
        if (const GtmEpMospt* pLeaf = root.GetMospt()) {
            EXPECT_EQ(std::vector<float>(pLeaf->GetBox(), pLeaf->GetBox() + 6),
                      std::vector<float>(row.cube.begin(), row.cube.end()));
        }
        ExpectBuiltCloud(c, row.points.size() / 3);
    }
}

TEST_F(BuilderTest, LeavesSplitPastTenThousandPendingPointsAndLaterPointsGoToTheChildren)
{
    VectorReader reader;
    // 10001 points in octant 0 of [0, 8]^3, then 100 in octant 7 (the cube's corners fix the box)
    reader.points = {0, 0, 0, 8, 8, 8};
    for (int i = 0; i < 10001 - 2; ++i)
        reader.points.insert(reader.points.end(),
                             {1.0f + (i % 97) * 0.02f, 1.0f + (i % 89) * 0.02f, 1.0f + (i % 83) * 0.02f});
    for (int i = 0; i < 100; ++i) reader.points.insert(reader.points.end(), {7.0f, 7.0f - i * 0.01f, 7.0f});
    reader.nPerCall = 4000;
    GtmEpMultiMosptCreator creator;
    ASSERT_TRUE(creator.Create(&reader, &cloud));
    EXPECT_EQ(reader.nCalls, 3u);
    EXPECT_EQ(creator.GetBlockCount(), 3u);
    GtmEpMosptNode& root = *cloud.GetNode(0);
    EXPECT_EQ(root.GetMospt(), nullptr);
    EXPECT_EQ(root.GetFirstChildIndex(), 1u);
    EXPECT_EQ(cloud.GetNode(8)->GetTotalPointCount(), 101u); // the later points (and the corner) went to child 7
    ExpectBuiltCloud(cloud, 10101);
    // identifiers delivered by the reader stay with their points
    const GtmEpPointVector<uint64_t>& ids = cloud.GetNode(8)->GetMospt()->GetPendingData().GetPointIdentifiers();
    ASSERT_EQ(ids.size(), 101u);
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](uint64_t id) { return id >= 1000u + 10001; }), 100);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1001u), 1);
}

TEST_F(BuilderTest, EqualPointsSplitOneLevelPerPointUntilTenLevelsDeep)
{
    VectorReader reader;
    reader.points = Repeat({3, 3, 3}, 10011);
    GtmEpMultiMosptCreator creator;
    ASSERT_TRUE(creator.Create(&reader, &cloud));
    // ten splits (depths 0 to 9) of eight children each; the leaf at depth 10 keeps every point
    EXPECT_EQ(cloud.GetNodeCount(), 81u);
    uint32_t nLeafPoints = 0;
    for (size_t i = 0; i < cloud.GetNodeCount(); ++i)
        nLeafPoints = std::max(nLeafPoints, cloud.GetNode(static_cast<int64_t>(i))->GetTotalPointCount());
    EXPECT_EQ(nLeafPoints, 10011u);
    ExpectBuiltCloud(cloud, 10011);
}

// The points as the builder's first pass would add them one by one: down to the leaf, AddPointForBuild,
// and a split of a leaf past the threshold while the depth counter is not 1.
bool DistributeOneByOne(VectorReader& reader, GtmPointCloud& cloud, const float cube[6])
{
    if (!cloud.CreateRootNode(GtmEpPointAttributes{false, true, false, false}, cube)) return false;
    std::vector<float> coordinates(3 * GTM_EP_READ_BLOCK_POINTS);
    std::vector<uint8_t> colours(4 * GTM_EP_READ_BLOCK_POINTS);
    std::vector<uint64_t> ids(GTM_EP_READ_BLOCK_POINTS);
    for (bool bEnd = false; !bEnd;) {
        uint32_t n = GTM_EP_READ_BLOCK_POINTS;
        if (!reader.ReadPoints(&n, coordinates.data(), nullptr, colours.data(), nullptr, nullptr, ids.data(), &bEnd))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t nNode = 0, nDepth = 1u << 30;
            while (cloud.GetNode(nNode)->GetMospt() == nullptr) {
                nNode = cloud.GetNode(nNode)->GetFirstChildIndex()
                    + static_cast<uint32_t>(GtxEpChildOf(&coordinates[3 * i], cloud.GetNode(nNode)->GetCentre()));
                nDepth /= 8;
            }
            bool bSplit = false;
            if (!cloud.GetNode(nNode)->AddPointForBuild(&coordinates[3 * i], nullptr, &colours[4 * i], nullptr, nullptr,
                                                        &bSplit, reader.HasPointIdentifiers(i) ? &ids[i] : nullptr))
                return false;
            if (bSplit && nDepth != 1 && !cloud.SplitNode(nNode)) return false;
        }
    }
    return true;
}

TEST_F(BuilderTest, DistributionLeavesWhatAddingThePointsOneByOneLeaves)
{
    struct Row {
        const char* name;
        std::vector<float> points;
        uint32_t nPerCall;
        int iIdsEvery;
        bool bOk;
    };
    std::vector<float> clusters, planes, deep, mixed;
    for (int i = 0; i < 30000; ++i) { // three clusters; the second one's points come later
        const float f = static_cast<float>((i * 7919) % 1000) / 1000.0f;
        const float c = i < 12000 ? 1.0f : (i < 24000 ? 6.5f : 3.9f);
        clusters.insert(clusters.end(), {c + f, c + f * f, c - f / 2});
    }
    for (int i = 0; i < 25000; ++i) { // every coordinate on a plane of the cells (multiples of 1/4 in [0, 8])
        planes.insert(planes.end(),
                      {static_cast<float>(i % 33) / 4, static_cast<float>((i / 33) % 5) / 4,
                       static_cast<float>((i * 13) % 33) / 4});
    }
    deep = Repeat({5, 5, 5}, 10030); // down to ten levels, then a few points elsewhere that split nothing
    deep.insert(deep.end(), {0, 0, 0, 8, 8, 8, 5, 5, 5.001f});
    mixed = planes;
    const std::vector<float> justPast(planes.begin(), planes.begin() + 3 * 10001);
    std::vector<float> fullChild = Repeat({1, 1, 1}, 10001); // the root's split hands all of them to one child...
    fullChild.insert(fullChild.end(), {7, 7, 7, 0, 0, 8}); // ...which no later point reaches: it stays as it is
    std::vector<float> spread;
    for (uint32_t i = 0; i < 90000; ++i) { // two and three levels of splits, the last blocks partly filled
        spread.insert(spread.end(),
                      {static_cast<float>((i * 7919u) % 8009u) / 1000, static_cast<float>((i * 104729u) % 8011u) / 1000,
                       static_cast<float>((i * 1299709u) % 8017u) / 1000});
    }
    std::vector<float> far, huge;
    for (int i = 0; i < 40000; ++i) { // a cube four float steps wide: the cells' centres repeat
        far.insert(far.end(),
                   {1e7f + static_cast<float>(i % 4), 1e7f + static_cast<float>((i / 4) % 4),
                    1e7f + static_cast<float>((i * 7) % 4)});
    }
    for (int i = 0; i < 30000; ++i) { // near the largest float: the cube's centre overflows
        const float f = 2e38f + 1e37f * static_cast<float>((i * 7919) % 14);
        huge.insert(huge.end(), {f, 3e38f - f / 4, f / 2});
    }
    const Row rows[] = {
        {"clusters in calls of 7000 points (a block of its own each)", clusters, 7000, 1, true},
        {"far from the origin in a cube a few float steps wide", far, GTM_EP_READ_BLOCK_POINTS, 1, true},
        {"near the largest float", huge, GTM_EP_READ_BLOCK_POINTS, 0, true},
        {"points on the cell planes, without identifiers", planes, GTM_EP_READ_BLOCK_POINTS, 0, true},
        {"equal points down to ten levels", deep, 4096, 1, true},
        {"10001 points: the last one splits the root", justPast, GTM_EP_READ_BLOCK_POINTS, 1, true},
        {"identifiers on every other point: the first split fails", mixed, GTM_EP_READ_BLOCK_POINTS, 2, false},
        {"a child handed more than the threshold and reached by no later point", fullChild, GTM_EP_READ_BLOCK_POINTS, 1,
         true},
        {"points spread over the cube in calls of 30000 points", spread, 30000, 1, true},
        {"the same in calls of 600 points: 150 blocks, their arrays in several rooms", spread, 600, 1, true},
    };
    // in its file set the leaves are gathered and committed in batches on this thread; in memory
    // each leaf in a task of its own
    const std::pair<const char*, uint32_t> storages[] = {{"in its file set", 1}, {"in memory", 0}};
    for (const auto& [acStorage, iMode] : storages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(acStorage) + ": " + row.name);
            VectorReader reader, again;
            for (VectorReader* p : {&reader, &again}) {
                p->points = row.points;
                p->nPerCall = row.nPerCall;
                p->iIdsEvery = row.iIdsEvery;
            }
            GtmEpMultiMosptCreator creator;
            GtmPointCloud built, expected;
            for (GtmPointCloud* p : {&built, &expected}) p->SetStorageMode(iMode);
            ASSERT_EQ(creator.Create(&reader, &built), row.bOk);
            ASSERT_EQ(DistributeOneByOne(again, expected, creator.GetBox()), row.bOk);
            if (!row.bOk) continue;
            ASSERT_TRUE(expected.CommitAllNodes());
            ExpectSameOctree(built, expected);
        }
    }
}

// The threads of this process now (the tasks of /proc/self).
size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Asked for one thread, the build and the commits start none: every call of the reader (while
// the builder would fill the next block) sees the threads the process had before.
TEST_F(BuilderTest, OneThreadAskedForStartsNoThread)
{
    const int iThreads = omp_get_max_threads();
    omp_set_num_threads(1);
    const size_t nBefore = ThreadCount(); // idle threads of earlier parallel work stay idle
    struct CountingReader : VectorReader {
        size_t nBefore = 0;
        size_t nMost = 0;
        bool ReadPoints(uint32_t* pCount, float* pC, float* pN, uint8_t* pCol, uint8_t* pL, uint16_t* pV,
                        uint64_t* pIds, bool* pEnd) override
        {
            nMost = std::max(nMost, ThreadCount());
            return VectorReader::ReadPoints(pCount, pC, pN, pCol, pL, pV, pIds, pEnd);
        }
    } reader;
    for (int i = 0; i < 200000; ++i) {
        const float f = static_cast<float>(i % 997) / 997.0f, g = static_cast<float>(i % 389) / 389.0f;
        reader.points.insert(reader.points.end(), {8 * f, 8 * g, 8 * static_cast<float>(i) / 200000.0f});
    }
    reader.nPerCall = 20000;
    GtmPointCloud cloud;
    GtmEpMultiMosptCreator creator;
    ASSERT_TRUE(creator.Create(&reader, &cloud));
    const float p[3] = {1, 2, 3};
    const uint8_t colour[4] = {1, 2, 3, 4}; // the reader's points have colours
    ASSERT_TRUE(cloud.InsertPoint(p, nullptr, colour, nullptr, nullptr, nullptr));
    ASSERT_TRUE(cloud.CommitEdits(true));
    reader.nMost = std::max(reader.nMost, ThreadCount());
    omp_set_num_threads(iThreads);
    EXPECT_EQ(reader.nMost, nBefore);
    EXPECT_EQ(cloud.GetPointCount(), 200001u);
}

// Below the threads' share of points every step of the build, the commits and the samples run on
// the calling thread (they would wait longer for woken threads than they work), also for a cloud
// in its file set; from it on the threads are started. Run alone, as ctest runs each test, the
// process has no other thread yet.
TEST_F(BuilderTest, OnlyABuildOfTheThreadsShareStartsThem)
{
    if (ThreadCount() != 1) GTEST_SKIP() << "threads of earlier tests run in this process";
    const int iThreads = omp_get_max_threads();
    omp_set_num_threads(4);
    struct Row {
        const char* name;
        uint32_t nPoints;
        bool bInItsFileSet;
        bool bThreads;
    };
    const Row rows[] = {
        {"in its file set, one point fewer: the calling thread alone", GTM_EP_POINTS_FOR_ALL_THREADS - 1, true, false},
        {"one point fewer: the calling thread alone", GTM_EP_POINTS_FOR_ALL_THREADS - 1, false, false},
        {"the threads' share", GTM_EP_POINTS_FOR_ALL_THREADS, false, true},
    };
    const varnox::testing::ScopedTempDir folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VectorReader reader;
        for (uint32_t i = 0; i < row.nPoints; ++i) {
            const float f = static_cast<float>(i % 997) / 997.0f, g = static_cast<float>(i % 389) / 389.0f;
            reader.points.insert(reader.points.end(), {8 * f, 8 * g, 8 * static_cast<float>(i) / 300000.0f});
        }
        if (row.bInItsFileSet) {
            GtmEpOutOfCoreManager::SetOutOfCoreDefault(true);
            GtmEpOutOfCoreManager::SetWorkDirectory(folder.path().c_str());
            GtmPointCloud::SetDefaultStorageMode(1);
        }
        {
            GtmPointCloud built;
            GtmEpMultiMosptCreator creator;
            ASSERT_TRUE(creator.Create(&reader, &built));
            EXPECT_EQ(ThreadCount() > 1, row.bThreads);
            EXPECT_GT(built.GetNodeCount(), 8u);
        }
        GtmPointCloud::SetDefaultStorageMode(0);
        GtmEpOutOfCoreManager::ResetAll();
    }
    omp_set_num_threads(iThreads);
}

TEST_F(BuilderTest, BuildOnAllThreadsEqualsTheOneThreadBuild)
{
    // Clouds in memory and large enough that every step, the commits and the samples run on all
    // threads.
    struct Row {
        const char* name;
        bool bClustered;
        int iIdsEvery;
    };
    const Row rows[] = {
        {"uniform points with identifiers", false, 1},
        {"clusters, the last one coming late, without identifiers", true, 0},
    };
    const int iThreads = omp_get_max_threads();
    const uint32_t kPoints = GTM_EP_POINTS_FOR_ALL_THREADS + 20000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<float> points;
        UnitRandom next(12345);
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float c = !row.bClustered ? 0.0f : i < kPoints * 7 / 16 ? 1.0f : i < kPoints * 7 / 8 ? 5.0f : 2.5f;
            const float fSpread = row.bClustered ? 1.5f : 8.0f;
            points.insert(points.end(), {c + fSpread * next(), c + fSpread * next(), c + fSpread * next()});
        }
        GtmPointCloud clouds[2];
        for (int k = 0; k < 2; ++k) {
            omp_set_num_threads(k == 0 ? 1 : 8);
            VectorReader reader;
            reader.points = points;
            reader.nPerCall = 50000;
            reader.iIdsEvery = row.iIdsEvery;
            GtmEpMultiMosptCreator creator;
            ASSERT_TRUE(creator.Create(&reader, &clouds[k]));
        }
        omp_set_num_threads(iThreads);
        EXPECT_EQ(HookCalls(), 0);
        EXPECT_GT(clouds[0].GetNodeCount(), 32u);
        ExpectSameOctree(clouds[1], clouds[0]);
        EXPECT_EQ(ArchiveBytes(clouds[1]), ArchiveBytes(clouds[0]));
        ExpectBuiltCloud(clouds[1], kPoints);
    }
}

TEST_F(BuilderTest, FailuresOfTheReaderAndTheCloud)
{
    {
        SCOPED_TRACE("a reader that fails");
        VectorReader reader;
        reader.points = {1, 1, 1};
        reader.bFail = true;
        GtmEpMultiMosptCreator creator;
        EXPECT_FALSE(creator.Create(&reader, &cloud));
        EXPECT_EQ(cloud.GetNodeCount(), 0u);
    }
    {
        SCOPED_TRACE("a cloud that has nodes already");
        VectorReader reader;
        reader.points = {1, 1, 1};
        GtmEpMultiMosptCreator first, second;
        ASSERT_TRUE(first.Create(&reader, &cloud));
        VectorReader again;
        again.points = {1, 1, 1};
        EXPECT_FALSE(second.Create(&again, &cloud));
        EXPECT_EQ(cloud.GetNodeCount(), 1u);
    }
    GtmEpMultiMosptCreator creator;
    EXPECT_FALSE(creator.Create(nullptr, &cloud));
}

// A leaf that never splits, with identifiers on some of its points only: its commit refuses them,
// as the one-by-one growth's commit does, whether the leaf is gathered in memory or in its file set.
TEST_F(BuilderTest, ALeafWithIdentifiersOnSomeOfItsPointsFailsItsCommit)
{
    for (const uint32_t nMode : {0u, 1u}) {
        SCOPED_TRACE(nMode == 0 ? "in memory" : "in its file set");
        VectorReader reader, again;
        for (VectorReader* p : {&reader, &again}) {
            for (int i = 0; i < 500; ++i) {
                p->points.insert(p->points.end(),
                                 {static_cast<float>(i % 7), static_cast<float>(i % 11), static_cast<float>(i % 13)});
            }
            p->iIdsEvery = 2;
        }
        GtmEpMultiMosptCreator creator;
        GtmPointCloud built, expected;
        for (GtmPointCloud* p : {&built, &expected}) p->SetStorageMode(nMode);
        EXPECT_FALSE(creator.Create(&reader, &built));
        ASSERT_TRUE(DistributeOneByOne(again, expected, creator.GetBox()));
        EXPECT_FALSE(expected.CommitAllNodes());
    }
}

// A reader that claims more points than the arrays hold, or a count it cannot have.
class LyingReader : public VectorReader {
public:
    uint32_t nClaim = 0;
    int64_t iCount = 1;
    int64_t GetPointCount() override { return iCount; }
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues, uint64_t* pIds, bool* pEnd) override
    {
        const bool bOk
            = VectorReader::ReadPoints(pCount, pCoordinates, pNormals, pColours, pLayers, pValues, pIds, pEnd);
        if (nClaim != 0) *pCount = nClaim;
        return bOk;
    }
};

TEST_F(BuilderTest, ReaderCountsAreNotTrusted)
{
    {
        SCOPED_TRACE("more points delivered than the arrays hold");
        LyingReader reader;
        reader.points = {1, 1, 1};
        reader.nClaim = GTM_EP_READ_BLOCK_POINTS + 1;
        GtmPointCloud c;
        GtmEpMultiMosptCreator creator;
        EXPECT_FALSE(creator.Create(&reader, &c));
        EXPECT_EQ(c.GetNodeCount(), 0u);
    }
    {
        SCOPED_TRACE("a point count near 2^63 reserves a bounded table");
        LyingReader reader;
        reader.points = {1, 1, 1, 2, 2, 2};
        reader.iCount = INT64_MAX;
        GtmPointCloud c;
        GtmEpMultiMosptCreator creator;
        EXPECT_TRUE(creator.Create(&reader, &c));
        ExpectBuiltCloud(c, 2);
    }
}

// Writes colour bytes 1 to 3 of its points as 0xEE on its first call only (byte 0 is the
// point's index, as the vector reader writes it).
class FirstCallColoursReader : public VectorReader {
public:
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues, uint64_t* pIds, bool* pEnd) override
    {
        const bool bOk
            = VectorReader::ReadPoints(pCount, pCoordinates, pNormals, pColours, pLayers, pValues, pIds, pEnd);
        for (uint32_t k = 0; bOk && nCalls == 1 && k < *pCount; ++k) std::fill_n(pColours + 4 * k + 1, 3, 0xEE);
        return bOk;
    }
};

TEST_F(BuilderTest, EveryCallOfTheReaderGetsZeroFilledOptionalArrays)
{
    // three calls of two points: what the first call wrote is not in the arrays of the later calls
    FirstCallColoursReader reader;
    reader.points = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
    reader.nPerCall = 2;
    GtmEpMultiMosptCreator creator;
    ASSERT_TRUE(creator.Create(&reader, &cloud));
    EXPECT_EQ(reader.nCalls, 3u);
    EXPECT_EQ(creator.GetBlockCount(), 3u);
    ASSERT_EQ(cloud.GetNodeCount(), 1u);
    const GtmEpPointVector<uint8_t>& colours = cloud.GetNode(0)->GetMospt()->GetPointData().GetColours();
    ASSERT_EQ(colours.size(), 24u);
    std::vector<std::array<uint8_t, 4>> byPoint(6);
    for (size_t k = 0; k < 6; ++k) {
        ASSERT_LT(colours[4 * k], 6);
        std::copy_n(&colours[4 * k], 4, byPoint[colours[4 * k]].begin());
    }
    const std::vector<std::array<uint8_t, 4>> expected
        = {{0, 0xEE, 0xEE, 0xEE}, {1, 0xEE, 0xEE, 0xEE}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    EXPECT_EQ(byPoint, expected);
}

} // namespace

namespace {

TEST_F(BuilderTest, SinglePointReaderDeliversItsPointOnEveryCallAndBuildsAOnePointCloud)
{
    const float point[3] = {1.5f, -2, 3};
    GtmEpAPointReader reader(point);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        std::vector<float> coordinates(3 * GTM_EP_READ_BLOCK_POINTS, 0);
        std::vector<uint64_t> ids(GTM_EP_READ_BLOCK_POINTS, 7);
        uint32_t n = GTM_EP_READ_BLOCK_POINTS;
        bool bEnd = false;
        ASSERT_TRUE(reader.ReadPoints(&n, coordinates.data(), nullptr, nullptr, nullptr, nullptr, ids.data(), &bEnd));
        EXPECT_EQ(n, 1u);
        EXPECT_TRUE(bEnd);
        EXPECT_EQ(coordinates[1], -2.0f);
        EXPECT_EQ(ids[0], 0u);
        EXPECT_EQ(coordinates[3], 0.0f); // nothing else is touched
    }
    uint32_t nZero = 0;
    float c[3];
    uint64_t id = 0;
    bool bEnd = false;
    EXPECT_FALSE(reader.ReadPoints(&nZero, c, nullptr, nullptr, nullptr, nullptr, &id, &bEnd));
    EXPECT_FALSE(reader.ReadPoints(nullptr, c, nullptr, nullptr, nullptr, nullptr, &id, &bEnd));
    EXPECT_FALSE(reader.HasPointIdentifiers(0));

    GtmEpMultiMosptCreator creator;
    ASSERT_TRUE(creator.Create(&reader, &cloud));
    ASSERT_EQ(cloud.GetNodeCount(), 1u);
    EXPECT_EQ(cloud.GetNode(0)->GetTotalPointCount(), 1u);
    EXPECT_EQ(cloud.GetNode(0)->GetMospt()->GetPointData().GetCoordinates(), (GtmEpPointVector<float>{1.5f, -2, 3}));
    ExpectBuiltCloud(cloud, 1);
}

} // namespace

namespace {

class SmallLimitReader : public VectorReader {
public:
    uint32_t GetMaxActiveOutOfCoreElement() override { return 3; }
};

TEST_F(BuilderTest, BuildInSwappedStorageRestoresTheResidentLimit)
{
    GtmEpOutOfCoreManager::ResetAll();
    fake_storage::Install();
    {
        const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
        auto key = GtmEpOutOfCoreManager::CreateKeyOwner(40, false, "cloud", 0, &dir);
        GtmPointCloud c;
        c.SetStorageMode(1);
        c.SetKeys(key->GetKey(), key->GetKey());
        SmallLimitReader reader;
        reader.points = {0, 0, 0, 8, 8, 8};
        for (int i = 0; i < 25000; ++i)
            reader.points.insert(reader.points.end(), {(i % 101) * 0.08f, (i % 37) * 0.2f, (i % 53) * 0.15f});
        GtmEpMultiMosptCreator creator;
        HookCalls() = 0;
        ASSERT_TRUE(creator.Create(&reader, &c));
        EXPECT_EQ(HookCalls(), 0);
        EXPECT_EQ(GtmEpOutOfCoreManager::Find(key->GetKey())->GetLimit(), 40);
        EXPECT_GT(fake_storage::Shared().adds, 0); // blocks were swapped out during the build
        ExpectBuiltCloud(c, 25002);
    }
    fake_storage::Uninstall();
    GtmEpOutOfCoreManager::ResetAll();
}

class LimitReader : public VectorReader {
public:
    uint32_t GetMaxActiveOutOfCoreElement() override { return 40; }
};

// Out of core, in the cloud's file set with a resident limit far below its blocks (the leaves and
// the samples are swapped to the storage and read back from it while they are made): the build on
// one thread and the build on eight store the same files, and both hold what the build in memory
// (of the same node format) holds.
TEST_F(BuilderTest, BuildInItsFileSetOnAllThreadsStoresWhatTheOneThreadBuildStores)
{
    // seven octants of 90,000 points: 56 inner nodes above leaves only (two pieces of their
    // samples) and 448 leaves with points (two batches of the hand-over)
    std::vector<float> points;
    UnitRandom next(777);
    for (int o = 0; o < 7; ++o) {
        for (int i = 0; i < 90000; ++i) {
            for (int a = 0; a < 3; ++a) points.push_back((o & (4 >> a) ? 4.0f : 0.0f) + 4 * next());
        }
    }
    const int iThreads = omp_get_max_threads();
    GtmPointCloud inMemory;
    inMemory.SetNodeFormatNumber(GTM_POINT_CLOUD_CURRENT_NODE_FORMAT); // the format of a file set's samples
    {
        VectorReader reader;
        reader.points = points;
        GtmEpMultiMosptCreator creator;
        ASSERT_TRUE(creator.Create(&reader, &inMemory));
    }
    const varnox::testing::ScopedTempDir folder;
    std::map<std::string, std::vector<char>> files[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "one thread" : "eight threads");
        omp_set_num_threads(k == 0 ? 1 : 8);
        const std::filesystem::path dir = folder.path() / std::to_string(k);
        std::filesystem::create_directories(dir);
        GtmEpOutOfCoreManager::ResetAll();
        GtmEpOutOfCoreManager::SetOutOfCoreDefault(true);
        GtmEpOutOfCoreManager::SetWorkDirectory(dir.c_str());
        GtmPointCloud::SetDefaultStorageMode(1);
        {
            GtmPointCloud cloud;
            LimitReader reader;
            reader.points = points;
            GtmEpMultiMosptCreator creator;
            ASSERT_TRUE(creator.Create(&reader, &cloud));
            ASSERT_TRUE(cloud.Save(false, false));
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[k][entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in),
                                                                  std::istreambuf_iterator<char>());
            }
            EXPECT_GT(inMemory.GetNodeCount(), 500u);
            ExpectSameOctree(cloud, inMemory);
            ExpectBuiltCloud(cloud, points.size() / 3);
        }
        GtmPointCloud::SetDefaultStorageMode(0);
        GtmEpOutOfCoreManager::ResetAll();
    }
    omp_set_num_threads(iThreads);
    EXPECT_EQ(HookCalls(), 0);
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[1], files[0]);
}

// Tasks on all threads show the failure hook what one thread shows it: the same calls, on the
// calling thread, up to the first failed task, and the same answer; an exception comes back at
// its place; no task of a wave runs before the earlier waves are done.
TEST_F(BuilderTest, TasksOnAllThreadsShowTheHookWhatOneThreadShows)
{
    struct Row {
        const char* name;
        std::vector<size_t> failing;
        size_t nThrowing; // 40: none
        bool bWaves;
    };
    const Row rows[] = {
        {"no failure", {}, 40, false},
        {"failures at 17 and 9: the first one counts", {17, 9}, 40, false},
        {"waves, a failure in the last wave", {33}, 40, true},
        {"waves, a failure in wave 0 after a later wave's earlier task", {31}, 40, true},
        {"an exception after a failure: the failure", {5}, 12, false},
        {"an exception before a failure: the exception", {30}, 12, true},
    };
    static std::atomic<bool> s_bOffThread;
    static std::thread::id s_caller;
    s_bOffThread = false;
    s_caller = std::this_thread::get_id();
    GtmEpFailureHook = [] {
        if (std::this_thread::get_id() != s_caller) s_bOffThread = true;
        ++HookCalls();
    };
    std::vector<uint32_t> waves(40);
    for (size_t i = 0; i < waves.size(); ++i) waves[i] = static_cast<uint32_t>(i % 4 == 3 ? 2 : i % 3 == 0 ? 1 : 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size_t nAnswers[2] = {};
        int iCalls[2] = {};
        bool bThrew[2] = {};
        for (int k = 0; k < 2; ++k) {
            std::vector<std::atomic<int>> done(40);
            std::atomic<bool> bEarly{false};
            const auto task = [&](size_t i) {
                for (size_t j = 0; j < 40 && k == 1 && row.bWaves; ++j) {
                    if (waves[j] < waves[i] && j < i && done[j] == 0) bEarly = true;
                }
                for (size_t c = 0; c < i % 3; ++c) GtxCallEpFailureHook();
                done[i] = 1;
                if (i == row.nThrowing) throw std::runtime_error("task");
                return std::find(row.failing.begin(), row.failing.end(), i) == row.failing.end();
            };
            HookCalls() = 0;
            try {
                nAnswers[k] = GtxEpRunTasks(40, row.bWaves ? &waves : nullptr, k == 1, task);
            } catch (const std::runtime_error&) {
                bThrew[k] = true;
            }
            iCalls[k] = HookCalls();
            EXPECT_FALSE(bEarly);
        }
        EXPECT_EQ(nAnswers[1], nAnswers[0]);
        EXPECT_EQ(iCalls[1], iCalls[0]);
        EXPECT_EQ(bThrew[1], bThrew[0]);
    }
    EXPECT_FALSE(s_bOffThread);
    GtmEpFailureHook = &CountingHook;
}

} // namespace
