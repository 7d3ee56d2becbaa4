/*
 * Navigates, annotates and checks a triangle mesh whose records are spread over sections. A signed
 * 64-bit index is turned into a section and a record there, and an empty reference stands for a
 * slot not in use; the corner, edge and fan queries build on that step. Copies of one vertex are
 * joined by links, so queries around a vertex first move to its representative. Named work
 * channels live in the sections, while the mesh holds the name tables that map a name to a channel
 * id. The full check uses the same queries and tests layout first, since the later steps index the
 * tables by it.
 */
#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace gtl {

// Null until set from outside, so NotifySectionChanged tests it before calling; it receives the
// owner element of a bound section.
GtmEpSectionChangedHook GtmEpSectionChanged = nullptr;

// The name under which a released work channel waits for reuse: size 8 gives
// "GTM_EP_WORK_DATA_CACHE_SIZE_8". ReleaseWorkData writes it and CreateWorkData searches for it,
// so both must build it here.
std::string GtxMakeEpWorkDataCacheSizeKey(long nElementSize)
{
    // The prefix takes 28 characters and a 64-bit long at most 20 with its sign, so the text and
    // its terminator fit.
    char acName[64];
    std::snprintf(acName, sizeof acName, "GTM_EP_WORK_DATA_CACHE_SIZE_%ld", nElementSize);
    return acName;
}

namespace {

// The order is triangle, edge, vertex, the reverse of the kind numbers; EnsureSequentialIndex
// pairs it with kinds 2, 1, 0.
constexpr const char* kSequentialNames[3]
    = {"GtmTriangleSequentialIndex", "GtmEdgeSequentialIndex", "GtmVertexSequentialIndex"};

} // namespace

bool GtmEpMultiTriangle::OnCreate(GtmPolygonVolume*)
{
    return true;
}

// ---- accessors ---------------------------------------------------------------------------------

GtmEpPrimitiveRef GtmEpMultiTriangle::Ref(uint32_t nKind, int64_t g) const
{
    // A negative index names no section and gives an empty reference without calling the failure
    // hook; callers that treat this as an error report it themselves.
    GtmEpSection* pSection = GetSectionOf(g);
    if (pSection == nullptr) return {};
    const uint16_t l = GetLocalIndexOf(g);
    void* pRecord = nullptr;
    // Kind 0 is a vertex, 1 an edge, and everything else is taken as a triangle. The in-use test
    // comes before the address is taken, so a free slot is never handed out.
    switch (nKind) {
    case 0:
        if (pSection->IsVertexLive(l)) pRecord = &pSection->m_vertices[l];
        break;
    case 1:
        if (pSection->IsEdgeInUse(l)) pRecord = &pSection->m_edges[l];
        break;
    default:
        if (pSection->IsTriangleInUse(l)) pRecord = &pSection->m_triangles[l];
        break;
    }
    if (pRecord == nullptr) return {};
    // Index 65541, for example, is section 2, local 5, because 2 x 32768 + 5 = 65541.
    return {this, pSection, static_cast<uint64_t>(GetSectionIndexOf(g)), l, pRecord};
}

GtmEpPrimitiveRef GtmEpMultiTriangle::GetVertexRef(int64_t g) const
{
    return Ref(0, g);
}
GtmEpPrimitiveRef GtmEpMultiTriangle::GetEdgeRef(int64_t g) const
{
    return Ref(1, g);
}
GtmEpPrimitiveRef GtmEpMultiTriangle::GetTriangleRef(int64_t g) const
{
    return Ref(2, g);
}

GtmEpPrimitiveRef GtmEpMultiTriangle::GetRepresentativeVertex(const GtmEpPrimitiveRef& vertex) const
{
    // A link of zero or less marks a vertex that is its own representative, so the reference goes
    // back as it came. Only a positive link has to be followed.
    if (vertex.IsEmpty() || vertex.Vertex()->iLink <= 0) return vertex;
    return GetVertexRef(ResolveVertexIndexChecked(vertex.GetGlobalIndex()));
}

void GtmEpMultiTriangle::StepVertexLink(GtmEpPrimitiveRef& vertex) const
{
    // Link 0 means the vertex is in no ring, so the reference stays put. INT64_MIN is excluded
    // because its negation below would overflow.
    if (vertex.IsEmpty() || vertex.Vertex()->iLink == 0 || vertex.Vertex()->iLink == INT64_MIN) return;
    const int64_t iLink = vertex.Vertex()->iLink;
    // Copies link onward with positive values and the representative links back into the ring with
    // a negative one, so repeated steps go round: a link of -7 leads to vertex 7.
    vertex = GetVertexRef(iLink > 0 ? iLink : -iLink);
}

