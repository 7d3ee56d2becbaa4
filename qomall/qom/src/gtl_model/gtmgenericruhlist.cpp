/*
 * Links elements by relations, each a single object that sits in two lists at once: the master
 * list of one element's hook and the slave list of another's. An element's list keeps one hook per
 * meaning code, sorted by code, and deleting a hook deletes its relations. Inserting into or
 * erasing from the relation lists runs the observer, which notifies the elements and takes or
 * drops the strong references a relation asks for. Deleting a relation unlinks it from both ends.
 * Both ends save their relations, and loading merges the two records into one relation while
 * restoring each element's own order.
 */
#include "qomall/qom/src/gtl_model/gtmgenericruhlist.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// Bits of the flags byte in a relation record. Load tests the same two, so a changed value would
// misread archives already written. A relation that holds both ends is written as 1 | 2 = 3.
constexpr uint8_t st_HoldMasterBit = 1;
constexpr uint8_t st_HoldSlaveBit = 2;

// A hook derives from both list types and a relation from both node types, so these four overloads
// go from a base back to the whole object. Nothing checks the cast: a dummy node must not be
// passed.
GtmGenericRUHListRelationHook* st_HookOf(GtmGenericRUHMasterList* pList)
{
    return static_cast<GtmGenericRUHListRelationHook*>(pList);
}
GtmGenericRUHListRelationHook* st_HookOf(GtmGenericRUHSlaveList* pList)
{
    return static_cast<GtmGenericRUHListRelationHook*>(pList);
}
GtmGenericRUHListRelation* st_RelationOf(GtmGenericRUHMasterNode* pNode)
{
    return static_cast<GtmGenericRUHListRelation*>(pNode);
}
GtmGenericRUHListRelation* st_RelationOf(GtmGenericRUHSlaveNode* pNode)
{
    return static_cast<GtmGenericRUHListRelation*>(pNode);
}

// A non-dummy node as its relation; null for the dummy or none.
template <class TNode> GtmGenericRUHListRelation* st_RelationOrNull(TNode* pNode)
{
    return pNode && !pNode->IsDummyNode() ? st_RelationOf(pNode) : nullptr;
}

// Null ends the walks over hooks below, as stepping past the last hook gives no real hook.
GtmGenericRUHListRelationHook* st_HookOrNull(GtmGenericRUHHookNode* pNode)
{
    return pNode && !pNode->IsDummyNode() ? static_cast<GtmGenericRUHListRelationHook*>(pNode) : nullptr;
}

// The element of the changed list first, then the element at the relation's other end when the
// relation is already linked there.
void st_NotifyBothEnds(GtmGenericRUHListRelationHook* pHook, GtmGenericRUHListRelationHook* pOtherHook)
{
    // While MakeRelation inserts into the master list the relation has no slave hook yet, so only
    // the master is notified; the insertion into the slave list then notifies the slave and the
    // master again.
    if (GtmElement* pElement = pHook->GetElementPointer()) pElement->NotifyChanged();
    if (pOtherHook) {
        if (GtmElement* pOther = pOtherHook->GetElementPointer()) pOther->NotifyChanged();
    }
}

GtmElement* st_RequireElement(GtmGenericRUHListRelationHook* pHook)
{
    GtmElement* pElement = pHook->GetElementPointer();
    GTU_REQUIRE(pElement != nullptr, "!pElement.IsNull()");
    return pElement;
}

// Drops the reference a relation held; the element goes when the temporary pointer does, as for
// any last counted pointer.
void st_DropHeldReference(GtmElement* pElement)
{
    // Taken before the release so that the count cannot reach zero inside ReleaseStrongRef. With
    // the relation as last holder it goes from 1 to 2, back to 1, and to 0 when this pointer
    // leaves scope.
    const GtmSmartPtr<GtmElement> pzTemporary(pElement);
    pElement->GetObjectHeader()->ReleaseStrongRef();
}

// The flags byte of a relation record.
uint8_t st_Flags(const GtmGenericRUHListRelation& relation)
{
    return static_cast<uint8_t>((relation.IsHoldMaster() ? st_HoldMasterBit : 0)
                                | (relation.IsHoldSlave() ? st_HoldSlaveBit : 0));
}

