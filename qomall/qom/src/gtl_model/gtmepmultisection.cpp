/*
 * Keeps a mesh in a table of sections: the first slots are the roots, a power of two of them, and
 * the later slots are children below those roots. A global index stands for a section and a local
 * index in it, and the lookups turn it into a section or a vertex record. Initialize, CopyFrom and
 * Read fill the table; AttachSection and DetachSection exchange single slots. The list of owned
 * slots runs beside the table and decides what is deleted here. Write stores the fields in the
 * order Read takes them, and CheckReadMesh proves tree and vertex links after a read.
 */
#include "qomall/qom/src/gtl_model/gtmepmultisection.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"

#include <cmath>
#include <cstring>

namespace gtl {

namespace {

// Ends a read whose contents contradict each other. It never returns, so the checks that call it
// need no failure path of their own.
[[noreturn]] void Refuse()
{
    GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
}

} // namespace

// Two boxes that are both not valid are equal whatever numbers they still hold. The tolerance is
// absolute and so small that ordinary floats must match exactly. Two equal infinities differ by
// NaN, which fails the comparison and so counts as equal.
bool GtmEpBoxNode::IsEqual(const GtmEpBoxNode& other) const
{
    if (nValid != other.nValid) return false;
    if (nValid == 0) return true;
    for (size_t i = 0; i < 6; ++i) {
        const float d = box[i] - other.box[i];
        if (std::fabs(static_cast<double>(d)) > 1e-30) return false;
    }
    return true;
}

// Idle means that the counters of all three kinds are zero and no slot holds an index; a slot is
// empty when negative, so 0 is a slot in use.
bool GtmEpMultiSection::EditState::IsIdle() const
{
    for (size_t k = 0; k < 3; ++k) {
        if (aWord[k] != 0 || aShort[k] != 0 || aByte[k] != 0) return false;
        for (int32_t v : aSlots[k])
            if (v >= 0) return false;
    }
    return true;
}

GtmEpMultiSection::GtmEpMultiSection()
{
    Initialize(1, true);
}

// The order matters: the key is marked as discarding first, the sections are deleted while the key
// still exists, and the key owner goes last.
GtmEpMultiSection::~GtmEpMultiSection()
{
    if (m_pKeyOwner) GtmEpOutOfCoreManager::SetDiscarding(m_pKeyOwner->GetKey());
    ClearSections();
    m_pKeyOwner.reset();
}

// Deletes only the sections whose owned mark is set; the others belong to whoever attached them
// and are just forgotten. Both lists are emptied together because they are read by the same index.
void GtmEpMultiSection::ClearSections()
{
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (i < m_owned.size() && m_owned[i] != 0) delete m_sections[i];
    m_sections.clear();
    m_owned.clear();
}

// Each section holds a plain pointer back to its container. This renews it for every slot that is
// filled, owned or not; empty slots are passed over.
void GtmEpMultiSection::PointSectionsHere()
{
    for (GtmEpSection* pSection : m_sections)
        if (pSection != nullptr) pSection->m_pOwner = this;
}

// Makes an empty layout of 2^nRootBits root sections, all owned here. The constructor's call with
// 1 and small gives 2 roots, 16 index bits and the section mask 0xFFFF. A container marked as
// fixed is refused, since the call deletes the sections it holds.
bool GtmEpMultiSection::Initialize(uint32_t nRootBits, bool bSmall)
{
    if (m_bFixed) return GtxEpFail();
    m_nRootBits = nRootBits;
    m_nIndexBits = bSmall ? 16 : 48;
    // Tested before the shift below: a shift by 64 or more is undefined, and the root count must
    // also fit the signed 64-bit indexes used elsewhere.
    if (nRootBits >= 63) return GtxEpFail();
    m_nRootCount = m_nSectionCount = uint64_t{1} << nRootBits;
    // The section number has only m_nIndexBits bits, so more roots than that could not be
    // addressed. The test comes before the old sections are deleted.
    if (nRootBits > m_nIndexBits) return GtxEpFail();
    m_nSectionMask = (uint64_t{1} << m_nIndexBits) - 1;
    ClearSections();
    m_sections.reserve(static_cast<size_t>(m_nRootCount));
    for (uint64_t i = 0; i < m_nRootCount; ++i) {
        auto* pSection = new GtmEpSection();
        pSection->SetIndex(static_cast<int64_t>(i));
        pSection->m_pOwner = this;
        m_sections.push_back(pSection);
        m_owned.push_back(1);
    }
    m_boxNodes.assign(static_cast<size_t>(m_nRootCount), GtmEpBoxNode{});
    m_nodeCodes.assign(static_cast<size_t>(m_nRootCount), 3);
    return true;
}

// The key is made on first use and kept, so the limit is settled by the root count of that moment.
// With out-of-core wanted, 512 roots still get the unlimited value, while 1024 roots exceed 1000
// and get 100.
uint32_t GtmEpMultiSection::GetOutOfCoreManagerKey()
{
    if (!m_pKeyOwner) {
        const uint32_t nLimit = m_bOutOfCoreWanted && m_nRootCount > 1000 ? 100 : 0xFFFFFFFFu;
        m_pKeyOwner = GtmEpOutOfCoreManager::CreateKeyOwner(nLimit, false, nullptr, 0, nullptr);
    }
    return m_pKeyOwner->GetKey();
}

// Answers null for an index outside the table, without calling the failure hook. A slot inside it
// can be null too, after DetachSection, so callers test the result in either case.
GtmEpSection* GtmEpMultiSection::GetSection(int64_t iSection) const
{
    return iSection >= 0 && static_cast<uint64_t>(iSection) < m_sections.size()
        ? m_sections[static_cast<size_t>(iSection)]
        : nullptr;
}

// A negative index is caught before it is taken apart, so the section arithmetic only sees values
// from 0 up.
GtmEpSection* GtmEpMultiSection::GetSectionOf(int64_t iGlobal) const
{
    return iGlobal < 0 ? nullptr : GetSection(GetSectionIndexOf(iGlobal));
}

// Gives the record stored at this index, without following its link. The pointer leads into the
// section's own vertex storage, so it must not be kept while that storage can change.
GtmEpVertexRecord* GtmEpMultiSection::GetVertexRecord(int64_t iGlobal) const
{
    GtmEpSection* pSection = GetSectionOf(iGlobal);
    const uint16_t nLocal = GetLocalIndexOf(iGlobal);
    return pSection != nullptr && nLocal < pSection->m_vertices.size() ? &pSection->m_vertices[nLocal] : nullptr;
}

// Follows positive links to the record that represents this vertex; a link of 0 or less marks a
// representative. If 5 links to 9 and the link of 9 is 0, then 5 resolves to 9 and 9 to itself. On
// a failure the hook is called and the index comes back unchanged.
int64_t GtmEpMultiSection::ResolveVertexIndexChecked(int64_t iGlobal) const
{
    GtmEpVertexRecord* pStart = GetVertexRecord(iGlobal);
    if (pStart == nullptr) {
        GtxCallEpFailureHook();
        return iGlobal;
    }
    if (pStart->iLink <= 0) return iGlobal;
    // Zero can mean "not cached" because a representative reached over a positive link is itself
    // above 0. The cached value is not checked against the links again, so a change of links must
    // also clear it.
    if (pStart->nCachedRepresentative != 0) return static_cast<int64_t>(pStart->nCachedRepresentative);
    // The ring is followed at most once around every slot: damaged links end the walk.
    uint64_t nSteps = static_cast<uint64_t>(m_sections.size()) * GTM_EP_LOCAL_LIMIT;
    int64_t g = pStart->iLink;
    for (;;) {
        const GtmEpVertexRecord* p = GetVertexRecord(g);
        if (p == nullptr || nSteps-- == 0) {
            GtxCallEpFailureHook();
            return iGlobal;
        }
        if (p->iLink <= 0) break;
        g = p->iLink;
    }
    // Only the starting record gets the result; those passed on the way keep their own cache. The
    // method is const but writes here, which matters when records are shared between threads.
    pStart->nCachedRepresentative = static_cast<uint64_t>(g);
    return g;
}

// Reads the coordinates of exactly this record, not of its representative. The float flag alone
// selects the array; without it the doubles are read and narrowed. A missing section, vertex or
// coordinate gives false without the hook, and xyz is then untouched.
bool GtmEpMultiSection::GetRecordCoordAsFloat(int64_t iGlobal, float (&xyz)[3]) const
{
    const GtmEpSection* pSection = GetSectionOf(iGlobal);
    const size_t v = GetLocalIndexOf(iGlobal);
    if (pSection == nullptr || v >= pSection->m_vertices.size()) return false;
    if (m_bFloatCoordinates) {
        if (pSection->m_floatCoords.size() < 3 * v + 3) return false;
        std::memcpy(xyz, &pSection->m_floatCoords[3 * v], sizeof xyz);
        return true;
    }
    if (pSection->m_doubleCoords.size() < 3 * v + 3) return false;
    for (size_t a = 0; a < 3; ++a) xyz[a] = static_cast<float>(pSection->m_doubleCoords[3 * v + a]);
    return true;
}

// Works in two directions. With bPut the given section takes the slot; without it the caller must
// pass null and receives the section already there, which must be owned here. In both cases the
// section is bound to this container and to the owner element, and bCallerOwns decides who deletes
// it.
bool GtmEpMultiSection::AttachSection(int64_t iIndex, GtmEpSection*& pSection, void* pOwnerElement, bool bPut,
                                      bool bCallerOwns)
{
    if (iIndex < 0 || iIndex >= static_cast<int32_t>(m_sections.size())) return GtxEpFail();
    const size_t i = static_cast<size_t>(iIndex);
    if (bPut) {
        if (pSection == nullptr) return GtxEpFail();
        // The comparison keeps a section that is put into its own slot again from being deleted
        // just before it is stored.
        if (m_sections[i] != pSection && m_owned[i] != 0) delete m_sections[i];
        m_sections[i] = pSection;
    } else {
        if (pSection != nullptr || m_sections[i] == nullptr || m_owned[i] == 0) return GtxEpFail();
        pSection = m_sections[i];
    }
    // From here on, a section owned by the caller is skipped by ClearSections, so the caller must
    // keep it alive while the slot points to it.
    m_owned[i] = bCallerOwns ? 0 : 1;
    pSection->m_pOwner = this;
    pSection->m_pOwnerElement = pOwnerElement;
    pSection->m_bBound = true;
    return true;
}

// Empties the slot but keeps the table's length, so the other sections keep their indexes. An
// owned section passes to the caller, who must delete it. For a section not owned here the slot is
// emptied as well, but the answer is null.
GtmEpSection* GtmEpMultiSection::DetachSection(int64_t iIndex)
{
    if (iIndex < 0 || static_cast<uint64_t>(iIndex) >= m_sections.size()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    const size_t i = static_cast<size_t>(iIndex);
    GtmEpSection* pSection = m_owned[i] != 0 ? m_sections[i] : nullptr;
    m_sections[i] = nullptr;
    m_owned[i] = 0;
    return pSection;
}

bool GtmEpMultiSection::CopyFrom(const GtmEpMultiSection& source)
{
    // Copying onto itself has to stop here, because the next step would delete the very sections
    // to be copied.
    if (&source == this) return true;
    ClearSections();
    m_aCachedCounts = {-1, -1, -1};
    m_boxNodes.clear();
    m_nodeCodes.clear();
    m_nRootCount = m_nSectionCount = 0;
    m_nRootBits = m_nIndexBits = 0;
    m_nSectionMask = 0;
    for (size_t k = 0; k < 3; ++k) {
        m_additionalNames[k].clear();
        m_workNames[k].clear();
    }
    // A source in the middle of an edit is refused. This container has been emptied by then, so a
    // refused copy leaves it without sections.
    if (!source.m_editState.IsIdle()) return GtxEpFail();
    m_editState = EditState{};
    m_bFixed = false;
    // While the sections are being copied, the container counts as transient and incomplete; the
    // source's own flags are taken over only at the end.
    m_bTransient = true;
    m_bComplete = false;
    m_bFloatCoordinates = m_bDoubleCoordinates = false;
    for (size_t i = 0; i < source.m_sections.size(); ++i) {
        auto* pSection = new GtmEpSection();
        pSection->SetIndex(static_cast<int64_t>(i));
        m_sections.push_back(pSection);
        m_owned.push_back(1);
    }
    GetOutOfCoreManagerKey();
    // An empty slot in the source leaves the fresh empty section in the copy, so the copy has no
    // null slots.
    for (size_t i = 0; i < source.m_sections.size(); ++i)
        if (source.m_sections[i] != nullptr) source.m_sections[i]->CopyTo(*m_sections[i]);
    m_aCachedCounts = source.m_aCachedCounts;
    m_boxNodes = source.m_boxNodes;
    m_nodeCodes = source.m_nodeCodes;
    m_nRootCount = source.m_nRootCount;
    m_nSectionCount = source.m_nSectionCount;
    m_nRootBits = source.m_nRootBits;
    m_nIndexBits = source.m_nIndexBits;
    m_nSectionMask = source.m_nSectionMask;
    m_additionalNames = source.m_additionalNames;
    m_workNames = source.m_workNames;
    m_bFixed = source.m_bFixed;
    m_bTransient = source.m_bTransient;
    m_bComplete = source.m_bComplete;
    m_bFloatCoordinates = source.m_bFloatCoordinates;
    m_bDoubleCoordinates = source.m_bDoubleCoordinates;
    return true;
}

// Steps through the section trees parent first, first child before second, root after root. With 2
// roots and root 0 having the children 2 and 3, the order is 0, 2, 3, 1, and then 4, the section
// count, which ends the walk.
int64_t GtmEpMultiSection::GetNextSectionIndex(int64_t s) const
{
    const auto nSlots = static_cast<int64_t>(m_sections.size());
    const auto nRoots = static_cast<int64_t>(m_nRootCount);
    const auto nSections = static_cast<int64_t>(m_nSectionCount);
    // Without children the order is simply the table's order. This path does not check s.
    if (nSections == nRoots) return s + 1;
    const GtmEpSection* pSection = GetSection(s);
    if (s < 0 || s >= nSections || pSection == nullptr) {
        GtxCallEpFailureHook();
        return s + 1;
    }
    // After the last root the walk must jump to the section count: the next slot would be a child
    // that has already been visited.
    const auto rootEnd = [&](int64_t r) { return r + 1 == nRoots ? nSections : r + 1; };
    if (pSection->m_iParent < 0 && pSection->m_iFirstChild < 0 && pSection->m_iSecondChild < 0) return rootEnd(s);
    if (pSection->m_iFirstChild >= 0 || pSection->m_iSecondChild >= 0)
        return pSection->m_iFirstChild >= 0 ? pSection->m_iFirstChild : pSection->m_iSecondChild;
    // A leaf: climb until an ancestor is a first child; the climb is bounded by the slot count,
    // so damaged links end the walk.
    int64_t a = s;
    for (int64_t nSteps = 0; nSteps <= nSlots; ++nSteps) {
        const GtmEpSection* pA = GetSection(a);
        if (pA == nullptr) break;
        if (pA->m_iParent < 0) return rootEnd(a);
        const GtmEpSection* pParent = GetSection(pA->m_iParent);
        if (pParent == nullptr) break;
        // Coming up from a first child, the second child is next. Coming up from a second child,
        // the parent is finished and the climb goes on.
        if (pParent->m_iFirstChild == a) return pParent->m_iSecondChild;
        a = pA->m_iParent;
    }
    GtxCallEpFailureHook();
    // An index past the table, so that a loop over the sections ends instead of starting again.
    return nSlots;
}

// A range is given by its last root and its count, so 8 roots are the range with last 7 and count
// 8.
GtmEpSectionRange GtmEpMultiSection::GetRootRange() const
{
    return {static_cast<int64_t>(m_nRootCount) - 1, static_cast<int64_t>(m_nRootCount), -1};
}

// Halves a range of roots: last 7 and count 8 become the lower half with last 3 and count 4 and
// the upper half with last 7 and count 4. A single root cannot be halved; both results are then
// empty.
bool GtmEpMultiSection::SplitRange(const GtmEpSectionRange& range, GtmEpSectionRange& lower,
                                   GtmEpSectionRange& upper) const
{
    if (range.iCount < 2) {
        lower = upper = {0, 0, -1};
        return GtxEpFail();
    }
    const int64_t nHalf = range.iCount / 2;
    upper.iLast = range.iLast;
    upper.iCount = nHalf;
    lower.iLast = range.iLast - nHalf;
    lower.iCount = nHalf;
    return true;
}

// Marks as outdated the boxes of all root ranges that contain this root, from pairs up to the
// whole. For root 5 of 8 these are the ranges 4 to 5, 4 to 7 and 0 to 7: setting the low bits of 5
// gives the last roots 5, 7 and 7.
bool GtmEpMultiSection::InvalidateBoxNodesAbove(int64_t iRootSection)
{
    if (iRootSection < 0) return GtxEpFail();
    for (uint64_t c = 2; c <= m_nRootCount; c *= 2) {
        const GtmEpSectionRange range{iRootSection | static_cast<int64_t>(c - 1), static_cast<int64_t>(c), -1};
        const int64_t iNode = GetBoxNodeNumber(range);
        if (iNode < 0 || static_cast<uint64_t>(iNode) >= m_boxNodes.size()) return GtxEpFail();
        // Stopping early relies on a rule: above a box that is not valid, none is valid. Code that
        // makes boxes valid must therefore work from the small ranges to the large ones.
        if (m_boxNodes[static_cast<size_t>(iNode)].nValid == 0) break;
        m_boxNodes[static_cast<size_t>(iNode)].nValid = 0;
    }
    return true;
}

// Counts the live elements of one kind below a range of roots. The whole range is summed over the
// table and cached until the cache is set back to -1; smaller ranges are summed anew on each call.
// nKind indexes arrays directly and must be valid.
int64_t GtmEpMultiSection::GetCount(uint32_t nKind, const GtmEpSectionRange& range)
{
    // Such a range would begin below root 0: last 2 with count 4 would start at -1.
    if (range.iLast + 1 < range.iCount) return 0;
    const GtmEpSectionRange whole = GetRootRange();
    if (range.iLast == whole.iLast && range.iCount == whole.iCount) {
        if (m_aCachedCounts[nKind] >= 0) return m_aCachedCounts[nKind];
        int64_t nSum = 0;
        for (const GtmEpSection* pSection : m_sections)
            if (pSection != nullptr) nSum += pSection->m_aLiveCounts[nKind];
        m_aCachedCounts[nKind] = nSum;
        return nSum;
    }
    if (range.iCount <= 0) return 0;
    int64_t nSum = 0;
    for (int64_t r = range.iLast - range.iCount + 1; r <= range.iLast; ++r) {
        const GtmEpSection* pRoot = GetSection(r);
        if (pRoot == nullptr) continue;
        std::vector<int64_t> subtree;
        if (!pRoot->CollectSubtreeIndexes(subtree)) {
            GtxCallEpFailureHook();
            // If the subtree cannot be followed, the root alone is counted, so the sum may be too
            // low; the hook has reported it.
            subtree = {r};
        }
        for (int64_t i : subtree)
            if (const GtmEpSection* p = GetSection(i)) nSum += p->m_aLiveCounts[nKind];
    }
    return nSum;
}

// Only finished containers can be compared: both must be fixed, complete and not transient,
// otherwise the call fails instead of merely finding a difference. Work names and cached counts
// take no part in the result.
bool GtmEpMultiSection::IsEqual(GtmEpMultiSection& other)
{
    for (const GtmEpMultiSection* p :
         {static_cast<const GtmEpMultiSection*>(this), static_cast<const GtmEpMultiSection*>(&other)})
        if (!p->m_bFixed || p->m_bTransient || !p->m_bComplete) return GtxEpFail();
    if (m_sections.size() != other.m_sections.size()) return false;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        GtmEpSection* a = m_sections[i];
        GtmEpSection* b = other.m_sections[i];
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a != nullptr && !a->IsEqual(*b, static_cast<int64_t>(i))) return false;
    }
    if (m_boxNodes.size() != other.m_boxNodes.size()) return false;
    for (size_t i = 0; i < m_boxNodes.size(); ++i)
        if (!m_boxNodes[i].IsEqual(other.m_boxNodes[i])) return false;
    if (m_nodeCodes != other.m_nodeCodes || m_nRootCount != other.m_nRootCount
        || m_nSectionCount != other.m_nSectionCount || m_nRootBits != other.m_nRootBits
        || m_nIndexBits != other.m_nIndexBits || m_nSectionMask != other.m_nSectionMask)
        return false;
    if (m_additionalNames != other.m_additionalNames) return false;
    return m_bFloatCoordinates == other.m_bFloatCoordinates && m_bDoubleCoordinates == other.m_bDoubleCoordinates;
}