bool GtmEpMultiTriangle::GetVertexCoordAsFloat(int64_t g, float* pXyz) const
{
    if (pXyz == nullptr || GetVertexRef(g).IsEmpty()) return GtxEpFail();
    // The coordinates go through a local array, so the caller's buffer is unchanged when the read
    // fails.
    float xyz[3];
    if (!GetRecordCoordAsFloat(g, xyz)) return GtxEpFail();
    std::memcpy(pXyz, xyz, sizeof xyz);
    return true;
}

namespace {

// Corners of a primitive in use: section index x 32768 + the slot's local vertex, resolved on request.
bool Corners(const GtmEpMultiTriangle& mesh, const GtmEpPrimitiveRef& ref, const std::vector<uint32_t>& slots, size_t n,
             int64_t* pOut, bool bResolve)
{
    for (size_t k = 0; k < n; ++k) {
        // Slots hold n local vertices per primitive, so triangle 4 uses slots 12 to 14. The result
        // is numbered in the primitive's own section: local vertex 9 in section 2 becomes 65545.
        pOut[k] = static_cast<int64_t>(ref.nSectionIndex) * GTM_EP_LOCAL_LIMIT
            + GtmEpSlotVertex(slots[n * ref.nLocalIndex + k]);
        // Two sections can hold copies of one vertex, and resolving gives both the same index. A
        // vertex that is not live or has no positive link keeps its stored index.
        if (bResolve) {
            const GtmEpPrimitiveRef v = mesh.GetVertexRef(pOut[k]);
            if (!v.IsEmpty() && v.Vertex()->iLink > 0) pOut[k] = mesh.ResolveVertexIndex(pOut[k]);
        }
    }
    return true;
}

} // namespace

bool GtmEpMultiTriangle::GetTriangleVertexIndex(int64_t g, int64_t* pOut, bool bResolve) const
{
    // Zeroed before the checks so a failure leaves defined values. Since 0 is also a usable index,
    // callers must test the result and not the output.
    if (pOut != nullptr) pOut[0] = pOut[1] = pOut[2] = 0;
    const GtmEpPrimitiveRef ref = GetTriangleRef(g);
    if (pOut == nullptr || ref.IsEmpty()) return GtxEpFail();
    return Corners(*this, ref, ref.pSection->m_triangleSlots, 3, pOut, bResolve);
}

bool GtmEpMultiTriangle::GetEdgeVertexIndex(int64_t g, int64_t* pOut, bool bResolve) const
{
    if (pOut != nullptr) pOut[0] = pOut[1] = 0;
    const GtmEpPrimitiveRef ref = GetEdgeRef(g);
    if (pOut == nullptr || ref.IsEmpty()) return GtxEpFail();
    return Corners(*this, ref, ref.pSection->m_edgeSlots, 2, pOut, bResolve);
}

// An edge that is not in use simply gives an empty list here; GetEdgeTriangleIndex is the variant
// that reports it as a failure.
void GtmEpMultiTriangle::EdgeTriangles(int64_t g, std::vector<int64_t>& triangles) const
{
    triangles.clear();
    const GtmEpPrimitiveRef ref = GetEdgeRef(g);
    if (ref.IsEmpty()) return;
    const auto* pEdge = static_cast<const GtmEpEdgeRecord*>(ref.pRecord);
    // Triangles are stored in one of two forms. With the list marker the edge's list already holds
    // global indices and may have more than two; otherwise two 16-bit references are decoded
    // relative to the section.
    if (GtmEpIsListMarker(pEdge->iFirstTriangle)) {
        if (pEdge->pList != nullptr) triangles = *pEdge->pList;
        return;
    }
    triangles.reserve(2);
    const auto iSection = static_cast<int64_t>(ref.nSectionIndex);
    for (int16_t r : {pEdge->iFirstTriangle, pEdge->iSecondTriangle}) {
        const int64_t t = ref.pSection->DecodeRef16(r, iSection);
        // A reference that decodes to a negative value names no triangle and is dropped, so a
        // border edge yields one entry.
        if (t >= 0) triangles.push_back(t);
    }
}

bool GtmEpMultiTriangle::GetEdgeTriangleIndex(int64_t g, std::vector<int64_t>& triangles) const
{
    triangles.clear();
    if (GetEdgeRef(g).IsEmpty()) return GtxEpFail();
    EdgeTriangles(g, triangles);
    return true;
}

uint64_t GtmEpMultiTriangle::TotalRecords(uint32_t nKind) const
{
    // The total serves as a limit for walks along links and fans: a walk without repeats cannot
    // take more steps than there are slots.
    uint64_t n = 0;
    for (const GtmEpSection* p : m_sections)
        if (p != nullptr) n += p->GetRecordCount(nKind);
    return n;
}

