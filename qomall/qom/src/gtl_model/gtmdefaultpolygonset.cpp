/*
 * Holds a polygon mesh in flat arrays joined by indices: polygons give the start of their loops,
 * loops the start of their t-vertices, and t-vertices the indices of coordinates, normals and
 * parameters. Entry 0 of each array is a placeholder, so real indices start at 1, and a range ends
 * at the next entry's start or at the array's size. Points and vectors go in before the polygons
 * that use them, and polygons before their groups, because indices are tested against what is
 * already stored. Strips and fans are runs of consecutive polygons, named by their first polygon's
 * index.
 */
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"

#include "qomall/qom/src/gtl_model/gtmpolygonindexutil.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivereader.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <memory>

namespace gtl {

namespace {

// Cuts an array back to its placeholder, creating it (value-initialised) where the array is empty.
template <class T> void CutToPlaceholder(std::vector<T>& a)
{
    // A non-empty array keeps its first element as it was, and whatever is appended next gets
    // index 1. resize does not give up capacity, so a cleared set can refill to its former size
    // without allocating.
    if (a.empty()) a.emplace_back();
    a.resize(1);
}

// n counts entries to come, on top of the placeholder and whatever is stored: with 1 entry present
// and n = 8 the capacity becomes at least 9.
template <class T> void ReserveMore(std::vector<T>& a, uint64_t n)
{
    a.reserve(a.size() + static_cast<size_t>(n));
}

} // namespace

GtmDefaultPolygonSet::GtmDefaultPolygonSet(uint32_t eNormalVectorMode, uint32_t eUvParameterMode)
    : m_eNormalVectorMode(eNormalVectorMode), m_eUvParameterMode(eUvParameterMode)
{
    // The arrays start empty and the index arithmetic needs an entry 0 in each, so Clear creates
    // them. The modes are not tested here; CheckLoopArguments refuses one it does not handle at
    // the first AddPolygon.
    Clear();
}

// The test comes first, so a refused mode leaves the set as it was. The uv parameter mode stays
// the one given at construction.
void GtmDefaultPolygonSet::Initialize(uint32_t eNormalVectorMode)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::Initialize")
        GTU_REQUIRE(IsSupportedNormalVectorMode(eNormalVectorMode), "IsSupportedNormalVectorMode(eNormalVectorMode)");
        m_eNormalVectorMode = eNormalVectorMode;
        m_ePolygonSetMode = GTM_POLYGON_SET_MODE_TRIANGLE;
        Clear();
    GTU_TRY_END
}

void GtmDefaultPolygonSet::Clear()
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::Clear")
        // The placeholders of coordinates, vectors and parameters keep the value they have.
        CutToPlaceholder(m_zCoordinates);
        CutToPlaceholder(m_zVectors);
        CutToPlaceholder(m_zParameters);
        for (std::vector<int64_t>* a :
             {&m_zTVertexVertices, &m_zTVertexNormalVectors, &m_zTVertexUvParameters, &m_zLoops, &m_zPolygons}) {
            CutToPlaceholder(*a);
            a->front() = 0;
        }
        CutToPlaceholder(m_zPolygonGroups);
        m_zPolygonGroups.front().clear();
        CutToPlaceholder(m_zTriStrips);
        m_zTriStrips.front() = GtmPolygonRun{};
        CutToPlaceholder(m_zTriFans);
        m_zTriFans.front() = GtmPolygonRun{};
        m_ePolygonSetMode = GTM_POLYGON_SET_MODE_TRIANGLE;
    GTU_TRY_END
}

int64_t GtmDefaultPolygonSet::AddVertex(const std::array<double, 3>& adCoord)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddVertex")
        m_zCoordinates.push_back(adCoord);
        return static_cast<int64_t>(m_zCoordinates.size()) - 1;
    GTU_TRY_END
}

int64_t GtmDefaultPolygonSet::AddVector(const std::array<double, 3>& adVector)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddVector")
        m_zVectors.push_back(adVector);
        return static_cast<int64_t>(m_zVectors.size()) - 1;
    GTU_TRY_END
}

