/*
 * Keeps the member ring, the member count and the stored form of a 1-to-N relation. Insert and the
 * loading code choose the place in the ring and raise the count, while the member's AttachBetween
 * does the linking and its LeaveHead lowers the count of the head being left. References to give
 * back are queued in a release list and dropped after the ring is consistent again. Storing runs
 * in phases: a contents phase that may write the members' objects, then the relation itself,
 * either by object reference and offset or by registered tag.
 */
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <vector>

namespace gtl {

GtmRUH1ToN::GtmRUH1ToN(GtmObject* pOwner, GtmRUHHold eHold, const GtmRUHPolicy* pPolicy)
    : m_pOwner(pOwner), m_anchor(pOwner), m_eHold(eHold), m_pPolicy(pPolicy ? pPolicy : &GtmRUHNullPolicy)
{
    // The pair set here is how IsAnchor tells the anchor from a member. With both links on itself,
    // Link and Unlink need no case for an empty ring.
    m_anchor.m_pzPairRUH = this;
    m_anchor.m_pzPrevRUH = &m_anchor;
    m_anchor.m_pzNextRUH = &m_anchor;
}

GtmRUH1ToN::~GtmRUH1ToN()
{
    GTU_NOTHROW_BEGIN("GtmRUH1ToN::~GtmRUH1ToN")
        DetachAllOnDestroy();
    GTU_NOTHROW_END
    m_anchor.m_pzPairRUH = nullptr; // the anchor's own destructor has nothing to do
}

void GtmRUH1ToN::Next(Cursor& cursor) const
{
    if (!cursor.m_pCurrentRUH) return;
    // The step uses the member's own next link, so the member must still be linked: Unlink nulls
    // that link, and the walk would then end early.
    cursor.m_pCurrentRUH = cursor.m_pCurrentRUH->m_pzNextRUH == &m_anchor ? nullptr : cursor.m_pCurrentRUH->m_pzNextRUH;
}

GtmSmartPtr<GtmObject> GtmRUH1ToN::GetCurrentObject(const Cursor& cursor) const
{
    GTU_TRY_BEGIN("GtmRUH1ToN::GetCurrentObject")
        GTU_REQUIRE(cursor.m_pCurrentRUH != nullptr, "m_pCurrentRUH != NULL");
        return GtmSmartPtr<GtmObject>(cursor.m_pCurrentRUH->m_pOwner);
    GTU_TRY_END
}

GtmRUH1ToN::Cursor GtmRUH1ToN::Insert(GtmRUHNTo1* pPos, GtmRUHNTo1* pMember)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::Insert")
        GTU_REQUIRE(pMember != nullptr && !pMember->IsAnchor(), "pzPairRUH != NULL");
        GTU_REQUIRE(pPos == nullptr || (pPos->m_pzPairRUH == this && pPos != &m_anchor),
                    "pzPos == NULL || pzPos->m_pzPairRUH == this");
        // The member keeps its place even when pPos names another one: with A, B, C, inserting C
        // before A leaves A, B, C.
        if (pMember->m_pzPairRUH == this) return Cursor{pMember};
        GtmRUHReleaseList zReleases; // given back once the member is linked and counted
        m_pOwner->NotifyChanged();
        // The anchor stands for the end. With A, B in the ring, a null pPos links between B and
        // the anchor, and pPos = B links between A and B. Leaving an old head cannot disturb these
        // neighbours, as the member is known not to be in this ring.
        GtmRUHNTo1* pNext = pPos ? pPos : &m_anchor;
        pMember->AttachBetween(this, pNext->m_pzPrevRUH, pNext, true, zReleases);
        // Link does not count; an old head has already lost its 1 in LeaveHead.
        ++m_nCount;
        if (m_pPolicy->pfnOnPostAttach) m_pPolicy->pfnOnPostAttach(m_pOwner, pMember->m_pOwner);
        return Cursor{pMember};
    GTU_TRY_END
}

void GtmRUH1ToN::DetachAllOnDestroyUnchecked()
{
    GTU_TRY_BEGIN("GtmRUH1ToN::DetachAllOnDestroyUnchecked")
        while (m_nCount > 0) {
            // Taken afresh each round, because LeaveHead removes the first member and lowers the
            // count that ends the loop.
            GtmRUHNTo1* pPairRUH = GetFirst();
            GTU_REQUIRE(pPairRUH != nullptr, "pPairRUH != NULL");
            GtmRUHReleaseList zReleases;
            // The last two flags say that the member's owner is alive and this head's owner is
            // not: a Members hold is given back, an Owner hold is not. The list is local to the
            // round, so the member is out of the ring before its reference goes.
            pPairRUH->LeaveHead(true, true, false, true, false, zReleases);
        }
        m_anchor.m_pzPrevRUH = &m_anchor;
        m_anchor.m_pzNextRUH = &m_anchor;
    GTU_TRY_END
}