namespace {

// The edges of a triangle, decoded in its section.
std::array<int64_t, 3> TriangleEdges(const GtmEpPrimitiveRef& t)
{
    // The reference must be a triangle in use, as the record is cast without a test. A decoded
    // edge can still be negative, which the edge queries then reject.
    const auto* pRecord = static_cast<const GtmEpTriangleRecord*>(t.pRecord);
    std::array<int64_t, 3> edges{};
    for (size_t k = 0; k < 3; ++k)
        edges[k] = t.pSection->DecodeRef16(pRecord->aEdges[k], static_cast<int64_t>(t.nSectionIndex));
    return edges;
}

} // namespace

// Collects the edges around the representative of g, so any copy in a ring gives the same answer.
// The triangle list may hold duplicates: inside a fan, each triangle is added once by each of its
// two edges at the vertex.
bool GtmEpMultiTriangle::GetVertexIncidence(int64_t g, std::vector<int64_t>& edges,
                                            std::vector<int64_t>* pTriangles) const
{
    edges.clear();
    if (pTriangles != nullptr) pTriangles->clear();
    if (GetVertexRecord(g) == nullptr) return GtxEpFail();
    const int64_t v = ResolveVertexIndexChecked(g);
    const GtmEpVertexRecord* pVertex = GetVertexRecord(v);
    if (pVertex == nullptr) return GtxEpFail();
    const int64_t iIncident = pVertex->iIncidentEdge;
    // A vertex without edges is a success with empty lists, not a failure.
    if (iIncident == GTM_EP_REF_FREE || iIncident == GTM_EP_REF_NONE) return true;
    std::vector<int64_t> triangles;
    // A vertex in list form needs no walk, and here every triangle of each edge is added, even
    // beyond two.
    if (GtmEpIsListMarker(iIncident)) {
        if (pVertex->pList == nullptr) return GtxEpFail();
        edges = *pVertex->pList;
        if (pTriangles != nullptr) {
            pTriangles->reserve(3 * edges.size());
            for (int64_t e : edges) {
                EdgeTriangles(e, triangles);
                pTriangles->insert(pTriangles->end(), triangles.begin(), triangles.end());
            }
        }
        return true;
    }
    edges.reserve(10);
    if (pTriangles != nullptr) pTriangles->reserve(30);
    // The fan is walked from the incident edge; a walk longer than the mesh's edge slots can only
    // come from circular references and ends with a failure.
    const uint64_t nLimit = TotalRecords(1) + 1;
    // The walk goes one way only, so an open fan is complete only if the incident edge lies at its
    // end. IsValid enforces this by requiring every edge to appear in the incidence of both its
    // ends.
    int64_t e = iIncident, iLeft = -1;
    for (uint64_t nSteps = 0;; ++nSteps) {
        if (nSteps > nLimit) return GtxEpFail();
        edges.push_back(e);
        // This only reports an unusually large fan, on each step from the thousandth edge on; the
        // walk itself goes on.
        if (edges.size() > 999) GtxCallEpFailureHook();
        EdgeTriangles(e, triangles);
        if (pTriangles != nullptr)
            for (size_t k = 0; k < triangles.size() && k < 2; ++k) pTriangles->push_back(triangles[k]);
        // Crosses to the triangle not just left: with triangles 12 and 15 on the edge and 12
        // behind, it goes to 15. At the start nothing is behind, so the first one is taken.
        int64_t iNext = -1;
        for (size_t k = 0; k < triangles.size() && k < 2; ++k)
            if (triangles[k] != iLeft) {
                iNext = triangles[k];
                break;
            }
        const GtmEpPrimitiveRef t = GetTriangleRef(iNext);
        // With no further triangle the reference is empty, which is the normal end of an open fan.
        if (t.IsEmpty()) break;
        int64_t iOther = -1;
        // Besides the current edge, a triangle has one other edge that meets v. The ends are
        // resolved before comparing because v is a representative while the edge may store a copy.
        for (int64_t candidate : TriangleEdges(t)) {
            if (candidate == e) continue;
            int64_t ends[2];
            if (GetEdgeVertexIndex(candidate, ends, true) && (ends[0] == v || ends[1] == v)) {
                iOther = candidate;
                break;
            }
        }
        // Arriving back at the incident edge closes the fan; stopping here keeps that edge from
        // being listed twice.
        if (iOther < 0 || iOther == iIncident) break;
        iLeft = iNext;
        e = iOther;
    }
    return true;
}