// Runs before anything is appended, so a call refused here leaves the set unchanged. In a
// per-vertex mode the vertex index also selects the vector or parameter, hence the equal-size
// tests: 8 points need 8 vectors, 9 entries each with the placeholders, before the first polygon.
// An array the mode does not use may be null.
void GtmDefaultPolygonSet::CheckLoopArguments(const int64_t* aiVertex, const int64_t* aiNormalVector,
                                              const int64_t* aiUvParameter) const
{
    GTU_REQUIRE(aiVertex != nullptr, "aiVertex != NULL");
    switch (m_eNormalVectorMode) {
    case GTM_NORM_VEC_MODE_PER_TVERTEX: GTU_REQUIRE(aiNormalVector != nullptr, "aiNormalVector != NULL"); break;
    case GTM_NORM_VEC_MODE_PER_VERTEX:
        GTU_REQUIRE(m_zCoordinates.size() == m_zVectors.size(), "m_zCoordinates.size() == m_zVectors.size()");
        break;
    case GTM_NORM_VEC_MODE_NONE: break;
    default: GTU_REQUIRE(false, "Not implemented.");
    }
    switch (m_eUvParameterMode) {
    case GTM_UV_PARAM_MODE_PER_TVERTEX: GTU_REQUIRE(aiUvParameter != nullptr, "aiUvParameter != NULL"); break;
    case GTM_UV_PARAM_MODE_PER_VERTEX:
        GTU_REQUIRE(m_zCoordinates.size() == m_zParameters.size(), "m_zCoordinates.size() == m_zParameters.size()");
        break;
    case GTM_UV_PARAM_MODE_NONE: break;
    default: GTU_REQUIRE(false, "Not implemented.");
    }
}

// Callers run CheckLoopArguments first, as the arrays are read here without a null test. In a
// fresh set the triangle {1, 2, 3} stores loop start 1 and makes the t-vertex array {0, 1, 2, 3};
// the next loop starts at 4. No length is stored.
int64_t GtmDefaultPolygonSet::AddLoop(uint64_t n, const int64_t* aiVertex, const int64_t* aiNormalVector,
                                      const int64_t* aiUvParameter)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddLoop")
        // Testing and appending are interleaved: entries appended before a failure stay.
        m_zLoops.push_back(static_cast<int64_t>(m_zTVertexVertices.size()));
        for (uint64_t i = 0; i < n; ++i) {
            GTU_REQUIRE(IsValidVertexIndex(aiVertex[i]), "IsValidVertexIndex( aiVertex[i] )");
            m_zTVertexVertices.push_back(aiVertex[i]);
        }
        // One entry per t-vertex, in the order of the vertex indices, keeps this array parallel to
        // m_zTVertexVertices, so one t-vertex index reads both.
        if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_TVERTEX) {
            for (uint64_t i = 0; i < n; ++i) {
                GTU_REQUIRE(IsValidVectorIndex(aiNormalVector[i]), "IsValidVectorIndex( aiNormalVector[i] )");
                m_zTVertexNormalVectors.push_back(aiNormalVector[i]);
            }
        } else if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX) {
            // Nothing is stored in this mode; the vertex index is tested as a vector index because
            // it will be used as one.
            for (uint64_t i = 0; i < n; ++i)
                GTU_REQUIRE(IsValidVectorIndex(aiVertex[i]), "IsValidVectorIndex( aiVertex[i] )");
        }
        if (m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_TVERTEX) {
            for (uint64_t i = 0; i < n; ++i) {
                GTU_REQUIRE(IsValidParameterIndex(aiUvParameter[i]), "IsValidParameterIndex( aiUvParameter[i] )");
                m_zTVertexUvParameters.push_back(aiUvParameter[i]);
            }
        } else if (m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_VERTEX) {
            for (uint64_t i = 0; i < n; ++i)
                GTU_REQUIRE(IsValidParameterIndex(aiVertex[i]), "IsValidParameterIndex( aiVertex[i] )");
        }
        return static_cast<int64_t>(m_zLoops.size()) - 1;
    GTU_TRY_END
}