// One relation record: flags and the partner, or flags 0 and a null partner when the partner is
// gone or the master's plug-in does not save the relation (archives that are not raw).
void st_WriteRecord(GtmArchive& ar, const GtmGenericRUHListRelation& relation, bool bPartnerIsSlave)
{
    const GtmSmartPtr<GtmElement> pzMaster = relation.GetMasterElement();
    const GtmSmartPtr<GtmElement> pzSlave = relation.GetSlaveElement();
    const GtmSmartPtr<GtmElement>& pzPartner = bPartnerIsSlave ? pzSlave : pzMaster;
    bool bSaved = !pzPartner.IsNull() && !pzPartner->IsDeletedObject();
    if (bSaved && !ar.IsRaw())
        bSaved = pzMaster->GetObjectPlugin()->IsGenericRelationToSave(pzMaster.Get(), pzSlave.Get());
    ar << static_cast<uint8_t>(bSaved ? st_Flags(relation) : 0);
    // The flags are already written when TryToWriteXmObject returns false, so real flags can
    // precede a null partner. A reader must skip by the null partner, not by the flags.
    if (!bSaved || !ar.TryToWriteXmObject(GtmSmartPtr<GtmObject>(pzPartner.Get())))
        ar.WriteObjectPtr(GtmSmartPtr<GtmObject>());
}

void st_WriteRecords(GtmArchive& ar, const GtmGenericRUHMasterList& list)
{
    // The count includes relations that are not saved, as each still yields a record. Three
    // relations with one unsaved give count 3 and three records, one with a null partner.
    ar << static_cast<uint32_t>(list.GetCount());
    for (auto it = GtmGenericRUHMasterList::Iterator(list); !it.IsEnd(); it.Next())
        st_WriteRecord(ar, *st_RelationOf(it.GetCurrentNode()), true);
}

void st_WriteRecords(GtmArchive& ar, const GtmGenericRUHSlaveList& list)
{
    ar << static_cast<uint32_t>(list.GetCount());
    for (auto it = GtmGenericRUHSlaveList::Iterator(list); !it.IsEnd(); it.Next())
        st_WriteRecord(ar, *st_RelationOf(it.GetCurrentNode()), false);
}

// In a raw archive: deletes the stale copy of a relation that the partner's hook already holds and
// returns the relation that followed it there (null when it was the last).
template <class TList, class TPartnerSide>
GtmGenericRUHListRelation* st_TakeStaleRelation(TList& list, TPartnerSide isStale)
{
    for (auto it = typename TList::Iterator(list); !it.IsEnd(); it.Next()) {
        GtmGenericRUHListRelation* pRelation = st_RelationOf(it.GetCurrentNode());
        if (!isStale(*pRelation)) continue;
        auto* pNode = static_cast<typename TList::Node*>(pRelation);
        // The follower is read before the delete unlinks the node. In a list A, B, C a stale B
        // yields C, so the new relation goes in before C; a stale C yields null, which means the
        // end of the list.
        GtmGenericRUHListRelation* pNext
            = pNode == list.GetLastNode() ? nullptr : st_RelationOf(TList::GetNextNodeCyclic(pNode));
        delete pRelation;
        return pNext;
    }
    return nullptr;
}

} // namespace

// ---- Observer ----

void GtmGenericRUHListObserver::OnPreInsert(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode)
{
    st_NotifyBothEnds(st_HookOf(pList), st_RelationOf(pNode)->GetSlaveHook());
}
void GtmGenericRUHListObserver::OnPreInsert(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode)
{
    st_NotifyBothEnds(st_HookOf(pList), st_RelationOf(pNode)->GetMasterHook());
}
void GtmGenericRUHListObserver::OnPreErase(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode)
{
    // The relation's destructor erases the master side first, with the slave side still linked, so
    // both elements are notified.
    st_NotifyBothEnds(st_HookOf(pList), st_RelationOf(pNode)->GetSlaveHook());
}
void GtmGenericRUHListObserver::OnPreErase(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode)
{
    st_NotifyBothEnds(st_HookOf(pList), st_RelationOf(pNode)->GetMasterHook());
}