// Counts the edges around a vertex from any start edge, going both ways, and is stricter than
// GetVertexIncidence: a broken step is a failure here, not an end.
bool GtmEpMultiTriangle::WalkVertexFan(int64_t iVertex, int64_t iStartEdge, int64_t* pEdgeCount,
                                       bool* pNonManifold) const
{
    const int64_t v = ResolveVertexIndexChecked(iVertex);
    if (v < 0 || iStartEdge < 0 || pEdgeCount == nullptr || pNonManifold == nullptr) return GtxEpFail();
    *pNonManifold = false;
    *pEdgeCount = 1;
    const uint64_t nLimit = TotalRecords(1) + 1;
    std::vector<int64_t> triangles;
    // The start edge is counted once, before the passes. If an open fan has one edge on one side
    // of it and two on the other, the count is 1 + 1 + 2 = 4.
    for (int nDirection = 0; nDirection < 2; ++nDirection) {
        int64_t e = iStartEdge, iLeft = -1;
        size_t nTake = static_cast<size_t>(nDirection); // the second pass leaves by the other triangle
        for (uint64_t nSteps = 0;; ++nSteps) {
            if (nSteps > nLimit) return GtxEpFail(); // circular references
            if (GetEdgeRef(e).IsEmpty()) return GtxEpFail();
            EdgeTriangles(e, triangles);
            const auto* pEdge = static_cast<const GtmEpEdgeRecord*>(GetEdgeRef(e).pRecord);
            // More than two triangles on an edge leave no single way on, so the walk ends
            // successfully with the flag set. The count then covers only the edges reached so far.
            if (GtmEpIsListMarker(pEdge->iFirstTriangle) && triangles.size() > 2) {
                *pNonManifold = true;
                return true;
            }
            int64_t iNext = -1;
            // The start edge has no triangle behind it, so the pass number picks the way out. On a
            // border edge the second pass finds no triangle 1 and ends at once.
            if (nSteps == 0) {
                if (nTake < triangles.size()) iNext = triangles[nTake];
            } else {
                for (size_t k = 0; k < triangles.size() && k < 2; ++k)
                    if (triangles[k] != iLeft) {
                        iNext = triangles[k];
                        break;
                    }
            }
            if (iNext < 0) break; // an open end
            const GtmEpPrimitiveRef t = GetTriangleRef(iNext);
            if (t.IsEmpty()) return GtxEpFail();
            int64_t iOther = -1;
            for (int64_t candidate : TriangleEdges(t)) {
                if (candidate == e) continue;
                int64_t ends[2];
                if (!GetEdgeVertexIndex(candidate, ends, true)) return GtxEpFail();
                if (ends[0] == v || ends[1] == v) {
                    iOther = candidate;
                    break;
                }
            }
            if (iOther < 0) return GtxEpFail();
            // Tested before the count grows: six edges in a closed fan give 1 + 5, and the sixth
            // triangle leads back here. The second pass is then not needed.
            if (iOther == iStartEdge) return true; // closed fan
            ++*pEdgeCount;
            iLeft = iNext;
            e = iOther;
        }
    }
    return true;
}

// ---- work data and channels --------------------------------------------------------------------

bool GtmEpMultiTriangle::FindWorkData(uint32_t nKind, const char* acName, uint32_t* pId) const
{
    if (pId == nullptr || acName == nullptr || nKind > 2) return GtxEpFail();
    // Freed entries have a negative id and are skipped whatever their name. A miss is a plain
    // false without the hook, and the id is then the table size.
    const auto& names = m_workNames[nKind];
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].iId >= 0 && names[i].strName == acName) {
            *pId = static_cast<uint32_t>(i);
            return true;
        }
    *pId = static_cast<uint32_t>(names.size());
    return false;
}

// Follows the same contract as FindWorkData, on the names of the additional channels.
bool GtmEpMultiTriangle::FindAdditionalData(uint32_t nKind, const char* acName, uint32_t* pId) const
{
    if (pId == nullptr || acName == nullptr || nKind > 2) return GtxEpFail();
    const auto& names = m_additionalNames[nKind];
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].iId >= 0 && names[i].strName == acName) {
            *pId = static_cast<uint32_t>(i);
            return true;
        }
    *pId = static_cast<uint32_t>(names.size());
    return false;
}

bool GtmEpMultiTriangle::GetWorkDataSize(uint32_t nKind, uint32_t nId, int32_t* pSize) const
{
    if (pSize != nullptr) *pSize = 0;
    // Section 0 answers for the whole mesh, because CreateWorkData gives each section the same
    // element size under the same id.
    GtmEpSection* pFirst = GetSection(0);
    if (pFirst == nullptr) return GtxEpFail();
    return pFirst->GetWorkDataSize(nKind, nId, pSize);
}

bool GtmEpMultiTriangle::GetAdditionalDataType(uint32_t nKind, uint32_t nId, uint32_t* pType) const
{
    if (pType != nullptr) *pType = GTM_EP_NO_CHANNEL_TYPE;
    GtmEpSection* pFirst = GetSection(0);
    if (pFirst == nullptr) return GtxEpFail();
    return pFirst->GetAdditionalDataType(nKind, nId, pType);
}