// ---- archive form ----------------------------------------------------------------------------

void GtmEpMultiSection::Read(GtmArchive& ar, bool bWithSections)
{
    // The old contents go first, and the flags describe an unfinished container until the stored
    // ones are read at the end, so an exception on the way does not leave it marked as complete.
    ClearSections();
    m_boxNodes.clear();
    m_nodeCodes.clear();
    m_bFixed = false;
    m_bTransient = true;
    m_bComplete = false;
    int64_t iRootCount = 0, iSectionCount = 0, iRootBits = 0, iIndexBits = 0, iMask = 0;
    ar >> iRootCount >> iSectionCount >> iRootBits >> iIndexBits >> iMask;
    m_nRootBits = static_cast<uint32_t>(static_cast<uint64_t>(iRootBits));
    m_nIndexBits = static_cast<uint32_t>(static_cast<uint64_t>(iIndexBits));
    // The layout must be one that the index arithmetic can follow.
    if (m_nIndexBits != 16 && m_nIndexBits != 48) Refuse();
    // The index bits are known to be 16 or 48 here, so this also keeps both shifts below within 64
    // bits. Root bits 1 and index bits 16 demand a root count of 2 and a mask of 65535.
    if (m_nRootBits > m_nIndexBits) Refuse();
    if (iRootCount != (int64_t{1} << m_nRootBits)) Refuse();
    if (static_cast<uint64_t>(iMask) != (uint64_t{1} << m_nIndexBits) - 1) Refuse();
    const uint64_t nSlots = ar.ReadCheckedInt64Count(bWithSections ? GtmEpMinSectionArchiveBytes(ar) : 1);
    if (iSectionCount < 0 || static_cast<uint64_t>(iSectionCount) != nSlots
        || nSlots < static_cast<uint64_t>(iRootCount))
        Refuse();
    if (!bWithSections) {
        // Checked before the slots are made (each costs an empty section): without its sections
        // the body still carries a box node and a node code per root, and every other slot's
        // section comes later in the stream (with its section element).
        const uint64_t nRoots = static_cast<uint64_t>(iRootCount);
        // Per root: six floats of 4 bytes for the box, then its valid mark and the node code, each
        // at its smallest size.
        const uint64_t nPerRoot = 24 + 2 * ar.MinIntegerBytes(4);
        const uint64_t nLeft = ar.GetRemainingBytes();
        // The division comes first: once the roots are known to fit, their product cannot overflow
        // and the subtraction in the second half cannot fall below zero.
        if (nRoots > nLeft / nPerRoot
            || nSlots - nRoots > (nLeft - nRoots * nPerRoot) / GtmEpMinSectionArchiveBytes(ar))
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
    }
    m_nRootCount = static_cast<uint64_t>(iRootCount);
    m_nSectionCount = static_cast<uint64_t>(iSectionCount);
    m_nSectionMask = static_cast<uint64_t>(iMask);
    m_sections.reserve(static_cast<size_t>(nSlots));
    for (uint64_t i = 0; i < nSlots; ++i) {
        auto* pSection = new GtmEpSection();
        m_sections.push_back(pSection);
        // Each section is marked as owned as soon as it is in the table, so if a later step
        // throws, the next clearing still deletes it.
        m_owned.push_back(1);
        pSection->SetIndex(static_cast<int64_t>(i));
        pSection->m_pOwner = this;
    }
    if (bWithSections) {
        // The root count has been set above, and the limit chosen with a new key depends on it.
        GetOutOfCoreManagerKey();
        for (size_t i = 0; i < m_sections.size(); ++i) {
            ar >> m_sections[i];
            if (m_sections[i]->m_iOwnIndex != static_cast<int64_t>(i)) Refuse(); // a section knows its slot
        }
    }
    m_aCachedCounts = {-1, -1, -1};
    const uint64_t nNodes = ar.ReadCheckedInt64Count(24 + ar.MinIntegerBytes(4));
    if (nNodes != m_nRootCount) Refuse(); // one box node per root section
    m_boxNodes.resize(static_cast<size_t>(nNodes));
    for (GtmEpBoxNode& node : m_boxNodes) {
        for (float& f : node.box) ar.GetFixed(f);
        ar >> node.nValid;
    }
    const uint64_t nCodes = ar.ReadCheckedInt64Count(ar.MinIntegerBytes(4));
    if (nCodes != m_nRootCount) Refuse(); // one node code per root section
    m_nodeCodes.resize(static_cast<size_t>(nCodes));
    for (uint32_t& c : m_nodeCodes) ar >> c;
    for (auto& names : m_additionalNames) {
        const uint64_t nEntries = ar.ReadCheckedInt64Count(ar.MinIntegerBytes(4) + (ar.IsCompact() ? 2 : 4));
        names.assign(static_cast<size_t>(nEntries), GtmEpDataNameEntry{});
        for (GtmEpDataNameEntry& entry : names) {
            // The id is stored unsigned: -1 is written as 0xFFFFFFFF and becomes -1 again through
            // the cast.
            uint32_t nId = 0;
            ar >> entry.strName >> nId;
            entry.iId = static_cast<int32_t>(nId);
        }
    }
    // Work names are not part of the stored form, so those from before the read are dropped.
    for (auto& names : m_workNames) names.clear();
    uint32_t aFlags[5] = {};
    for (uint32_t& f : aFlags) ar >> f;
    m_bFixed = aFlags[0] != 0;
    m_bTransient = aFlags[1] != 0;
    m_bComplete = aFlags[2] != 0;
    m_bFloatCoordinates = aFlags[3] != 0;
    m_bDoubleCoordinates = aFlags[4] != 0;
    // Without sections the slots hold only the empty ones made above, so the check has to wait
    // until the real ones are attached.
    if (bWithSections) CheckReadMesh();
}

