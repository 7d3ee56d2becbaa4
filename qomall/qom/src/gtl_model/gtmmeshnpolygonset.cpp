/*
 * Stores, copies, queries and transforms a mesh of polygons held in nested plain arrays. Queries
 * take 1-based positions, which PolygonAt, LoopAt and TVertexAt test level by level before
 * stepping down to zero-based storage. The coordinate, normal and uv arrays share one count, so
 * the release operations keep that count until the last of the three is gone. CreateClone rebuilds
 * each nested level with arrays of its own, and the destructor frees from the innermost level
 * outwards. Polygon groups are built on demand by GetAllPolygonGroupIndex, which has to run before
 * a group's polygons can be asked for.
 */
#include "qomall/qom/src/gtl_model/gtmmeshnpolygonset.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmpolygonindexutil.h"
#include "qomall/qom/src/gtl_utility/gtumemory.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cstring>
#include <map>
#include <memory>

namespace gtl {

namespace {

// A stored count as a number of entries (a negative count holds nothing).
uint64_t Entries(int32_t n)
{
    // Testing the sign before the cast matters: a count of -1 converted directly would become a
    // huge unsigned number and turn every size and range test built on it into nonsense.
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// Tests a 1-based position. With a count of 3 it accepts 1, 2 and 3 and rejects 0 and 4; a zero or
// negative count rejects every position. The i >= 1 test comes first so that a negative i never
// reaches the unsigned cast.
bool InRange(int64_t i, int32_t nCount)
{
    return i >= 1 && static_cast<uint64_t>(i) <= Entries(nCount);
}

// An index outside its range: the failure hook, then the kernel's failure.
void RequireInRange(bool bInRange, const char* acTest)
{
    // The condition is evaluated by the caller, so callers put the null test of the array and the
    // range test into one expression and the array is read only after this returns.
    if (bInRange) return;
    GtxCallEpFailureHook();
    GTU_REQUIRE(false, acTest);
}

// Takes the pointer by reference so that the owner's own field becomes null. The rest of the class
// uses null to mean "no array", so a stale address left here would pass those tests and be read or
// freed again.
template <class T> void FreeArray(T*& p)
{
    void* pBlock = p;
    GtxFreeMemory(&pBlock);
    p = nullptr;
}

// A new array holding the n entries of the source (null for none).
template <class T> T* CopyArray(const T* pSource, uint64_t n)
{
    // A null source is accepted even with a positive count, so callers can pass an absent array
    // together with the shared count.
    if (pSource == nullptr || n == 0) return nullptr;
    // The copy is bytewise, so pointers inside the copied records still hold the source's
    // addresses. A caller copying polygons, loops or faces must replace them before the new
    // records can be released.
    auto* p = static_cast<T*>(GtxCallocMemory(n, sizeof(T)));
    std::memcpy(p, pSource, n * sizeof(T));
    return p;
}

} // namespace

GtmMeshNPolygonSet::GtmMeshNPolygonSet(uint32_t eNormalVectorMode) : m_eNormalVectorMode(eNormalVectorMode) { }

// Releases from the inside out, because a vertex list is reachable only through its loop and a
// loop only through its polygon. Freeing the outer array first would lose the addresses of the
// inner ones.
GtmMeshNPolygonSet::~GtmMeshNPolygonSet()
{
    GTU_NOTHROW_BEGIN("GtmMeshNPolygonSet::~GtmMeshNPolygonSet")
        ClearVertexData();
        ClearNormalVectorData();
        ClearUVData();
        m_nVertexCount = 0;
        // The per-polygon release operations index m_pPolygons without testing it, so the test has
        // to be made here. The pLoops test in the inner loop serves a clone abandoned part-way,
        // whose record can have a positive nLoop while its loops are still null.
        if (m_pPolygons != nullptr) {
            for (int32_t p = 0; p < m_nPolygonCount; ++p) {
                for (int32_t l = 0; l < m_pPolygons[p].nLoop && m_pPolygons[p].pLoops != nullptr; ++l)
                    ClearVertexData(p, l);
                ClearLoopData(p);
            }
        }
        ClearPolygonData();
        if (m_pFaces != nullptr)
            for (int32_t f = 0; f < m_nFaceCount; ++f) ClearPolygonIndexArray(f);
        ClearFaceData();
        m_zPolygonGroups.clear();
    GTU_NOTHROW_END
}

// The vertex count also gives the length of the normal and uv arrays. It drops to 0 only when both
// are absent; otherwise CreateClone and Transform would no longer know how many entries the
// remaining arrays hold.
void GtmMeshNPolygonSet::ClearVertexData()
{
    FreeArray(m_pCoordinates);
    if (m_pNormalVectors == nullptr && m_pUvParameters == nullptr) m_nVertexCount = 0;
}

void GtmMeshNPolygonSet::ClearNormalVectorData()
{
    FreeArray(m_pNormalVectors);
    // Leaves the per-vertex mode along with the array, so that the normal index queries, which
    // demand that mode, refuse from now on. Any other mode is kept.
    if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX) m_eNormalVectorMode = GTM_NORM_VEC_MODE_NONE;
    if (m_pCoordinates == nullptr && m_pUvParameters == nullptr) m_nVertexCount = 0;
}

void GtmMeshNPolygonSet::ClearUVData()
{
    FreeArray(m_pUvParameters);
    if (m_pCoordinates == nullptr && m_pNormalVectors == nullptr) m_nVertexCount = 0;
}

// Indexes both levels directly with zero-based positions and tests neither, unlike the 1-based
// queries. The polygon and loop arrays must exist and contain the positions.
void GtmMeshNPolygonSet::ClearVertexData(int32_t iPolygon, int32_t iLoop)
{
    GtmMeshNLoop& loop = m_pPolygons[iPolygon].pLoops[iLoop];
    FreeArray(loop.piVertex);
    loop.nVertex = 0;
}

// Frees only the loop records. Their vertex lists must have been released first with
// ClearVertexData(iPolygon, iLoop), since the records hold the pointers to them.
void GtmMeshNPolygonSet::ClearLoopData(int32_t iPolygon)
{
    GtmMeshNPolygon& polygon = m_pPolygons[iPolygon];
    FreeArray(polygon.pLoops);
    polygon.nLoop = 0;
}

// The groups go too, because they list polygon indexes that mean nothing once the polygons are
// gone. Loops still attached must be released beforehand.
void GtmMeshNPolygonSet::ClearPolygonData()
{
    FreeArray(m_pPolygons);
    m_nPolygonCount = 0;
    ClearPolygonGroupList();
}

// Empties the list, which is also the signal for GetAllPolygonGroupIndex to build it again from
// the current attributes.
void GtmMeshNPolygonSet::ClearPolygonGroupList()
{
    m_zPolygonGroups.clear();
}

void GtmMeshNPolygonSet::ClearPolygonIndexArray(int32_t iFace)
{
    GtmMeshNFace& face = m_pFaces[iFace];
    FreeArray(face.piPolygon);
    face.nPolygon = 0;
}

void GtmMeshNPolygonSet::ClearFaceData()
{
    FreeArray(m_pFaces);
    m_nFaceCount = 0;
}

GtmMeshNPolygonSet* GtmMeshNPolygonSet::CreateClone() const
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::CreateClone")
        // The clone owns every array as soon as it is made, so a failure part-way releases them
        // with the clone; the source is only read.
        auto pClone = std::make_unique<GtmMeshNPolygonSet>(m_eNormalVectorMode);
        // The constructor sets only the normal-vector mode, so the remaining plain fields are
        // carried over here. Groups are copied as built; they hold polygon indexes, not pointers,
        // and so stay valid in the clone.
        pClone->m_ePolygonSetMode = m_ePolygonSetMode;
        pClone->m_aAuxiliary[0] = m_aAuxiliary[0];
        pClone->m_aAuxiliary[1] = m_aAuxiliary[1];
        pClone->m_zPolygonGroups = m_zPolygonGroups;
        // The shared count is set before the three arrays, each of which is copied independently
        // and stays null where the source has none.
        pClone->m_nVertexCount = m_nVertexCount;
        pClone->m_pCoordinates = CopyArray(m_pCoordinates, Entries(m_nVertexCount));
        pClone->m_pNormalVectors = CopyArray(m_pNormalVectors, Entries(m_nVertexCount));
        pClone->m_pUvParameters = CopyArray(m_pUvParameters, Entries(m_nVertexCount));
        if (m_pPolygons != nullptr && m_nPolygonCount > 0) {
            pClone->m_pPolygons = CopyArray(m_pPolygons, Entries(m_nPolygonCount));
            pClone->m_nPolygonCount = m_nPolygonCount;
            // The copied records still point at the source's loops: detach them all first.
            for (int32_t p = 0; p < m_nPolygonCount; ++p) pClone->m_pPolygons[p].pLoops = nullptr;
            // Each polygon gets its own loop array, then each loop its own vertex list. If an
            // allocation throws in between, the clone's destructor meets either a finished array
            // or null, never an address belonging to the source.
            for (int32_t p = 0; p < m_nPolygonCount; ++p) {
                const GtmMeshNPolygon& source = m_pPolygons[p];
                GtmMeshNPolygon& target = pClone->m_pPolygons[p];
                if (source.pLoops == nullptr) {
                    target.nLoop = 0;
                    continue;
                }
                target.pLoops = CopyArray(source.pLoops, Entries(source.nLoop));
                // All vertex pointers of the polygon are cleared before the first list is
                // allocated. Clearing them one at a time would leave later loops pointing into the
                // source if an earlier copy failed, and the destructor would free the source's
                // lists.
                for (int32_t l = 0; l < source.nLoop; ++l) target.pLoops[l].piVertex = nullptr;
                for (int32_t l = 0; l < source.nLoop; ++l)
                    target.pLoops[l].piVertex = CopyArray(source.pLoops[l].piVertex, Entries(source.pLoops[l].nVertex));
            }
        }
        // Faces follow the same pattern with one level less: copy the records, detach every index
        // list, then copy the lists.
        if (m_pFaces != nullptr && m_nFaceCount > 0) {
            pClone->m_pFaces = CopyArray(m_pFaces, Entries(m_nFaceCount));
            pClone->m_nFaceCount = m_nFaceCount;
            for (int32_t f = 0; f < m_nFaceCount; ++f) pClone->m_pFaces[f].piPolygon = nullptr;
            for (int32_t f = 0; f < m_nFaceCount; ++f)
                pClone->m_pFaces[f].piPolygon = CopyArray(m_pFaces[f].piPolygon, Entries(m_pFaces[f].nPolygon));
        }
        return pClone.release();
    GTU_TRY_END
}