int64_t GtmDefaultPolygonSet::AddPolygon(uint64_t n, const int64_t* aiVertex, const int64_t* aiNormalVector,
                                         const int64_t* aiUvParameter)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddPolygon")
        CheckLoopArguments(aiVertex, aiNormalVector, aiUvParameter);
        // Must precede AddLoop: the present number of loops is the index the new loop is about to
        // get. In a fresh set it is 1, and afterwards polygon 1 owns loops 1 up to, not including,
        // 2.
        m_zPolygons.push_back(static_cast<int64_t>(m_zLoops.size()));
        AddLoop(n, aiVertex, aiNormalVector, aiUvParameter);
        // The mode only moves away from TRIANGLE here, never back: after one quad it is
        // SINGLE_LOOP, and later triangles leave it there.
        if (n > 3 && m_ePolygonSetMode == GTM_POLYGON_SET_MODE_TRIANGLE)
            m_ePolygonSetMode = GTM_POLYGON_SET_MODE_SINGLE_LOOP;
        return static_cast<int64_t>(m_zPolygons.size()) - 1;
    GTU_TRY_END
}

// The last polygon's loop range ends at the end of m_zLoops, so appending a loop is enough to
// attach it, and only the last polygon can take one. Returned is the loop's index, not the
// polygon's.
int64_t GtmDefaultPolygonSet::AddInnerLoopToLastPolygon(uint64_t n, const int64_t* aiVertex,
                                                        const int64_t* aiNormalVector, const int64_t* aiUvParameter)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddInnerLoopToLastPolygon")
        GTU_REQUIRE(GetPolygonIndexBegin() < GetPolygonIndexEnd(), "GetPolygonIndexBegin() < GetPolygonIndexEnd()");
        // The same tests as for the outer loop: a missing array would otherwise be read.
        CheckLoopArguments(aiVertex, aiNormalVector, aiUvParameter);
        // The run queries accept only single-loop triangles, so a last run whose exclusive end is
        // the polygon end, and which thus covers the polygon about to get another loop, is removed
        // whole: with 6 polygons, run {4, 7} goes. The size test keeps the placeholder.
        for (std::vector<GtmPolygonRun>* runs : {&m_zTriStrips, &m_zTriFans})
            if (runs->size() > 1 && runs->back().iEnd == GetPolygonIndexEnd()) runs->pop_back();
        const int64_t iLoop = AddLoop(n, aiVertex, aiNormalVector, aiUvParameter);
        if (m_ePolygonSetMode == GTM_POLYGON_SET_MODE_SINGLE_LOOP || m_ePolygonSetMode == GTM_POLYGON_SET_MODE_TRIANGLE)
            m_ePolygonSetMode = GTM_POLYGON_SET_MODE_GENERAL;
        return iLoop;
    GTU_TRY_END
}

// Every index is tested before the group is stored, so a bad one adds nothing. Duplicates within a
// group are kept.
int64_t GtmDefaultPolygonSet::AddPolygonGroup(const std::vector<int64_t>& aiPolygon)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddPolygonGroup")
        for (int64_t iPolygon : aiPolygon)
            GTU_REQUIRE(IsValidPolygonIndex(iPolygon), "IsValidPolygonIndex( aiPolygon[i] )");
        m_zPolygonGroups.push_back(aiPolygon);
        return static_cast<int64_t>(m_zPolygonGroups.size()) - 1;
    GTU_TRY_END
}

// The run covers polygons iFirst up to, not including, iEnd, and is later looked up by iFirst. The
// range is not tested here; an empty or reversed one is listed but queried as 0 entries.
void GtmDefaultPolygonSet::AddTriStrip(int64_t iFirst, int64_t iEnd)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddTriStrip")
        m_zTriStrips.push_back({iFirst, iEnd});
    GTU_TRY_END
}

void GtmDefaultPolygonSet::AddTriFan(int64_t iFirst, int64_t iEnd)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::AddTriFan")
        m_zTriFans.push_back({iFirst, iEnd});
    GTU_TRY_END
}

