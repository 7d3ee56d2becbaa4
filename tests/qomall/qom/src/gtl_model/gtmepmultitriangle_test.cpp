// Access and iteration of sectioned meshes: accessors, representatives, iterators, incidence
// walks that end on circular references, work data, sequential indexes, notifications and the
// full consistency check on a sound mesh and on one corruption per check.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "fixtures/meshfilefixtures.h"
#include "fixtures/meshgridbuilder.h"
#include "fixtures/meshtestmesh.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gtl;
using mesh_fixture::G;
using mesh_test::Bytes;

namespace {

// Holds the failure-hook calls since the last reset. The tests compare it with exact counts, so a
// test that checks two calls separately must zero it in between.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

// Installs the counting hook for the rest of the enclosing block and starts the count at zero. The
// destructor sets the hook to null and does not put an earlier one back, so scopes must not be
// nested. Build the mesh before opening a scope if its calls should stay out of the count.
struct HookScope {
    HookScope()
    {
        g_nHookCalls = 0;
        GtmEpFailureHook = &CountingHook;
    }
    ~HookScope() { GtmEpFailureHook = nullptr; }
};

// Feeds the bytes of a mesh file through a loading archive into the set, so the tests below look
// at a mesh made by the real reading code and not one filled in by hand.
void Read(const Bytes& file, GtmTriangleSet& set)
{
    mesh_test::ReadFileWith(file, [&set](GtmArchive& ar) { ar >> set; });
}

// Collects the global indexes that iteration gives for one kind: 0 for vertices, 1 for edges, 2
// for triangles. The cap of 1000 entries ends the loop even if Advance does not arrive at the end
// marker, so a broken iteration shows as a wrong list and not as a hanging test.
std::vector<int64_t> Visit(const GtmEpMultiTriangle& mesh, uint32_t nKind)
{
    std::vector<int64_t> out;
    for (int64_t g = mesh.BeginIndex(nKind); g != mesh.GetEndMarker() && out.size() < 1000; g = mesh.Advance(nKind, g))
        out.push_back(g);
    return out;
}

TEST(GtmEpMultiTriangle, AccessorsOfMissingPrimitivesAreEmptyWithoutFailure)
{
    GtmTriangleSet set;
    mesh_fixture::Mesh m = mesh_fixture::OneTriangle();
    m.sections[0].vertices.emplace_back(0, -30002, std::array<float, 3>{9, 9, 9}); // a free slot
    m.sections[0].triangles.push_back({{-30002, -30002, -30002}, {0, 1, 2}}); // first slot 0: free
    Read(mesh_fixture::File(1, m), set);
    HookScope hook;
    struct Row {
        const char* name;
        int64_t g;
    };
    // Four ways for an index to name nothing. OneTriangle gives vertices 0 to 2 and the line above
    // adds a free record as local 3, so local 4 is the first one past the records.
    const Row rows[] = {{"free vertex slot", G(0, 3)},
                        {"local past the records", G(0, 4)},
                        {"negative", -1},
                        {"section past the slots", G(2, 0)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(set.GetVertexRef(row.g).IsEmpty());
    }
    EXPECT_FALSE(set.GetVertexRef(G(0, 2)).IsEmpty());
    EXPECT_TRUE(set.GetTriangleRef(G(0, 1)).IsEmpty());
    EXPECT_EQ(g_nHookCalls, 0);
    // GetTriangleRef gives an empty reference for the free triangle in silence, while asking for
    // its corners is a failure: it returns false and calls the hook once. The two kinds of access
    // must keep this difference.
    int64_t corners[3] = {7, 7, 7};
    EXPECT_FALSE(set.GetTriangleVertexIndex(G(0, 1), corners, true));
    EXPECT_EQ(g_nHookCalls, 1);
    ASSERT_TRUE(set.GetTriangleVertexIndex(G(0, 0), corners, true));
    // The corners of the live triangle come back in the cyclic order 1, 2, 0, so the starting
    // corner is part of what is expected here, not just the set of vertices.
    EXPECT_EQ(std::vector<int64_t>(corners, corners + 3), (std::vector<int64_t>{1, 2, 0}));
    float xyz[3];
    ASSERT_TRUE(set.GetVertexCoordAsFloat(G(0, 1), xyz));
    EXPECT_EQ(std::vector<float>(xyz, xyz + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_FALSE(set.GetVertexCoordAsFloat(G(0, 3), xyz));
}

TEST(GtmEpMultiTriangle, RingOfTwoCopiesIsVisitedOnceAndResolvedThroughTheCache)
{
    // A = local 5 of section 0 (link -B), B = local 3 of section 1 (link A).
    mesh_fixture::Mesh m;
    m.sections.resize(2);
    for (int i = 0; i < 6; ++i)
        m.sections[0].vertices.emplace_back(0, -30001, std::array<float, 3>{static_cast<float>(i), 0, 0});
    for (int i = 0; i < 4; ++i)
        m.sections[1].vertices.emplace_back(0, -30001, std::array<float, 3>{static_cast<float>(i), 1, 0});
    // Both links name the other copy, and only the sign tells them apart: the negative link marks
    // A as the representative, the positive one makes B a copy that resolves to A.
    m.sections[0].vertices[5].link = -G(1, 3);
    m.sections[1].vertices[3].link = G(0, 5);
    GtmTriangleSet set;
    Read(mesh_fixture::File(1, m), set);
    // Six vertices in section 0 and four in section 1 make ten records. B is left out because A
    // stands for it, which gives the nine visited.
    const std::vector<int64_t> visited = Visit(set, 0);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), G(0, 5)), 1);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), G(1, 3)), 0);
    EXPECT_EQ(visited.size(), 9u);
    // Zero means that nothing is cached yet. Visiting the vertices did not fill the cache of B;
    // the call to ResolveVertexIndex below does, and the next check sees A's index stored in the
    // record.
    EXPECT_EQ(set.GetVertexRecord(G(1, 3))->nCachedRepresentative, 0u);
    EXPECT_EQ(set.ResolveVertexIndex(G(1, 3)), G(0, 5));
    EXPECT_EQ(set.GetVertexRecord(G(1, 3))->nCachedRepresentative, static_cast<uint64_t>(G(0, 5)));
    EXPECT_EQ(set.GetRepresentativeVertex(set.GetVertexRef(G(1, 3))).GetGlobalIndex(), G(0, 5));
    // Stepping follows the link itself and ignores its sign, so from the representative A it
    // arrives at the copy B. Resolving would have stayed at A.
    GtmEpPrimitiveRef step = set.GetVertexRef(G(0, 5));
    set.StepVertexLink(step);
    EXPECT_EQ(step.GetGlobalIndex(), G(1, 3));
}

