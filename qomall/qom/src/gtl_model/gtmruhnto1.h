// A member of a 1-to-N relation (the N side), embedded in its owner: the head it is linked into
// (m_pzPairRUH, null when detached) and its neighbours in the head's ring. The head stores the
// membership in model archives; in raw archives the member stores u8 0, or u8 1, the head's
// owner (object reference) and the i64 offset of the head inside it.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmRUH1ToN;

class GtmRUHNTo1 {
public:
    explicit GtmRUHNTo1(GtmObject* pOwner) : m_pOwner(pOwner) { }
    // A member destroyed while linked detaches itself (both owners notified); a reference its
    // head held on this dying owner is not given back.
    ~GtmRUHNTo1();
    GtmRUHNTo1(const GtmRUHNTo1&) = delete;
    GtmRUHNTo1& operator=(const GtmRUHNTo1&) = delete;

    GtmObject* GetOwner() const { return m_pOwner; }
    GtmRUH1ToN* GetPair() const { return m_pzPairRUH; }
    bool IsAttached() const { return m_pzPairRUH != nullptr; }
    GtmRUHNTo1* GetPrev() const { return m_pzPrevRUH; }
    GtmRUHNTo1* GetNext() const { return m_pzNextRUH; }
    // The head's owner; null when detached.
    GtmSmartPtr<GtmObject> GetPairOwner() const;
    // The owner of the next member of the same head, after the last the first (so repeated calls
    // visit every member and come back). Raises GtuRuntimeError "m_pzPairRUH != NULL" when
    // detached and "pRUH != NULL" when the head has no first member.
    GtmSmartPtr<GtmObject> GetNextOwnerCyclic() const;

    // Notifies this owner, leaves a head it is in (notifying that head's owner when asked; a
    // member moving between two owning heads keeps its reference), then links between pPrev and
    // pNext of pHead and takes pHead's holding rule. The caller adds 1 to the head's count.
    // Raises GtuRuntimeError "pPrevRUH != NULL" / "pNextRUH != NULL".
    void AttachBetween(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext, bool bNotifyOldHead);
    // Leaves pHead (its head): with bNotify the head's owner is notified; count - 1; unlinked;
    // the references of the head's holding rule are given back.
    void Detach(GtmRUH1ToN* pHead, bool bNotify);
    // When linked: both owners notified, count - 1, unlinked, references given back.
    void DetachAndNotify();
    // DetachAndNotify, and one counted reference to this owner is dropped (the one an owning
    // relation held: below 2 the owner is deleted, event 1).
    void Reset();
    // Unlinks without notification, count change or reference change.
    void UnlinkFromRing();

    // Registers the hook in the collect pass and queues its serialiser.
    void SerializeDelayed(GtmArchive& ar);
    // SerializeDelayed of a membership whose head's owner is saved with this member (a group
    // reached only through its members): in the collect pass the head's owner is also written
    // (its record, when not yet written); the stored forms are those of Serialize.
    void SerializeDelayedForElements(GtmArchive& ar);
    // Nothing in model archives; the raw form in raw archives ("invalid tag" for a tag other
    // than 0 or 1); reading links the member at the end of that head unless it is in it already.
    static void Serialize(void* pSubject, GtmArchive& ar);
    // Serialize, and in the collect pass of a store the head's owner goes to the object writer.
    static void SerializeForElements(void* pSubject, GtmArchive& ar);

private:
    friend class GtmRUH1ToN;
    void Link(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext);
    void Unlink();
    // Leaves the current head; bKeepMemberRef: the member's reference stays (moving to an owning
    // head); bOwnerAlive: false while this owner is being destroyed.
    void LeaveHead(bool bNotifyHead, bool bNotifyMember, bool bKeepMemberRef, bool bOwnerAlive, bool bHeadOwnerAlive,
                   GtmRUHReleaseList& zReleases);
    // AttachBetween whose references are given back by the caller's list.
    void AttachBetween(GtmRUH1ToN* pHead, GtmRUHNTo1* pPrev, GtmRUHNTo1* pNext, bool bNotifyOldHead,
                       GtmRUHReleaseList& zReleases);
    // The anchor of a head's ring (never a member).
    bool IsAnchor() const;

    GtmObject* m_pOwner;
    GtmRUH1ToN* m_pzPairRUH = nullptr;
    GtmRUHNTo1* m_pzPrevRUH = nullptr;
    GtmRUHNTo1* m_pzNextRUH = nullptr;
};

} // namespace gtl