const GtmMeshNPolygon& GtmMeshNPolygonSet::PolygonAt(int64_t iPolygon) const
{
    RequireInRange(m_pPolygons != nullptr && InRange(iPolygon, m_nPolygonCount),
                   "1 <= iPolygon && iPolygon <= m_nPolygonCount");
    return m_pPolygons[iPolygon - 1];
}

// PolygonAt runs first, so a bad polygon index is reported with the polygon's test text before the
// loop index is looked at.
const GtmMeshNLoop& GtmMeshNPolygonSet::LoopAt(int64_t iPolygon, int64_t iLoop) const
{
    const GtmMeshNPolygon& polygon = PolygonAt(iPolygon);
    RequireInRange(polygon.pLoops != nullptr && InRange(iLoop, polygon.nLoop), "1 <= iLoop && iLoop <= nLoop");
    return polygon.pLoops[iLoop - 1];
}

// Returns the stored zero-based vertex index as it is. It is not compared with m_nVertexCount
// here; GetVertexCoord tests the index it is given.
int32_t GtmMeshNPolygonSet::TVertexAt(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) const
{
    const GtmMeshNLoop& loop = LoopAt(iPolygon, iLoop);
    RequireInRange(loop.piVertex != nullptr && InRange(iTVertex, loop.nVertex), "1 <= iTVertex && iTVertex <= nVertex");
    return loop.piVertex[iTVertex - 1];
}