// Order and widths must match Read exactly. The number of sections goes out twice, as the section
// count and as the table's length, and Read refuses the data when they differ.
void GtmEpMultiSection::Write(GtmArchive& ar, bool bWithSections) const
{
    ar << static_cast<int64_t>(m_nRootCount) << static_cast<int64_t>(m_nSectionCount)
       << static_cast<int64_t>(m_nRootBits) << static_cast<int64_t>(m_nIndexBits)
       << static_cast<int64_t>(m_nSectionMask) << static_cast<int64_t>(m_sections.size());
    if (bWithSections)
        for (GtmEpSection* pSection : m_sections) ar << pSection;
    ar << static_cast<int64_t>(m_boxNodes.size());
    for (const GtmEpBoxNode& node : m_boxNodes) {
        for (float f : node.box) ar.PutFixed(f);
        ar << node.nValid;
    }
    ar << static_cast<int64_t>(m_nodeCodes.size());
    for (uint32_t c : m_nodeCodes) ar << c;
    for (const auto& names : m_additionalNames) {
        ar << static_cast<int64_t>(names.size());
        for (const GtmEpDataNameEntry& entry : names) ar << entry.strName << static_cast<uint32_t>(entry.iId);
    }
    for (bool b : {m_bFixed, m_bTransient, m_bComplete, m_bFloatCoordinates, m_bDoubleCoordinates})
        ar << static_cast<uint32_t>(b ? 1 : 0);
}

