/*
 * Implements the member side of a 1-to-N relation, where nearly every change of membership comes
 * down to two private steps. LeaveHead notifies, unlinks, lowers the head's count and queues the
 * references to give back; AttachBetween leaves any old head through it, links into the new one
 * and takes the new holds. Link and Unlink only touch pointers, so their callers must look after
 * counts, holds and notifications. Storing mostly relies on the head, with a record of the
 * member's own only in raw archives.
 */
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmRUHNTo1::~GtmRUHNTo1()
{
    GTU_NOTHROW_BEGIN("GtmRUHNTo1::~GtmRUHNTo1")
        if (!m_pzPairRUH || IsAnchor()) return;
        GtmRUHReleaseList zReleases;
        // The fourth flag is false because this owner is dying and must not be released; the
        // head's owner is alive, so an Owner hold on it is given back.
        LeaveHead(true, true, false, false, true, zReleases);
    GTU_NOTHROW_END
}

bool GtmRUHNTo1::IsAnchor() const
{
    return m_pzPairRUH && &m_pzPairRUH->m_anchor == this;
}

GtmSmartPtr<GtmObject> GtmRUHNTo1::GetPairOwner() const
{
    return GtmSmartPtr<GtmObject>(m_pzPairRUH ? m_pzPairRUH->m_pOwner : nullptr);
}

GtmSmartPtr<GtmObject> GtmRUHNTo1::GetNextOwnerCyclic() const
{
    GTU_TRY_BEGIN("GtmRUHNTo1::GetNextOwnerCyclic")
        GTU_REQUIRE(m_pzPairRUH != nullptr, "m_pzPairRUH != NULL");
        const GtmRUHNTo1* pAnchor = &m_pzPairRUH->m_anchor;
        const GtmRUHNTo1* pRUH
            = m_pzNextRUH == pAnchor ? pAnchor->m_pzNextRUH : m_pzNextRUH; // after the last, the first
        // A lone member passes this check and gets its own owner back.
        GTU_REQUIRE(pRUH != nullptr && pRUH != pAnchor, "pRUH != NULL");
        return GtmSmartPtr<GtmObject>(pRUH->m_pOwner);
    GTU_TRY_END
}

void GtmRUHNTo1::Link(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext)
{
    pPrev->m_pzNextRUH = this;
    pNext->m_pzPrevRUH = this;
    m_pzPairRUH = pHead;
    m_pzPrevRUH = pPrev;
    m_pzNextRUH = pNext;
}

void GtmRUHNTo1::Unlink()
{
    // Both checks come before any write, so a raise leaves the ring untouched.
    GTU_REQUIRE(m_pzPrevRUH != nullptr, "m_pzPrevRUH != NULL");
    GTU_REQUIRE(m_pzNextRUH != nullptr, "m_pzNextRUH != NULL");
    m_pzPrevRUH->m_pzNextRUH = m_pzNextRUH;
    m_pzNextRUH->m_pzPrevRUH = m_pzPrevRUH;
    m_pzPairRUH = nullptr;
    m_pzPrevRUH = nullptr;
    m_pzNextRUH = nullptr;
}

void GtmRUHNTo1::LeaveHead(bool bNotifyHead, bool bNotifyMember, bool bKeepMemberRef, bool bOwnerAlive,
                           bool bHeadOwnerAlive, GtmRUHReleaseList& zReleases)
{
    // Kept in a local because Unlink clears m_pzPairRUH, while the count, policy and hold are
    // still needed afterwards.
    GtmRUH1ToN* pHead = m_pzPairRUH;
    const GtmRUHPolicy& policy = pHead->GetPolicy();
    GtmObject* pHeadOwner = pHead->m_pOwner;
    const bool bNotifying = bNotifyHead || bNotifyMember;
    // The pre-change, the notifications and OnPreDetach all run while the member is still linked,
    // so a raise in one of them leaves membership and count as they were. OnPostDetach sees the
    // member unlinked and the count lowered.
    if (bNotifying && policy.pfnOnPreChange) policy.pfnOnPreChange(m_pOwner);
    if (bNotifyMember) m_pOwner->NotifyChanged();
    if (bNotifyHead) pHeadOwner->NotifyChanged();
    if (bNotifying && policy.pfnOnPreDetach) policy.pfnOnPreDetach(pHeadOwner, m_pOwner);
    Unlink();
    --pHead->m_nCount;
    if (bNotifying && policy.pfnOnPostDetach) policy.pfnOnPostDetach(pHeadOwner, m_pOwner);
    // Only queued here: dropping the reference at once could delete an owner that this call or its
    // caller still uses.
    if (pHead->m_eHold == GtmRUHHold::Members && !bKeepMemberRef && bOwnerAlive) zReleases.Add(m_pOwner);
    if (pHead->m_eHold == GtmRUHHold::Owner && bHeadOwnerAlive) zReleases.Add(pHeadOwner);
}

void GtmRUHNTo1::AttachBetween(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext, bool bNotifyOldHead)
{
    // This form gives the references back on return, before the caller raises the count. Insert
    // uses the other overload to hold them until the count is right.
    GtmRUHReleaseList zReleases;
    AttachBetween(pHead, pPrev, pNext, bNotifyOldHead, zReleases);
}