// Finds the largest of four totals, each with room for one extra entry per list, and passes it to
// BitLength. One polygon with a single loop over 4 vertices gives 4 + 1 = 5 for vertices, 4 + 1 =
// 5 for t-vertices, 1 + 1 = 2 for polygons and 1 + 1 = 2 for loops, so 5 is passed on.
uint32_t GtmMeshNPolygonSet::GetRequiredIndexSize()
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetRequiredIndexSize")
        uint64_t nTVertices = 0, nLoops = 0;
        for (int32_t p = 0; m_pPolygons != nullptr && p < m_nPolygonCount; ++p) {
            const GtmMeshNPolygon& polygon = m_pPolygons[p];
            // The extra 1 is counted even for a polygon without loops. The sums are 64-bit, so
            // many 32-bit counts can be added without wrapping.
            nLoops += Entries(polygon.nLoop) + 1;
            for (int32_t l = 0; polygon.pLoops != nullptr && l < polygon.nLoop; ++l)
                nTVertices += Entries(polygon.pLoops[l].nVertex) + 1;
        }
        const uint64_t nLargest
            = std::max({Entries(m_nVertexCount) + 1, nTVertices, Entries(m_nPolygonCount) + 1, nLoops});
        return GtmPolygonIndexUtil::BitLength(nLargest);
    GTU_TRY_END
}

