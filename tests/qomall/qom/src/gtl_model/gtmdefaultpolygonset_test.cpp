// The default polygon set: numbering from 1, outer and inner loops with the polygon-set mode,
// the failed tests with their texts (nothing rolled back), strips and fans with their vertex
// sequences, the exclusive-polygon listing over strips and fans, transform, clone and the
// required index size.
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/polygonsetdump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;

namespace {

using Set = GtmDefaultPolygonSet;

// n vertices at (i, 2i, 3i), i = 1 .. n.
void AddVertices(Set& set, int n)
{
    // Vertices are appended, so the counter equals the vertex index only on a set that holds none
    // yet. There vertex 3 can be recognised later by its coordinates {3, 6, 9}.
    for (int i = 1; i <= n; ++i) set.AddVertex({1.0 * i, 2.0 * i, 3.0 * i});
}

// The one index array serves as both vertex and normal indices. With normal mode none the second
// use needs no vectors in the set: the first test adds its triangle to a set without any. No uv
// array is passed, so the helper does not suit the per-t-vertex uv mode.
int64_t AddTriangle(Set& set, int64_t a, int64_t b, int64_t c)
{
    const int64_t v[3] = {a, b, c};
    return set.AddPolygon(3, v, v, nullptr);
}

// Adapts a listing call of the set, which takes the room and an array and returns the full count,
// so that a test can compare the whole list in one expression.
std::vector<int64_t> List(const std::function<uint64_t(uint64_t, int64_t*)>& list)
{
    return psdump::All(list);
}

// Follows a set from empty to one triangle. Every listing starts at zero entries, and real entries
// are numbered from 1 because position 0 of the arrays is taken by a placeholder.
TEST(GtmDefaultPolygonSet, FreshSetAndNumberingFromOne)
{
    Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVertexIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllVectorIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllParameterIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllPolygonGroupIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllTriStripIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllTriFanIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllExclusivePolygonIndex(6, 0, nullptr), 0u);
    // Even an empty set needs an index size of 1, not 0.
    EXPECT_EQ(set.GetRequiredIndexSize(), 1u);
    // Triangle is the starting mode before any polygon exists; added loops can only move it away
    // from there.
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
    EXPECT_EQ(set.AddVertex({1, 2, 3}), 1);
    set.AddVertex({4, 5, 6});
    set.AddVertex({7, 8, 9});
    EXPECT_EQ(AddTriangle(set, 1, 2, 3), 1);
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllLoopIndexInPolygon(1, n, a); }),
              (std::vector<int64_t>{1}));
    // The arguments are polygon, loop, room and array. The result holds t-vertex numbers, which
    // count loop corners, not vertices; they equal the vertex indices here only because this is
    // the first triangle over vertices 1 to 3.
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllTVertexIndexInLoop(1, 1, n, a); }),
              (std::vector<int64_t>{1, 2, 3}));
    // The placeholder can be read by index 0, although the listings leave it out.
    EXPECT_EQ(set.GetVertexCoord(0), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(set.GetRequiredIndexSize(), 3u); // largest array: 4 coordinate entries
    // The second element is a guard: with a room of 1 it must keep its -1, while the return value
    // still tells the caller how much room the full list needs.
    int64_t room[2] = {-1, -1};
    EXPECT_EQ(set.GetAllVertexIndex(1, room), 3u); // full count, one entry written
    EXPECT_EQ(room[1], -1);
    // Asking for additional data that was never attached returns false instead of throwing, and
    // null output pointers are accepted.
    EXPECT_FALSE(set.FindPolygonAdditionalData("any", nullptr, nullptr));
    EXPECT_FALSE(set.GetVertexAdditionalData(1, 0, nullptr));
}