TEST(GtmEpMultiTriangle, IterationFollowsTheTreeAndSkipsEmptySections)
{
    GtmTriangleSet fresh;
    // With no live vertex, BeginIndex gives the end marker itself, here 2 * 32768 - 1 = 65535, so
    // a loop written like the one in Visit runs zero times.
    EXPECT_EQ(fresh.BeginIndex(0), 2 * 32768 - 1); // no live vertex: the end marker at once
    GtmEpVertexIterator it;
    it.Begin(&fresh);
    EXPECT_TRUE(it.IsEnd());

    GtmTriangleSet split;
    Read(mesh_fixture::File(2, mesh_fixture::SplitTree()), split);
    // Only sections 0, 4, 6 and 7 hold a triangle, one each. The section numbers in between have
    // none and must be passed over without ending the iteration.
    EXPECT_EQ(Visit(split, 2), (std::vector<int64_t>{G(0, 0), G(4, 0), G(6, 0), G(7, 0)}));
    mesh_fixture::Mesh m = mesh_fixture::SplitTree();
    m.sections[0] = mesh_fixture::Section{}; // section 0 without records: iteration starts in tree order after it
    GtmTriangleSet later;
    Read(mesh_fixture::File(2, m), later);
    // Beginning has to skip an empty first section just as advancing does, so the first vertex,
    // edge and triangle are now all found in section 4.
    EXPECT_EQ(later.BeginIndex(0), G(4, 0));
    EXPECT_EQ(Visit(later, 1).front(), G(4, 0));
    GtmEpTriangleIterator t;
    t.Begin(&later);
    EXPECT_EQ(t.GetIndex(), G(4, 0));
    ++t;
    EXPECT_EQ(t.GetIndex(), G(6, 0));
}