void GtmRUH1ToN::DetachAllOnDestroy()
{
    GTU_NOTHROW_BEGIN("GtmRUH1ToN::DetachAllOnDestroy")
        DetachAllOnDestroyUnchecked();
        // Reached only when every member has left; a raise skips it and control goes on to the
        // quiet pass below.
        return;
    GTU_NOTHROW_END
    // What is left leaves quietly: no member may point at a head that is going.
    GTU_NOTHROW_BEGIN("GtmRUH1ToN::DetachAllOnDestroy")
        for (GtmRUHNTo1* pPairRUH = GetFirst(); pPairRUH; pPairRUH = GetFirst()) {
            GtmRUHReleaseList zReleases;
            // With both notify flags false no policy function runs either; what remains is the
            // unlink, the count and the release.
            pPairRUH->LeaveHead(false, false, false, true, false, zReleases);
        }
    GTU_NOTHROW_END
    m_nCount = 0;
    // Set by hand because the first pass may have raised over a count higher than the ring really
    // held.
    m_anchor.m_pzPrevRUH = &m_anchor;
    m_anchor.m_pzNextRUH = &m_anchor;
}

std::vector<GtmSmartPtr<GtmObject>> GtmRUH1ToN::HoldMemberObjects() const
{
    std::vector<GtmSmartPtr<GtmObject>> zMembers;
    zMembers.reserve(static_cast<size_t>(m_nCount));
    for (Cursor c = Begin(); c.m_pCurrentRUH; Next(c)) zMembers.push_back(GetCurrentObject(c));
    return zMembers;
}

void GtmRUH1ToN::DeleteAllElements()
{
    GTU_TRY_BEGIN("GtmRUH1ToN::DeleteAllElements")
        const std::vector<GtmSmartPtr<GtmObject>> zMembers = HoldMemberObjects(); // the walk does not follow the ring
        for (const GtmSmartPtr<GtmObject>& pzMember : zMembers) {
            // A member that an earlier deletion took out of the ring is still visited, and its
            // handle keeps the object valid for the call.
            if (GtmElement* pElement = GtxDynamicCast<GtmElement>(pzMember.Get())) pElement->DeleteElement();
        }
    GTU_TRY_END
}

void GtmRUH1ToN::LinkAtEndWhenLoading(GtmRUHNTo1* pMember)
{
    GTU_REQUIRE(!pMember->IsAnchor(), "invalid hook offset");
    GtmRUHReleaseList zReleases;
    // Unlike Insert, this neither notifies the head's owner nor calls OnPostAttach, though the
    // member's owner is still notified. Callers first test that the member is not in this head:
    // otherwise the previous link passed here could be the member itself.
    pMember->AttachBetween(this, m_anchor.m_pzPrevRUH, &m_anchor, false, zReleases);
    ++m_nCount;
}

void GtmRUH1ToN::SerializeDelayed(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::SerializeDelayed")
        GtxRUHSerializeDelayed(ar, this, m_nCount > 0, GTM_RUH_KIND_1TON, &GtmRUH1ToN::Serialize);
    GTU_TRY_END
}

void GtmRUH1ToN::SerializeDelayedForElements(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::SerializeDelayedForElements")
        GtxRUHSerializeDelayed(ar, this, m_nCount > 0, GTM_RUH_KIND_1TON, &GtmRUH1ToN::SerializeForElements);
    GTU_TRY_END
}

void GtmRUH1ToN::SerializeDelayedForChildren(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::SerializeDelayedForChildren")
        GtxRUHSerializeDelayed(ar, this, m_nCount > 0, GTM_RUH_KIND_1TON, &GtmRUH1ToN::SerializeForChildren);
    GTU_TRY_END
}

void GtmRUH1ToN::WriteMemberObjects(GtmArchive& ar) const
{
    // Held: writing a member may not change the ring under us.
    for (const GtmSmartPtr<GtmObject>& pzMember : HoldMemberObjects()) ar.WriteObjectPtr(pzMember);
}

