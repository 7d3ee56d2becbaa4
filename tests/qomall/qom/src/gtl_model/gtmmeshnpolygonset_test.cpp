// The mesh-N polygon set, filled by a test-only filler (nothing in the system fills one): 1-based
// answers over its zero-based arrays, groups by the byte-wise attribute key, the normal-vector
// modes, the operations it does not implement, out-of-range indexes (failure hook, then the
// failure; nothing read outside the arrays), clone, transform, release and its block through
// the interface.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmmeshnpolygonset.h"
#include "qomall/qom/src/gtl_utility/gtumemory.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/polygonsetblock.h"
#include "fixtures/polygonsetdump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;

namespace {

// Input for MeshNFiller::SetPolygons. The attributes are a0 to a7, and a shorter initialiser
// leaves the rest 0. The first loop is the outer one and any others are inner loops.
struct PolygonSpec {
    std::array<uint32_t, 8> attributes;
    std::vector<std::vector<int32_t>> loops; // zero-based vertex indexes
};

// The memory comes zeroed and no constructor runs, so T must be plain data for which all-zero
// bytes are a valid start. Components the filler does not write, such as x and y of the normals,
// rely on reading as 0.
template <class T> T* Allocate(size_t n)
{
    return static_cast<T*>(GtxCallocMemory(n, sizeof(T)));
}

// Fills the arrays as a producer of such sets would, from GtxCallocMemory.
class MeshNFiller : public GtmMeshNPolygonSet {
public:
    using GtmMeshNPolygonSet::GtmMeshNPolygonSet;

    // Arrays that are not asked for keep their pointer as it was, which is how a set without
    // normals or UV data is made. The pointers are overwritten without releasing an earlier array,
    // so call this once on a fresh set.
    void SetVertices(const std::vector<std::array<double, 3>>& coords, bool withNormals, bool withUv)
    {
        m_nVertexCount = static_cast<int32_t>(coords.size());
        m_pCoordinates = Allocate<double[3]>(coords.size());
        for (size_t i = 0; i < coords.size(); ++i)
            for (size_t a = 0; a < 3; ++a) m_pCoordinates[i][a] = coords[i][a];
        if (withNormals) {
            m_pNormalVectors = Allocate<double[3]>(coords.size());
            // Writes z alone, giving normal i the length i + 1. The lengths differ so that an
            // index off by one returns a visibly wrong vector: the 1-based vector 2 is {0, 0, 2}.
            for (size_t i = 0; i < coords.size(); ++i) m_pNormalVectors[i][2] = 1.0 + static_cast<double>(i);
        }
        // The UV values stay 0; the tests need the array to be present, not its contents.
        if (withUv) m_pUvParameters = Allocate<double[2]>(coords.size());
    }
    // Builds three levels: polygon records, their loop arrays, and the vertex index list of each
    // loop, with a count kept beside each pointer. Indexes are stored zero-based and unchecked, so
    // the caller must keep them below the vertex count. Like SetVertices, it is meant for one call
    // per set.
    void SetPolygons(const std::vector<PolygonSpec>& polygons)
    {
        m_nPolygonCount = static_cast<int32_t>(polygons.size());
        m_pPolygons = Allocate<GtmMeshNPolygon>(polygons.size());
        for (size_t p = 0; p < polygons.size(); ++p) {
            GtmMeshNPolygon& record = m_pPolygons[p];
            std::copy(polygons[p].attributes.begin(), polygons[p].attributes.end(), record.anAttribute);
            record.nLoop = static_cast<int32_t>(polygons[p].loops.size());
            record.pLoops = Allocate<GtmMeshNLoop>(polygons[p].loops.size());
            for (size_t l = 0; l < polygons[p].loops.size(); ++l) {
                const std::vector<int32_t>& loop = polygons[p].loops[l];
                record.pLoops[l].nVertex = static_cast<int32_t>(loop.size());
                record.pLoops[l].piVertex = Allocate<int32_t>(loop.size());
                std::copy(loop.begin(), loop.end(), record.pLoops[l].piVertex);
            }
        }
    }
    // A face lists polygons by index and may be empty. The tests read faces back through Face and
    // FaceCount below, mainly to check that a clone copies them.
    void SetFaces(const std::vector<std::vector<int32_t>>& faces)
    {
        m_nFaceCount = static_cast<int32_t>(faces.size());
        m_pFaces = Allocate<GtmMeshNFace>(faces.size());
        for (size_t f = 0; f < faces.size(); ++f) {
            m_pFaces[f].nPolygon = static_cast<int32_t>(faces[f].size());
            m_pFaces[f].piPolygon = Allocate<int32_t>(faces[f].size());
            std::copy(faces[f].begin(), faces[f].end(), m_pFaces[f].piPolygon);
        }
    }
    void SetAuxiliary(int64_t a, int64_t b)
    {
        m_aAuxiliary[0] = a;
        m_aAuxiliary[1] = b;
    }
    // Reads the protected members of any mesh-N set (a clone is no filler): member pointers
    // taken here are of the base class and apply to every set.
    static std::array<int64_t, 2> Auxiliary(const GtmMeshNPolygonSet& set)
    {
        // A protected member cannot be reached through a plain base reference here, so
        // set.m_aAuxiliary would not compile. Naming it through MeshNFiller satisfies the access
        // rule, and the resulting pointer still has the base class type, so no cast of the set is
        // needed.
        const auto& a = set.*(&MeshNFiller::m_aAuxiliary);
        return {a[0], a[1]};
    }
    static int32_t FaceCount(const GtmMeshNPolygonSet& set) { return set.*(&MeshNFiller::m_nFaceCount); }
    static std::vector<int32_t> Face(const GtmMeshNPolygonSet& set, int32_t f)
    {
        // f is zero-based and unchecked, unlike the indexes of the public interface. Compare it
        // with FaceCount first.
        const GtmMeshNFace& face = (set.*(&MeshNFiller::m_pFaces))[f];
        return std::vector<int32_t>(face.piPolygon, face.piPolygon + face.nPolygon);
    }
};

// All eight attributes are 0, so polygons using this value fall into one group.
const std::array<uint32_t, 8> kPlain = {};

// Three vertices, one triangle {0, 1, 2}; a second polygon with an inner loop.
void FillSmall(MeshNFiller& set, bool withNormals)
{
    // Four vertices, with UV data in both modes. The first polygon has one loop of 3, the second
    // an outer loop of 4 and an inner loop of 3, which is where the index limits in the failure
    // test come from. Both polygons are plain and so share one group.
    set.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, withNormals, true);
    set.SetPolygons({{kPlain, {{0, 1, 2}}}, {kPlain, {{0, 1, 3, 2}, {1, 3, 2}}}});
}