const uint8_t* GtmEpMultiTriangle::GetAdditionalDataPtr(uint32_t nKind, int64_t g, uint32_t nId) const
{
    GtmEpSection* pSection = GetSectionOf(g);
    if (pSection == nullptr) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return pSection->GetAdditionalDataPtr(nKind, GetLocalIndexOf(g), nId);
}

bool GtmEpMultiTriangle::CopyAdditionalData(uint32_t nKind, int64_t g, uint32_t nId, void* pBytes) const
{
    if (pBytes == nullptr) return GtxEpFail();
    const uint8_t* p = GetAdditionalDataPtr(nKind, g, nId);
    uint32_t nType = 0, nOwnType = 0;
    if (p == nullptr || !GetAdditionalDataType(nKind, nId, &nType)) return GtxEpFail();
    // The mesh's type comes from its first section; the element's own channel must have it, or
    // the copy would pass the element's end.
    if (!GetSectionOf(g)->GetAdditionalDataType(nKind, nId, &nOwnType) || nOwnType != nType) return GtxEpFail();
    const int32_t iSize = GtmEpAdditionalData::GetTypeSize(nType);
    // The buffer must have room for one element of the channel's type. A type of size zero or less
    // copies nothing and still succeeds.
    if (iSize > 0) std::memcpy(pBytes, p, static_cast<size_t>(iSize));
    return true;
}

bool GtmEpMultiTriangle::CreateWorkData(uint32_t nKind, const char* acName, int32_t iElementSize, uint32_t* pId)
{
    if (pId == nullptr || acName == nullptr || nKind > 2) return GtxEpFail();
    *pId = 0;
    auto& names = m_workNames[nKind];
    uint32_t nFound = 0;
    // A name already in use is refused, but the caller still gets the existing id.
    if (FindWorkData(nKind, acName, &nFound)) {
        *pId = nFound;
        return GtxEpFail();
    }
    if (m_bWorkDataCache) {
        const std::string strKey = GtxMakeEpWorkDataCacheSizeKey(iElementSize);
        uint32_t nCached = 0;
        // Only a released channel of exactly the same element size matches. Giving it the new name
        // takes it out of the pool.
        if (FindWorkData(nKind, strKey.c_str(), &nCached)) {
            *pId = nCached;
            names[nCached].strName = acName;
            bool bOk = true;
            // The reused channel still holds the former user's values, so it is cleared in each
            // section. A section that fails does not stop the others, and the new name stays in
            // place.
            for (GtmEpSection* p : m_sections)
                if (p != nullptr && !p->ClearAllWorkData(nKind, nCached)) {
                    GtxCallEpFailureHook();
                    bOk = false;
                }
            return bOk;
        }
    }
    // The id must equal the position in the table, so the first freed position is reused before
    // the table grows.
    uint32_t nId = static_cast<uint32_t>(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].iId < 0) {
            nId = static_cast<uint32_t>(i);
            break;
        }
    for (GtmEpSection* p : m_sections) {
        if (p != nullptr && !p->CreateWorkData(nKind, nId, iElementSize)) {
            GtxCallEpFailureHook();
            if (!ReleaseWorkData(nKind, nId)) GtxCallEpFailureHook();
            return false;
        }
    }
    // The name is entered only now, so a new channel cannot be found by name before the sections
    // have it.
    if (nId == names.size())
        names.push_back({acName, static_cast<int32_t>(nId)});
    else
        names[nId] = {acName, static_cast<int32_t>(nId)};
    *pId = nId;
    return true;
}

bool GtmEpMultiTriangle::ReleaseWorkData(uint32_t nKind, uint32_t nId)
{
    if (nKind > 2) return GtxEpFail();
    auto& names = m_workNames[nKind];
    // With the cache on, the sections keep their storage and only the name changes. The id stays
    // in use, so FindWorkData can find the entry under its size key; if two of one size wait, the
    // lower position is taken first.
    if (m_bWorkDataCache) {
        int32_t iSize = 0;
        if (nId >= names.size() || !GetWorkDataSize(nKind, nId, &iSize)) return GtxEpFail();
        names[nId].strName = GtxMakeEpWorkDataCacheSizeKey(iSize);
        return true;
    }
    bool bOk = true;
    for (GtmEpSection* p : m_sections)
        if (p != nullptr && !p->RemoveWorkData(nKind, nId)) bOk = false;
    if (nId >= names.size()) return GtxEpFail();
    if (names[nId].iId < 0) bOk = GtxEpFail();
    // The entry is emptied but not erased, since erasing would shift the ids of the channels
    // behind it.
    names[nId].strName.clear();
    names[nId].iId = -1;
    return bOk;
}

