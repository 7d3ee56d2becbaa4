// The triangle set: its polygon-set answers, listing with short room, t-vertex and loop queries,
// channel look-ups, transform with box invalidation, clone, volume attach, and its archive form
// on the mesh-file fixtures.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/meshfilefixtures.h"
#include "fixtures/meshgridbuilder.h"
#include "fixtures/meshtestmesh.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gtl;
using mesh_fixture::G;
using mesh_test::Bytes;

namespace {

// Shared by CountingHook and HookScope. The hook is a plain function without a context argument,
// so its count has to live at namespace scope.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

// Installs the counting hook for the rest of the enclosing block and starts the count at zero.
// Declared in the middle of a test, it leaves the hook calls of the earlier statements out of the
// count.
struct HookScope {
    HookScope()
    {
        g_nHookCalls = 0;
        GtmEpFailureHook = &CountingHook;
    }
    // The hook goes back to null and not to an earlier value, so two scopes must not overlap: the
    // inner one would switch off counting for the outer one. It also runs when an ASSERT leaves
    // the test early.
    ~HookScope() { GtmEpFailureHook = nullptr; }
};

void ReadSet(const Bytes& file, GtmTriangleSet& set)
{
    mesh_test::ReadFileWith(file, [&set](GtmArchive& ar) { ar >> set; });
}

// Gives the bytes that ReadSet takes back, which the clone and round-trip tests rely on. The file
// object is declared before the archive because the archive writes into it until Close.
Bytes WriteSet(GtmTriangleSet& set)
{
    mesh_test::BytesFile f(Bytes{});
    GtmArchive ar(&f, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    // The leading 32-bit word is part of what ReadSet expects ahead of the set, so it has to stay
    // the first thing written.
    ar << uint32_t{1} << set;
    // Closing comes before Contents, so that what the archive still buffers has reached the file.
    ar.Close();
    return f.Contents();
}

TEST(GtmTriangleSet, NewSetAnswers)
{
    GtmTriangleSet set;
    EXPECT_EQ(set.GetRequiredIndexSize(), 31u);
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
    EXPECT_EQ(set.GetNormalVectorMode(), GTM_NORM_VEC_MODE_NONE);
    EXPECT_EQ(set.GetUvParameterMode(), GTM_UV_PARAM_MODE_NONE);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllTriStripIndex(0, nullptr), 0u);
    // The hook is installed only now, so the count of 1 below belongs to GetVertexCoord alone: an
    // index that names no vertex calls the hook once and answers the origin.
    HookScope hook;
    EXPECT_EQ(set.GetVertexCoord(0), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(g_nHookCalls, 1);
    // The fallback for a vector is the unit z direction and not zero, so a caller can use it as a
    // direction without a test.
    EXPECT_EQ(set.GetVector(0), (std::array<double, 3>{0, 0, 1}));
    // Without such a t-vertex the last argument comes back as the answer, here 12345.
    EXPECT_EQ(set.GetTVertexVertexIndex(1, 0, 12345), 12345);
    // Room for one index with a null array is refused by an exception, while room 0 with null, as
    // above, is the plain counting call.
    EXPECT_THROW(set.GetAllPolygonIndex(1, nullptr), GtuRuntimeError);
}

// The listing calls return the full count whatever the room is and write no more than the room
// allows. A caller can therefore ask with room 0, allocate, and ask again.
TEST(GtmTriangleSet, ListingWithShortRoom)
{
    GtmTriangleSet set;
    ReadSet(mesh_fixture::File(2, mesh_fixture::SplitTree()), set);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 4u);
    // The -7 entries mark places not written: with room 2 the call still returns 4, and the last
    // two entries keep their -7.
    int64_t polygons[4] = {-7, -7, -7, -7};
    EXPECT_EQ(set.GetAllPolygonIndex(2, polygons), 4u);
    EXPECT_EQ(std::vector<int64_t>(polygons, polygons + 4), (std::vector<int64_t>{G(0, 0), G(4, 0), -7, -7}));
    // Excluding strips and fans takes none of the four triangles away here, so the fourth entry is
    // filled this time.
    EXPECT_EQ(set.GetAllExclusivePolygonIndex(GTM_EXCLUDE_TRI_STRIPS | GTM_EXCLUDE_TRI_FANS, 4, polygons), 4u);
    EXPECT_EQ(polygons[3], G(7, 0));
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 12u);
    int64_t loop[1] = {5};
    EXPECT_EQ(set.GetAllLoopIndexInPolygon(G(9, 9), 1, loop), 1u); // also for an index naming no triangle
    EXPECT_EQ(loop[0], 0);
    int64_t tv[3] = {-1, -1, -1};
    // The loop of a triangle has three t-vertices. With room 2 the answer is 3, two indexes are
    // written and the third entry keeps its -1.
    EXPECT_EQ(set.GetAllTVertexIndexInLoop(G(4, 0), 0, 2, tv), 3u);
    EXPECT_EQ(std::vector<int64_t>(tv, tv + 3), (std::vector<int64_t>{G(4, 0), G(4, 1), -1}));
    HookScope hook;
    // Section 1 has no triangle 0, so nothing is listed and the hook is called. The loop listing
    // above differs: it answers one loop even for an index that names no triangle.
    EXPECT_EQ(set.GetAllTVertexIndexInLoop(G(1, 0), 0, 3, tv), 0u);
    EXPECT_GT(g_nHookCalls, 0);
    const std::array<double, 3> p = set.GetVertexCoord(G(6, 2));
    EXPECT_EQ(p, (std::array<double, 3>{4, 1, 2}));
}