void GtmRUH1ToN::SerializeForElements(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::SerializeForElements")
        auto* pHead = static_cast<GtmRUH1ToN*>(pSubject);
        // All other cases go to Serialize, which returns at once when loading in the contents
        // phase.
        if (ar.IsSerializeContentsPhase() && ar.IsStoring()) {
            pHead->WriteMemberObjects(ar);
            return;
        }
        Serialize(pSubject, ar);
    GTU_TRY_END
}

void GtmRUH1ToN::SerializeForChildren(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::SerializeForChildren")
        auto* pHead = static_cast<GtmRUH1ToN*>(pSubject);
        if (ar.IsSerializeContentsPhase()) {
            if (ar.IsStoring()) pHead->WriteMemberObjects(ar);
            return;
        }
        if (ar.IsStoring()) {
            pHead->StoreByReference(ar);
        } else {
            pHead->LoadByReference(ar);
        }
    GTU_TRY_END
}

void GtmRUH1ToN::StoreByReference(GtmArchive& ar) const
{
    ar << static_cast<int64_t>(m_nCount);
    // The reader trusts the count written above, so count and ring must agree here.
    for (Cursor c = Begin(); c.m_pCurrentRUH; Next(c))
        GtxRUHWriteRawHook(ar, c.m_pCurrentRUH->m_pOwner, c.m_pCurrentRUH);
}

void GtmRUH1ToN::LoadByReference(GtmArchive& ar)
{
    // Checked before use: each entry takes at least an object tag and an offset.
    const uint64_t nCount = GtxRUHReadMemberCount(ar, ar.MinIntegerBytes(4) + ar.MinIntegerBytes(8));
    for (uint64_t i = 0; i < nCount; ++i) {
        auto* pMember = static_cast<GtmRUHNTo1*>(GtxRUHReadRawHook(ar, sizeof(GtmRUHNTo1), GTM_RUH_KIND_NTO1));
        if (!pMember) continue;
        // Example: the stored order is A, B, C and B's own record was read first. A is linked
        // behind it (B, A), B is moved to the end (A, B), then C follows (A, B, C).
        if (pMember->m_pzPairRUH != this) {
            LinkAtEndWhenLoading(pMember);
        } else {
            // Mended: a member read before this list (its own record links it at the end) took
            // the place of its reading; the list keeps the stored order.
            pMember->Unlink();
            // The last link is read after Unlink, since the member may itself have been last.
            // Count and holds stay as they are, because the member never stops belonging to this
            // head.
            pMember->Link(this, m_anchor.m_pzPrevRUH, &m_anchor);
        }
    }
}

void GtmRUH1ToN::Serialize(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUH1ToN::Serialize")
        auto* pHead = static_cast<GtmRUH1ToN*>(pSubject);
        if (ar.IsSerializeContentsPhase()) return;
        if (ar.IsRaw()) {
            if (ar.IsStoring()) {
                pHead->StoreByReference(ar);
            } else {
                pHead->LoadByReference(ar);
            }
            return;
        }
        if (ar.IsStoring()) {
            std::vector<GtmRUHNTo1*> zKnown; // members never registered are left out and not counted
            for (Cursor c = pHead->Begin(); c.m_pCurrentRUH; pHead->Next(c)) {
                // Collected before writing because the count precedes the tags: of five members
                // with three registered, a 3 and three tags are written.
                if (ar.GetVoidPointerIndex(c.m_pCurrentRUH) != 0) zKnown.push_back(c.m_pCurrentRUH);
            }
            ar << static_cast<int64_t>(zKnown.size());
            for (GtmRUHNTo1* pMember : zKnown) ar.WriteVoidPtr(pMember);
            return;
        }
        // Checked before use: each entry takes at least a tag.
        const uint64_t nCount = GtxRUHReadMemberCount(ar, ar.MinIntegerBytes(4));
        for (uint64_t i = 0; i < nCount; ++i) {
            auto* pMember = static_cast<GtmRUHNTo1*>(GtxRUHCheckedHook(ar, ar.ReadVoidPtr(), GTM_RUH_KIND_NTO1));
            // A member already in this head is skipped, so a repeated tag neither links nor counts
            // it twice.
            if (pMember && pMember->m_pzPairRUH != pHead) pHead->LinkAtEndWhenLoading(pMember);
        }
    GTU_TRY_END
}

} // namespace gtl