void GtmEpMultiSection::CheckReadMesh() const
{
    const auto n = static_cast<int64_t>(m_sections.size());
    const auto nRoots = static_cast<int64_t>(m_nRootCount);
    // Every slot holds a section that knows its slot (sections bound after the read included).
    for (int64_t i = 0; i < n; ++i) {
        const GtmEpSection* p = m_sections[static_cast<size_t>(i)];
        if (p == nullptr || p->m_iOwnIndex != i) Refuse();
    }
    // The section tree: links inside the table, children in pairs after their parent, every
    // section below a root exactly once. Children follow their parent in the table, so no walk
    // can cycle.
    for (int64_t i = 0; i < n; ++i) {
        const GtmEpSection& s = *m_sections[static_cast<size_t>(i)];
        // -1 is the only value for "no link"; other negative numbers are refused, although the
        // walks would treat them alike.
        for (int64_t link : {s.m_iParent, s.m_iFirstChild, s.m_iSecondChild})
            if (link < -1 || link >= n) Refuse();
        if ((s.m_iFirstChild < 0) != (s.m_iSecondChild < 0)) Refuse();
        if (s.m_iFirstChild >= 0) {
            if (s.m_iFirstChild <= i || s.m_iSecondChild <= i || s.m_iFirstChild == s.m_iSecondChild) Refuse();
            for (int64_t c : {s.m_iFirstChild, s.m_iSecondChild})
                if (m_sections[static_cast<size_t>(c)]->m_iParent != i) Refuse();
        }
        if (i < nRoots) {
            if (s.m_iParent != -1) Refuse();
        } else {
            if (s.m_iParent < 0 || s.m_iParent >= i) Refuse();
            const GtmEpSection& parent = *m_sections[static_cast<size_t>(s.m_iParent)];
            // Together with the check of the children above, this makes links agree in both
            // directions, so no section hangs below a parent that does not know it.
            if (parent.m_iFirstChild != i && parent.m_iSecondChild != i) Refuse();
        }
        // The coordinates that are read must exist for every vertex record.
        const size_t nCoords = m_bFloatCoordinates ? s.m_floatCoords.size() : s.m_doubleCoords.size();
        // Only the array chosen by the float flag is checked, the same one GetRecordCoordAsFloat
        // reads.
        if (nCoords != 3 * s.m_vertices.size()) Refuse();
    }
    // Vertex links: every link names a vertex record, and following positive links ends at a
    // representative (no cycle). Each record is settled once (0 unknown, 1 on the path, 2 settled).
    std::vector<size_t> offsets(m_sections.size() + 1, 0);
    for (size_t i = 0; i < m_sections.size(); ++i) offsets[i + 1] = offsets[i] + m_sections[i]->m_vertices.size();
    // Numbers all vertex records in one sequence. With 3 and 4 vertices in two sections the
    // offsets are 0, 3 and 7, so local vertex 2 of section 1 becomes 5. An index without a record
    // gives -1.
    const auto flat = [&](int64_t g) -> int64_t {
        if (g < 0) return -1;
        const int64_t iSection = GetSectionIndexOf(g);
        const size_t nLocal = GetLocalIndexOf(g);
        if (iSection >= n || nLocal >= m_sections[static_cast<size_t>(iSection)]->m_vertices.size()) return -1;
        return static_cast<int64_t>(offsets[static_cast<size_t>(iSection)] + nLocal);
    };
    std::vector<uint8_t> state(offsets.back(), 0);
    std::vector<const GtmEpVertexRecord*> records(offsets.back(), nullptr);
    std::vector<int64_t> representative(offsets.back(), -1);
    for (size_t i = 0; i < m_sections.size(); ++i)
        for (size_t v = 0; v < m_sections[i]->m_vertices.size(); ++v)
            records[offsets[i] + v] = &m_sections[i]->m_vertices[v];
    std::vector<int64_t> path;
    for (size_t start = 0; start < records.size(); ++start) {
        const int64_t iLink = records[start]->iLink;
        // A negative link must name a record once its sign is removed. INT64_MIN is tested first
        // because it cannot be negated. This stands before the skip of settled records, so it
        // covers every record.
        if (iLink < 0 && (iLink == INT64_MIN || flat(-iLink) < 0)) Refuse();
        if (state[start] == 2) continue;
        path.clear();
        auto cur = static_cast<int64_t>(start);
        // The walk stops at a representative, at a record settled earlier, or at one marked on
        // this same path. Since settled records are not walked again, the work grows with the
        // number of records, even for long chains.
        while (state[static_cast<size_t>(cur)] == 0 && records[static_cast<size_t>(cur)]->iLink > 0) {
            state[static_cast<size_t>(cur)] = 1;
            path.push_back(cur);
            cur = flat(records[static_cast<size_t>(cur)]->iLink);
            if (cur < 0) Refuse();
        }
        if (state[static_cast<size_t>(cur)] == 1) Refuse(); // a ring without representative
        // A record settled earlier passes on its known representative; otherwise the walk ended at
        // a representative itself. For a chain from A over B to C, all three get C, and a later
        // start at B is skipped.
        const int64_t iRep = state[static_cast<size_t>(cur)] == 2 ? representative[static_cast<size_t>(cur)] : cur;
        state[static_cast<size_t>(cur)] = 2;
        representative[static_cast<size_t>(cur)] = iRep;
        for (int64_t p : path) {
            state[static_cast<size_t>(p)] = 2;
            representative[static_cast<size_t>(p)] = iRep;
        }
    }
    // Every corner of a triangle or an edge in use resolves to a live vertex.
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const GtmEpSection& s = *m_sections[i];
        // A corner names a vertex of its own section, but the representative may lie in another
        // one, so all links had to be settled before this pass. A representative whose incident
        // edge is marked free is not a live vertex.
        const auto checkCorner = [&](uint32_t nSlot) {
            const int64_t iRep = representative[offsets[i] + static_cast<size_t>(GtmEpSlotVertex(nSlot))];
            if (records[static_cast<size_t>(iRep)]->iIncidentEdge == GTM_EP_REF_FREE) Refuse();
        };
        // Free triangles and edges are skipped, since their slots need not name live vertices.
        for (size_t t = 0; t < s.m_triangles.size(); ++t)
            if (s.IsTriangleInUse(t))
                for (size_t c = 0; c < 3; ++c) checkCorner(s.m_triangleSlots[3 * t + c]);
        for (size_t e = 0; e < s.m_edges.size(); ++e)
            if (s.IsEdgeInUse(e))
                for (size_t c = 0; c < 2; ++c) checkCorner(s.m_edgeSlots[2 * e + c]);
    }
}

} // namespace gtl