// Passes 1 and one past the last index, so 3 polygons give the bounds 1 and 4. The count is
// widened to 64 bits before the addition, which therefore cannot overflow at the largest 32-bit
// count. The other index listings work the same way.
uint64_t GtmMeshNPolygonSet::GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllPolygonIndex")
        const int64_t nCount = m_pPolygons != nullptr ? m_nPolygonCount : 0;
        return GtmPolygonIndexUtil::GetAllIndex(1, nCount + 1, nAllocatedIndex, aiPolygon);
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllLoopIndexInPolygon")
        const GtmMeshNPolygon& polygon = PolygonAt(iPolygon);
        const int64_t nCount = polygon.pLoops != nullptr ? polygon.nLoop : 0;
        return GtmPolygonIndexUtil::GetAllIndex(1, nCount + 1, nAllocatedIndex, aiLoop);
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex,
                                                      int64_t* aiTVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllTVertexIndexInLoop")
        const GtmMeshNLoop& loop = LoopAt(iPolygon, iLoop);
        const int64_t nCount = loop.piVertex != nullptr ? loop.nVertex : 0;
        return GtmPolygonIndexUtil::GetAllIndex(1, nCount + 1, nAllocatedIndex, aiTVertex);
    GTU_TRY_END
}

int64_t GtmMeshNPolygonSet::GetTVertexVertexIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetTVertexVertexIndex")
        return static_cast<int64_t>(TVertexAt(iPolygon, iLoop, iTVertex)) + 1;
    GTU_TRY_END
}

// Normals lie parallel to the coordinates, so the corner's vertex index serves as its normal
// index. The mode is tested before the three positions, so a wrong mode is reported even when the
// positions are bad too.
int64_t GtmMeshNPolygonSet::GetTVertexNormalVectorIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetTVertexNormalVectorIndex")
        GTU_REQUIRE(m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX, "Invalid normal vector mode.");
        return GetVertexNormalVectorIndex(GetTVertexVertexIndex(iPolygon, iLoop, iTVertex));
    GTU_TRY_END
}

// Raises for every argument, in keeping with GetUvParameterMode, which reports no uv parameters.
// The return only completes the function.
int64_t GtmMeshNPolygonSet::GetTVertexUvParameterIndex(int64_t, int64_t, int64_t)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetTVertexUvParameterIndex")
        GTU_REQUIRE(false, "Not implemented for GtmMeshNPolygonSet.");
        return 0;
    GTU_TRY_END
}

// Hands the index back unchanged and does not test its range; GetVector does that when the normal
// is read.
int64_t GtmMeshNPolygonSet::GetVertexNormalVectorIndex(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetVertexNormalVectorIndex")
        GTU_REQUIRE(m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX,
                    "GetNormalVectorMode() == GTM_NORM_VEC_MODE_PER_VERTEX");
        return iVertex;
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllVertexIndex")
        const int64_t nCount = m_pCoordinates != nullptr ? m_nVertexCount : 0;
        return GtmPolygonIndexUtil::GetAllIndex(1, nCount + 1, nAllocatedIndex, aiVertex);
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllVectorIndex(uint64_t nAllocatedIndex, int64_t* aiVector)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllVectorIndex")
        const int64_t nCount = m_pNormalVectors != nullptr ? m_nVertexCount : 0;
        return GtmPolygonIndexUtil::GetAllIndex(1, nCount + 1, nAllocatedIndex, aiVector);
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllParameterIndex(uint64_t, int64_t*)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllParameterIndex")
        GTU_REQUIRE(false, "Not implemented for GtmMeshNPolygonSet.");
        return 0;
    GTU_TRY_END
}

// The same test covers an absent array and a bad index, so after ClearVertexData() even vertex 1
// raises, although the count may still be positive because of the normals.
std::array<double, 3> GtmMeshNPolygonSet::GetVertexCoord(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetVertexCoord")
        RequireInRange(m_pCoordinates != nullptr && InRange(iVertex, m_nVertexCount),
                       "1 <= iVertex && iVertex <= m_nVertexCount");
        const double* p = m_pCoordinates[iVertex - 1];
        return {p[0], p[1], p[2]};
    GTU_TRY_END
}