TEST(GtmEpMultiTriangle, EdgeTrianglesAndIncidence)
{
    GtmTriangleSet set;
    Read(mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()), set);
    std::vector<int64_t> triangles;
    // An edge with more than two triangles gives them all in one list. Edge 0 of section 0 has
    // three, the last of them in section 1, so the indexes returned are global ones.
    ASSERT_TRUE(set.GetEdgeTriangleIndex(G(0, 0), triangles));
    EXPECT_EQ(triangles, (std::vector<int64_t>{G(0, 0), G(0, 1), G(1, 0)}));
    ASSERT_TRUE(set.GetEdgeTriangleIndex(G(1, 0), triangles));
    EXPECT_EQ(triangles, (std::vector<int64_t>{G(1, 0), G(0, 0)})); // the second through the far table
    std::vector<int64_t> edges;
    ASSERT_TRUE(set.GetVertexIncidence(G(0, 0), edges, &triangles)); // listed incident edges
    EXPECT_EQ(edges, (std::vector<int64_t>{G(0, 0), G(0, 1)}));
    int64_t nCount = 0;
    bool bNonManifold = false;
    // The walk itself succeeds on an edge with three triangles and reports the fact through the
    // flag, so callers must look at the flag and not only at the return value.
    ASSERT_TRUE(set.WalkVertexFan(G(0, 0), G(0, 0), &nCount, &bNonManifold));
    EXPECT_TRUE(bNonManifold); // three triangles on the listed edge
}

TEST(GtmEpMultiTriangle, CircularReferencesEndTheWalks)
{
    // Vertex 0's fan: edge 0 -> triangle 0 -> edge 1 -> triangle 1 -> edge 2 -> triangle 2 -> edge 1
    // -> triangle 1 ... (edges 1 and 2 both name triangles 1 and 2), never back at edge 0.
    mesh_fixture::Mesh m;
    m.sections.resize(2);
    mesh_fixture::Section& s = m.sections[0];
    // Each vertex gets edge 0 as its incident edge, which is where the walks around vertex 0
    // begin.
    for (int i = 0; i < 5; ++i) s.vertices.emplace_back(0, G(0, 0), std::array<float, 3>{static_cast<float>(i), 0, 0});
    // The first two values of an edge are its triangles. Edges 1 and 2 both hold the pair 1 and 2,
    // which closes the loop, while edges 0 and 3 have one triangle each.
    s.edges = {{0, -30001, {0x10000, 1}}, {1, 2, {0x10000, 2}}, {1, 2, {0x10000, 3}}, {2, -30001, {0x10000, 4}}};
    s.triangles = {{{0, 1, 3}, {0x10000, 1, 2}}, {{1, 2, 3}, {0x10000, 2, 3}}, {{2, 1, 3}, {0x10000, 3, 4}}};
    GtmTriangleSet set;
    Read(mesh_fixture::File(1, m), set);
    HookScope hook;
    std::vector<int64_t> edges, triangles;
    // A walk that stopped only on coming back to its first edge would go round triangles 1 and 2
    // without end. The call has to notice this, return false and report it through the hook.
    EXPECT_FALSE(set.GetVertexIncidence(G(0, 0), edges, &triangles));
    EXPECT_GT(g_nHookCalls, 0);
    int64_t nCount = 0;
    bool bNonManifold = false;
    // The count is zeroed again so that the calls made by the incidence query above cannot satisfy
    // the check on the fan walk.
    g_nHookCalls = 0;
    EXPECT_FALSE(set.WalkVertexFan(G(0, 0), G(0, 0), &nCount, &bNonManifold));
    EXPECT_GT(g_nHookCalls, 0);
}