// Each step adds a loop that needs a wider mode than the last: triangle, single loop, then
// general. The loops take 2 + 4 + 3 + 3 t-vertices, so the inner loop starts at 13, and as the
// fifth loop of the set it gets number 5 although it belongs to polygon 4.
TEST(GtmDefaultPolygonSet, LoopsMovePolygonSetModeTowardsGeneral)
{
    Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    AddVertices(set, 8);
    const int64_t quad[4] = {1, 2, 3, 4};
    const int64_t pair[2] = {5, 6};
    set.AddPolygon(2, pair, nullptr, nullptr); // fewer than three corners: accepted, mode unchanged
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
    set.AddPolygon(4, quad, nullptr, nullptr);
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_SINGLE_LOOP);
    AddTriangle(set, 5, 6, 7);
    AddTriangle(set, 6, 7, 8);
    // Runs are half-open: {3, 5} covers polygons 3 and 4, and the fan {3, 4} below covers polygon
    // 3 alone. An inner loop turns the last polygon, 4, into something a strip cannot hold, so a
    // run reaching it has to go.
    set.AddTriStrip(3, 5); // ends at the last polygon: removed with the inner loop
    set.AddTriFan(3, 4); // ends before it: stays
    const int64_t hole[3] = {6, 7, 8};
    EXPECT_EQ(set.AddInnerLoopToLastPolygon(3, hole, nullptr, nullptr), 5);
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_GENERAL);
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllLoopIndexInPolygon(4, n, a); }),
              (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllTVertexIndexInLoop(4, 5, n, a); }),
              (std::vector<int64_t>{13, 14, 15}));
    EXPECT_EQ(set.GetAllTriStripIndex(0, nullptr), 0u);
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllTriFanIndex(n, a); }), (std::vector<int64_t>{3}));
    // Clear drops the remaining fan and takes the mode back to triangle, so the set can be
    // refilled as if new.
    set.Clear();
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 0u);
    EXPECT_EQ(set.GetAllTriFanIndex(0, nullptr), 0u);
}