// The listing calls take the allocated size and an array, and return the number of entries. With
// size 0 the array may be null and the call just counts.
std::vector<int64_t> List(const std::function<uint64_t(uint64_t, int64_t*)>& list)
{
    return psdump::All(list);
}

TEST(GtmMeshNPolygonSet, EmptySet)
{
    GtmMeshNPolygonSet set(GTM_NORM_VEC_MODE_NONE);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVectorIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllPolygonGroupIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllPolygonGroupIndex(0, nullptr), 0u); // tries again, still none
    // With nothing to index the answer is still 1, not 0; the release test ends on the same value.
    EXPECT_EQ(set.GetRequiredIndexSize(), 1u);
    EXPECT_EQ(set.GetUvParameterMode(), GTM_UV_PARAM_MODE_NONE);
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
    EXPECT_EQ(set.GetAllTriStripIndex(0, nullptr), 0u);
    // Asking for fan 1 of a set without fans answers 0 and raises nothing, unlike an out-of-range
    // polygon, loop or vertex index.
    EXPECT_EQ(set.GetTriFan(1, 0, nullptr, nullptr), 0u);
    EXPECT_FALSE(set.FindVertexAdditionalData("x", nullptr, nullptr));
    EXPECT_EQ(set.GetAllExclusivePolygonIndex(6, 0, nullptr), 0u);
}