void GtmDefaultPolygonSet::ReserveVertices(uint64_t n)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReserveVertices")
        ReserveMore(m_zCoordinates, n);
    GTU_TRY_END
}

void GtmDefaultPolygonSet::ReserveVectors(uint64_t n)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReserveVectors")
        ReserveMore(m_zVectors, n);
    GTU_TRY_END
}

// Room is made for one loop per polygon; inner loops beyond that grow m_zLoops as they come. The
// per-t-vertex arrays get room only in the modes in which AddLoop fills them.
void GtmDefaultPolygonSet::ReservePolygons(uint64_t nPolygons, uint64_t nTVertices)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReservePolygons")
        ReserveMore(m_zPolygons, nPolygons);
        ReserveMore(m_zLoops, nPolygons);
        ReserveMore(m_zTVertexVertices, nTVertices);
        if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_TVERTEX) ReserveMore(m_zTVertexNormalVectors, nTVertices);
        if (m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_TVERTEX) ReserveMore(m_zTVertexUvParameters, nTVertices);
    GTU_TRY_END
}

void GtmDefaultPolygonSet::ReservePolygonGroups(uint64_t n)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReservePolygonGroups")
        ReserveMore(m_zPolygonGroups, n);
    GTU_TRY_END
}

void GtmDefaultPolygonSet::ReserveTriStrips(uint64_t n)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReserveTriStrips")
        ReserveMore(m_zTriStrips, n);
    GTU_TRY_END
}

void GtmDefaultPolygonSet::ReserveTriFans(uint64_t n)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::ReserveTriFans")
        ReserveMore(m_zTriFans, n);
    GTU_TRY_END
}

// The caller owns the returned set. Until release the unique_ptr holds it, so a failing array copy
// frees the half-filled clone.
GtmDefaultPolygonSet* GtmDefaultPolygonSet::CreateClone() const
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::CreateClone")
        auto pClone = std::make_unique<GtmDefaultPolygonSet>(m_eNormalVectorMode, GTM_UV_PARAM_MODE_NONE);
        pClone->m_eNormalVectorMode = m_eNormalVectorMode;
        pClone->m_eUvParameterMode = m_eUvParameterMode;
        pClone->m_ePolygonSetMode = m_ePolygonSetMode;
        pClone->m_zCoordinates = m_zCoordinates;
        pClone->m_zVectors = m_zVectors;
        pClone->m_zParameters = m_zParameters;
        pClone->m_zTVertexVertices = m_zTVertexVertices;
        pClone->m_zTVertexNormalVectors = m_zTVertexNormalVectors;
        pClone->m_zTVertexUvParameters = m_zTVertexUvParameters;
        pClone->m_zLoops = m_zLoops;
        pClone->m_zPolygons = m_zPolygons;
        pClone->m_zPolygonGroups = m_zPolygonGroups;
        return pClone.release();
    GTU_TRY_END
}

// An index past the end raises through at(); a negative one turns into a huge size_t and fails the
// same way. Index 0 reads the placeholder.
int64_t GtmDefaultPolygonSet::GetPolygonLoopIndexBegin(int64_t iPolygon) const
{
    return m_zPolygons.at(static_cast<size_t>(iPolygon));
}

// The last polygon has no successor, so its range ends at the number of loops. An index past the
// end gives that number too instead of raising.
int64_t GtmDefaultPolygonSet::GetPolygonLoopIndexEnd(int64_t iPolygon) const
{
    const auto iNext = static_cast<uint64_t>(iPolygon) + 1;
    return iNext < m_zPolygons.size() ? m_zPolygons[static_cast<size_t>(iNext)] : static_cast<int64_t>(m_zLoops.size());
}

int64_t GtmDefaultPolygonSet::GetLoopTVertexIndexBegin(int64_t, int64_t iLoop) const
{
    return m_zLoops.at(static_cast<size_t>(iLoop));
}