void GtmRUHNTo1::AttachBetween(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext, bool bNotifyOldHead,
                               GtmRUHReleaseList& zReleases)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::AttachBetween")
        GTU_REQUIRE(pPrev != nullptr, "pPrevRUH != NULL");
        GTU_REQUIRE(pNext != nullptr, "pNextRUH != NULL");
        // This is the new head's policy; the old head's own policy runs in LeaveHead, and only
        // when bNotifyOldHead is set.
        if (pHead->GetPolicy().pfnOnPreChange) pHead->GetPolicy().pfnOnPreChange(m_pOwner);
        m_pOwner->NotifyChanged();
        bool bKept = false;
        if (m_pzPairRUH) {
            // From one Members head to another the reference simply moves: none queued, none
            // taken. From Members to None one is queued; from None to Members one is taken.
            bKept = m_pzPairRUH->m_eHold == GtmRUHHold::Members && pHead->m_eHold == GtmRUHHold::Members;
            // The member flag is false because this owner was notified just above.
            LeaveHead(bNotifyOldHead, false, bKept, true, true, zReleases);
        }
        Link(pHead, pPrev, pNext);
        if (pHead->m_eHold == GtmRUHHold::Members && !bKept) GtxRUHHoldObject(m_pOwner);
        // New holds are taken before queued ones are dropped. If both heads have the same owner
        // and an Owner hold, its references go up by 1 and then down by 1, so it cannot be deleted
        // in between.
        if (pHead->m_eHold == GtmRUHHold::Owner) GtxRUHHoldObject(pHead->m_pOwner);
    GTU_TRY_END
}

void GtmRUHNTo1::Detach(GtmRUH1ToN* pHead, bool bNotify)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::Detach")
        GTU_REQUIRE(pHead != nullptr && m_pzPairRUH == pHead, "m_pzPairRUH == pHead");
        GtmRUHReleaseList zReleases;
        // With bNotify false the policy is silent as well, since LeaveHead calls it only when at
        // least one side is notified.
        LeaveHead(bNotify, false, false, true, true, zReleases);
    GTU_TRY_END
}

void GtmRUHNTo1::DetachAndNotify()
{
    GTU_TRY_BEGIN("GtmRUHNTo1::DetachAndNotify")
        if (!m_pzPairRUH) return;
        GtmRUHReleaseList zReleases;
        LeaveHead(true, true, false, true, true, zReleases);
    GTU_TRY_END
}

void GtmRUHNTo1::Reset()
{
    GTU_TRY_BEGIN("GtmRUHNTo1::Reset")
        if (!m_pzPairRUH) return;
        const bool bHeld = m_pzPairRUH->m_eHold == GtmRUHHold::Members; // the owning head gives it back itself
        // Both values are read before detaching: the pair is cleared by then, and giving back the
        // reference may delete the owner together with this hook. Nothing after that call may
        // touch a field.
        GtmObject* pOwner = m_pOwner;
        DetachAndNotify();
        if (!bHeld) GtxRUHReleaseObject(pOwner);
    GTU_TRY_END
}

void GtmRUHNTo1::UnlinkFromRing()
{
    // The caller has to settle the head's count and any held reference itself.
    GTU_TRY_BEGIN("GtmRUHNTo1::UnlinkFromRing")
        if (m_pzPairRUH) Unlink();
    GTU_TRY_END
}

void GtmRUHNTo1::SerializeDelayed(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::SerializeDelayed")
        GtxRUHSerializeDelayed(ar, this, IsAttached(), GTM_RUH_KIND_NTO1, &GtmRUHNTo1::Serialize);
    GTU_TRY_END
}

void GtmRUHNTo1::SerializeDelayedForElements(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::SerializeDelayedForElements")
        GtxRUHSerializeDelayed(ar, this, IsAttached(), GTM_RUH_KIND_NTO1, &GtmRUHNTo1::SerializeForElements);
    GTU_TRY_END
}

void GtmRUHNTo1::SerializeForElements(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::SerializeForElements")
        auto* pMember = static_cast<GtmRUHNTo1*>(pSubject);
        if (ar.IsSerializeContentsPhase() && ar.IsStoring()) {
            if (pMember->m_pzPairRUH) ar.WriteObjectPtr(GtmSmartPtr<GtmObject>(pMember->m_pzPairRUH->m_pOwner));
            return;
        }
        Serialize(pSubject, ar);
    GTU_TRY_END
}

void GtmRUHNTo1::Serialize(void* pSubject, GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmRUHNTo1::Serialize")
        auto* pMember = static_cast<GtmRUHNTo1*>(pSubject);
        if (ar.IsSerializeContentsPhase() || !ar.IsRaw()) return; // the head stores the membership
        if (ar.IsStoring()) {
            GtmRUH1ToN* pHead = pMember->m_pzPairRUH;
            ar << static_cast<uint8_t>(pHead ? 1 : 0);
            if (!pHead) return;
            GtxRUHWriteRawHook(ar, pHead->m_pOwner, pHead);
            return;
        }
        // Tag 0 leaves the hook as it is and does not undo a link made by the head's list.
        if (!GtxRUHReadTag(ar)) return;
        auto* pHead = static_cast<GtmRUH1ToN*>(GtxRUHReadRawHook(ar, sizeof(GtmRUH1ToN), GTM_RUH_KIND_1TON));
        if (!pHead) return;
        GTU_REQUIRE(pHead->m_anchor.m_pzPairRUH == pHead, "invalid hook offset"); // a head's anchor names its head
        // If the head's list was read first, the member is linked already. Together with the
        // matching test in LoadByReference, this counts each member once whichever record comes
        // first.
        if (pMember->m_pzPairRUH != pHead) pHead->LinkAtEndWhenLoading(pMember);
    GTU_TRY_END
}

} // namespace gtl