std::array<double, 3> GtmMeshNPolygonSet::GetVector(int64_t iVector)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetVector")
        RequireInRange(m_pNormalVectors != nullptr && InRange(iVector, m_nVertexCount),
                       "1 <= iVector && iVector <= m_nVertexCount");
        const double* p = m_pNormalVectors[iVector - 1];
        return {p[0], p[1], p[2]};
    GTU_TRY_END
}

std::array<double, 2> GtmMeshNPolygonSet::GetParameter(int64_t)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetParameter")
        GTU_REQUIRE(false, "Not implemented for GtmMeshNPolygonSet.");
        return {};
    GTU_TRY_END
}

uint64_t GtmMeshNPolygonSet::GetAllPolygonGroupIndex(uint64_t nAllocatedIndex, int64_t* aiGroup)
{
    // An existing group list is reused as it is, so a change of attributes shows only after
    // ClearPolygonGroupList.
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllPolygonGroupIndex")
        if (m_zPolygonGroups.empty() && m_pPolygons != nullptr) {
            // Key: a4, a0, a2, a1, a3 as 32-bit values, least significant byte first, compared
            // byte by byte as unsigned values.
            std::map<std::array<uint8_t, 20>, std::vector<int32_t>> groups;
            for (int32_t p = 0; p < m_nPolygonCount; ++p) {
                const uint32_t* a = m_pPolygons[p].anAttribute;
                const uint32_t anOrder[5] = {a[4], a[0], a[2], a[1], a[3]};
                std::array<uint8_t, 20> key{};
                for (size_t k = 0; k < 5; ++k)
                    for (size_t b = 0; b < 4; ++b) key[4 * k + b] = static_cast<uint8_t>(anOrder[k] >> (8 * b));
                // Stored 1-based and in ascending order, since p only rises;
                // GetAllPolygonIndexInPolygonGroup hands the values out without adjusting them.
                groups[key].push_back(p + 1);
            }
            for (auto& [key, polygons] : groups) m_zPolygonGroups.push_back(std::move(polygons));
        }
        return GtmPolygonIndexUtil::GetAllIndex(1, static_cast<int64_t>(m_zPolygonGroups.size()) + 1, nAllocatedIndex,
                                                aiGroup);
    GTU_TRY_END
}

// Returns the full group size however little was written. For a group {2, 5, 7} and room for 2 it
// writes 2 and 5 and returns 3. With room for 0 the array may be null, so a caller can ask for the
// size first.
uint64_t GtmMeshNPolygonSet::GetAllPolygonIndexInPolygonGroup(int64_t iGroup, uint64_t nAllocatedIndex,
                                                              int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::GetAllPolygonIndexInPolygonGroup")
        RequireInRange(iGroup >= 1 && static_cast<uint64_t>(iGroup) <= m_zPolygonGroups.size(),
                       "1 <= iGroup && iGroup <= m_zPolygonGroups.size()");
        const std::vector<int32_t>& group = m_zPolygonGroups[static_cast<size_t>(iGroup - 1)];
        if (nAllocatedIndex != 0) GTU_REQUIRE(aiPolygon != nullptr, "aiPolygon != NULL");
        const uint64_t nWrite = std::min<uint64_t>(nAllocatedIndex, group.size());
        for (uint64_t i = 0; i < nWrite; ++i) aiPolygon[i] = group[static_cast<size_t>(i)];
        return group.size();
    GTU_TRY_END
}

// The matrix is tested before either array is touched. The last argument is the weight of the
// fourth coordinate: 1.0 lets the translation act on points, 0.0 keeps it out of the normals. The
// uv parameters are left alone.
void GtmMeshNPolygonSet::Transform(double, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmMeshNPolygonSet::Transform")
        GtmPolygonIndexUtil::RequireMatrix(adMatrix);
        const uint64_t nVertices = Entries(m_nVertexCount);
        if (m_pCoordinates != nullptr) GtmPolygonIndexUtil::TransformTriples(adMatrix, m_pCoordinates, nVertices, 1.0);
        if (m_pNormalVectors != nullptr)
            GtmPolygonIndexUtil::TransformTriples(adMatrix, m_pNormalVectors, nVertices, 0.0);
    GTU_TRY_END
}

} // namespace gtl