// Ends follow from the next loop's start, also across polygons, so the polygon argument is not
// needed: with starts {0, 1, 4} and 7 t-vertex entries, loop 1 covers 1 to 3 and loop 2 covers 4
// to 6.
int64_t GtmDefaultPolygonSet::GetLoopTVertexIndexEnd(int64_t, int64_t iLoop) const
{
    const auto iNext = static_cast<uint64_t>(iLoop) + 1;
    return iNext < m_zLoops.size() ? m_zLoops[static_cast<size_t>(iNext)]
                                   : static_cast<int64_t>(m_zTVertexVertices.size());
}

// Sizes include the placeholders. The per-t-vertex normal and parameter arrays are not listed;
// AddLoop gives them at most one entry per entry of m_zTVertexVertices.
uint32_t GtmDefaultPolygonSet::GetRequiredIndexSize()
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetRequiredIndexSize")
        const size_t sizes[]
            = {m_zCoordinates.size(), m_zVectors.size(),  m_zParameters.size(),   m_zTVertexVertices.size(),
               m_zLoops.size(),       m_zPolygons.size(), m_zPolygonGroups.size()};
        return GtmPolygonIndexUtil::BitLength(*std::max_element(std::begin(sizes), std::end(sizes)));
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllPolygonIndex")
        return GtmPolygonIndexUtil::GetAllIndex(1, GetPolygonIndexEnd(), nAllocatedIndex, aiPolygon);
    GTU_TRY_END
}

// The begin is fetched in a statement of its own so that its at() rejects a bad polygon index
// before the unchecked end is computed; as two arguments of one call, their order would be open.
uint64_t GtmDefaultPolygonSet::GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllLoopIndexInPolygon")
        const int64_t iBegin = GetPolygonLoopIndexBegin(iPolygon);
        return GtmPolygonIndexUtil::GetAllIndex(iBegin, GetPolygonLoopIndexEnd(iPolygon), nAllocatedIndex, aiLoop);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex,
                                                        int64_t* aiTVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllTVertexIndexInLoop")
        const int64_t iBegin = GetLoopTVertexIndexBegin(iPolygon, iLoop);
        return GtmPolygonIndexUtil::GetAllIndex(iBegin, GetLoopTVertexIndexEnd(iPolygon, iLoop), nAllocatedIndex,
                                                aiTVertex);
    GTU_TRY_END
}

// Polygon and loop are ignored: t-vertex indices run through the whole set, so the third argument
// alone finds the entry.
int64_t GtmDefaultPolygonSet::GetTVertexVertexIndex(int64_t, int64_t, int64_t iTVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTVertexVertexIndex")
        return m_zTVertexVertices.at(static_cast<size_t>(iTVertex));
    GTU_TRY_END
}

// Per t-vertex, the index comes from the parallel array; per vertex, it is the vertex's own index,
// so t-vertex 5 holding vertex 2 gives vector 2. Without normals the call raises.
int64_t GtmDefaultPolygonSet::GetTVertexNormalVectorIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTVertexNormalVectorIndex")
        if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_TVERTEX)
            return m_zTVertexNormalVectors.at(static_cast<size_t>(iTVertex));
        GTU_REQUIRE(m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX, "Invalid normal vector mode.");
        return GetVertexNormalVectorIndex(GetTVertexVertexIndex(iPolygon, iLoop, iTVertex));
    GTU_TRY_END
}

int64_t GtmDefaultPolygonSet::GetTVertexUvParameterIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTVertexUvParameterIndex")
        if (m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_TVERTEX)
            return m_zTVertexUvParameters.at(static_cast<size_t>(iTVertex));
        GTU_REQUIRE(m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_VERTEX, "Invalid uv parameter mode.");
        return GetVertexUvParameterIndex(GetTVertexVertexIndex(iPolygon, iLoop, iTVertex));
    GTU_TRY_END
}

// The identity, because in this mode vector i belongs to vertex i. iVertex itself is not tested
// against the arrays.
int64_t GtmDefaultPolygonSet::GetVertexNormalVectorIndex(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetVertexNormalVectorIndex")
        GTU_REQUIRE(m_eNormalVectorMode == GTM_NORM_VEC_MODE_PER_VERTEX,
                    "GetNormalVectorMode() == GTM_NORM_VEC_MODE_PER_VERTEX");
        return iVertex;
    GTU_TRY_END
}