void GtmGenericRUHListObserver::OnPostInsert(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode)
{
    GTU_TRY_BEGIN("GtmGenericRUHListObserver::OnPostInsert")
        GtmElement* pElement = st_RequireElement(st_HookOf(pList));
        // The owner of a master list is the master itself, so a relation with IsHoldMaster keeps
        // alive the element on whose own list it sits. The slave overload mirrors this with
        // IsHoldSlave.
        if (st_RelationOf(pNode)->IsHoldMaster()) GtxGetOrMakeObjectHeader(pElement)->AddStrongRef();
    GTU_TRY_END
}
void GtmGenericRUHListObserver::OnPostInsert(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode)
{
    GTU_TRY_BEGIN("GtmGenericRUHListObserver::OnPostInsert")
        GtmElement* pElement = st_RequireElement(st_HookOf(pList));
        if (st_RelationOf(pNode)->IsHoldSlave()) GtxGetOrMakeObjectHeader(pElement)->AddStrongRef();
    GTU_TRY_END
}
void GtmGenericRUHListObserver::OnPostErase(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode)
{
    GTU_TRY_BEGIN("GtmGenericRUHListObserver::OnPostErase")
        GtmElement* pElement = st_RequireElement(st_HookOf(pList));
        // Dropping the reference can destroy the element together with its hook and this list, so
        // it comes last.
        if (st_RelationOf(pNode)->IsHoldMaster()) st_DropHeldReference(pElement);
    GTU_TRY_END
}
void GtmGenericRUHListObserver::OnPostErase(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode)
{
    GTU_TRY_BEGIN("GtmGenericRUHListObserver::OnPostErase")
        GtmElement* pElement = st_RequireElement(st_HookOf(pList));
        if (st_RelationOf(pNode)->IsHoldSlave()) st_DropHeldReference(pElement);
    GTU_TRY_END
}

// ---- Relation ----

GtmGenericRUHListRelation::~GtmGenericRUHListRelation()
{
    // Each side is looked up just before its removal, as erasing the master side may already
    // destroy the master element. A relation linked at one end only, as after a failed insertion,
    // is removed from that end alone.
    GTU_NOTHROW_BEGIN("GtmGenericRUHListRelation::~GtmGenericRUHListRelation")
        if (GtmGenericRUHMasterList* pMaster = GtmGenericRUHMasterNode::GetLinkedList()) pMaster->Remove(this);
        if (GtmGenericRUHSlaveList* pSlave = GtmGenericRUHSlaveNode::GetLinkedList()) pSlave->Remove(this);
    GTU_NOTHROW_END
}

GtmGenericRUHListRelationHook* GtmGenericRUHListRelation::GetMasterHook() const
{
    GtmGenericRUHMasterList* pList = GtmGenericRUHMasterNode::GetLinkedList();
    return pList ? st_HookOf(pList) : nullptr;
}

GtmGenericRUHListRelationHook* GtmGenericRUHListRelation::GetSlaveHook() const
{
    GtmGenericRUHSlaveList* pList = GtmGenericRUHSlaveNode::GetLinkedList();
    return pList ? st_HookOf(pList) : nullptr;
}

GtmSmartPtr<GtmElement> GtmGenericRUHListRelation::GetMasterElement() const
{
    return GetMasterHook() ? GetMasterHook()->GetElement() : GtmSmartPtr<GtmElement>();
}

GtmSmartPtr<GtmElement> GtmGenericRUHListRelation::GetSlaveElement() const
{
    return GetSlaveHook() ? GetSlaveHook()->GetElement() : GtmSmartPtr<GtmElement>();
}

// ---- Relation hook ----

GtmGenericRUHListRelationHook::~GtmGenericRUHListRelationHook()
{
    // The relations go while the hook is still linked into its list: the observer needs the
    // element, and GetElementPointer finds it only through that link. With the hook unlinked
    // first, st_RequireElement would raise and held references would not be dropped.
    GTU_NOTHROW_BEGIN("GtmGenericRUHListRelationHook::~GtmGenericRUHListRelationHook")
        RemoveAllRelation();
        if (GtmGenericRUHHookList* pList = GtmGenericRUHHookNode::GetLinkedList()) pList->RemoveQuietly(this);
    GTU_NOTHROW_END
}