TEST(GtmEpMultiTriangle, WorkDataNamesAndReuse)
{
    GtmTriangleSet set;
    mesh_grid::BuildSplitMesh(set, 3);
    // The value 99 is not an id these calls hand out, so an output that was left unwritten would
    // show in the comparisons.
    uint32_t x = 99, again = 99, y = 99, z = 99;
    ASSERT_TRUE(set.CreateWorkData(2, "x", 8, &x));
    HookScope hook;
    // Creating work data under a name already in use is refused with one hook call, yet the id of
    // the existing entry is still handed back.
    EXPECT_FALSE(set.CreateWorkData(2, "x", 8, &again));
    EXPECT_EQ(again, x);
    EXPECT_EQ(g_nHookCalls, 1);
    const uint64_t value = 42;
    ASSERT_TRUE(set.GetSection(2)->m_workData[2]->GetDataForModify()->SetData(0, x, &value));
    // Releasing does not remove the entry. It is renamed to a cache name that carries its element
    // size, which lets a later request of the same size take it over.
    ASSERT_TRUE(set.ReleaseWorkData(2, x));
    EXPECT_EQ(set.m_workNames[2][x].strName, "GTM_EP_WORK_DATA_CACHE_SIZE_8");
    // "y" asks for 8 bytes, the size of the released entry, and so receives the id that "x" had.
    // The 42 stored under that id must be gone, which the next check proves through the null data
    // pointer.
    ASSERT_TRUE(set.CreateWorkData(2, "y", 8, &y));
    EXPECT_EQ(y, x);
    EXPECT_EQ(set.GetSection(2)->m_workData[2]->GetData()->GetDataPtr(0, y), nullptr); // cleared on reuse
    ASSERT_TRUE(set.CreateWorkData(2, "z", 4, &z));
    EXPECT_NE(z, x);
    int32_t size = 0;
    ASSERT_TRUE(set.GetWorkDataSize(2, z, &size));
    EXPECT_EQ(size, 4);
    uint32_t found = 0;
    EXPECT_TRUE(set.FindWorkData(2, "z", &found));
    EXPECT_EQ(found, z);
    // An id of -1 marks an entry as free although its name is still there. The search then fails
    // and sets the output to the number of entries, an index past the last one.
    set.m_workNames[2][z].iId = -1;
    EXPECT_FALSE(set.FindWorkData(2, "z", &found)); // free entries are skipped
    EXPECT_EQ(found, set.m_workNames[2].size());
}

TEST(GtmEpMultiTriangle, ReadingEmptiesWorkDataAndMakesTheSequentialIndex)
{
    GtmTriangleSet set;
    mesh_grid::BuildSplitMesh(set, 3);
    uint32_t id = 0;
    ASSERT_TRUE(set.CreateWorkData(0, "scratch", 4, &id));
    // The mesh is stored into a memory file, which is then read into a second set. The archive is
    // closed before the contents are taken, so that nothing is left in its buffer.
    mesh_test::BytesFile file(Bytes{});
    GtmArchive out(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                   GTM_ARCHIVE_DEFAULT_BUFFER, false);
    out << uint32_t{1} << set;
    out.Close();
    GtmTriangleSet back;
    // The flag must be set before reading, because reading is what makes the sequential indexes.
    // The table entry added below is old data that reading has to drop.
    back.m_bSequentialIndexWanted = true;
    back.m_sequentialTables[0].push_back({1, 2});
    Read(file.Contents(), back);
    const std::array<const char*, 3> expected
        = {"GtmVertexSequentialIndex", "GtmEdgeSequentialIndex", "GtmTriangleSequentialIndex"};
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(back.m_workNames[k].size(), 1u); // "scratch" was not kept
        EXPECT_EQ(back.m_workNames[k][0].strName, expected[k]);
        int32_t size = 0;
        EXPECT_TRUE(back.GetWorkDataSize(k, 0, &size));
        EXPECT_EQ(size, 8);
    }
    EXPECT_TRUE(back.m_sequentialTables[0].empty());
}

TEST(GtmEpMultiTriangle, CopyAdditionalDataBySize)
{
    GtmTriangleSet set;
    mesh_grid::BuildSplitMesh(set, 3);
    // The channel is created in every section, since the full check at the end refuses a mesh
    // whose sections differ in their channels. Type 6 has elements of 24 bytes, three doubles, as
    // checked below.
    for (size_t i = 0; i < set.GetSlotCount(); ++i)
        ASSERT_TRUE(set.GetSection(static_cast<int64_t>(i))->CreateAdditionalData(0, 0, 6));
    set.m_additionalNames[0] = {{"normal", 0}};
    const double n[3] = {0, 0, 1};
    // Only vertex 2 receives a value. Copying it gives the three doubles back, while vertex 1 has
    // the channel but no value, and the copy for it is refused.
    ASSERT_TRUE(set.GetSection(0)->m_additionalData[0]->GetDataForModify()->SetData(2, 0, n));
    double out[3] = {};
    ASSERT_TRUE(set.CopyAdditionalData(0, G(0, 2), 0, out));
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0, 0, 1}));
    HookScope hook;
    EXPECT_FALSE(set.CopyAdditionalData(0, G(0, 1), 0, out)); // not set
    uint32_t dataId = 9, elementSize = 0;
    EXPECT_TRUE(set.FindVertexAdditionalData("normal", &dataId, &elementSize));
    EXPECT_EQ(elementSize, 24u);
    EXPECT_TRUE(set.IsValid());
}