TEST(GtmMeshNPolygonSet, OneBasedAnswersOverZeroBasedArrays)
{
    MeshNFiller set(GTM_NORM_VEC_MODE_PER_VERTEX);
    FillSmall(set, true);
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllPolygonIndex(n, a); }), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllLoopIndexInPolygon(1, n, a); }),
              (std::vector<int64_t>{1}));
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllLoopIndexInPolygon(2, n, a); }),
              (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllTVertexIndexInLoop(1, 1, n, a); }),
              (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(set.GetTVertexVertexIndex(1, 1, 1), 1);
    // Polygon 2, loop 2 is stored as {1, 3, 2}. Its second entry is the zero-based vertex 3,
    // reported as 4.
    EXPECT_EQ(set.GetTVertexVertexIndex(2, 2, 2), 4);
    // In per-vertex mode a normal has the index of its vertex, so this equals the vertex index
    // above.
    EXPECT_EQ(set.GetTVertexNormalVectorIndex(2, 2, 2), 4);
    EXPECT_EQ(set.GetVertexCoord(4), (std::array<double, 3>{1, 1, 0}));
    // Vector 2 is array element 1, which the filler set to z = 1 + 1.
    EXPECT_EQ(set.GetVector(2), (std::array<double, 3>{0, 0, 2}));
    EXPECT_EQ(set.GetAllVectorIndex(0, nullptr), 4u);
    // Largest of: 4 + 1 vertices, (3 + 1) + (4 + 1) + (3 + 1) t-vertices, 2 + 1 polygons, 5 loops.
    EXPECT_EQ(set.GetRequiredIndexSize(), 4u);
}

TEST(GtmMeshNPolygonSet, GroupsByTheByteWiseAttributeKey)
{
    struct Row {
        const char* name;
        // A row such as {0, 0, 0, 0, 2} sets a4 to 2 and leaves a5 to a7 at 0.
        std::vector<std::array<uint32_t, 8>> attributes; // per polygon a0 .. a7
        std::vector<std::vector<int64_t>> groups;
    };
    // The key is a4, a0, a2, a1, a3, each compared byte by byte from the low end. 0x01 gives the
    // bytes 01 00 00 00 and 0x100 gives 00 01 00 00, so the larger number sorts first. In the row
    // for a0, a2, a1, a3 the first polygon has a2 = 1 and goes last; of the other two, the one
    // with a1 = 1 follows the one with a1 = 0, hence 3, 2, 1.
    const Row rows[] = {
        {"1 and 3 alike, 2 apart: key order, not polygon order",
         {{0, 0, 0, 0, 2}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 2}},
         {{2}, {1, 3}}},
        {"attributes differing only in a5 .. a7", {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 9, 9, 9}}, {{1, 2}}},
        {"a4 comes first", {{1, 0, 0, 0, 5}, {9, 0, 0, 0, 3}}, {{2}, {1}}},
        {"then a0, a2, a1, a3", {{0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}}, {{3}, {2}, {1}}},
        {"least significant byte first", {{0, 0, 0, 0, 0x01}, {0, 0, 0, 0, 0x100}}, {{2}, {1}}},
        {"bytes compare unsigned", {{0, 0, 0, 0, 0x80}, {0, 0, 0, 0, 0x7F}}, {{2}, {1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeshNFiller set(GTM_NORM_VEC_MODE_NONE);
        set.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false, false);
        std::vector<PolygonSpec> polygons;
        // All polygons share one triangle, so the attributes alone can decide the grouping.
        for (const auto& a : row.attributes) polygons.push_back({a, {{0, 1, 2}}});
        set.SetPolygons(polygons);
        std::vector<std::vector<int64_t>> groups;
        // Listing the groups is what builds them, so it has to come before asking for the polygons
        // of a group. The list is evaluated once, before the first pass of the loop.
        for (int64_t g : List([&](uint64_t n, int64_t*a) { return set.GetAllPolygonGroupIndex(n, a); }))
            groups.push_back(
                List([&](uint64_t n, int64_t* a) { return set.GetAllPolygonIndexInPolygonGroup(g, n, a); }));
        EXPECT_EQ(groups, row.groups);
    }
}

// The hook takes no argument through which a counter could be passed, so the count lives at
// namespace scope and is reset for each row.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

