/*
 * Keeps one section of a triangle mesh: vertex, edge and triangle records with their coordinates,
 * corner slots and data channels, and the section's links in a tree of sections. Triangles and
 * edges name each other by 16-bit references that DecodeRef16 turns into mesh-wide indexes, while
 * pool lists owned by the records hold mesh-wide indexes directly. Refresh brings the box and the
 * live counts in step with changed records. IsValid and IsEqual look into other sections through
 * m_pOwner and fail without one. The archive operators handle the same fields in one fixed order,
 * and reading refuses counts and references that disagree.
 */
#include "qomall/qom/src/gtl_model/gtmepsection.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmultisection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>

namespace gtl {

namespace {

[[noreturn]] void Refuse()
{
    GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
}

// Gives the target its own copy of the source's entries, reusing a list it already holds. A null
// source releases the target's list instead of emptying it, because "no list" and "empty list" are
// different states in the archive form.
void CopyList(GtmEpRefListPool& pool, GtmEpRefList*& pTarget, const GtmEpRefList* pSource)
{
    if (pSource == nullptr) {
        pool.Release(pTarget);
        return;
    }
    if (pTarget == nullptr) pool.Acquire(pTarget);
    *pTarget = *pSource;
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

GtmEpEdgeRecord::GtmEpEdgeRecord(const GtmEpEdgeRecord& other)
    : iFirstTriangle(other.iFirstTriangle), iSecondTriangle(other.iSecondTriangle)
{
    // CopyList looks at the target first, so pList must already be null here; any other value
    // would be taken for a list the record owns.
    CopyList(GtmEpRefListPool::EdgePool(), pList, other.pList);
}

// The list changes hands without touching the pool. Being noexcept lets std::vector move the
// records when it grows; otherwise it would copy them and take a second list for each one that has
// one.
GtmEpEdgeRecord::GtmEpEdgeRecord(GtmEpEdgeRecord&& other) noexcept
    : pList(other.pList), iFirstTriangle(other.iFirstTriangle), iSecondTriangle(other.iSecondTriangle)
{
    // Without this both records would release the same list.
    other.pList = nullptr;
}

GtmEpEdgeRecord& GtmEpEdgeRecord::operator=(const GtmEpEdgeRecord& other)
{
    if (this != &other) {
        CopyList(GtmEpRefListPool::EdgePool(), pList, other.pList);
        iFirstTriangle = other.iFirstTriangle;
        iSecondTriangle = other.iSecondTriangle;
    }
    return *this;
}

GtmEpEdgeRecord& GtmEpEdgeRecord::operator=(GtmEpEdgeRecord&& other) noexcept
{
    // A self-move would otherwise release the list and then store the null that Release left
    // behind.
    if (this != &other) {
        GtmEpRefListPool::EdgePool().Release(pList);
        pList = other.pList;
        other.pList = nullptr;
        iFirstTriangle = other.iFirstTriangle;
        iSecondTriangle = other.iSecondTriangle;
    }
    return *this;
}

// A list is released whenever one is held (reading keeps "list" and "marker" together).
GtmEpEdgeRecord::~GtmEpEdgeRecord()
{
    GtmEpRefListPool::EdgePool().Release(pList);
}

GtmEpVertexRecord::GtmEpVertexRecord(const GtmEpVertexRecord& other)
    : nCachedRepresentative(other.nCachedRepresentative), iLink(other.iLink), iIncidentEdge(other.iIncidentEdge)
{
    // Vertex records must stay with the vertex pool in every copy, move and release. The edge pool
    // would not recognise one of these slot lists by its address and would delete it as a heap
    // list.
    CopyList(GtmEpRefListPool::VertexPool(), pList, other.pList);
}

GtmEpVertexRecord::GtmEpVertexRecord(GtmEpVertexRecord&& other) noexcept
    : nCachedRepresentative(other.nCachedRepresentative), iLink(other.iLink), iIncidentEdge(other.iIncidentEdge),
      pList(other.pList)
{
    other.pList = nullptr;
}

GtmEpVertexRecord& GtmEpVertexRecord::operator=(const GtmEpVertexRecord& other)
{
    if (this != &other) {
        CopyList(GtmEpRefListPool::VertexPool(), pList, other.pList);
        nCachedRepresentative = other.nCachedRepresentative;
        iLink = other.iLink;
        iIncidentEdge = other.iIncidentEdge;
    }
    return *this;
}

GtmEpVertexRecord& GtmEpVertexRecord::operator=(GtmEpVertexRecord&& other) noexcept
{
    if (this != &other) {
        GtmEpRefListPool::VertexPool().Release(pList);
        pList = other.pList;
        other.pList = nullptr;
        nCachedRepresentative = other.nCachedRepresentative;
        iLink = other.iLink;
        iIncidentEdge = other.iIncidentEdge;
    }
    return *this;
}

GtmEpVertexRecord::~GtmEpVertexRecord()
{
    GtmEpRefListPool::VertexPool().Release(pList);
}

// ---- section ---------------------------------------------------------------------------------

GtmEpSection::GtmEpSection()
{
    // All six channel blocks exist from here on, so the other methods use these pointers without a
    // null test and check only the data the blocks return.
    for (size_t k = 0; k < 3; ++k) {
        m_additionalData[k] = std::make_unique<GtmEpOutOfCoreAdditionalData>(0);
        m_workData[k] = std::make_unique<GtmEpOutOfCoreAdditionalData>(0);
    }
}

GtmEpSection::~GtmEpSection() = default;

// Counts the records in the tables, free ones included: 0 for vertices, 1 for edges, 2 for
// triangles. The live counts are kept apart in m_aLiveCounts.
size_t GtmEpSection::GetRecordCount(uint32_t nKind) const
{
    switch (nKind) {
    case 0: return m_vertices.size();
    case 1: return m_edges.size();
    case 2: return m_triangles.size();
    default: return 0;
    }
}

// Turns a 16-bit reference into a mesh-wide index. In section 2, r = 7 gives 2 *
// GTM_EP_LOCAL_LIMIT + 7, and r = -5 gives m_farRefs[5]. Entry 0 of the far table cannot be
// reached, because 0 is a local reference. A far reference beyond the table gives -1.
int64_t GtmEpSection::DecodeRef16(int16_t r, int64_t iOwnIndex) const
{
    if (r >= 0) return iOwnIndex * GTM_EP_LOCAL_LIMIT + r;
    if (r >= -30000) {
        // Widened before the sign changes, so that the negation is done in 32 bits.
        const size_t nEntry = static_cast<size_t>(-static_cast<int32_t>(r));
        return nEntry < m_farRefs.size() ? m_farRefs[nEntry] : -1;
    }
    return r; // none, free and list markers name no primitive
}

// Adds a channel sized for the records present now, free ones included, so that a local record
// index can address it. The element size follows from the type.
bool GtmEpSection::CreateAdditionalData(uint32_t nKind, uint32_t nId, uint32_t nType)
{
    if (nKind > 2) return GtxEpFail();
    GtmEpAdditionalData* pData = m_additionalData[nKind]->GetDataForModify();
    if (pData == nullptr) return GtxEpFail();
    return pData->CreateData(nId, nType, GtmEpAdditionalData::GetTypeSize(nType),
                             static_cast<uint32_t>(GetRecordCount(nKind)));
}

// Work channels carry no type, so the caller states the element size. They live in blocks of their
// own and are neither archived nor compared by IsEqual.
bool GtmEpSection::CreateWorkData(uint32_t nKind, uint32_t nId, int32_t iElementSize)
{
    if (nKind > 2) return GtxEpFail();
    GtmEpAdditionalData* pData = m_workData[nKind]->GetDataForModify();
    if (pData == nullptr) return GtxEpFail();
    return pData->CreateData(nId, GTM_EP_UNTYPED_CHANNEL, iElementSize, static_cast<uint32_t>(GetRecordCount(nKind)));
}

bool GtmEpSection::RemoveAdditionalData(uint32_t nKind, uint32_t nId)
{
    if (nKind > 2) return GtxEpFail();
    GtmEpAdditionalData* pData = m_additionalData[nKind]->GetDataForModify();
    return pData != nullptr ? pData->RemoveData(nId) : GtxEpFail();
}

bool GtmEpSection::RemoveWorkData(uint32_t nKind, uint32_t nId)
{
    if (nKind > 2) return GtxEpFail();
    GtmEpAdditionalData* pData = m_workData[nKind]->GetDataForModify();
    return pData != nullptr ? pData->RemoveData(nId) : GtxEpFail();
}

// Null stands both for a bad kind and for channel data that could not be had; only the bad kind
// calls the failure hook here.
const uint8_t* GtmEpSection::GetAdditionalDataPtr(uint32_t nKind, uint16_t nLocal, uint32_t nId)
{
    if (nKind > 2) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    const GtmEpAdditionalData* pData = m_additionalData[nKind]->GetData();
    return pData != nullptr ? pData->GetDataPtr(nLocal, nId) : nullptr;
}

bool GtmEpSection::GetAdditionalDataType(uint32_t nKind, uint32_t nId, uint32_t* pType)
{
    // Set before any check, so a caller that ignores the result still finds "no type" and not an
    // old value.
    if (pType != nullptr) *pType = GTM_EP_NO_CHANNEL_TYPE;
    if (nKind > 2) return GtxEpFail();
    const GtmEpAdditionalData* pData = m_additionalData[nKind]->GetData();
    return pData != nullptr ? pData->GetDataType(nId, pType) : GtxEpFail();
}

bool GtmEpSection::GetWorkDataSize(uint32_t nKind, uint32_t nId, int32_t* pSize)
{
    // Zeroed first for the same reason as the type in GetAdditionalDataType.
    if (pSize != nullptr) *pSize = 0;
    if (nKind > 2) return GtxEpFail();
    const GtmEpAdditionalData* pData = m_workData[nKind]->GetData();
    return pData != nullptr ? pData->GetDataSize(nId, pSize) : GtxEpFail();
}

bool GtmEpSection::ClearAllWorkData(uint32_t nKind, uint32_t nId)
{
    if (nKind > 2) return GtxEpFail();
    GtmEpAdditionalData* pData = m_workData[nKind]->GetDataForModify();
    return pData != nullptr ? pData->ClearAllData(nId) : GtxEpFail();
}

void GtmEpSection::ClearWorkData()
{
    // A block that yields no data is passed over, and the remaining kinds are still cleared.
    for (auto& pBlock : m_workData)
        if (GtmEpAdditionalData* pData = pBlock->GetDataForModify()) pData->Clear();
}

// Also cuts the links to parent and children, so links have to be set after the index.
void GtmEpSection::SetIndex(int64_t iIndex)
{
    m_iOwnIndex = iIndex;
    m_iParent = m_iFirstChild = m_iSecondChild = -1;
}

void GtmEpSection::ClearIndexLists()
{
    for (size_t k = 0; k < 3; ++k) {
        // A kind that is not marked present is taken to have empty lists already, which
        // IndexListsValid also demands.
        if (!m_abIndexPresent[k]) continue;
        m_rangeLists[k].clear();
        m_orderLists[k].clear();
        m_bucketLists[k].clear();
        m_abIndexPresent[k] = false;
    }
}

// Appends this section's index and those of all its descendants, each parent before its children.
// Section 0 with children 3 and 4 gives 0, 3, 4. On failure the vector may already hold part of
// the walk.
bool GtmEpSection::CollectSubtreeIndexes(std::vector<int64_t>& indexes) const
{
    if (m_pOwner == nullptr) return GtxEpFail();
    // Walked with an explicit stack, bounded by the slot count, so damaged links end the walk.
    const size_t nLimit = m_pOwner->GetSlotCount();
    std::vector<const GtmEpSection*> stack{this};
    size_t nVisited = 0;
    while (!stack.empty()) {
        const GtmEpSection* pSection = stack.back();
        stack.pop_back();
        // No tree can have more sections than the mesh has slots, so a higher count means that
        // links form a cycle or share a child.
        if (pSection->m_iOwnIndex < 0 || ++nVisited > nLimit) return GtxEpFail();
        indexes.push_back(pSection->m_iOwnIndex);
        // Only a section with both links at -1 is a leaf; with one link set, both children are
        // looked up and both must exist.
        if (pSection->m_iFirstChild == -1 && pSection->m_iSecondChild == -1) continue;
        const GtmEpSection* pFirst = m_pOwner->GetSection(pSection->m_iFirstChild);
        const GtmEpSection* pSecond = m_pOwner->GetSection(pSection->m_iSecondChild);
        if (pFirst == nullptr || pSecond == nullptr || pSecond->m_pOwner == nullptr) return GtxEpFail();
        // The second child goes on the stack first, so the first child's subtree is finished
        // before the second's begins.
        stack.push_back(pSecond);
        stack.push_back(pFirst);
    }
    return true;
}

// Call this after records or coordinates have changed. The box is marked out of date first, so a
// recompute that fails leaves it marked, and the counts then keep their old values.
bool GtmEpSection::Refresh(int64_t iOwnIndex)
{
    m_bBoxOutOfDate = true;
    if (!RecomputeBoundingBox()) return GtxEpFail();
    RecountLivePrimitives(iOwnIndex);
    return true;
}

// Rebuilds m_box from the vertices that are not free. A root section of a mesh that has been
// subdivided covers its whole subtree; any other section covers only itself.
bool GtmEpSection::RecomputeBoundingBox()
{
    const auto isEmpty = [](const GtmEpBox& b) { return b[0] > b[3] || b[1] > b[4] || b[2] > b[5]; };
    const auto centre = [](const GtmEpBox& b) {
        GtmEpBox c;
        // Collapses the box to its middle: limits of 2 and 6 on an axis both become 4. A section
        // left without vertices thus keeps a position but no extent, and repeating the step
        // changes nothing.
        for (size_t a = 0; a < 3; ++a) c[a] = c[a + 3] = (b[a] + b[a + 3]) * 0.5f;
        return c;
    };
    if (m_vertices.empty() && m_triangles.empty()) {
        if (!isEmpty(m_box)) m_box = centre(m_box);
        return true;
    }
    // Kept because m_box is overwritten next, and the old position is needed when no usable vertex
    // turns up.
    const GtmEpBox old = m_box;
    m_box = GtmEpEmptyBox();
    std::vector<int64_t> covered;
    // Roots hold the lowest indexes. When roots and sections are equal in number there are no
    // child sections, and the walk is saved.
    if (m_pOwner != nullptr && m_iOwnIndex >= 0 && static_cast<uint64_t>(m_iOwnIndex) < m_pOwner->GetRootCount()
        && m_pOwner->GetRootCount() != m_pOwner->GetSectionCount()) {
        if (!CollectSubtreeIndexes(covered)) return GtxEpFail();
    } else {
        covered.push_back(m_iOwnIndex);
    }
    // A section without an owner is read as holding float coordinates.
    const bool bFloat = m_pOwner == nullptr || m_pOwner->IsFloatCoordinates();
    bool bFound = false;
    for (int64_t iSection : covered) {
        // The section itself is taken directly and not looked up, so this also works while no mesh
        // owns it.
        const GtmEpSection* pSection
            = iSection == m_iOwnIndex ? this : (m_pOwner ? m_pOwner->GetSection(iSection) : nullptr);
        if (pSection == nullptr) continue;
        for (size_t v = 0; v < pSection->m_vertices.size(); ++v) {
            // Free records may still have old coordinates in the array, which would stretch the
            // box.
            if (pSection->m_vertices[v].iIncidentEdge == GTM_EP_REF_FREE) continue;
            float xyz[3];
            if (bFloat) {
                // A vertex beyond the end of the coordinate array is passed over instead of read:
                // vertex 4 needs at least 15 values.
                if (pSection->m_floatCoords.size() < 3 * v + 3) continue;
                std::memcpy(xyz, &pSection->m_floatCoords[3 * v], sizeof xyz);
            } else {
                if (pSection->m_doubleCoords.size() < 3 * v + 3) continue;
                for (size_t a = 0; a < 3; ++a) xyz[a] = static_cast<float>(pSection->m_doubleCoords[3 * v + a]);
            }
            for (size_t a = 0; a < 3; ++a) {
                m_box[a] = std::min(m_box[a], xyz[a]);
                m_box[a + 3] = std::max(m_box[a + 3], xyz[a]);
            }
            bFound = true;
        }
    }
    // A box that is a single point is widened along x so that it has some extent. At x = 2 the
    // margin is 0.00002, giving about 1.99998 to 2.00002. At x = 0 the relative margin is 0, so
    // the fixed margin of 0.00001 takes over.
    if (bFound && m_box[0] == m_box[3] && m_box[1] == m_box[4] && m_box[2] == m_box[5]) {
        const float e = std::fabs(m_box[0]) * 1e-5f;
        m_box[0] -= e;
        m_box[3] += e;
        if (m_box[0] == m_box[3]) {
            m_box[0] -= 1e-5f;
            m_box[3] += 1e-5f;
        }
    }
    if (!bFound) m_box = centre(old);
    m_bBoxOutOfDate = false;
    return true;
}

// Counts the records in use into m_aLiveCounts, in the order vertices, edges, triangles; the
// argument is not used. Too large a table calls the failure hook, but if the hook returns the
// counting goes on.
void GtmEpSection::RecountLivePrimitives(int64_t)
{
    if (m_triangles.size() > GTM_EP_MAX_RECORDS || m_edges.size() > GTM_EP_MAX_RECORDS
        || m_vertices.size() > GTM_EP_MAX_RECORDS)
        GtxCallEpFailureHook();
    size_t nTriangles = 0, nEdges = 0, nVertices = 0;
    for (size_t i = 0; i < m_triangles.size(); ++i) nTriangles += IsTriangleInUse(i) ? 1 : 0;
    for (size_t i = 0; i < m_edges.size(); ++i) nEdges += IsEdgeInUse(i) ? 1 : 0;
    // A vertex record with a positive iLink is left out although it is not free, so this count can
    // be lower than the number of vertices the box takes in.
    for (const GtmEpVertexRecord& v : m_vertices)
        nVertices += (v.iIncidentEdge != GTM_EP_REF_FREE && v.iLink <= 0) ? 1 : 0;
    m_aLiveCounts
        = {static_cast<uint16_t>(nVertices), static_cast<uint16_t>(nEdges), static_cast<uint16_t>(nTriangles)};
}

// Makes the target a detached copy. Record lists are copied entry by entry into lists of the
// target's own, and the tree links and own index are taken over as plain numbers. With no owner
// set, IsValid and IsEqual fail on the copy until a mesh takes it.
bool GtmEpSection::CopyTo(GtmEpSection& target)
{
    if (&target == this) return true;
    target.m_pOwner = nullptr;
    target.m_triangles = m_triangles;
    target.m_edges = m_edges;
    target.m_vertices = m_vertices;
    target.m_farRefs = m_farRefs;
    target.m_floatCoords = m_floatCoords;
    target.m_doubleCoords = m_doubleCoords;
    target.m_triangleSlots = m_triangleSlots;
    target.m_edgeSlots = m_edgeSlots;
    target.m_aLiveCounts = m_aLiveCounts;
    target.m_aReserved = m_aReserved;
    target.m_box = m_box;
    target.m_bBoxOutOfDate = m_bBoxOutOfDate;
    target.m_iParent = m_iParent;
    target.m_iFirstChild = m_iFirstChild;
    target.m_iSecondChild = m_iSecondChild;
    target.m_iOwnIndex = m_iOwnIndex;
    for (size_t k = 0; k < 3; ++k) {
        m_additionalData[k]->CopyTo(*target.m_additionalData[k]);
        m_workData[k]->CopyTo(*target.m_workData[k]);
        // The index lists are dropped, not copied; the target must look as if none had been made,
        // including any it held before.
        target.m_abIndexPresent[k] = false;
        target.m_rangeLists[k].clear();
        target.m_orderLists[k].clear();
        target.m_bucketLists[k].clear();
    }
    target.m_pOwnerElement = nullptr;
    target.m_bBound = false;
    return true;
}

// ---- validity and equality -------------------------------------------------------------------

namespace {

// The index lists of one kind obey their rules.
bool IndexListsValid(const GtmEpSection& s, size_t k)
{
    // Lists without the present mark would be skipped by ClearIndexLists and stay behind, so they
    // count as an error.
    if (!s.m_abIndexPresent[k])
        return s.m_rangeLists[k].empty() && s.m_orderLists[k].empty() && s.m_bucketLists[k].empty();
    if (s.m_rangeLists[k].empty()) return false;
    // Each pair stores its larger value first.
    for (const auto& [first, second] : s.m_rangeLists[k])
        if (!(second <= first)) return false;
    // The order list needs one entry for each live primitive, so a change in the live counts makes
    // the lists invalid until they are rebuilt or cleared.
    if (static_cast<int64_t>(s.m_orderLists[k].size()) != static_cast<int16_t>(s.m_aLiveCounts[k])) return false;
    // Sorting a copy brings equal entries together for the duplicate test and leaves the stored
    // order alone.
    std::vector<uint16_t> sorted = s.m_orderLists[k];
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    const auto& buckets = s.m_bucketLists[k];
    // There are 64 buckets whose values never fall from one to the next; equal neighbours are
    // allowed.
    return buckets.size() == 64 && std::is_sorted(buckets.begin(), buckets.end());
}

bool HasNoDuplicates(const std::vector<int64_t>& v)
{
    std::set<int64_t> seen;
    for (int64_t x : v)
        if (!seen.insert(x).second) return false;
    return true;
}

} // namespace

// Checks the section from the cheap tests to the costly ones: ownership, index lists, box and
// counts, channels, then every reference followed into whichever section it names. The first
// violation ends the check through the failure hook.
bool GtmEpSection::IsValid(int64_t iOwnIndex)
{
    if (m_iOwnIndex != iOwnIndex || m_pOwner == nullptr) return GtxEpFail();
    const GtmEpMultiSection& mesh = *m_pOwner;
    for (size_t k = 0; k < 3; ++k)
        if (!IndexListsValid(*this, k)) return GtxEpFail();
    // Recomputes box and counts in place and compares them with the stored values. A transient
    // mesh is spared this comparison.
    if (!mesh.IsTransient()) {
        const GtmEpBox box = m_box;
        const bool bOutOfDate = m_bBoxOutOfDate;
        const auto counts = m_aLiveCounts;
        const bool bRefreshed = Refresh(iOwnIndex);
        // A box already marked out of date may differ; one that claims to be current must match
        // exactly.
        const bool bSame = bRefreshed && m_aLiveCounts == counts && (bOutOfDate || m_box == box);
        // Put back whether the comparison succeeded or not, so that checking leaves the section
        // unchanged.
        m_box = box;
        m_bBoxOutOfDate = bOutOfDate;
        m_aLiveCounts = counts;
        if (!bSame) return GtxEpFail();
    }
    for (size_t k = 0; k < 3; ++k) {
        // Both blocks must yield data, even when they hold no channels.
        const GtmEpAdditionalData* pData = m_additionalData[k]->GetData();
        const GtmEpAdditionalData* pWork = m_workData[k]->GetData();
        if (pData == nullptr || pWork == nullptr || !pData->IsValid() || !pWork->IsValid()) return GtxEpFail();
    }
    // These helpers take mesh-wide indexes, so they also test primitives of other sections.
    // Negative values, such as a marker or a failed decode, count as not in use.
    const auto isLiveVertex = [&](int64_t g) {
        const GtmEpVertexRecord* p = g >= 0 ? mesh.GetVertexRecord(g) : nullptr;
        return p != nullptr && p->iIncidentEdge != GTM_EP_REF_FREE;
    };
    const auto isEdgeInUse = [&](int64_t g) {
        const GtmEpSection* p = g >= 0 ? mesh.GetSectionOf(g) : nullptr;
        return p != nullptr && p->IsEdgeInUse(GtmEpMultiSection::GetLocalIndexOf(g));
    };
    const auto isTriangleInUse = [&](int64_t g) {
        const GtmEpSection* p = g >= 0 ? mesh.GetSectionOf(g) : nullptr;
        return p != nullptr && p->IsTriangleInUse(GtmEpMultiSection::GetLocalIndexOf(g));
    };
    // A slot holds a local vertex; it is made mesh-wide with this section's index and then
    // resolved through the mesh before it is tested.
    const auto corner = [&](uint32_t nSlot) {
        return mesh.ResolveVertexIndexChecked(iOwnIndex * GTM_EP_LOCAL_LIMIT + GtmEpSlotVertex(nSlot));
    };
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        if (!IsTriangleInUse(t)) continue;
        for (size_t c = 0; c < 3; ++c)
            if (!isLiveVertex(corner(m_triangleSlots[3 * t + c]))) return GtxEpFail();
        for (int16_t r : m_triangles[t].aEdges) {
            // A triangle edge has no list form, so a marker here calls the hook; it then decodes
            // to a negative value and fails the next test.
            if (r < -30000) GtxCallEpFailureHook();
            if (!isEdgeInUse(DecodeRef16(r, iOwnIndex))) return GtxEpFail();
        }
    }
    for (size_t e = 0; e < m_edges.size(); ++e) {
        if (!IsEdgeInUse(e)) continue;
        if (!isLiveVertex(corner(m_edgeSlots[2 * e])) || !isLiveVertex(corner(m_edgeSlots[2 * e + 1])))
            return GtxEpFail();
        const GtmEpEdgeRecord& edge = m_edges[e];
        if (!GtmEpIsListMarker(edge.iFirstTriangle)) {
            const int64_t iFirst = DecodeRef16(edge.iFirstTriangle, iOwnIndex);
            const int64_t iSecond = DecodeRef16(edge.iSecondTriangle, iOwnIndex);
            // An edge in use needs a first triangle. The second may be absent, as on a border, but
            // if present it must be a different one.
            if (!isTriangleInUse(iFirst)) return GtxEpFail();
            if (isTriangleInUse(iSecond) && iSecond == iFirst) return GtxEpFail();
        } else if (edge.pList != nullptr && !edge.pList->empty()) {
            for (int64_t g : *edge.pList)
                if (!isTriangleInUse(g)) return GtxEpFail();
            if (!HasNoDuplicates(*edge.pList)) return GtxEpFail();
        }
    }
    for (const GtmEpVertexRecord& v : m_vertices) {
        // Only vertices marked as listed are followed; a single incident edge stored in the record
        // itself is not checked here.
        if (!GtmEpIsListMarker(v.iIncidentEdge) || v.pList == nullptr) continue;
        for (int64_t g : *v.pList)
            if (!isEdgeInUse(g)) return GtxEpFail();
        if (!HasNoDuplicates(*v.pList)) return GtxEpFail();
    }
    return true;
}

// Compares content and position in the tree, with plain values first and references after them.
// Free records must be free on both sides, but what they hold is not compared. Work channels and
// index lists play no part.
bool GtmEpSection::IsEqual(GtmEpSection& other, int64_t iOwnIndex)
{
    if (m_pOwner == nullptr || other.m_pOwner == nullptr) return false;
    const GtmEpMultiSection& mine = *m_pOwner;
    const GtmEpMultiSection& theirs = *other.m_pOwner;
    if (m_aLiveCounts != other.m_aLiveCounts || m_aReserved != other.m_aReserved
        || m_bBoxOutOfDate != other.m_bBoxOutOfDate || m_box != other.m_box)
        return false;
    if (m_floatCoords != other.m_floatCoords || m_doubleCoords != other.m_doubleCoords
        || m_triangleSlots != other.m_triangleSlots || m_edgeSlots != other.m_edgeSlots)
        return false;
    const int64_t iBase = iOwnIndex * GTM_EP_LOCAL_LIMIT;
    if (m_vertices.size() != other.m_vertices.size()) return false;
    for (size_t v = 0; v < m_vertices.size(); ++v) {
        const bool bLive = IsVertexLive(v);
        if (bLive != other.IsVertexLive(v)) return false;
        if (!bLive) continue;
        float a[3], b[3];
        const int64_t g = iBase + static_cast<int64_t>(v);
        // The bytes are compared, so 0.0 and -0.0 differ here although the array comparison above
        // takes them as equal.
        if (mine.GetRecordCoordAsFloat(g, a) != theirs.GetRecordCoordAsFloat(g, b) || std::memcmp(a, b, sizeof a) != 0)
            return false;
        if (m_vertices[v].iIncidentEdge != other.m_vertices[v].iIncidentEdge) return false;
        if (GtmEpIsListMarker(m_vertices[v].iIncidentEdge)) {
            const GtmEpRefList* pA = m_vertices[v].pList;
            const GtmEpRefList* pB = other.m_vertices[v].pList;
            // A missing list counts as an empty one. Entries are compared in order, so the same
            // edges in another order are unequal.
            const size_t nA = pA ? pA->size() : 0, nB = pB ? pB->size() : 0;
            if (nA != nB) return false;
            for (size_t i = 0; i < nA; ++i)
                if ((*pA)[i] != (*pB)[i]) return GtxEpFail();
        }
    }
    // Corners are compared after each mesh has resolved them, not as raw slot values.
    const auto corner = [iBase](const GtmEpMultiSection& mesh, uint32_t nSlot) {
        return mesh.ResolveVertexIndexChecked(iBase + GtmEpSlotVertex(nSlot));
    };
    if (m_edges.size() != other.m_edges.size()) return false;
    for (size_t e = 0; e < m_edges.size(); ++e) {
        const bool bUsed = IsEdgeInUse(e);
        if (bUsed != other.IsEdgeInUse(e)) return false;
        if (!bUsed) continue;
        for (size_t c = 0; c < 2; ++c)
            if (corner(mine, m_edgeSlots[2 * e + c]) != corner(theirs, other.m_edgeSlots[2 * e + c])) return false;
        const GtmEpEdgeRecord& a = m_edges[e];
        const GtmEpEdgeRecord& b = other.m_edges[e];
        const bool bListA = GtmEpIsListMarker(a.iFirstTriangle), bListB = GtmEpIsListMarker(b.iFirstTriangle);
        if (bListA != bListB) return false;
        if (!bListA) {
            // Each side decodes through its own far table, so the tables may be arranged
            // differently: -1 in one section equals -4 in the other when both entries hold the
            // same mesh-wide index.
            if (DecodeRef16(a.iFirstTriangle, iOwnIndex) != other.DecodeRef16(b.iFirstTriangle, iOwnIndex)
                || DecodeRef16(a.iSecondTriangle, iOwnIndex) != other.DecodeRef16(b.iSecondTriangle, iOwnIndex))
                return false;
        } else {
            // Stands in for a null list on either side, so null and empty are equal.
            const GtmEpRefList empty;
            if ((a.pList ? *a.pList : empty) != (b.pList ? *b.pList : empty)) return false;
        }
    }
    if (m_triangles.size() != other.m_triangles.size()) return false;
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        const bool bUsed = IsTriangleInUse(t);
        if (bUsed != other.IsTriangleInUse(t)) return false;
        if (!bUsed) continue;
        for (size_t c = 0; c < 3; ++c)
            if (corner(mine, m_triangleSlots[3 * t + c]) != corner(theirs, other.m_triangleSlots[3 * t + c]))
                return false;
        for (size_t c = 0; c < 3; ++c) {
            const int16_t ra = m_triangles[t].aEdges[c], rb = other.m_triangles[t].aEdges[c];
            // A marker in a triangle's edge calls the hook, but the comparison still runs; two
            // equal markers decode to themselves and compare as equal.
            if (ra < -30000 || rb < -30000) GtxCallEpFailureHook();
            if (DecodeRef16(ra, iOwnIndex) != other.DecodeRef16(rb, iOwnIndex)) return false;
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        const GtmEpAdditionalData* pA = m_additionalData[k]->GetData();
        const GtmEpAdditionalData* pB = other.m_additionalData[k]->GetData();
        if (pA == nullptr || pB == nullptr || !pA->IsEqual(*pB)) return false;
    }
    return m_iOwnIndex == other.m_iOwnIndex && m_iParent == other.m_iParent && m_iFirstChild == other.m_iFirstChild
        && m_iSecondChild == other.m_iSecondChild;
}

// ---- archive form ----------------------------------------------------------------------------

namespace {

constexpr bool kHostLittleEndian = std::endian::native == std::endian::little;

// A counted array of fixed-width values: raw bytes when the archive neither compacts nor
// reorders, in pieces through a small buffer that stays in the cache and appended (the array's new
// pages are written once, not zero-filled first), else value by value.
template <class T> void ReadValues(GtmArchive& ar, std::vector<T>& values, uint64_t nCount, bool bCompactable)
{
    if ((!bCompactable || !ar.IsCompact()) && ar.IsReadLittleEndian() == kHostLittleEndian) {
        values.clear();
        // The whole amount is reserved at once, so nCount must already have been checked against
        // the bytes left, as ReadCount does.
        values.reserve(static_cast<size_t>(nCount));
        T piece[4096];
        // The last piece is the remainder: 10000 values arrive as 4096, 4096 and 1808. A short
        // read throws before any of its piece is appended.
        for (size_t nLeft = static_cast<size_t>(nCount); nLeft != 0;) {
            const size_t n = std::min(nLeft, std::size(piece));
            if (ar.Read(piece, n * sizeof(T)) != n * sizeof(T)) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
            values.insert(values.end(), piece, piece + n);
            nLeft -= n;
        }
        return;
    }
    values.resize(static_cast<size_t>(nCount));
    for (T& v : values) {
        if constexpr (std::is_floating_point_v<T>)
            ar.GetFixed(v);
        else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, int64_t>)
            ar >> v;
    }
}

// Writes the count and then the values. The block write and the loop must give the same bytes,
// because the reading side chooses its own path by its host's byte order.
template <class T> void WriteValues(GtmArchive& ar, const std::vector<T>& values, bool bCompactable)
{
    ar << static_cast<int64_t>(values.size());
    if (values.empty()) return;
    if ((!bCompactable || !ar.IsCompact()) && ar.IsWriteLittleEndian() == kHostLittleEndian) {
        ar.Write(values.data(), values.size() * sizeof(T));
        return;
    }
    for (const T& v : values) {
        if constexpr (std::is_floating_point_v<T>)
            ar.PutFixed(v);
        else
            ar << v;
    }
}

// The count of a counted array, checked against the bytes left.
template <class T> uint64_t ReadCount(GtmArchive& ar, bool bCompactable)
{
    // A compact archive can store an integer in fewer bytes than its type has, so the smallest
    // possible width is used; demanding the full width would refuse good arrays.
    return ar.ReadCheckedInt64Count(bCompactable ? ar.MinIntegerBytes(sizeof(T)) : sizeof(T));
}

// Used for the three record tables, whose entries are addressed by 16-bit local indexes; besides
// the bytes left, this limit therefore applies.
uint64_t ReadRecordCount(GtmArchive& ar, uint64_t nMinBytes)
{
    const uint64_t n = ar.ReadCheckedInt64Count(nMinBytes);
    if (n > static_cast<uint64_t>(GTM_EP_MAX_RECORDS)) Refuse(); // local 32767 ends every iteration
    return n;
}

void ReadList(GtmArchive& ar, GtmEpRefListPool& pool, GtmEpRefList*& pList, uint16_t nFlag)
{
    // Anything but 1 means no list. A section that is read into again may still hold one from its
    // earlier content, so that list is given back.
    if (nFlag != 1) {
        pool.Release(pList);
        return;
    }
    // Read before a list is acquired, so a refused count takes nothing from the pool.
    const uint64_t n = ReadCount<int64_t>(ar, true);
    if (pList == nullptr) pool.Acquire(pList);
    ReadValues(ar, *pList, n, true);
}

// The flag follows the pointer alone, so an empty list is written as flag 1 and count 0 and comes
// back as an empty list.
void WriteList(GtmArchive& ar, const GtmEpRefList* pList)
{
    ar << static_cast<uint16_t>(pList != nullptr ? 1 : 0);
    if (pList != nullptr) WriteValues(ar, *pList, true);
}

uint16_t ReadU16(GtmArchive& ar)
{
    uint16_t v = 0;
    ar >> v;
    return v;
}

// A 16-bit reference that is a far reference must name an entry of the table.
void CheckRef16(const GtmEpSection& s, int16_t r)
{
    // r = -4 needs a table of at least 5 entries. Markers below -30000 and local references pass;
    // a local reference is not compared with any table size here.
    if (r < 0 && r >= -30000 && static_cast<size_t>(-static_cast<int32_t>(r)) >= s.m_farRefs.size()) Refuse();
}

// Local vertex of a slot of a primitive in use must name a vertex record.
void CheckSlot(const GtmEpSection& s, uint32_t nSlot)
{
    // The sign is tested first, because a negative value cast to size_t would turn into a huge
    // index.
    const int16_t v = GtmEpSlotVertex(nSlot);
    if (v < 0 || static_cast<size_t>(v) >= s.m_vertices.size()) Refuse();
}

} // namespace

// Gives the fewest bytes a section can take in this archive, so that a stored number of sections
// can be held against the bytes left before memory is taken. With integer widths of 8 and 2 bytes
// the sum is 262.
uint64_t GtmEpMinSectionArchiveBytes(const GtmArchive& ar)
{
    const uint64_t i64 = ar.MinIntegerBytes(8), u16 = ar.MinIntegerBytes(2);
    // 8 counted arrays, 7 counters, 6 floats, box flag, 3 empty channel tables, 4 links, 3 flags, 9 empty index lists.
    return 8 * i64 + 7 * u16 + 24 + u16 + 3 * 2 * i64 + 4 * i64 + 3 * u16 + 9 * i64;
}

// Fills an existing section in place, so the pointer must not be null. Sizes are checked before
// the tables they describe are used, and references once all tables are there. An exception leaves
// the section partly filled, and it must then not be used.
GtmArchive& operator>>(GtmArchive& ar, GtmEpSection*& pSection)
{
    if (pSection == nullptr) Refuse();
    GtmEpSection& s = *pSection;
    const uint64_t u16 = ar.MinIntegerBytes(2), i64 = ar.MinIntegerBytes(8);

    // A triangle takes at least three 16-bit values, which bounds the count before the table is
    // resized.
    s.m_triangles.resize(static_cast<size_t>(ReadRecordCount(ar, 3 * u16)));
    // a triangle record is its three 16-bit references: in one piece when the archive neither
    // compacts nor reorders
    static_assert(sizeof(GtmEpTriangleRecord) == 6 && std::is_trivially_copyable_v<GtmEpTriangleRecord>);
    if (!ar.IsCompact() && ar.IsReadLittleEndian() == kHostLittleEndian) {
        const size_t nBytes = s.m_triangles.size() * sizeof(GtmEpTriangleRecord);
        if (nBytes != 0 && ar.Read(s.m_triangles.data(), nBytes) != nBytes)
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    } else {
        for (GtmEpTriangleRecord& t : s.m_triangles)
            for (int16_t& r : t.aEdges) r = static_cast<int16_t>(ReadU16(ar));
    }

    s.m_edges.resize(static_cast<size_t>(ReadRecordCount(ar, 3 * u16)));
    for (GtmEpEdgeRecord& e : s.m_edges) {
        e.iFirstTriangle = static_cast<int16_t>(ReadU16(ar));
        e.iSecondTriangle = static_cast<int16_t>(ReadU16(ar));
        const uint16_t nFlag = ReadU16(ar);
        // An edge holds a list exactly when its first triangle is the list marker.
        if ((nFlag == 1) != GtmEpIsListMarker(e.iFirstTriangle)) Refuse();
        ReadList(ar, GtmEpRefListPool::EdgePool(), e.pList, nFlag);
    }

    s.m_vertices.resize(static_cast<size_t>(ReadRecordCount(ar, 2 * i64 + u16)));
    for (GtmEpVertexRecord& v : s.m_vertices) {
        // Not part of the archive form; reset so that a reused record does not keep a value from
        // its earlier content.
        v.nCachedRepresentative = 0;
        ar >> v.iLink >> v.iIncidentEdge;
        const uint16_t nFlag = ReadU16(ar);
        // A vertex whose incident edges are listed must have its list.
        if (GtmEpIsListMarker(v.iIncidentEdge) && nFlag != 1) Refuse();
        ReadList(ar, GtmEpRefListPool::VertexPool(), v.pList, nFlag);
    }

    // The count is an argument of the call, so it is read from the stream before the values.
    ReadValues(ar, s.m_farRefs, ReadCount<int64_t>(ar, true), true);
    ReadValues(ar, s.m_floatCoords, ReadCount<float>(ar, false), false);
    ReadValues(ar, s.m_doubleCoords, ReadCount<double>(ar, false), false);
    ReadValues(ar, s.m_triangleSlots, ReadCount<uint32_t>(ar, true), true);
    ReadValues(ar, s.m_edgeSlots, ReadCount<uint32_t>(ar, true), true);
    // Every record has its slots, and the coordinates of the vertex records are complete.
    if (s.m_triangleSlots.size() != 3 * s.m_triangles.size() || s.m_edgeSlots.size() != 2 * s.m_edges.size()) Refuse();
    // An empty array is accepted because coordinates are kept as floats or as doubles; an array
    // that is there must have three values for each vertex record, free ones included.
    if (s.m_floatCoords.size() != 3 * s.m_vertices.size() && !s.m_floatCoords.empty()) Refuse();
    if (s.m_doubleCoords.size() != 3 * s.m_vertices.size() && !s.m_doubleCoords.empty()) Refuse();

    for (uint16_t& c : s.m_aLiveCounts) ar >> c;
    for (uint16_t& c : s.m_aReserved) ar >> c;
    for (float& f : s.m_box) ar >> f;
    s.m_bBoxOutOfDate = ReadU16(ar) != 0;
    for (auto& pBlock : s.m_additionalData) {
        GtmEpAdditionalData* pData = pBlock->GetDataForModify();
        if (pData == nullptr) Refuse();
        ar >> *pData;
    }
    // Work channels are not in the archive, and those still present belong to the earlier content
    // with its record counts.
    s.ClearWorkData();
    ar >> s.m_iOwnIndex >> s.m_iParent >> s.m_iFirstChild >> s.m_iSecondChild;
    for (bool& b : s.m_abIndexPresent) b = ReadU16(ar) != 0;
    for (auto& ranges : s.m_rangeLists) {
        // Each pair takes 8 bytes in any archive, because its values are written in fixed width
        // even when integers are compacted.
        const uint64_t n = ar.ReadCheckedInt64Count(8);
        ranges.resize(static_cast<size_t>(n));
        for (auto& [first, second] : ranges) {
            ar.GetFixed(first);
            ar.GetFixed(second);
        }
    }
    for (auto& order : s.m_orderLists) ReadValues(ar, order, ReadCount<uint16_t>(ar, true), true);
    for (auto& buckets : s.m_bucketLists) ReadValues(ar, buckets, ReadCount<uint16_t>(ar, true), true);

    // References that the mesh code follows must stay inside the section's tables.
    for (size_t t = 0; t < s.m_triangles.size(); ++t) {
        // Free records may hold leftover slots and references, so only those in use are checked.
        if (!s.IsTriangleInUse(t)) continue;
        for (size_t c = 0; c < 3; ++c) CheckSlot(s, s.m_triangleSlots[3 * t + c]);
        for (int16_t r : s.m_triangles[t].aEdges) CheckRef16(s, r);
    }
    for (size_t e = 0; e < s.m_edges.size(); ++e) {
        if (!s.IsEdgeInUse(e)) continue;
        CheckSlot(s, s.m_edgeSlots[2 * e]);
        CheckSlot(s, s.m_edgeSlots[2 * e + 1]);
        // A list marker passes this check, since its references are in pList.
        CheckRef16(s, s.m_edges[e].iFirstTriangle);
        CheckRef16(s, s.m_edges[e].iSecondTriangle);
    }
    // The stored live counters must match the records (a reader counts on them).
    const auto stored = s.m_aLiveCounts;
    // The recount overwrites the counters just read, hence the copy. It has to come after the
    // records and slots are complete.
    s.RecountLivePrimitives(s.m_iOwnIndex);
    if (s.m_aLiveCounts != stored) Refuse();
    return ar;
}

// Writes the fields in exactly the order operator>> takes them; a field added to one must be added
// to the other at the same place, and to GtmEpMinSectionArchiveBytes.
GtmArchive& operator<<(GtmArchive& ar, GtmEpSection* const& pSection)
{
    if (pSection == nullptr) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    const GtmEpSection& s = *pSection;
    ar << static_cast<int64_t>(s.m_triangles.size());
    // References travel as unsigned 16-bit values: -5 is written as 65531, and the cast on reading
    // makes it -5 again.
    for (const GtmEpTriangleRecord& t : s.m_triangles)
        for (int16_t r : t.aEdges) ar << static_cast<uint16_t>(r);
    ar << static_cast<int64_t>(s.m_edges.size());
    for (const GtmEpEdgeRecord& e : s.m_edges) {
        ar << static_cast<uint16_t>(e.iFirstTriangle) << static_cast<uint16_t>(e.iSecondTriangle);
        // Reading demands a list exactly when the first triangle is the list marker, so an edge
        // must keep the two together or its archive is refused.
        WriteList(ar, e.pList);
    }
    ar << static_cast<int64_t>(s.m_vertices.size());
    for (const GtmEpVertexRecord& v : s.m_vertices) {
        // nCachedRepresentative is left out, and reading sets it to 0.
        ar << v.iLink << v.iIncidentEdge;
        WriteList(ar, v.pList);
    }
    WriteValues(ar, s.m_farRefs, true);
    WriteValues(ar, s.m_floatCoords, false);
    WriteValues(ar, s.m_doubleCoords, false);
    WriteValues(ar, s.m_triangleSlots, true);
    WriteValues(ar, s.m_edgeSlots, true);
    for (uint16_t c : s.m_aLiveCounts) ar << c;
    for (uint16_t c : s.m_aReserved) ar << c;
    for (float f : s.m_box) ar << f;
    ar << static_cast<uint16_t>(s.m_bBoxOutOfDate ? 1 : 0);
    for (const auto& pBlock : s.m_additionalData) {
        // Channel data that cannot be had ends the writing with an exception; the fields before it
        // are already in the archive by then.
        const GtmEpAdditionalData* pData = pBlock->GetData();
        if (pData == nullptr) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
        ar << *pData;
    }
    ar << s.m_iOwnIndex << s.m_iParent << s.m_iFirstChild << s.m_iSecondChild;
    for (bool b : s.m_abIndexPresent) ar << static_cast<uint16_t>(b ? 1 : 0);
    for (const auto& ranges : s.m_rangeLists) {
        ar << static_cast<int64_t>(ranges.size());
        for (const auto& [first, second] : ranges) {
            // Fixed width keeps each pair at the 8 bytes that reading assumes when it checks the
            // count.
            ar.PutFixed(first);
            ar.PutFixed(second);
        }
    }
    for (const auto& order : s.m_orderLists) WriteValues(ar, order, true);
    for (const auto& buckets : s.m_bucketLists) WriteValues(ar, buckets, true);
    return ar;
}

} // namespace gtl