GtmGenericRUHListRelation* GtmGenericRUHListRelationHook::GetFirstMasterRelation() const
{
    return st_RelationOrNull(MasterList().GetFirstNode());
}
GtmGenericRUHListRelation* GtmGenericRUHListRelationHook::GetFirstSlaveRelation() const
{
    return st_RelationOrNull(SlaveList().GetFirstNode());
}
GtmGenericRUHListRelation* GtmGenericRUHListRelationHook::GetLastMasterRelation() const
{
    return st_RelationOrNull(MasterList().GetLastNode());
}
GtmGenericRUHListRelation* GtmGenericRUHListRelationHook::GetLastSlaveRelation() const
{
    return st_RelationOrNull(SlaveList().GetLastNode());
}

GtmGenericRUHListRelation*
GtmGenericRUHListRelationHook::FindRelationInMaster(GtmGenericRUHListRelationHook* pSlaveHook) const
{
    GTU_TRY_BEGIN("GtmGenericRUHListRelationHook::FindRelationInMaster")
        GTU_REQUIRE(pSlaveHook != nullptr, "pSlaveHook != NULL");
        GTU_REQUIRE(GetMeaningCode() == pSlaveHook->GetMeaningCode(),
                    "GetMeaningCode() == pSlaveHook->GetMeaningCode()");
        // A relation sits in both hooks, so the shorter list is searched, and the slave's when
        // they are equal. A master with 1000 slaves, looking for one that has 2 masters, compares
        // at most 2 relations.
        if (MasterList().GetCount() >= pSlaveHook->SlaveList().GetCount()) {
            for (auto it = GtmGenericRUHSlaveList::Iterator(pSlaveHook->SlaveList()); !it.IsEnd(); it.Next()) {
                GtmGenericRUHListRelation* pRelation = st_RelationOf(it.GetCurrentNode());
                if (pRelation->GetMasterHook() == this) return pRelation;
            }
            return nullptr;
        }
        for (auto it = GtmGenericRUHMasterList::Iterator(MasterList()); !it.IsEnd(); it.Next()) {
            GtmGenericRUHListRelation* pRelation = st_RelationOf(it.GetCurrentNode());
            if (pRelation->GetSlaveHook() == pSlaveHook) return pRelation;
        }
        return nullptr;
    GTU_TRY_END
}

void GtmGenericRUHListRelationHook::RemoveAllMasterRelation()
{
    // Deleting unlinks the relation, so the first one is asked for anew each round. An iterator
    // would stand on a deleted node, and a dropped reference may take further relations with it.
    GTU_TRY_BEGIN("GtmGenericRUHListRelationHook::RemoveAllMasterRelation")
        while (GtmGenericRUHListRelation* pRelation = GetFirstMasterRelation()) delete pRelation;
    GTU_TRY_END
}

void GtmGenericRUHListRelationHook::RemoveAllSlaveRelation()
{
    GTU_TRY_BEGIN("GtmGenericRUHListRelationHook::RemoveAllSlaveRelation")
        while (GtmGenericRUHListRelation* pRelation = GetFirstSlaveRelation()) delete pRelation;
    GTU_TRY_END
}

void GtmGenericRUHListRelationHook::RemoveAllRelation()
{
    // A relation of the element with itself is in both lists; this call deletes it and its
    // destructor takes it out of the slave list too.
    RemoveAllMasterRelation();
    RemoveAllSlaveRelation();
}

GtmElement* GtmGenericRUHListRelationHook::GetElementPointer() const
{
    GtmGenericRUHHookList* pList = GtmGenericRUHHookNode::GetLinkedList();
    return pList ? static_cast<GtmGenericRUHList*>(pList)->GetOwnerElement() : nullptr;
}

GtmSmartPtr<GtmElement> GtmGenericRUHListRelationHook::GetElement() const
{
    return GtmSmartPtr<GtmElement>(GetElementPointer());
}

// ---- List ----

GtmGenericRUHList::~GtmGenericRUHList()
{
    // Done in this body because the hooks' destructors still reach back into this object for its
    // owner element.
    GTU_NOTHROW_BEGIN("GtmGenericRUHList::~GtmGenericRUHList")
        RemoveAllRelation();
    GTU_NOTHROW_END
}