TEST(GtmEpMultiTriangle, NotifySectionChangedTellsOnlyBoundSections)
{
    GtmTriangleSet set;
    // The list is static because the hook is a plain function pointer and its lambda can capture
    // nothing. It is cleared first so that a repeated run in the same process starts empty.
    static std::vector<void*> told;
    told.clear();
    const GtmEpSectionChangedHook saved = GtmEpSectionChanged;
    GtmEpSectionChanged = [](void* p) { told.push_back(p); };
    GtmEpSection& s = *set.GetSection(0);
    // Gives the section an index for kind 1, so that the first notification has something to drop.
    // It must drop it even though no element is bound and nobody is told.
    s.m_abIndexPresent[1] = true;
    s.m_orderLists[1] = {1};
    ASSERT_TRUE(set.NotifySectionChanged(0, false));
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(s.m_abIndexPresent[1]);
    EXPECT_TRUE(s.m_orderLists[1].empty());
    int element = 0;
    GtmEpSection* pSection = nullptr;
    // Binds the section to an element. The address of the int serves only as an identity, which
    // the hook must hand back unchanged.
    ASSERT_TRUE(set.AttachSection(0, pSection, &element, false, false));
    ASSERT_TRUE(set.NotifySectionChanged(0, true));
    EXPECT_EQ(told, (std::vector<void*>{&element}));
    GtmEpSectionChanged = saved;
}

// One way to break a sound mesh, together with how loudly the full check must refuse it.
struct Corruption {
    const char* name;
    std::function<void(GtmTriangleSet&)> damage;
    int hooks; // failure-hook calls up to the refusal: the check's own and those of the calls it made
};

// The rows follow the order of the checks: each damage passes every check before the one it is
// named for and is refused there, with that check's count of hook calls (its own and those of
// the calls it made).
TEST(GtmEpMultiTriangle, FullCheckHoldsOnSoundMeshesAndFailsOnEachCorruption)
{
    GtmTriangleSet sound;
    mesh_grid::BuildSplitMesh(sound, 4);
    EXPECT_TRUE(sound.IsValid());
    const Corruption rows[] = {
        {"not fixed", [](GtmTriangleSet& m) { m.m_bFixed = false; }, 1},
        {"not complete", [](GtmTriangleSet& m) { m.m_bComplete = false; }, 1},
        {"node codes not one per root", [](GtmTriangleSet& m) { m.m_nodeCodes.pop_back(); }, 1},
        {"name of a missing channel",
         [](GtmTriangleSet& m) {
             m.m_additionalNames[2] = {{"gone", 0}};
         },
         1},
        {"channel counts differ", [](GtmTriangleSet& m) { m.GetSection(3)->CreateAdditionalData(1, 0, 1); }, 2},
        {"section not pointing here", [](GtmTriangleSet& m) { m.GetSection(4)->m_pOwner = nullptr; }, 1},
        {"section check: order list twice",
         [](GtmTriangleSet& m) {
             // Lists triangle 0 once for every live triangle. The present flag and the range and
             // bucket lists are filled as well, so that the repeated entry in the order list is
             // what the check meets.
             GtmEpSection& s = *m.GetSection(2);
             s.m_abIndexPresent[2] = true;
             s.m_rangeLists[2] = {{1, 0}};
             s.m_orderLists[2].assign(s.m_aLiveCounts[2], 0);
             s.m_bucketLists[2].assign(64, 0);
         },
         2},
        {"section check: stored counter", [](GtmTriangleSet& m) { m.GetSection(5)->m_aLiveCounts[2] += 1; }, 2},
        {"cached count", [](GtmTriangleSet& m) { m.m_aCachedCounts[2] = 3; }, 1},
        {"box node flag 2", [](GtmTriangleSet& m) { m.m_boxNodes[3].nValid = 2; }, 1},
        {"valid node not containing its sections",
         [](GtmTriangleSet& m) {
             // The node stays marked as valid, but its box is cut to half a unit per side, too
             // small for the sections below it.
             m.m_boxNodes[1] = {{0, 0, 0, 0.5f, 0.5f, 0.5f}, 1};
         },
         1},
        {"node code 3", [](GtmTriangleSet& m) { m.m_nodeCodes[2] = 3; }, 1},
        {"representative naming itself", [](GtmTriangleSet& m) { m.GetVertexRecord(G(3, 1))->iLink = -G(3, 1); }, 1},
        {"incident edge without the vertex",
         [](GtmTriangleSet& m) { m.GetVertexRecord(G(6, 0))->iIncidentEdge = G(6, 20); }, 1},
        {"a vertex's fan reaching a free triangle (an edge's second)",
         [](GtmTriangleSet& m) {
             // Appends a default record, which counts as free, with its three slots, and makes it
             // the second triangle of edge 0. The live counters are left alone, so the section's
             // own check still passes and the fan walk is the first to meet it.
             GtmEpSection& s = *m.GetSection(7);
             s.m_triangles.emplace_back();
             s.m_triangleSlots.insert(s.m_triangleSlots.end(), {0, 0, 0});
             s.m_edges[0].iSecondTriangle = static_cast<int16_t>(s.m_triangles.size() - 1);
         },
         2},
        {"an edge its end's fan misses (a triangle naming another edge twice)",
         [](GtmTriangleSet& m) {
             // The triangle now names its first edge twice, so the edge that stood in the second
             // place can no longer be reached by going through this triangle.
             GtmEpTriangleRecord& t = m.GetSection(8)->m_triangles[4];
             t.aEdges[1] = t.aEdges[0];
         },
         1},
    };
    for (const Corruption& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a newly built mesh, so no damage carries over. Its soundness is confirmed
        // before the damage, and the hook scope opens after it, so only the calls of the final
        // check are counted.
        GtmTriangleSet mesh;
        mesh_grid::BuildSplitMesh(mesh, 4);
        ASSERT_TRUE(mesh.IsValid());
        row.damage(mesh);
        HookScope hook;
        EXPECT_FALSE(mesh.IsValid());
        EXPECT_EQ(g_nHookCalls, row.hooks);
    }
}

} // namespace