int64_t GtmDefaultPolygonSet::GetVertexUvParameterIndex(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetVertexUvParameterIndex")
        GTU_REQUIRE(m_eUvParameterMode == GTM_UV_PARAM_MODE_PER_VERTEX,
                    "GetUvParameterMode() == GTM_UV_PARAM_MODE_PER_VERTEX");
        return iVertex;
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllVertexIndex")
        return GtmPolygonIndexUtil::GetAllIndex(1, static_cast<int64_t>(m_zCoordinates.size()), nAllocatedIndex,
                                                aiVertex);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllVectorIndex(uint64_t nAllocatedIndex, int64_t* aiVector)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllVectorIndex")
        return GtmPolygonIndexUtil::GetAllIndex(1, static_cast<int64_t>(m_zVectors.size()), nAllocatedIndex, aiVector);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllParameterIndex(uint64_t nAllocatedIndex, int64_t* aiParameter)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllParameterIndex")
        return GtmPolygonIndexUtil::GetAllIndex(1, static_cast<int64_t>(m_zParameters.size()), nAllocatedIndex,
                                                aiParameter);
    GTU_TRY_END
}

// Lists runs by their first polygon, the number the strip and fan queries take as their index:
// runs {4, 7} and {9, 12} list as 4 and 9. Without the placeholder the subtraction would wrap.
// Callers test for null.
uint64_t GtmDefaultPolygonSet::GetAllRunIndex(const std::vector<GtmPolygonRun>& runs, uint64_t nAllocatedIndex,
                                              int64_t* aiRun)
{
    const uint64_t nCount = runs.size() - 1;
    const uint64_t nWrite = std::min(nAllocatedIndex, nCount);
    for (uint64_t i = 0; i < nWrite; ++i) aiRun[i] = runs[static_cast<size_t>(i) + 1].iFirst;
    return nCount;
}

uint64_t GtmDefaultPolygonSet::GetAllTriStripIndex(uint64_t nAllocatedIndex, int64_t* aiTriStrip)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllTriStripIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiTriStrip != nullptr, "nAllocatedIndex == 0 || aiTriStrip != NULL");
        return GetAllRunIndex(m_zTriStrips, nAllocatedIndex, aiTriStrip);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllTriFanIndex(uint64_t nAllocatedIndex, int64_t* aiTriFan)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllTriFanIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiTriFan != nullptr, "nAllocatedIndex == 0 || aiTriFan != NULL");
        return GetAllRunIndex(m_zTriFans, nAllocatedIndex, aiTriFan);
    GTU_TRY_END
}

// The first run with that start wins if two share it. The 0 for no match lies below any index that
// passed CheckRunQuery, so the callers' iEnd <= iRun test covers missing and empty runs alike.
int64_t GtmDefaultPolygonSet::FindRunEnd(const std::vector<GtmPolygonRun>& runs, int64_t iRun)
{
    for (const GtmPolygonRun& run : runs)
        if (run.iFirst == iRun) return run.iEnd;
    return 0;
}

// Comes before FindRunEnd, because the lower bound keeps the placeholder run from being matched.
// acBeginTest only carries the error text, which differs between strips and fans.
void GtmDefaultPolygonSet::CheckRunQuery(const char* acBeginTest, int64_t iRun) const
{
    GTU_REQUIRE(GetPolygonIndexBegin() <= iRun, acBeginTest);
    GTU_REQUIRE(m_eNormalVectorMode != GTM_NORM_VEC_MODE_UNKNOWN, "GTM_NORM_VEC_MODE_UNKNOWN != eNormalVectorMode");
}

// Relies on the listings returning the real count even when it exceeds the room: a quad must come
// back as 4, not 3, to be refused. The outputs may already be overwritten when the result is
// false.
bool GtmDefaultPolygonSet::GetSingleLoopTriangle(int64_t iPolygon, int64_t& iLoop, int64_t (&aiTVertex)[3])
{
    if (GetAllLoopIndexInPolygon(iPolygon, 1, &iLoop) != 1) return false;
    return GetAllTVertexIndexInLoop(iPolygon, iLoop, 3, aiTVertex) == 3;
}