GtmGenericRUHListRelationHook* GtmGenericRUHList::FindPosToInsert(uint32_t nCode) const
{
    // Returns the first hook whose code is not below nCode, or null when there is none, which
    // Insert takes as the end; this keeps the hooks sorted. With codes 3, 5, 9 a search for 4 or 5
    // gives hook 5, one for 10 gives null.
    GTU_TRY_BEGIN("GtmGenericRUHList::FindPosToInsert")
        for (GtmGenericRUHListRelationHook* pHook = st_HookOrNull(GetFirstNode()); pHook;
             pHook = st_HookOrNull(pHook->GtmGenericRUHHookNode::GetNextNode())) {
            // Codes are ordered as signed numbers: 0xFFFFFFFF counts as -1 and sorts before 1.
            if (static_cast<int32_t>(pHook->GetMeaningCode()) >= static_cast<int32_t>(nCode)) return pHook;
        }
        return nullptr;
    GTU_TRY_END
}

GtmGenericRUHListRelationHook* GtmGenericRUHList::FindRelationHook(uint32_t nCode) const
{
    GTU_TRY_BEGIN("GtmGenericRUHList::FindRelationHook")
        GtmGenericRUHListRelationHook* pHook = FindPosToInsert(nCode);
        return pHook && pHook->GetMeaningCode() == nCode ? pHook : nullptr;
    GTU_TRY_END
}

GtmGenericRUHListRelationHook* GtmGenericRUHList::PrepareRelationHook(uint32_t nCode)
{
    GTU_TRY_BEGIN("GtmGenericRUHList::PrepareRelationHook")
        GtmGenericRUHListRelationHook* pPos = FindPosToInsert(nCode);
        if (pPos && pPos->GetMeaningCode() == nCode) return pPos;
        auto* pHook = new GtmGenericRUHListRelationHook(nCode);
        // Until the insertion succeeds the new hook has no other owner, so it is deleted here on
        // failure.
        try {
            Insert(pHook, pPos);
        } catch (...) {
            delete pHook;
            throw;
        }
        return pHook;
    GTU_TRY_END
}

GtmGenericRUHListRelation* GtmGenericRUHList::MakeRelation(const GtmSmartPtr<GtmElement>& pzSlave, uint32_t nCode,
                                                           bool bHoldMaster, bool bHoldSlave,
                                                           GtmGenericRUHListRelation* pMasterPos,
                                                           GtmGenericRUHListRelation* pSlavePos, bool bMoveInMaster,
                                                           bool bMoveInSlave)
{
    GTU_TRY_BEGIN("GtmGenericRUHList::MakeRelation")
        GTU_REQUIRE(!pzSlave.IsNull(), "!pzSlave.IsNull()");
        GtmGenericRUHListRelationHook* pSlaveHook = pzSlave->GetGenericRUHList()->PrepareRelationHook(nCode);
        GtmGenericRUHListRelationHook* pMasterHook = PrepareRelationHook(nCode);
        GtmGenericRUHMasterNode* pMasterPosNode = pMasterPos;
        GtmGenericRUHSlaveNode* pSlavePosNode = pSlavePos;
        // There is at most one relation for a master, slave and code. One already present keeps
        // the hold flags it was made with; bHoldMaster and bHoldSlave apply to a new one only.
        if (GtmGenericRUHListRelation* pFound = pMasterHook->FindRelationInMaster(pSlaveHook)) {
            // A relation given as its own position already stands there and is not moved. A null
            // position moves it to the end.
            if (bMoveInMaster && pFound != pMasterPos) pMasterHook->MasterList().Move(pFound, pMasterPosNode);
            if (bMoveInSlave && pFound != pSlavePos) pSlaveHook->SlaveList().Move(pFound, pSlavePosNode);
            return pFound;
        }
        auto* pRelation = new GtmGenericRUHListRelation(bHoldMaster, bHoldSlave);
        // On an exception the destructor takes the relation out of whichever list it had entered,
        // so no half-linked relation remains.
        try {
            pMasterHook->MasterList().Insert(pRelation, pMasterPosNode);
            pSlaveHook->SlaveList().Insert(pRelation, pSlavePosNode);
        } catch (...) {
            delete pRelation;
            throw;
        }
        return pRelation;
    GTU_TRY_END
}