void GtmEpMultiTriangle::EnsureSequentialIndex()
{
    if (!m_bSequentialIndexWanted) return;
    const uint32_t aKinds[3] = {2, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        uint32_t nId = 0;
        // The search comes first because CreateWorkData refuses a name in use, as happens when the
        // channels came with a mesh that was read. Elements are 8 bytes.
        if (!FindWorkData(aKinds[i], kSequentialNames[i], &nId)
            && !CreateWorkData(aKinds[i], kSequentialNames[i], 8, &nId)) {
            GtxCallEpFailureHook();
            return;
        }
        m_aSequentialChannels[i] = nId;
    }
    // Reached only when all three channels exist: whatever the tables held is dropped and each
    // kind is marked for rebuilding.
    m_abSequentialRebuild.fill(true);
    for (auto& table : m_sequentialTables) table.clear();
}

// ---- notifications -----------------------------------------------------------------------------

bool GtmEpMultiTriangle::NotifySectionChanged(int64_t iSection, bool bKeepIndexLists)
{
    GtmEpSection* pSection = GetSection(iSection);
    if (pSection == nullptr) return GtxEpFail();
    // Callers that know the index lists still hold pass true to keep them.
    if (!bKeepIndexLists) pSection->ClearIndexLists();
    if (GtmEpSectionChanged != nullptr && pSection->m_bBound) GtmEpSectionChanged(pSection->m_pOwnerElement);
    return true;
}

void GtmEpMultiTriangle::OnGeometryChanged()
{
    m_bJournalChanged = true;
    // Only the first change after recording began moves the numbers: first 5 and second 2 become
    // first 0 and second 5. Further changes leave them alone.
    if (m_bJournalRecording) {
        m_bJournalRecording = false;
        m_nJournalSecond = m_nJournalFirst;
        m_nJournalFirst = 0;
    }
    for (size_t i = 0; i < m_sections.size(); ++i) NotifySectionChanged(static_cast<int64_t>(i), false);
}

// ---- iteration ---------------------------------------------------------------------------------

bool GtmEpMultiTriangle::Qualifies(uint32_t nKind, int64_t g) const
{
    const GtmEpPrimitiveRef ref = Ref(nKind, g);
    // A vertex with a positive link is passed over, so an iteration meets each ring once, at its
    // representative.
    return !ref.IsEmpty() && (nKind != 0 || ref.Vertex()->iLink <= 0);
}

// Gives the next index in use after g, in section tree order, or the end marker. Negative indices
// and the end marker come back unchanged.
int64_t GtmEpMultiTriangle::Advance(uint32_t nKind, int64_t g) const
{
    const int64_t iEnd = GetEndMarker();
    if (g < 0 || g >= iEnd) return g;
    const auto nSlots = static_cast<int64_t>(m_sections.size());
    int64_t s = GetSectionIndexOf(g);
    int64_t l = GetLocalIndexOf(g);
    for (;;) {
        const GtmEpSection* pSection = GetSection(s);
        const auto n = static_cast<int64_t>(pSection != nullptr ? pSection->GetRecordCount(nKind) : 0);
        // With 10 slots and local index 9 this gives 10, which is past the end, so the search
        // moves to local 0 of the next section that has slots.
        if (l < n) ++l;
        if (l >= n) {
            // The next section in tree order that has slots of this kind.
            for (;;) {
                s = GetNextSectionIndex(s);
                if (s >= nSlots || s < 0) return iEnd;
                const GtmEpSection* pNext = GetSection(s);
                if (pNext != nullptr && pNext->GetRecordCount(nKind) != 0) break;
            }
            l = 0;
        }
        const int64_t iCandidate = s * GTM_EP_LOCAL_LIMIT + l;
        // A candidate that does not qualify becomes the position from which the next round steps
        // on.
        if (Qualifies(nKind, iCandidate)) return iCandidate;
    }
}

// ---- archive -----------------------------------------------------------------------------------

void GtmEpMultiTriangle::ReadMesh(GtmArchive& ar, bool bWithSections)
{
    Read(ar, bWithSections);
    // Read can replace the sections, so their back pointers are set before anything uses them. The
    // sequential channels come last, as they need both the sections and the name tables in place.
    PointSectionsHere();
    m_bJournalRecording = m_bJournalChanged = false;
    m_nJournalFirst = m_nJournalSecond = 0;
    EnsureSequentialIndex();
}

void GtmEpMultiTriangle::WriteMesh(GtmArchive& ar, bool bWithSections)
{
    Write(ar, bWithSections);
    PointSectionsHere();
}

// ---- full check --------------------------------------------------------------------------------