TEST(GtmMeshNPolygonSet, FailuresAndOutOfRangeIndexes)
{
    struct Row {
        const char* name;
        // The mode also decides whether the set is filled with normals, so rows in mode none run
        // on a set without a normal array.
        uint32_t mode;
        std::function<void(GtmMeshNPolygonSet&)> act;
        const char* message;
        int hookCalls;
    };
    const auto N = GTM_NORM_VEC_MODE_NONE, V = GTM_NORM_VEC_MODE_PER_VERTEX;
    const char* const kNotImplemented = "Not implemented for GtmMeshNPolygonSet.";
    // Room for the 4 entries that some rows pass as the allocated size. The lambdas hold it by
    // reference, so it is declared before the rows and outlives them.
    int64_t out[4] = {};
    // Two sorts of failure: a wrong mode, an unimplemented operation or a missing array raises the
    // error without the hook, while an out-of-range index calls the hook once and then raises.
    // Vector 1 of a set without normals belongs to the second sort, although 1 would satisfy the
    // condition in its message.
    const Row rows[] = {
        {"t-vertex normal in mode none", N, [](GtmMeshNPolygonSet& s) { s.GetTVertexNormalVectorIndex(1, 1, 1); },
         "Invalid normal vector mode.", 0},
        {"vertex normal in mode none", N, [](GtmMeshNPolygonSet& s) { s.GetVertexNormalVectorIndex(1); },
         "GetNormalVectorMode() == GTM_NORM_VEC_MODE_PER_VERTEX", 0},
        {"uv parameter of a t-vertex", V, [](GtmMeshNPolygonSet& s) { s.GetTVertexUvParameterIndex(1, 1, 1); },
         kNotImplemented, 0},
        {"parameter list", V, [](GtmMeshNPolygonSet& s) { s.GetAllParameterIndex(0, nullptr); }, kNotImplemented, 0},
        {"parameter with uv present", V, [](GtmMeshNPolygonSet& s) { s.GetParameter(1); }, kNotImplemented, 0},
        {"group polygons without array", V,
         [&](GtmMeshNPolygonSet& s) {
             // Builds the groups first, so that group 1 exists and the null array is the reason
             // for the failure. Without this call the group index would be refused instead.
             s.GetAllPolygonGroupIndex(0, nullptr);
             s.GetAllPolygonIndexInPolygonGroup(1, 1, nullptr);
         },
         "aiPolygon != NULL", 0},
        {"polygon list without array", V, [](GtmMeshNPolygonSet& s) { s.GetAllPolygonIndex(2, nullptr); },
         "nAllocatedIndex == 0 || aiIndex != NULL", 0},
        {"transform without matrix", V, [](GtmMeshNPolygonSet& s) { s.Transform(0, nullptr); }, "adMatrix != NULL", 0},
        {"polygon 0", V, [&](GtmMeshNPolygonSet& s) { s.GetAllLoopIndexInPolygon(0, 4, out); },
         "1 <= iPolygon && iPolygon <= m_nPolygonCount", 1},
        {"polygon past the last", V, [](GtmMeshNPolygonSet& s) { s.GetTVertexVertexIndex(3, 1, 1); },
         "1 <= iPolygon && iPolygon <= m_nPolygonCount", 1},
        {"loop past the last", V, [&](GtmMeshNPolygonSet& s) { s.GetAllTVertexIndexInLoop(1, 2, 4, out); },
         "1 <= iLoop && iLoop <= nLoop", 1},
        {"negative loop", V, [](GtmMeshNPolygonSet& s) { s.GetTVertexVertexIndex(2, -1, 1); },
         "1 <= iLoop && iLoop <= nLoop", 1},
        {"t-vertex past the last", V, [](GtmMeshNPolygonSet& s) { s.GetTVertexVertexIndex(1, 1, 4); },
         "1 <= iTVertex && iTVertex <= nVertex", 1},
        {"t-vertex 0 through its normal", V, [](GtmMeshNPolygonSet& s) { s.GetTVertexNormalVectorIndex(1, 1, 0); },
         "1 <= iTVertex && iTVertex <= nVertex", 1},
        {"vertex 0", V, [](GtmMeshNPolygonSet& s) { s.GetVertexCoord(0); }, "1 <= iVertex && iVertex <= m_nVertexCount",
         1},
        {"vertex past the last", V, [](GtmMeshNPolygonSet& s) { s.GetVertexCoord(5); },
         "1 <= iVertex && iVertex <= m_nVertexCount", 1},
        {"vector while the normals are absent", N, [](GtmMeshNPolygonSet& s) { s.GetVector(1); },
         "1 <= iVector && iVector <= m_nVertexCount", 1},
        {"vector past the last", V, [](GtmMeshNPolygonSet& s) { s.GetVector(5); },
         "1 <= iVector && iVector <= m_nVertexCount", 1},
        {"group before the groups are built", V,
         [](GtmMeshNPolygonSet& s) { s.GetAllPolygonIndexInPolygonGroup(1, 0, nullptr); },
         "1 <= iGroup && iGroup <= m_zPolygonGroups.size()", 1},
        {"group past the last", V,
         [](GtmMeshNPolygonSet& s) {
             // Both polygons have the same attributes, so there is one group once they are built
             // and 2 is the first index past the end.
             s.GetAllPolygonGroupIndex(0, nullptr);
             s.GetAllPolygonIndexInPolygonGroup(2, 0, nullptr);
         },
         "1 <= iGroup && iGroup <= m_zPolygonGroups.size()", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeshNFiller set(row.mode);
        FillSmall(set, row.mode == V);
        g_nHookCalls = 0;
        // The hook is global state. It is set just around the call under test and cleared
        // afterwards, so that failures in later tests do not reach this counter.
        GtmEpFailureHook = &CountingHook;
        const std::string message = RuntimeErrorMessage([&] { row.act(set); });
        GtmEpFailureHook = nullptr;
        EXPECT_EQ(message, row.message);
        // Expecting exactly 1 also covers calls that may pass through another lookup, such as the
        // normal of a t-vertex: the failure must be reported once, not at every level.
        EXPECT_EQ(g_nHookCalls, row.hookCalls);
    }
}

TEST(GtmMeshNPolygonSet, CloneIsDeepAndKeepsAbsentArraysAbsent)
{
    MeshNFiller set(GTM_NORM_VEC_MODE_NONE);
    FillSmall(set, false);
    // The empty face in the middle checks that a count of 0 is copied and that the faces after it
    // keep their place.
    set.SetFaces({{1, 2}, {}, {2}});
    set.SetAuxiliary(7, -8);
    // Builds the groups before copying, so the clone is taken from a set whose groups are already
    // filled.
    set.GetAllPolygonGroupIndex(0, nullptr);
    // CreateClone passes ownership to the caller, hence the unique_ptr.
    std::unique_ptr<GtmMeshNPolygonSet> pClone(set.CreateClone());
    EXPECT_EQ(psdump::Read(*pClone), psdump::Read(set));
    EXPECT_EQ(pClone->GetAllVectorIndex(0, nullptr), 0u);
    EXPECT_EQ(MeshNFiller::Auxiliary(*pClone), (std::array<int64_t, 2>{7, -8}));
    // An assertion rather than an expectation, because the Face calls below index the face array
    // without a check.
    ASSERT_EQ(MeshNFiller::FaceCount(*pClone), 3);
    EXPECT_EQ(MeshNFiller::Face(*pClone, 0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(MeshNFiller::Face(*pClone, 1), std::vector<int32_t>{});
    EXPECT_EQ(MeshNFiller::Face(*pClone, 2), (std::vector<int32_t>{2}));
    // The matrix is given row by row with the translation in the fourth column, at elements 3, 7
    // and 11, so the origin moves to {5, 6, 7}.
    const double translate[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    pClone->Transform(0, translate);
    EXPECT_EQ(pClone->GetVertexCoord(1), (std::array<double, 3>{5, 6, 7}));
    // The original stays at the origin, which shows that the two sets do not share a coordinate
    // array.
    EXPECT_EQ(set.GetVertexCoord(1), (std::array<double, 3>{0, 0, 0}));
}

TEST(GtmMeshNPolygonSet, TransformMovesPointsAndTurnsNormalsUnscaled)
{
    MeshNFiller set(GTM_NORM_VEC_MODE_PER_VERTEX);
    FillSmall(set, true);
    const double translate[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    set.Transform(0.1, translate);
    EXPECT_EQ(set.GetVertexCoord(2), (std::array<double, 3>{6, 6, 7}));
    // Normals are directions, so the translation leaves them as they are.
    EXPECT_EQ(set.GetVector(2), (std::array<double, 3>{0, 0, 2}));
    // Stretches z by 3. The normals are multiplied by the same 3x3 part as the points: {0, 0, 1}
    // becomes {0, 0, 3}, where an inverse transpose would give a third.
    const double stretch[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    set.Transform(0, stretch);
    EXPECT_EQ(set.GetVector(1), (std::array<double, 3>{0, 0, 3})); // not renormalised
    EXPECT_THROW(set.Transform(0, nullptr), GtuRuntimeError);
    // z is 7 from the translation times 3 from the stretch, since each call works on the result of
    // the one before.
    EXPECT_EQ(set.GetVertexCoord(2), (std::array<double, 3>{6, 6, 21})); // a null matrix writes nothing
}

TEST(GtmMeshNPolygonSet, ReleaseOperations)
{
    MeshNFiller set(GTM_NORM_VEC_MODE_PER_VERTEX);
    FillSmall(set, true);
    set.GetAllPolygonGroupIndex(0, nullptr);
    // Releasing the normals also sets the mode to none, so later normal queries fail on the mode
    // rather than reach a missing array. The vertices are untouched.
    set.ClearNormalVectorData();
    EXPECT_EQ(set.GetNormalVectorMode(), GTM_NORM_VEC_MODE_NONE);
    EXPECT_EQ(set.GetAllVectorIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 4u);
    // The loops keep their vertex indexes although the vertices are gone, so from here on those
    // indexes must not be used to fetch coordinates.
    set.ClearVertexData();
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetRequiredIndexSize(), 4u); // the loops still hold 13 t-vertex entries
    set.ClearUVData();
    // The release calls count from zero, unlike the queries: (1, 0) empties loop 1 of polygon 2,
    // which the next line asks for as (2, 1).
    set.ClearVertexData(1, 0);
    EXPECT_EQ(set.GetAllTVertexIndexInLoop(2, 1, 0, nullptr), 0u);
    set.ClearVertexData(1, 1); // each level is released on its own, the inner ones first
    // Frees the loop array of the second polygon. The pointers to the vertex index lists are
    // stored in that array, so freeing it before those lists would lose them.
    set.ClearLoopData(1);
    EXPECT_EQ(set.GetAllLoopIndexInPolygon(2, 0, nullptr), 0u);
    set.ClearVertexData(0, 0);
    set.ClearLoopData(0);
    // Comes last for the same reason: the polygon records hold the pointers to the loop arrays.
    set.ClearPolygonData();
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 0u);
    EXPECT_THROW(set.GetAllPolygonIndexInPolygonGroup(1, 0, nullptr),
                 GtuRuntimeError); // groups emptied with the polygons
    EXPECT_EQ(set.GetRequiredIndexSize(), 1u);
}

TEST(GtmMeshNPolygonSet, BlockThroughTheInterface)
{
    // A polygon without loops is written with flag bit 1 and loop count 0; the groups are built
    // on the way (both polygons have the same attributes).
    MeshNFiller set(GTM_NORM_VEC_MODE_NONE);
    set.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false, false);
    // The polygon without loops comes first, so the test also shows that the one after it is still
    // written as polygon 2.
    set.SetPolygons({{kPlain, {}}, {kPlain, {{0, 1, 2}}}});
    psblock::Block b;
    b.header(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE, 3);
    b.title(10120, 3, 24).vertex(1, {0, 0, 0}).vertex(2, {1, 0, 0}).vertex(3, {0, 1, 0}).endArray();
    // The stored indexes are those of the interface: the loop {0, 1, 2} appears as {1, 2, 3}.
    b.title(10140, 2, 0).idx(1).chunk(b.sub().u32(2).idx(0)).polygon(2, {1, 2, 3}).endArray();
    b.title(10150, 1, 0).group(1, {1, 2}).endArray().end();
    // The cast selects the output operator of the base class, so the block is written from what
    // the virtual queries answer and not from the arrays directly.
    EXPECT_EQ(
        psblock::Stored(psblock::Form::plain, [&](GtmArchive& ar) { ar << static_cast<const GtmPolygonSet&>(set); }),
        b.get());
}

} // namespace