// The first triangle supplies its first two corners, then each triangle its third, so the third
// corner has to be the one that triangle adds to the run. Run {4, 7} has 3 triangles and 5
// vertices: slots 0 to 2 come from polygon 4, slot 3 from polygon 5, slot 4 from polygon 6. Either
// output may be null when the set has normals; without normals aiNormal has to be null, or the
// lookup raises.
uint64_t GtmDefaultPolygonSet::GetRunVertices(const std::vector<GtmPolygonRun>& runs, const char* acBeginTest,
                                              int64_t iRun, uint64_t nAllocatedIndex, int64_t* aiVertex,
                                              int64_t* aiNormal)
{
    CheckRunQuery(acBeginTest, iRun);
    if (m_eNormalVectorMode == GTM_NORM_VEC_MODE_NONE)
        GTU_REQUIRE(nAllocatedIndex == 0 || aiVertex != nullptr, "nAllocatedIndex == 0 || aiVertex != NULL");
    else
        GTU_REQUIRE(nAllocatedIndex == 0 || (aiVertex != nullptr || aiNormal != nullptr),
                    "nAllocatedIndex == 0 || (aiVertex != NULL || aiNormal != NULL)");
    const int64_t iEnd = FindRunEnd(runs, iRun);
    if (iEnd <= iRun) return 0;
    // A run of T triangles has T + 2 vertices (iEnd > iRun >= 1, so nothing overflows).
    const uint64_t nVertices = static_cast<uint64_t>(iEnd - iRun) + 2;
    // Room 0 asks for the count alone. The triangles are then not examined, so a later call with
    // room can still return 0.
    if (nAllocatedIndex == 0) return nVertices;
    int64_t iLoop = 0;
    int64_t aiTVertex[3] = {};
    if (!GetSingleLoopTriangle(iRun, iLoop, aiTVertex)) return 0;
    // iLoop is captured by reference, so take sees the loop found by the latest
    // GetSingleLoopTriangle.
    const auto take = [&](uint64_t k, int64_t iPolygon, int64_t iTVertex) {
        if (aiVertex != nullptr) aiVertex[k] = GetTVertexVertexIndex(iPolygon, iLoop, iTVertex);
        if (aiNormal != nullptr) aiNormal[k] = GetTVertexNormalVectorIndex(iPolygon, iLoop, iTVertex);
    };
    take(0, iRun, aiTVertex[0]);
    if (nAllocatedIndex >= 2) take(1, iRun, aiTVertex[1]);
    // Written as k + 2 < room, since room - 2 would wrap for a room of 1. With room 4 on a
    // 3-triangle run, k takes 0 and 1, slots 2 and 3 are filled, and 5 is still returned.
    for (uint64_t k = 0; k + 2 < nAllocatedIndex && k < static_cast<uint64_t>(iEnd - iRun); ++k) {
        const int64_t iPolygon = iRun + static_cast<int64_t>(k);
        // A polygon that is not a single-loop triangle voids the whole answer, though the slots
        // before it are already filled.
        if (!GetSingleLoopTriangle(iPolygon, iLoop, aiTVertex)) return 0;
        take(k + 2, iPolygon, aiTVertex[2]);
    }
    return nVertices;
}

// Room 5 on run {4, 7} receives 4, 5, 6, 7, 8 with a result of 3, so only the first 3 entries
// belong to the run. The polygons' shapes are not examined.
uint64_t GtmDefaultPolygonSet::GetRunPolygons(const std::vector<GtmPolygonRun>& runs, const char* acBeginTest,
                                              int64_t iRun, uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    CheckRunQuery(acBeginTest, iRun);
    GTU_REQUIRE(nAllocatedIndex == 0 || aiPolygon != nullptr, "nAllocatedIndex == 0 || aiPolygon != NULL");
    const int64_t iEnd = FindRunEnd(runs, iRun);
    if (iEnd <= iRun) return 0;
    // All the room is written, also past the run's end.
    for (uint64_t k = 0; k < nAllocatedIndex; ++k) aiPolygon[k] = static_cast<int64_t>(static_cast<uint64_t>(iRun) + k);
    return static_cast<uint64_t>(iEnd - iRun);
}