bool GtmEpMultiTriangle::CheckLayoutAndChannels() const
{
    if (!m_bFixed || !m_bComplete) return false;
    // The limits on the bit counts stand before the shifts that use them, so no shift is out of
    // range. Root bits 3 mean 8 roots, and index bits 16 mean a mask of 65535.
    if (m_nRootCount < 8 || m_nSectionCount < m_nRootCount || m_nRootBits < 3 || m_nIndexBits < m_nRootBits
        || m_nRootBits >= 63 || m_nRootCount != (uint64_t{1} << m_nRootBits) || m_nIndexBits >= 64
        || m_nSectionMask != (uint64_t{1} << m_nIndexBits) - 1 || m_nodeCodes.size() != m_nRootCount
        || m_boxNodes.size() != m_nRootCount || m_sections.size() != m_nSectionCount)
        return false;
    GtmEpSection* pFirst = GetSection(0);
    if (pFirst == nullptr) return false;
    // Section 0 is the pattern: each name in use must have a channel there, and the other sections
    // must match its channel count.
    for (uint32_t k = 0; k < 3; ++k) {
        const GtmEpAdditionalData* pData = pFirst->m_additionalData[k]->GetData();
        const GtmEpAdditionalData* pWork = pFirst->m_workData[k]->GetData();
        if (pData == nullptr || pWork == nullptr) return false;
        for (const GtmEpDataNameEntry& e : m_additionalNames[k])
            if (e.iId >= 0 && !pData->HasData(static_cast<uint32_t>(e.iId))) return false;
        for (const GtmEpDataNameEntry& e : m_workNames[k])
            if (e.iId >= 0 && !pWork->HasData(static_cast<uint32_t>(e.iId))) return false;
        for (size_t i = 1; i < m_sections.size(); ++i) {
            const GtmEpAdditionalData* pOther = m_sections[i] ? m_sections[i]->m_additionalData[k]->GetData() : nullptr;
            if (pOther == nullptr || !pOther->HasSameChannelCount(*pData)) return false;
        }
    }
    return true;
}

namespace {

bool Contains(const GtmEpBox& outer, const GtmEpBox& inner)
{
    // Entries 0 to 2 are the low bounds and 3 to 5 the high ones; equal bounds count as contained.
    for (size_t a = 0; a < 3; ++a)
        if (outer[a] > inner[a] || outer[a + 3] < inner[a + 3]) return false;
    return true;
}

} // namespace

bool GtmEpMultiTriangle::CheckBoxes(const GtmEpSectionRange& range) const
{
    GtmEpSectionRange lower, upper;
    if (!SplitRange(range, lower, upper)) return false;
    const GtmEpBoxNode& node = m_boxNodes[static_cast<size_t>(GetBoxNodeNumber(range))];
    // A valid node requires valid children or up-to-date section boxes below it.
    // InvalidateBoxNodesAbove relies on this when it stops at the first node already invalid.
    if (node.nValid == 1) {
        for (const GtmEpSectionRange& half : {lower, upper}) {
            if (IsSingleSectionRange(half)) {
                const GtmEpSection* p = GetSection(half.iLast);
                if (p == nullptr || p->m_bBoxOutOfDate || !Contains(node.box, p->m_box)) return false;
            } else {
                const GtmEpBoxNode& child = m_boxNodes[static_cast<size_t>(GetBoxNodeNumber(half))];
                if (child.nValid != 1 || !Contains(node.box, child.box)) return false;
            }
        }
    }
    // The descent continues below an invalid node too, since its children may be valid. Single
    // sections have no node and end the recursion.
    for (const GtmEpSectionRange& half : {lower, upper})
        if (!IsSingleSectionRange(half) && !CheckBoxes(half)) return false;
    return true;
}

