// The head (1 side) of a 1-to-N relation, embedded in its owner: a ring of member hooks closed
// by an anchor laid out like a member (its pair is the head, its previous and next links the last
// and the first member, itself when empty) and the member count.
//
// Holding rules: None (plain), Members (owning: each member's object is held while a member),
// Owner (referring: the head's owner is held once per member). The policy's OnPostAttach follows
// every link, OnPreDetach and OnPostDetach surround every notifying unlink. A head destroyed with
// members detaches every member (DetachAllOnDestroy). Stored in model archives as i64 n and the
// void-pointer tags of the n registered members in ring order (members never registered are
// left out and not counted); in raw archives as i64 count and per member its owner (object
// reference) and the i64 offset of the member hook inside it.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <vector>

namespace gtl {

class GtmRUH1ToN {
public:
    // A position over the members (m_pCurrentRUH null: past the last).
    struct Cursor {
        GtmRUHNTo1* m_pCurrentRUH = nullptr;
    };

    explicit GtmRUH1ToN(GtmObject* pOwner, GtmRUHHold eHold = GtmRUHHold::None,
                        const GtmRUHPolicy* pPolicy = &GtmRUHNullPolicy);
    ~GtmRUH1ToN();
    GtmRUH1ToN(const GtmRUH1ToN&) = delete;
    GtmRUH1ToN& operator=(const GtmRUH1ToN&) = delete;

    GtmObject* GetOwner() const { return m_pOwner; }
    uint64_t GetCount() const { return m_nCount; }
    GtmRUHHold GetHold() const { return m_eHold; }
    const GtmRUHPolicy& GetPolicy() const { return *m_pPolicy; }
    // The first and last members; null when empty.
    GtmRUHNTo1* GetFirst() const { return m_anchor.m_pzNextRUH == &m_anchor ? nullptr : m_anchor.m_pzNextRUH; }
    GtmRUHNTo1* GetLast() const { return m_anchor.m_pzPrevRUH == &m_anchor ? nullptr : m_anchor.m_pzPrevRUH; }

    Cursor Begin() const { return Cursor{GetFirst()}; }
    void Next(Cursor& cursor) const;
    // The owner of the member at the cursor. Raises GtuRuntimeError "m_pCurrentRUH != NULL".
    GtmSmartPtr<GtmObject> GetCurrentObject(const Cursor& cursor) const;

    // Links pMember before pPos (null: at the end) and returns a cursor at it. Nothing changes
    // when it is in this head already. Otherwise this owner is notified, the member leaves a
    // head it is in (AttachBetween), the count grows by 1, then the policy's OnPostAttach.
    // Raises GtuRuntimeError "pzPairRUH != NULL" for a null member and
    // "pzPos == NULL || pzPos->m_pzPairRUH == this" for a position of another head.
    Cursor Insert(GtmRUHNTo1* pPos, GtmRUHNTo1* pMember);
    Cursor InsertAtEnd(GtmRUHNTo1* pMember) { return Insert(nullptr, pMember); }
    // Destructor forms. Detach every member in ring order as a member's destructor form does
    // (both owners notified, count - 1, unlinked, the member's reference given back; a reference
    // held on this dying owner is not given back), then close the anchor on itself.
    // The unchecked form raises: GtuRuntimeError "pPairRUH != NULL" when the count says members
    // remain and the ring has none, or what a notification or policy raises (members not reached
    // stay linked). DetachAllOnDestroy never raises: a failure is traced as ignored and the
    // members left leave quietly (no notification, no policy; references given back), so that no
    // member points at a head that is going.
    void DetachAllOnDestroyUnchecked();
    void DetachAllOnDestroy();
    // The delete-all of an owner's OnDeleteElement: counted handles to every member's object in
    // ring order first, then GtmElement::DeleteElement on each in that order (members that are
    // no elements are passed over), then the handles go. Deletions that shrink the list meanwhile
    // do not disturb the walk.
    void DeleteAllElements();

    // Registers the head (paired: it has members) in the collect pass and queues its serialiser.
    void SerializeDelayed(GtmArchive& ar);
    // SerializeDelayed of a list whose members' objects are saved with the head's owner: in the
    // collect pass each member's owner is also written (its record, when not yet written).
    void SerializeDelayedForElements(GtmArchive& ar);
    // SerializeDelayed of a list of child objects saved with the head's owner and stored by
    // reference in every archive: in the collect pass each member's owner is written; in the
    // relation phases the form is the raw one (i64 count, per member its owner as an object
    // reference and the i64 offset of its hook), in model archives too.
    void SerializeDelayedForChildren(GtmArchive& ar);
    // Reading: members not yet in this head are linked at the end without notifying their old
    // head; placeholders and nulls are passed over; the count is checked against the bytes left.
    static void Serialize(void* pSubject, GtmArchive& ar);
    // Serialize, and in the collect pass of a store each member's owner goes to the object writer.
    static void SerializeForElements(void* pSubject, GtmArchive& ar);
    // The serialiser of SerializeDelayedForChildren.
    static void SerializeForChildren(void* pSubject, GtmArchive& ar);

private:
    friend class GtmRUHNTo1;
    void LinkAtEndWhenLoading(GtmRUHNTo1* pMember);
    // The objects of the members, held, in ring order.
    std::vector<GtmSmartPtr<GtmObject>> HoldMemberObjects() const;
    // Collect pass of a store: each member's owner goes to the object writer.
    void WriteMemberObjects(GtmArchive& ar) const;
    // The by-reference form: i64 count, per member its owner and the i64 offset of its hook.
    void StoreByReference(GtmArchive& ar) const;
    void LoadByReference(GtmArchive& ar);

    GtmObject* m_pOwner;
    GtmRUHNTo1 m_anchor;
    uint64_t m_nCount = 0;
    GtmRUHHold m_eHold;
    const GtmRUHPolicy* m_pPolicy;
};

// Counted handles of every member of a list, as T, in list order (members of another class are
// passed over): what a deletion walks, so that deleting members cannot change the ring under it.
template <class T> std::vector<GtmSmartPtr<T>> GtxCollectMembers(const GtmRUH1ToN& zList)
{
    std::vector<GtmSmartPtr<T>> zMembers;
    for (GtmRUH1ToN::Cursor c = zList.Begin(); c.m_pCurrentRUH; zList.Next(c)) {
        GtmSmartPtr<T> pzMember(GtxDynamicCast<T>(zList.GetCurrentObject(c).Get()));
        if (!pzMember.IsNull()) zMembers.push_back(pzMember);
    }
    return zMembers;
}

// The owner of the head that a member hook is linked into, as T; null when unlinked (or of
// another class).
template <class T> GtmSmartPtr<T> GtxHeadOwner(const GtmRUHNTo1& zMember)
{
    return GtmSmartPtr<T>(zMember.IsAttached() ? GtxDynamicCast<T>(zMember.GetPair()->GetOwner()) : nullptr);
}

} // namespace gtl