bool GtmGenericRUHList::RemoveRelation(const GtmSmartPtr<GtmElement>& pzSlave, uint32_t nCode)
{
    // Uses only the finding calls, so asking for a relation that does not exist creates no hook.
    GTU_TRY_BEGIN("GtmGenericRUHList::RemoveRelation")
        GtmGenericRUHListRelationHook* pMasterHook = FindRelationHook(nCode);
        if (!pMasterHook || pzSlave.IsNull()) return false;
        GtmGenericRUHList* pSlaveList = pzSlave->FindGenericRUHList();
        if (!pSlaveList) return false;
        GtmGenericRUHListRelationHook* pSlaveHook = pSlaveList->FindRelationHook(nCode);
        if (!pSlaveHook) return false;
        GtmGenericRUHListRelation* pRelation = pMasterHook->FindRelationInMaster(pSlaveHook);
        if (!pRelation) return false;
        // The relation may hold this list's element last: it stays until both hooks are cleaned.
        const GtmSmartPtr<GtmElement> pzThis(m_pOwner);
        delete pRelation;
        CleanHook(pMasterHook);
        // For an element related to itself the two hooks are one, which the call before may
        // already have deleted.
        if (pSlaveHook != pMasterHook) pSlaveList->CleanHook(pSlaveHook);
        return true;
    GTU_TRY_END
}

GtmGenericRUHListRelation* GtmGenericRUHList::GetFirstMasterRelation(uint32_t nCode) const
{
    const GtmGenericRUHListRelationHook* pHook = FindRelationHook(nCode);
    return pHook ? pHook->GetFirstMasterRelation() : nullptr;
}

GtmGenericRUHListRelation* GtmGenericRUHList::GetFirstSlaveRelation(uint32_t nCode) const
{
    const GtmGenericRUHListRelationHook* pHook = FindRelationHook(nCode);
    return pHook ? pHook->GetFirstSlaveRelation() : nullptr;
}

uint64_t GtmGenericRUHList::GetListSize(uint32_t nCode, bool bMaster, bool bSlave) const
{
    GTU_TRY_BEGIN("GtmGenericRUHList::GetListSize")
        const GtmGenericRUHListRelationHook* pHook = FindRelationHook(nCode);
        if (!pHook) return 0;
        // With 3 relations as master and 2 as slave, both flags give 5. A relation of the element
        // with itself is in both lists and counts twice.
        return (bMaster ? pHook->MasterList().GetCount() : 0) + (bSlave ? pHook->SlaveList().GetCount() : 0);
    GTU_TRY_END
}

void GtmGenericRUHList::RemoveAllRelation()
{
    // Each deleted hook takes its relations along and unlinks itself, which moves the loop on. The
    // partners' hooks are not cleaned here and may stay behind empty, so a hook found for a code
    // can have no relations.
    GTU_TRY_BEGIN("GtmGenericRUHList::RemoveAllRelation")
        while (GtmGenericRUHListRelationHook* pHook = st_HookOrNull(GetFirstNode())) delete pHook;
    GTU_TRY_END
}

// The caller must not use pHook after this call, as it is deleted when both its lists are empty.
// Null is accepted.
void GtmGenericRUHList::CleanHook(GtmGenericRUHListRelationHook* pHook)
{
    GTU_TRY_BEGIN("GtmGenericRUHList::CleanHook")
        if (pHook && pHook->MasterList().IsEmpty() && pHook->SlaveList().IsEmpty()) delete pHook;
    GTU_TRY_END
}

void GtmGenericRUHList::Serialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmGenericRUHList::Serialize")
        if (ar.IsLoading()) {
            Load(ar);
            return;
        }
        if (!ar.IsSerializeContentsPhase()) {
            Store(ar);
            return;
        }
        // The collect pass: elements held by relations are saved with the holder.
        for (GtmGenericRUHListRelationHook* pHook = st_HookOrNull(GetFirstNode()); pHook;
             pHook = st_HookOrNull(pHook->GtmGenericRUHHookNode::GetNextNode())) {
            // Each end passes on the partner that the relation keeps alive: the slave under
            // IsHoldSlave from the master list, the master under IsHoldMaster from the slave list.
            // A partner that is not held is not collected here.
            for (auto it = GtmGenericRUHMasterList::Iterator(pHook->MasterList()); !it.IsEnd(); it.Next()) {
                const GtmGenericRUHListRelation* pRelation = st_RelationOf(it.GetCurrentNode());
                if (pRelation->IsHoldSlave()) ar.WriteObjectPtr(pRelation->GetSlaveElement());
            }
            for (auto it = GtmGenericRUHSlaveList::Iterator(pHook->SlaveList()); !it.IsEnd(); it.Next()) {
                const GtmGenericRUHListRelation* pRelation = st_RelationOf(it.GetCurrentNode());
                if (pRelation->IsHoldMaster()) ar.WriteObjectPtr(pRelation->GetMasterElement());
            }
        }
    GTU_TRY_END
}