bool GtmEpMultiTriangle::IsValid()
{
    if (!CheckLayoutAndChannels()) return GtxEpFail();
    // A sequential table in use (its blocks times the length of its first block) has room for
    // every triangle, edge or vertex of the mesh.
    for (size_t i = 0; i < m_sequentialTables.size(); ++i) {
        const std::vector<std::vector<int64_t>>& table = m_sequentialTables[i];
        if (table.empty()) continue;
        const uint64_t nRoom = static_cast<uint64_t>(table.size()) * table.front().size();
        const int64_t nCount = GetCount(static_cast<uint32_t>(2 - i), GetRootRange()); // triangles, edges, vertices
        if (nCount < 0 || static_cast<uint64_t>(nCount) > nRoom) return GtxEpFail();
    }
    for (size_t i = 0; i < m_sections.size(); ++i) {
        GtmEpSection* p = m_sections[i];
        if (p == nullptr || p->m_pOwner != this || !p->IsValid(static_cast<int64_t>(i))) return GtxEpFail();
    }
    const std::array<int64_t, 3> cached = m_aCachedCounts;
    for (uint32_t k = 0; k < 3; ++k) {
        if (cached[k] < 0) continue;
        // A negative entry stands for an unknown count, so GetCount has to count afresh. The old
        // value is put back before the comparison, so a failed check leaves the cache as it was.
        m_aCachedCounts[k] = -1;
        const int64_t n = GetCount(k, GetRootRange());
        m_aCachedCounts[k] = cached[k];
        if (n != cached[k]) return GtxEpFail();
    }
    for (const GtmEpBoxNode& node : m_boxNodes)
        if (node.nValid > 1) return GtxEpFail();
    if (!CheckBoxes(GetRootRange())) return GtxEpFail();
    const GtmEpBoxNode& whole = m_boxNodes[static_cast<size_t>(GetBoxNodeNumber(GetRootRange()))];
    if (whole.nValid == 1)
        for (size_t a = 0; a < 3; ++a)
            if (whole.box[a] > whole.box[a + 3]) return GtxEpFail();
    // Starts at 1 because node 0 is unused.
    for (size_t i = 1; i < m_nodeCodes.size(); ++i)
        if (m_nodeCodes[i] > 2) return GtxEpFail();
    // Vertices: rings end at themselves, incidences name the vertex.
    std::vector<int64_t> edges, triangles;
    for (int64_t v = BeginIndex(0); v != GetEndMarker(); v = Advance(0, v)) {
        const GtmEpVertexRecord* p = GetVertexRecord(v);
        if (ResolveVertexIndexChecked(v) != v || p->iLink > 0) return GtxEpFail();
        if (p->iLink < 0) {
            if (p->iLink == INT64_MIN) return GtxEpFail();
            // From the representative's negative link, the positive links must lead back to it. If
            // 5 holds -9, 9 holds 12 and 12 holds 5, the walk goes 9, 12, 5 and ends at v.
            int64_t g = -p->iLink;
            if (g == v) return GtxEpFail();
            for (uint64_t nSteps = 0;; ++nSteps) {
                const GtmEpVertexRecord* q = GetVertexRecord(g);
                if (q == nullptr || nSteps > TotalRecords(0)) return GtxEpFail();
                if (q->iLink <= 0) break;
                g = q->iLink;
            }
            if (g != v) return GtxEpFail();
        }
        if (!GetVertexIncidence(v, edges, &triangles)) return GtxEpFail();
        for (int64_t e : edges) {
            int64_t ends[2];
            if (!GetEdgeVertexIndex(e, ends, true) || (ends[0] != v && ends[1] != v)) return GtxEpFail();
        }
        for (int64_t t : triangles) {
            int64_t corners[3];
            if (!GetTriangleVertexIndex(t, corners, true) || (corners[0] != v && corners[1] != v && corners[2] != v))
                return GtxEpFail();
        }
    }
    // Edges: live ends whose incidences include the edge; triangles in use.
    for (int64_t e = BeginIndex(1); e != GetEndMarker(); e = Advance(1, e)) {
        int64_t ends[2];
        if (!GetEdgeVertexIndex(e, ends, true)) return GtxEpFail();
        for (int64_t v : ends) {
            if (GetVertexRef(v).IsEmpty() || !GetVertexIncidence(v, edges, nullptr)) return GtxEpFail();
            // The reverse of the vertex check above: an edge missing from the incidence of an end
            // would be lost to every query around that vertex.
            if (std::find(edges.begin(), edges.end(), e) == edges.end()) return GtxEpFail();
        }
        if (!GetEdgeTriangleIndex(e, triangles)) return GtxEpFail();
        for (int64_t t : triangles)
            if (GetTriangleRef(t).IsEmpty()) return GtxEpFail();
    }
    // Triangles: three distinct edges, each of which lists the triangle.
    for (int64_t t = BeginIndex(2); t != GetEndMarker(); t = Advance(2, t)) {
        const std::array<int64_t, 3> tEdges = TriangleEdges(GetTriangleRef(t));
        if (tEdges[0] == tEdges[1] || tEdges[1] == tEdges[2] || tEdges[0] == tEdges[2]) return GtxEpFail();
        for (int64_t e : tEdges) {
            if (!GetEdgeTriangleIndex(e, triangles)) return GtxEpFail();
            if (std::find(triangles.begin(), triangles.end(), t) == triangles.end()) return GtxEpFail();
        }
    }
    // Fans around every vertex that has an incident edge.
    for (int64_t v = BeginIndex(0); v != GetEndMarker(); v = Advance(0, v)) {
        const int64_t iEdge = GetVertexRecord(v)->iIncidentEdge;
        // A negative value is no edge to start from, so there is no fan to walk.
        if (iEdge < 0) continue;
        int64_t nCount = 0;
        bool bNonManifold = false;
        // Only success matters here; the count is unused and a non-manifold fan is accepted.
        if (!WalkVertexFan(v, iEdge, &nCount, &bNonManifold)) return GtxEpFail();
    }
    return true;
}

} // namespace gtl