TEST(GtmTriangleSet, ChannelLookupsBySize)
{
    GtmTriangleSet set;
    mesh_grid::BuildSplitMesh(set, 3);
    for (size_t i = 0; i < set.GetSlotCount(); ++i) {
        GtmEpSection& s = *set.GetSection(static_cast<int64_t>(i));
        // The first argument picks the channel group, and 2 is the one the polygon look-ups use.
        // Each section gets channel 0 of type 7, whose elements are 12 bytes (three floats), and
        // channel 1 of type 0, which the look-up refuses.
        ASSERT_TRUE(s.CreateAdditionalData(2, 0, 7));
        ASSERT_TRUE(s.CreateAdditionalData(2, 1, 0));
    }
    // The names belong to the set while the data belongs to the sections, so a test fills both.
    // Each name leads to a channel number within the same group.
    set.m_additionalNames[2] = {{"colour", 0}, {"empty", 1}};
    uint32_t id = 9, size = 0;
    EXPECT_TRUE(set.FindPolygonAdditionalData("colour", &id, &size));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(size, 12u);
    id = 9;
    EXPECT_FALSE(set.FindPolygonAdditionalData("empty", &id, &size));
    EXPECT_EQ(id, 1u); // written before the type was refused
    EXPECT_FALSE(set.FindPolygonAdditionalData("missing", &id, &size));
    const float rgb[3] = {1, 0.5f, 0};
    // Written through section 0 with the local index 1 and read back through the set with G(0, 1):
    // the global index carries the section and the place in it.
    ASSERT_TRUE(set.GetSection(0)->m_additionalData[2]->GetDataForModify()->SetData(1, 0, rgb));
    float back[3] = {};
    ASSERT_TRUE(set.GetPolygonAdditionalData(G(0, 1), 0, back));
    EXPECT_EQ(std::vector<float>(back, back + 3), (std::vector<float>{1, 0.5f, 0}));
}