TEST(GtmEpMultiTriangle, FullCheckWantsRoomInEverySequentialTableInUse)
{
    GtmTriangleSet sound;
    mesh_grid::BuildSplitMesh(sound, 4);
    // The tables are ordered triangles, edges, vertices, the reverse of the kinds used for work
    // data and iteration, where 0 means vertices.
    const int64_t counts[3] = {sound.GetTriangleCount(sound.GetRootRange()), sound.GetEdgeCount(sound.GetRootRange()),
                               sound.GetVertexCount(sound.GetRootRange())};
    const char* const kinds[3] = {"triangles", "edges", "vertices"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k]);
        const size_t n = static_cast<size_t>(counts[k]);
        // The rows need at least two elements: with n = 1 a block of one entry would be enough,
        // and n - 1 would give an empty block.
        ASSERT_GE(n, 2u);
        // Room is counted as the number of blocks times the length of the first block. With n =
        // 10, blocks of 9 and 1 count as 18 and pass, while blocks of 4 and 10 count as 8 and
        // fail, although they hold 14 entries. An empty table means not in use and passes.
        const struct {
            const char* name;
            std::vector<std::vector<int64_t>> table;
            bool valid;
        } rows[] = {
            {"empty table", {}, true},
            {"one block of one entry", {std::vector<int64_t>(1)}, false},
            {"one block one short", {std::vector<int64_t>(n - 1)}, false},
            {"one block exactly", {std::vector<int64_t>(n)}, true},
            {"blocks counted by the first block's length",
             {std::vector<int64_t>(n - 1), std::vector<int64_t>(1)},
             true},
            {"two blocks of the first's length one short",
             {std::vector<int64_t>((n - 1) / 2), std::vector<int64_t>(n)},
             false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            sound.m_bSequentialIndexWanted = true;
            // Empties all three tables before filling one, so the result depends on the table of
            // this row alone.
            sound.m_sequentialTables = {};
            sound.m_sequentialTables[k] = row.table;
            HookScope hook;
            EXPECT_EQ(sound.IsValid(), row.valid);
        }
    }
}