uint64_t GtmDefaultPolygonSet::GetTriStrip(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiVertex,
                                           int64_t* aiNormal)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTriStrip")
        return GetRunVertices(m_zTriStrips, "GetPolygonIndexBegin() <= iTriStrip", iTriStrip, nAllocatedIndex, aiVertex,
                              aiNormal);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetTriStripPolygon(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTriStripPolygon")
        return GetRunPolygons(m_zTriStrips, "GetPolygonIndexBegin() <= iTriStrip", iTriStrip, nAllocatedIndex,
                              aiPolygon);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetTriFan(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiVertex,
                                         int64_t* aiNormal)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTriFan")
        return GetRunVertices(m_zTriFans, "GetPolygonIndexBegin() <= iTriFan", iTriFan, nAllocatedIndex, aiVertex,
                              aiNormal);
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetTriFanPolygon(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetTriFanPolygon")
        return GetRunPolygons(m_zTriFans, "GetPolygonIndexBegin() <= iTriFan", iTriFan, nAllocatedIndex, aiPolygon);
    GTU_TRY_END
}

// As with the vector and parameter getters, a bad index raises through at(), and index 0 returns
// the placeholder.
std::array<double, 3> GtmDefaultPolygonSet::GetVertexCoord(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetVertexCoord")
        return m_zCoordinates.at(static_cast<size_t>(iVertex));
    GTU_TRY_END
}

std::array<double, 3> GtmDefaultPolygonSet::GetVector(int64_t iVector)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetVector")
        return m_zVectors.at(static_cast<size_t>(iVector));
    GTU_TRY_END
}

std::array<double, 2> GtmDefaultPolygonSet::GetParameter(int64_t iParameter)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetParameter")
        return m_zParameters.at(static_cast<size_t>(iParameter));
    GTU_TRY_END
}

uint64_t GtmDefaultPolygonSet::GetAllPolygonGroupIndex(uint64_t nAllocatedIndex, int64_t* aiGroup)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllPolygonGroupIndex")
        return GtmPolygonIndexUtil::GetAllIndex(1, static_cast<int64_t>(m_zPolygonGroups.size()), nAllocatedIndex,
                                                aiGroup);
    GTU_TRY_END
}

// Returned is the group's full size, whatever the room: a group of 5 with room 3 copies 3 and
// returns 5. Group 0 is the empty placeholder and gives 0.
uint64_t GtmDefaultPolygonSet::GetAllPolygonIndexInPolygonGroup(int64_t iGroup, uint64_t nAllocatedIndex,
                                                                int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::GetAllPolygonIndexInPolygonGroup")
        const std::vector<int64_t>& group = m_zPolygonGroups.at(static_cast<size_t>(iGroup));
        if (nAllocatedIndex != 0) GTU_REQUIRE(aiPolygon != nullptr, "aiPolygon != NULL");
        std::copy_n(group.begin(), std::min<uint64_t>(nAllocatedIndex, group.size()), aiPolygon);
        return group.size();
    GTU_TRY_END
}

// The first argument is not used. Both passes start at entry 0, so the placeholders are changed
// along with the real entries, and a later Clear keeps them as they then are. The uv parameters
// stay untouched.
void GtmDefaultPolygonSet::Transform(double, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmDefaultPolygonSet::Transform")
        GtmPolygonIndexUtil::TransformTriples(adMatrix, m_zCoordinates.data(), m_zCoordinates.size(), 1.0);
        GtmPolygonIndexUtil::TransformTriples(adMatrix, m_zVectors.data(), m_zVectors.size(), 0.0);
    GTU_TRY_END
}

GtmArchive& operator>>(GtmArchive& ar, GtmDefaultPolygonSet& set)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive&, GtmDefaultPolygonSet&)")
        GtmPolygonSetArchiveReader reader(ar);
        reader.ReadPolygonSet(&set);
        return ar;
    GTU_TRY_END
}

} // namespace gtl