// The mesh's channel type comes from its first section; a section whose own channel has another
// type (a file may hold that) answers nothing rather than have its 4-byte elements read as 24.
TEST(GtmTriangleSet, ChannelOfAnotherTypeInASectionIsNotCopied)
{
    GtmTriangleSet set;
    mesh_grid::BuildSplitMesh(set, 3);
    // Section 2 gets type 1 with 4-byte elements, and the others get type 6, three doubles or 24
    // bytes. Section 0 is among the others, so the set takes 6 as the channel's type.
    for (size_t i = 0; i < set.GetSlotCount(); ++i)
        ASSERT_TRUE(set.GetSection(static_cast<int64_t>(i))->CreateAdditionalData(2, 0, i == 2 ? 1 : 6));
    set.m_additionalNames[2] = {{"normal", 0}};
    const uint8_t small[4] = {1, 2, 3, 4};
    ASSERT_TRUE(set.GetSection(2)->m_additionalData[2]->GetDataForModify()->SetData(0, 0, small));
    const double wide[3] = {1, 2, 3};
    ASSERT_TRUE(set.GetSection(3)->m_additionalData[2]->GetDataForModify()->SetData(0, 0, wide));
    double back[3] = {};
    HookScope hook;
    EXPECT_FALSE(set.GetPolygonAdditionalData(G(2, 0), 0, back));
    EXPECT_EQ(std::vector<double>(back, back + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_GT(g_nHookCalls, 0);
    // Section 3 has the set's type, so the same call answers there: the refusal concerns the one
    // section and not the channel as a whole.
    ASSERT_TRUE(set.GetPolygonAdditionalData(G(3, 0), 0, back));
    EXPECT_EQ(std::vector<double>(back, back + 3), (std::vector<double>{1, 2, 3}));
}

TEST(GtmTriangleSet, TransformMovesPointsAndInvalidatesBoxNodes)
{
    struct Row {
        const char* name;
        std::array<double, 16> matrix;
        bool changed;
    };
    // The matrices are row by row with the translation in entries 3, 7 and 11. The first maps (1,
    // 2, 3) to (-2 + 10, 1, 3) = (8, 1, 3). Both rows move points, but only the scaling is
    // expected to mark the geometry as changed.
    const Row rows[] = {
        {"rotation about z with a translation", {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"scaling by 2", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmTriangleSet set;
        mesh_grid::BuildSplitMesh(set, 3);
        // All nodes start as valid, since otherwise the zeros expected after the transform could
        // have been there from the beginning.
        for (GtmEpBoxNode& node : set.m_boxNodes) node.nValid = 1;
        // every live vertex of every section, the last of each too
        std::vector<std::pair<int64_t, std::array<float, 3>>> vertices;
        for (size_t i = 0; i < set.GetSlotCount(); ++i) {
            const GtmEpSection* pSection = set.GetSection(static_cast<int64_t>(i));
            for (size_t v = 0; pSection != nullptr && v < pSection->m_vertices.size(); ++v) {
                if (!pSection->IsVertexLive(v)) continue;
                std::array<float, 3> before{};
                ASSERT_TRUE(
                    set.GetVertexCoordAsFloat(G(static_cast<int64_t>(i), static_cast<int64_t>(v)), before.data()));
                vertices.emplace_back(G(static_cast<int64_t>(i), static_cast<int64_t>(v)), before);
            }
        }
        // Guards against a loop that found hardly any vertices, which would let the comparison
        // below pass without checking much.
        ASSERT_GT(vertices.size(), 8u);
        set.Transform(1e-12, row.matrix.data());
        const auto& m = row.matrix;
        for (const auto& [g, before] : vertices) {
            float after[3];
            ASSERT_TRUE(set.GetVertexCoordAsFloat(g, after));
            // The expected value is computed in double from the float taken before the transform
            // and narrowed to float once at the end.
            for (size_t a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(after[a],
                                static_cast<float>(m[4 * a] * before[0] + m[4 * a + 1] * before[1]
                                                   + m[4 * a + 2] * before[2] + m[4 * a + 3]))
                    << "vertex " << g;
        }
        EXPECT_EQ(set.IsGeometryChanged(), row.changed);
        // Counting starts at node 1, so nothing is claimed here about node 0.
        for (size_t n = 1; n < set.m_boxNodes.size(); ++n) EXPECT_EQ(set.m_boxNodes[n].nValid, 0u) << "node " << n;
        // Sections 0 to 7 are the roots and get their box flag set. Section 8 stays unflagged, so
        // the transform does not mark every section.
        for (int64_t r = 0; r < 8; ++r) EXPECT_TRUE(set.GetSection(r)->m_bBoxOutOfDate) << "root " << r;
        EXPECT_FALSE(set.GetSection(8)->m_bBoxOutOfDate);
    }
}

TEST(GtmTriangleSet, TransformWithoutMatrixChangesNothing)
{
    struct Row {
        const char* name;
        bool built;
    };
    const Row rows[] = {{"an empty set", false}, {"a set with sections", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmTriangleSet set;
        if (row.built) mesh_grid::BuildSplitMesh(set, 3);
        for (GtmEpBoxNode& node : set.m_boxNodes) node.nValid = 1;
        // The missing matrix is refused before anything is touched, on an empty set too. The flag
        // and all nodes, node 0 included this time, must stay as they were.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { set.Transform(0, nullptr); }), "adMatrix != NULL");
        EXPECT_FALSE(set.IsGeometryChanged());
        for (size_t n = 0; n < set.m_boxNodes.size(); ++n) EXPECT_EQ(set.m_boxNodes[n].nValid, 1u) << "node " << n;
    }
}

TEST(GtmTriangleSet, CloneIsEqualAndDetached)
{
    GtmTriangleSet set;
    ReadSet(mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()), set);
    std::unique_ptr<GtmPolygonSet> pClone(set.CreateClone());
    ASSERT_NE(pClone, nullptr);
    auto* pSet = dynamic_cast<GtmTriangleSet*>(pClone.get());
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->GetSlotCount(), set.GetSlotCount());
    EXPECT_EQ(pSet->m_additionalNames, set.m_additionalNames);
    EXPECT_EQ(pSet->GetVolume(), nullptr);
    EXPECT_TRUE(pSet->IsEqual(set));
    // The back pointer of a cloned section has to name the clone. Copied as it stands, it would
    // lead to the source set and dangle once that is gone.
    EXPECT_EQ(pSet->GetSection(1)->m_pOwner, pSet);
    // Comparing the archive bytes as well does not depend on what IsEqual looks at.
    EXPECT_EQ(WriteSet(*pSet), WriteSet(set));
}

TEST(GtmTriangleSet, AttachToNoVolumeFails)
{
    GtmTriangleSet set;
    HookScope hook;
    EXPECT_FALSE(set.OnAttachToVolume(nullptr));
    EXPECT_EQ(g_nHookCalls, 1);
    EXPECT_EQ(set.GetVolume(), nullptr);
}

TEST(GtmTriangleSet, FixturesReadBackAsWrittenAndRoundTrip)
{
    struct Row {
        const char* name;
        uint32_t version;
        mesh_fixture::Mesh mesh;
    };
    const Row rows[] = {{"one triangle", 1, mesh_fixture::OneTriangle()},
                        {"split tree", 2, mesh_fixture::SplitTree()},
                        {"far references", 3, mesh_fixture::FarRefsAndLists()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmTriangleSet set;
        ReadSet(mesh_fixture::File(row.version, row.mesh), set);
        for (size_t s = 0; s < row.mesh.sections.size(); ++s)
            for (size_t v = 0; v < row.mesh.sections[s].vertices.size(); ++v) {
                const mesh_fixture::Vertex& written = row.mesh.sections[s].vertices[v];
                float xyz[3];
                if (written.incident == -30002) continue;
                ASSERT_TRUE(set.GetVertexCoordAsFloat(G(static_cast<int64_t>(s), static_cast<int64_t>(v)), xyz));
                EXPECT_EQ(std::vector<float>(xyz, xyz + 3), std::vector<float>(written.xyz.begin(), written.xyz.end()));
            }
        for (size_t s = 0; s < row.mesh.sections.size(); ++s)
            for (size_t t = 0; t < row.mesh.sections[s].triangles.size(); ++t) {
                int64_t corners[3];
                ASSERT_TRUE(
                    set.GetTriangleVertexIndex(G(static_cast<int64_t>(s), static_cast<int64_t>(t)), corners, false));
                // The low 16 bits of a written slot are the vertex's place within the triangle's
                // own section, so the expected global index is built from section s and that
                // place.
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_EQ(corners[c],
                              G(static_cast<int64_t>(s), row.mesh.sections[s].triangles[t].slots[c] & 0xFFFF));
            }
        GtmTriangleSet back;
        ReadSet(WriteSet(set), back);
        EXPECT_TRUE(back.IsEqual(set));
    }
}

} // namespace