void GtmGenericRUHList::Store(GtmArchive& ar)
{
    // The layout is the hook count, then for each hook its code, the counted master records and
    // the counted slave records. Load reads in this order, so the two must change together. An
    // empty hook is written too, with two zero counts.
    ar << static_cast<uint32_t>(GetCount());
    for (GtmGenericRUHListRelationHook* pHook = st_HookOrNull(GetFirstNode()); pHook;
         pHook = st_HookOrNull(pHook->GtmGenericRUHHookNode::GetNextNode())) {
        ar.WriteMeaningCode(pHook->GetMeaningCode());
        st_WriteRecords(ar, pHook->MasterList());
        st_WriteRecords(ar, pHook->SlaveList());
    }
}

void GtmGenericRUHList::Load(GtmArchive& ar)
{
    // Keeps this element alive while stale relations that may hold it are deleted, and serves as
    // the slave for the slave records.
    const GtmSmartPtr<GtmElement> pzThis(m_pOwner);
    // safety: a hook takes at least its code and two counts, a record its flags and a tag
    const uint64_t nMinInteger = ar.MinIntegerBytes(4);
    // Were nMinInteger 4, a hook would need at least 12 bytes and a record 5.
    const uint32_t nHooks = ar.ReadCheckedChunkCount(3 * nMinInteger);
    for (uint32_t h = 0; h < nHooks; ++h) {
        const uint32_t nCode = ar.ReadMeaningCode();
        for (int iSide = 0; iSide < 2; ++iSide) {
            // On side 0 this element is the master and the partner the slave; on side 1 the roles
            // are swapped and the relation is made from the partner's list.
            const bool bMasterRecords = iSide == 0;
            const uint32_t nRecords = ar.ReadCheckedChunkCount(1 + nMinInteger);
            for (uint32_t r = 0; r < nRecords; ++r) {
                uint8_t nFlags = 0;
                ar >> nFlags;
                GtmSmartPtr<GtmElement> pzPartner;
                ar.ReadObjectPtr(pzPartner);
                // Flags and partner have both been read by now, so the archive stands at the next
                // record.
                if (pzPartner.IsNull()) continue;
                const bool bHoldMaster = (nFlags & st_HoldMasterBit) != 0;
                const bool bHoldSlave = (nFlags & st_HoldSlaveBit) != 0;
                GtmGenericRUHList* pMasterList = bMasterRecords ? this : pzPartner->GetGenericRUHList();
                const GtmSmartPtr<GtmElement>& pzSlave = bMasterRecords ? pzPartner : pzThis;
                GtmGenericRUHListRelation* pRemembered = nullptr;
                // MakeRelation would return an existing relation with its old hold flags; deleting
                // the stale copy first lets the flags just read take effect.
                if (ar.IsRaw()) {
                    // The partner already holds this relation: its copy is replaced at its place.
                    GtmGenericRUHListRelationHook* pPartnerHook
                        = pzPartner->GetGenericRUHList()->FindRelationHook(nCode);
                    if (pPartnerHook && bMasterRecords) {
                        pRemembered = st_TakeStaleRelation(
                            pPartnerHook->SlaveList(), [&](const GtmGenericRUHListRelation& rel) {
                                return rel.GetMasterHook() && rel.GetMasterHook()->GetElementPointer() == m_pOwner;
                            });
                    } else if (pPartnerHook) {
                        pRemembered = st_TakeStaleRelation(
                            pPartnerHook->MasterList(), [&](const GtmGenericRUHListRelation& rel) {
                                return rel.GetSlaveHook() && rel.GetSlaveHook()->GetElementPointer() == m_pOwner;
                            });
                    }
                }
                const bool bPositioned = pRemembered != nullptr;
                // The relation is put or moved to the end of this element's own list, so reading
                // the records in turn rebuilds the saved order. If an earlier load left C here,
                // the records B, C turn the list C into C, B and then B, C. An existing relation
                // is not moved in the partner's list unless a position was remembered there.
                pMasterList->MakeRelation(pzSlave, nCode, bHoldMaster, bHoldSlave,
                                          bMasterRecords ? nullptr : pRemembered,
                                          bMasterRecords ? pRemembered : nullptr, bMasterRecords || bPositioned,
                                          !bMasterRecords || bPositioned);
            }
        }
    }
}