// Table of calls that must fail, each with the exact text of the failing condition. Every row gets
// its own set, so what a failed call leaves behind cannot affect the next row.
TEST(GtmDefaultPolygonSet, FailedTestsNameThemselves)
{
    // One failing call: the two modes the set is built with, the action run on the prepared set,
    // and the complete message expected from it.
    struct Row {
        const char* name;
        uint32_t normalMode;
        uint32_t uvMode;
        std::function<void(Set&)> act;
        const char* message;
    };
    // Index 0 can be read as a vertex but not used as a polygon corner.
    const int64_t v0[3] = {0, 1, 2};
    const int64_t v123[3] = {1, 2, 3};
    // Only the last entry is bad: the prepared set has three vectors, so 9 lies past the end while
    // 1 and 2 pass.
    const int64_t n9[3] = {1, 2, 9};
    // Serves as a valid normal array in the row where the vertex array alone is missing.
    int64_t out[8] = {};
    const auto N = GTM_NORM_VEC_MODE_NONE;
    const auto U = GTM_UV_PARAM_MODE_NONE;
    const Row rows[] = {
        {"inner loop without polygon", GTM_NORM_VEC_MODE_PER_VERTEX, U,
         [&](Set& s) { s.AddInnerLoopToLastPolygon(3, v123, nullptr, nullptr); },
         "GetPolygonIndexBegin() < GetPolygonIndexEnd()"},
        {"vertex index 0", N, U, [&](Set& s) { s.AddPolygon(3, v0, nullptr, nullptr); },
         "IsValidVertexIndex( aiVertex[i] )"},
        {"no vertex array", N, U, [&](Set& s) { s.AddPolygon(3, nullptr, nullptr, nullptr); }, "aiVertex != NULL"},
        {"per-vertex normals with more vertices than vectors", GTM_NORM_VEC_MODE_PER_VERTEX, U,
         [&](Set& s) {
             // A fourth vertex against three vectors breaks the equal counts that per-vertex
             // normals rely on, since there one index addresses both arrays.
             s.AddVertex({0, 0, 0});
             s.AddPolygon(3, v123, nullptr, nullptr);
         },
         "m_zCoordinates.size() == m_zVectors.size()"},
        {"per-t-vertex normals missing", GTM_NORM_VEC_MODE_PER_TVERTEX, U,
         [&](Set& s) { s.AddPolygon(3, v123, nullptr, nullptr); }, "aiNormalVector != NULL"},
        {"per-t-vertex normal out of range", GTM_NORM_VEC_MODE_PER_TVERTEX, U,
         [&](Set& s) { s.AddPolygon(3, v123, n9, nullptr); }, "IsValidVectorIndex( aiNormalVector[i] )"},
        {"inner loop without its normal array (guarded)", GTM_NORM_VEC_MODE_PER_TVERTEX, U,
         [&](Set& s) {
             // A valid polygon has to come first. Without it the inner loop would fail on the
             // missing polygon, as in the first row, and never reach the test of its normal array.
             s.AddPolygon(3, v123, v123, nullptr);
             s.AddInnerLoopToLastPolygon(3, v123, nullptr, nullptr);
         },
         "aiNormalVector != NULL"},
        {"per-t-vertex uv missing", N, GTM_UV_PARAM_MODE_PER_TVERTEX,
         [&](Set& s) { s.AddPolygon(3, v123, nullptr, nullptr); }, "aiUvParameter != NULL"},
        {"per-vertex uv without parameters", N, GTM_UV_PARAM_MODE_PER_VERTEX,
         [&](Set& s) { s.AddPolygon(3, v123, nullptr, nullptr); }, "m_zCoordinates.size() == m_zParameters.size()"},
        {"unknown normal mode in AddPolygon", GTM_NORM_VEC_MODE_UNKNOWN, U,
         [&](Set& s) { s.AddPolygon(3, v123, nullptr, nullptr); }, "Not implemented."},
        {"Initialize with -1", N, U, [&](Set& s) { s.Initialize(0xFFFFFFFF); },
         "IsSupportedNormalVectorMode(eNormalVectorMode)"},
        {"Initialize with 3", N, U, [&](Set& s) { s.Initialize(3); }, "IsSupportedNormalVectorMode(eNormalVectorMode)"},
        {"vertex normal without per-vertex mode", N, U, [&](Set& s) { s.GetVertexNormalVectorIndex(1); },
         "GetNormalVectorMode() == GTM_NORM_VEC_MODE_PER_VERTEX"},
        {"vertex uv without per-vertex mode", N, U, [&](Set& s) { s.GetVertexUvParameterIndex(1); },
         "GetUvParameterMode() == GTM_UV_PARAM_MODE_PER_VERTEX"},
        {"t-vertex normal in mode none", N, U, [&](Set& s) { s.GetTVertexNormalVectorIndex(1, 1, 1); },
         "Invalid normal vector mode."},
        {"t-vertex uv in mode none", N, U, [&](Set& s) { s.GetTVertexUvParameterIndex(1, 1, 1); },
         "Invalid uv parameter mode."},
        {"group with polygon 0", N, U,
         [&](Set& s) {
             // Polygon 1 exists from the preparation, so the 0 is what fails the group.
             s.AddPolygonGroup({1, 0});
         },
         "IsValidPolygonIndex( aiPolygon[i] )"},
        {"strip 0", N, U, [&](Set& s) { s.GetTriStrip(0, 0, nullptr, nullptr); },
         "GetPolygonIndexBegin() <= iTriStrip"},
        {"fan 0", N, U, [&](Set& s) { s.GetTriFanPolygon(0, 0, nullptr); }, "GetPolygonIndexBegin() <= iTriFan"},
        {"strip in unknown mode", GTM_NORM_VEC_MODE_UNKNOWN, U, [&](Set& s) { s.GetTriStrip(1, 0, nullptr, nullptr); },
         "GTM_NORM_VEC_MODE_UNKNOWN != eNormalVectorMode"},
        {"strip room without vertex array", N, U, [&](Set& s) { s.GetTriStrip(1, 2, nullptr, out); },
         "nAllocatedIndex == 0 || aiVertex != NULL"},
        {"strip room without arrays", GTM_NORM_VEC_MODE_PER_TVERTEX, U,
         [&](Set& s) { s.GetTriFan(1, 2, nullptr, nullptr); },
         "nAllocatedIndex == 0 || (aiVertex != NULL || aiNormal != NULL)"},
        {"strip polygons without array", N, U, [&](Set& s) { s.GetTriStripPolygon(1, 2, nullptr); },
         "nAllocatedIndex == 0 || aiPolygon != NULL"},
        {"strip list without array", N, U, [&](Set& s) { s.GetAllTriStripIndex(1, nullptr); },
         "nAllocatedIndex == 0 || aiTriStrip != NULL"},
        {"fan list without array", N, U, [&](Set& s) { s.GetAllTriFanIndex(1, nullptr); },
         "nAllocatedIndex == 0 || aiTriFan != NULL"},
        {"polygon list without array", N, U, [&](Set& s) { s.GetAllPolygonIndex(1, nullptr); },
         "nAllocatedIndex == 0 || aiIndex != NULL"},
        {"exclusive list without array", N, U, [&](Set& s) { s.GetAllExclusivePolygonIndex(2, 1, nullptr); },
         "nAllocatedIndex == 0 || aiPolygon != NULL"},
        {"group polygons without array", N, U,
         [&](Set& s) {
             // The group must exist so that index 1 is valid and the null array is the only thing
             // wrong with the next call.
             s.AddPolygonGroup({1});
             s.GetAllPolygonIndexInPolygonGroup(1, 1, nullptr);
         },
         "aiPolygon != NULL"},
        {"transform without matrix", N, U, [&](Set& s) { s.Transform(0, nullptr); }, "adMatrix != NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The constructor takes the unknown normal mode without complaint, and the failure comes
        // with the first call that depends on it. Initialize, by contrast, refuses unsupported
        // modes at once.
        Set set(row.normalMode, row.uvMode);
        // Three vertices and three vectors: equal counts, so per-vertex mode fails only in the row
        // that adds one more vertex.
        AddVertices(set, 3);
        set.AddVector({0, 0, 1});
        set.AddVector({0, 1, 0});
        set.AddVector({1, 0, 0});
        // The triangle is added only when both modes are none. In other modes it would either
        // throw here, outside the checked call, or spoil the row that needs a set without
        // polygons.
        if (row.uvMode == U && row.normalMode == N) AddTriangle(set, 1, 2, 3);
        // Comparing the whole text also proves which condition failed first, not merely that one
        // did.
        EXPECT_EQ(RuntimeErrorMessage([&] { row.act(set); }), row.message);
    }
}

// Indices past the end are caught by the array access itself and not by a named condition. Only
// the word "range" is looked for, so the exact wording of the message does not matter.
TEST(GtmDefaultPolygonSet, RangeTestsUseTheStandardMessage)
{
    // Per-t-vertex normals are needed for the t-vertex normal row: in mode none that call stops at
    // its mode test before it reaches the index.
    Set set(GTM_NORM_VEC_MODE_PER_TVERTEX, GTM_UV_PARAM_MODE_NONE);
    AddVertices(set, 3);
    // All rows share one set, which works because these calls only read.
    const struct {
        const char* name;
        std::function<void()> act;
    } rows[] = {
        {"vertex past the last", [&] { set.GetVertexCoord(4); }},
        {"negative vertex", [&] { set.GetVertexCoord(-1); }},
        {"vector past the last", [&] { set.GetVector(1); }},
        {"parameter past the placeholder", [&] { set.GetParameter(1); }},
        {"polygon past the last", [&] { set.GetAllLoopIndexInPolygon(1, 0, nullptr); }},
        {"loop past the last", [&] { set.GetAllTVertexIndexInLoop(0, 1, 0, nullptr); }},
        {"t-vertex past the last", [&] { set.GetTVertexVertexIndex(0, 0, 1); }},
        {"t-vertex normal past the last", [&] { set.GetTVertexNormalVectorIndex(0, 0, 1); }},
        {"group past the last", [&] { set.GetAllPolygonIndexInPolygonGroup(1, 0, nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(RuntimeErrorMessage(row.act).find("range"), std::string::npos);
    }
    EXPECT_EQ(set.GetVertexCoord(3), (std::array<double, 3>{3, 6, 9}));
    // Polygon 0 counts one loop, which is why the loop and t-vertex rows above can use polygon 0
    // and still fail on the later index.
    EXPECT_EQ(set.GetAllLoopIndexInPolygon(0, 0, nullptr), 1u); // position 0 is the placeholder
}

// Adding a polygon writes as it goes. A caller that catches the error is left with a partial
// polygon and has to clear the set or live with it.
TEST(GtmDefaultPolygonSet, NothingIsRolledBackAfterAFailedAdd)
{
    Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    AddVertices(set, 3);
    // The corners are checked one by one: 1 and 2 are stored, 0 throws, and 3 is never reached.
    const int64_t v[4] = {1, 2, 0, 3};
    EXPECT_THROW(set.AddPolygon(4, v, nullptr, nullptr), GtuRuntimeError);
    EXPECT_EQ(set.GetAllPolygonIndex(0, nullptr), 1u); // polygon start and loop start stay
    EXPECT_EQ(List([&](uint64_t n, int64_t* a) { return set.GetAllTVertexIndexInLoop(1, 1, n, a); }),
              (std::vector<int64_t>{1, 2}));
    // Four corners would have made the mode single loop, so the mode is updated only after all
    // corners have passed.
    EXPECT_EQ(set.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_TRIANGLE);
}

// Polygons 1..4 are single triangles over a row of vertices; polygon 5..7 the strip, 8 a quad.
void FillStripSet(Set& set)
{
    // Twelve vertices and, below, twelve vectors keep the counts equal, so the same filling also
    // works with per-vertex normals.
    AddVertices(set, 12);
    for (int i = 0; i < 12; ++i) set.AddVector({0, 0, 1.0 * i});
    // Polygon p uses vertices p, p + 1, p + 2, so neighbours share two corners and any stretch can
    // be read as a run. The normals are shifted by 2, which makes a mix-up of the two index arrays
    // visible: polygon 5 has vertices 5, 6, 7 and normals 7, 8, 9.
    for (int64_t p = 1; p <= 7; ++p) {
        const int64_t v[3] = {p, p + 1, p + 2};
        const int64_t n[3] = {p + 2, p + 3, p + 4};
        set.AddPolygon(3, v, n, nullptr);
    }
    // Becomes polygon 8, the one polygon here that is no triangle, and so the one that breaks a
    // run passing over it.
    const int64_t quad[4] = {9, 10, 11, 12};
    set.AddPolygon(4, quad, quad, nullptr);
}

// A run yields the three corners of its first triangle, then one corner for each further one, so n
// triangles give n + 2 entries. For {5, 8} that is 5, 6, 7, then 8, then 9. The result is the full
// count whatever the room, and 0 when there is no such run or it holds a polygon other than a
// triangle.
TEST(GtmDefaultPolygonSet, StripAndFanVertexSequences)
{
    struct Row {
        const char* name;
        uint32_t normalMode;
        bool fan;
        // Half-open: {5, 8} covers polygons 5, 6 and 7, and {5, 5} covers none.
        GtmPolygonRun run;
        // A run is found by its first polygon only; asking with 6 for the strip {5, 8} gives 0.
        int64_t query;
        uint64_t room;
        bool withNormals;
        uint64_t result;
        std::vector<int64_t> vertices; // entries written (-1: untouched)
        std::vector<int64_t> normals;
    };
    const auto N = GTM_NORM_VEC_MODE_NONE, T = GTM_NORM_VEC_MODE_PER_TVERTEX, V = GTM_NORM_VEC_MODE_PER_VERTEX;
    // In the quad row polygon 7 is written before polygon 8 ends the call with 0, so a result of 0
    // does not mean the array is untouched. The two rows with normals differ in source: per
    // t-vertex returns the stored indices 7 to 11, per vertex repeats the vertex indices 5 to 9.
    const Row rows[] = {
        {"strip {5, 8}: count with no room", N, false, {5, 8}, 5, 0, false, 5, {-1, -1, -1, -1, -1}, {}},
        {"strip {5, 8}: room for 5", N, false, {5, 8}, 5, 5, false, 5, {5, 6, 7, 8, 9}, {}},
        {"strip {5, 8}: room for 1", N, false, {5, 8}, 5, 1, false, 5, {5, -1, -1, -1, -1}, {}},
        {"strip {5, 8}: room for 3", N, false, {5, 8}, 5, 3, false, 5, {5, 6, 7, -1, -1}, {}},
        {"strip {5, 8}: found only by its first polygon", N, false, {5, 8}, 6, 5, false, 0, {-1, -1, -1, -1, -1}, {}},
        {"strip over the quad: 0 after the entries before it", N, false, {7, 9}, 7, 4, false, 0, {7, 8, 9, -1}, {}},
        {"strip that is empty", N, false, {5, 5}, 5, 4, false, 0, {-1, -1, -1, -1}, {}},
        {"strip with per-t-vertex normals", T, false, {5, 8}, 5, 5, true, 5, {5, 6, 7, 8, 9}, {7, 8, 9, 10, 11}},
        {"strip with per-vertex normals", V, false, {5, 8}, 5, 5, true, 5, {5, 6, 7, 8, 9}, {5, 6, 7, 8, 9}},
        {"fan {2, 4}", N, true, {2, 4}, 2, 4, false, 4, {2, 3, 4, 5}, {}},
        {"fan queried as a strip", N, true, {2, 4}, 2, 0, false, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Set set(row.normalMode, GTM_UV_PARAM_MODE_NONE);
        FillStripSet(set);
        if (row.fan)
            set.AddTriFan(row.run.iFirst, row.run.iEnd);
        else
            set.AddTriStrip(row.run.iFirst, row.run.iEnd);
        // The expected lists also set the buffer sizes, so the room of a row must not be larger
        // than its list.
        std::vector<int64_t> vertices(row.vertices.size(), -1), normals(row.normals.size(), -1);
        // A fan row without expected vertices is asked for through the strip call, which shows
        // that strips and fans are looked up separately.
        const bool asStrip = !row.fan || row.vertices.empty();
        const uint64_t result = asStrip
            ? set.GetTriStrip(row.query, row.room, vertices.data(), row.withNormals ? normals.data() : nullptr)
            : set.GetTriFan(row.query, row.room, vertices.data(), row.withNormals ? normals.data() : nullptr);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(vertices, row.vertices);
        EXPECT_EQ(normals, row.normals);
    }
}

// The polygon listing of a run differs from the others in how it uses spare room: numbers go on
// from the first polygon until the room is full.
TEST(GtmDefaultPolygonSet, RunPolygonsFillTheWholeRoom)
{
    Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    FillStripSet(set);
    set.AddTriStrip(5, 8);
    set.AddTriFan(1, 3);
    EXPECT_EQ(set.GetTriStripPolygon(5, 0, nullptr), 3u);
    int64_t polygons[5] = {-1, -1, -1, -1, -1};
    // The run has 3 polygons but all 5 places are written, 5 to 9, and polygon 9 does not even
    // exist. Callers must take only as many entries as the return value says.
    EXPECT_EQ(set.GetTriStripPolygon(5, 5, polygons), 3u);
    EXPECT_EQ(std::vector<int64_t>(polygons, polygons + 5), (std::vector<int64_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(set.GetTriFanPolygon(1, 0, nullptr), 2u);
    // Polygon 5 starts a strip, not a fan, so the fan lookup finds nothing.
    EXPECT_EQ(set.GetTriFanPolygon(5, 0, nullptr), 0u);
    int64_t all[2] = {};
    EXPECT_EQ(set.GetAllTriStripIndex(2, all), 1u);
    EXPECT_EQ(all[0], 5);
}

// Lists the polygons not already covered by a run, so that runs and single polygons can be handled
// without doing one twice. The flags are bits: 2 leaves out strips, 4 leaves out fans, 6 does
// both, and 1 alone changes nothing.
TEST(GtmDefaultPolygonSet, ExclusivePolygonsLeaveOutStripsAndFans)
{
    struct Row {
        const char* name;
        // With strip {2, 4} and fan {5, 7}, polygons 2, 3 and 5, 6 are covered, which leaves 1, 4,
        // 7, 8 under flags 6.
        std::vector<GtmPolygonRun> strips, fans;
        uint32_t flags;
        uint64_t room;
        // The full count even if the room is short: with a room of 2 it is still 4, while only 1
        // and 4 are written.
        uint64_t result;
        std::vector<int64_t> written; // the caller's array after the call (-1: untouched)
    };
    const Row rows[] = {
        {"flags 0: every polygon", {{2, 4}}, {{5, 7}}, 0, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"flag 1 alone: every polygon", {{2, 4}}, {{5, 7}}, 1, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"flag 2: strips left out", {{2, 4}}, {{5, 7}}, 2, 8, 6, {1, 4, 5, 6, 7, 8, -1, -1}},
        {"flag 4: fans left out", {{2, 4}}, {{5, 7}}, 4, 8, 6, {1, 2, 3, 4, 7, 8, -1, -1}},
        {"flags 6: both left out", {{2, 4}}, {{5, 7}}, 6, 8, 4, {1, 4, 7, 8, -1, -1, -1, -1}},
        {"flags 6, short room", {{2, 4}}, {{5, 7}}, 6, 2, 4, {1, 4, -1, -1, -1, -1, -1, -1}},
        {"flag 2 without strips", {}, {{5, 7}}, 2, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"flag 4 without fans", {{2, 4}}, {}, 4, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"flags 6, every polygon in a run", {{1, 5}}, {{5, 9}}, 6, 8, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"an empty strip excludes nothing", {{3, 3}}, {}, 2, 8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
        FillStripSet(set);
        for (const GtmPolygonRun& r : row.strips) set.AddTriStrip(r.iFirst, r.iEnd);
        // Adding a run does not look at the shapes in it: the fan {5, 9} takes in the quad,
        // polygon 8, and still excludes it from the list.
        for (const GtmPolygonRun& r : row.fans) set.AddTriFan(r.iFirst, r.iEnd);
        std::vector<int64_t> out(8, -1);
        EXPECT_EQ(set.GetAllExclusivePolygonIndex(row.flags, row.room, out.data()), row.result);
        EXPECT_EQ(out, row.written);
        // The count-only call must agree with the filling call, because callers size their array
        // by it.
        EXPECT_EQ(set.GetAllExclusivePolygonIndex(row.flags, 0, nullptr), row.result);
    }
}

// Points are transformed with w = 1 and vectors with w = 0, so a translation reaches only the
// points, while scaling reaches both.
TEST(GtmDefaultPolygonSet, TransformMovesPointsNotVectors)
{
    Set set(GTM_NORM_VEC_MODE_PER_VERTEX, GTM_UV_PARAM_MODE_NONE);
    set.AddVertex({1, 2, 3});
    set.AddVector({0, 0, 1});
    // The matrix is stored row by row, with the translation in the fourth entry of each row: {1,
    // 2, 3} moves to {11, 22, 33}.
    const double translate[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    set.Transform(0.5, translate);
    EXPECT_EQ(set.GetVertexCoord(1), (std::array<double, 3>{11, 22, 33}));
    EXPECT_EQ(set.GetVertexCoord(0), (std::array<double, 3>{10, 20, 30})); // the placeholder moves too
    EXPECT_EQ(set.GetVector(1), (std::array<double, 3>{0, 0, 1}));
    set.Clear();
    EXPECT_EQ(set.GetVertexCoord(0), (std::array<double, 3>{10, 20, 30})); // Clear keeps it
    // Numbering starts again at 1 after Clear, so the checks below read these new entries.
    set.AddVertex({1, 1, 1});
    set.AddVector({0, 1, 0});
    const double scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    set.Transform(0, scale);
    EXPECT_EQ(set.GetVector(1), (std::array<double, 3>{0, 3, 0})); // w = 0, not renormalised
    EXPECT_EQ(set.GetVertexCoord(1), (std::array<double, 3>{2, 3, 4}));
    // The null test comes before any coordinate is touched, so the failed call leaves the set as
    // it was.
    EXPECT_THROW(set.Transform(0, nullptr), GtuRuntimeError);
    EXPECT_EQ(set.GetVertexCoord(1), (std::array<double, 3>{2, 3, 4})); // a null matrix writes nothing
    EXPECT_EQ(set.GetVector(0), (std::array<double, 3>{0, 0, 0}));
}

// Compares a full dump of the clone with one of the source. The set uses per-t-vertex normals, an
// inner loop and a group so that each of these arrays has something to lose in the copy.
TEST(GtmDefaultPolygonSet, CloneDropsStripsAndFansOnly)
{
    Set set(GTM_NORM_VEC_MODE_PER_TVERTEX, GTM_UV_PARAM_MODE_NONE);
    FillStripSet(set);
    const int64_t hole[3] = {1, 2, 3};
    set.AddInnerLoopToLastPolygon(3, hole, hole, nullptr);
    // The repeated 3 is accepted and has to survive the copy as it stands.
    set.AddPolygonGroup({1, 3, 3});
    set.AddTriStrip(5, 8);
    set.AddTriFan(1, 3);
    // CreateClone hands over a raw pointer that the caller must delete, hence the immediate
    // wrapping.
    std::unique_ptr<Set> pClone(set.CreateClone());
    EXPECT_EQ(pClone->GetPolygonSetMode(), GTM_POLYGON_SET_MODE_GENERAL);
    EXPECT_EQ(pClone->GetUvParameterMode(), GTM_UV_PARAM_MODE_NONE);
    EXPECT_EQ(pClone->GetAllTriStripIndex(0, nullptr), 0u);
    EXPECT_EQ(pClone->GetAllTriFanIndex(0, nullptr), 0u);
    psdump::Dump original = psdump::Read(set);
    // Strips and fans are removed from the source's dump, not from the source, so the comparison
    // proves they are the only difference.
    original.strips.clear();
    original.fans.clear();
    EXPECT_EQ(psdump::Read(*pClone), original);
    const double translate[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Moving the clone must not move the source, which shows that the two share no coordinates.
    pClone->Transform(0, translate);
    EXPECT_EQ(set.GetVertexCoord(1), (std::array<double, 3>{1, 2, 3}));
}

// Initialize takes just a normal mode, so the uv mode chosen at construction stays for the life of
// the set, while vertices, vectors, polygons and groups go.
TEST(GtmDefaultPolygonSet, InitializeEmptiesAndKeepsUvMode)
{
    Set set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    FillStripSet(set);
    set.AddPolygonGroup({1});
    set.Initialize(GTM_NORM_VEC_MODE_PER_VERTEX);
    EXPECT_EQ(set.GetNormalVectorMode(), GTM_NORM_VEC_MODE_PER_VERTEX);
    EXPECT_EQ(set.GetUvParameterMode(), GTM_UV_PARAM_MODE_NONE);
    // A default dump with only the normal mode changed stands for an empty set, so one comparison
    // covers everything the dump records.
    psdump::Dump empty;
    empty.normalMode = GTM_NORM_VEC_MODE_PER_VERTEX;
    EXPECT_EQ(psdump::Read(set), empty);
    EXPECT_EQ(set.GetRequiredIndexSize(), 1u);
}

} // namespace