// ---- Iterator ----

bool GtmGenericRUHListIterator::operator==(const GtmGenericRUHListIterator& other) const
{
    GTU_TRY_BEGIN("GtmGenericRUHListIterator::operator ==")
        if (m_pzCurrent != other.m_pzCurrent) return false;
        // At the end the side does not matter. Elsewhere it does: a relation of an element with
        // itself is visited once as master and once as slave, which are two positions.
        return m_pzCurrent == nullptr || m_bCurrentIsMaster == other.m_bCurrentIsMaster;
    GTU_TRY_END
}

bool GtmGenericRUHListIterator::MoveToFirstOf(GtmGenericRUHListRelationHook* pHook)
{
    // Master relations come before slave relations within a hook, the same order operator++
    // follows. When no wanted side has a relation the iterator is left unchanged.
    if (m_bMasterSide && pHook->GetFirstMasterRelation()) {
        m_pzCurrent = pHook->GetFirstMasterRelation();
        m_bCurrentIsMaster = true;
        return true;
    }
    if (m_bSlaveSide && pHook->GetFirstSlaveRelation()) {
        m_pzCurrent = pHook->GetFirstSlaveRelation();
        m_bCurrentIsMaster = false;
        return true;
    }
    return false;
}

GtmGenericRUHListIterator& GtmGenericRUHListIterator::operator++()
{
    GTU_TRY_BEGIN("GtmGenericRUHListIterator::operator ++")
        GTU_REQUIRE(m_pzGenericRUHList != nullptr, "m_pzGenericRUHList != NULL");
        // The end cannot be advanced. Hook and follower are read from the current relation, so it
        // must not be deleted before the iterator has moved on.
        GTU_REQUIRE(m_pzCurrent != nullptr, "m_pzCurrent != NULL");
        GtmGenericRUHListRelationHook* pzCurrentHook
            = m_bCurrentIsMaster ? m_pzCurrent->GetMasterHook() : m_pzCurrent->GetSlaveHook();
        GTU_REQUIRE(pzCurrentHook != nullptr, "pzCurrentHook != NULL");
        if (m_bCurrentIsMaster) {
            // The node after the last one is not a relation, so this test must come before the
            // cast in st_RelationOf.
            if (m_pzCurrent != pzCurrentHook->GetLastMasterRelation()) {
                m_pzCurrent = st_RelationOf(static_cast<GtmGenericRUHMasterNode*>(m_pzCurrent)->GetNextNode());
                return *this;
            }
            if (m_bSlaveSide && pzCurrentHook->GetFirstSlaveRelation()) {
                m_pzCurrent = pzCurrentHook->GetFirstSlaveRelation();
                m_bCurrentIsMaster = false;
                return *this;
            }
        } else if (m_pzCurrent != pzCurrentHook->GetLastSlaveRelation()) {
            m_pzCurrent = st_RelationOf(static_cast<GtmGenericRUHSlaveNode*>(m_pzCurrent)->GetNextNode());
            return *this;
        }
        m_pzCurrent = nullptr;
        // A nonzero code limits the walk to its one hook; 0 goes on through the later hooks.
        if (m_nCode != 0) return *this;
        for (GtmGenericRUHListRelationHook* pHook = st_HookOrNull(pzCurrentHook->GtmGenericRUHHookNode::GetNextNode());
             pHook; pHook = st_HookOrNull(pHook->GtmGenericRUHHookNode::GetNextNode())) {
            // Hooks with no relation on a wanted side are passed over; if none is left, the null
            // set above remains as the end.
            if (MoveToFirstOf(pHook)) return *this;
        }
        return *this;
    GTU_TRY_END
}

} // namespace gtl
