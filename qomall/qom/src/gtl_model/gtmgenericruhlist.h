// The generic relations of one element: typed, directed relations between a master and a slave
// element under a meaning code (category 0).
//
// An element's GtmGenericRUHList holds one relation hook per meaning code, in ascending code
// order (codes compared as signed 32-bit numbers). Each hook heads two intrusive lists: the
// relations of that code in which the element is master, and those in which it is slave. A
// GtmGenericRUHListRelation is linked into the master's hook and into the slave's hook at once.
// While linked on a side whose hold flag is set, the relation holds one counted reference to that
// side's element (so a relation can own its partner). None of the three classes is a model
// object; the list is owned by its element (GtmElement), hooks by their list, relations by
// their two hooks.
//
// Before every insertion into and removal from a master or slave list, the element owning that
// list is notified (GtmObject::NotifyChanged), then the element at the other end when the relation
// is already linked there.
//
// Archive form (Serialize): u32 number of hooks; per hook its meaning code (the archive's
// meaning-code form), u32 M and M relation records describing the slaves, u32 S and S records
// describing the masters. A record is a flags byte (bit 0 hold master, bit 1 hold slave) and the
// partner as an object reference. Counts read are checked against the bytes left.
#pragma once

#include "qomall/qom/src/gtl_model/gtmlinkedlist.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <cstdint>

namespace gtl {

class GtmArchive;
class GtmElement;
class GtmGenericRUHList;
class GtmGenericRUHListRelationHook;
class GtmGenericRUHListRelation;

struct GtmGenericRUHListObserver;

using GtmGenericRUHHookList
    = GtmLinkedList<GtmGenericRUHList, GtmGenericRUHListRelationHook, GtmLinkedListNullObserver, 0>;
using GtmGenericRUHHookNode
    = GtmLinkedListNode<GtmGenericRUHList, GtmGenericRUHListRelationHook, GtmLinkedListNullObserver, 0>;
using GtmGenericRUHMasterList
    = GtmLinkedList<GtmGenericRUHListRelationHook, GtmGenericRUHListRelation, GtmGenericRUHListObserver, 0>;
using GtmGenericRUHMasterNode
    = GtmLinkedListNode<GtmGenericRUHListRelationHook, GtmGenericRUHListRelation, GtmGenericRUHListObserver, 0>;
using GtmGenericRUHSlaveList
    = GtmLinkedList<GtmGenericRUHListRelationHook, GtmGenericRUHListRelation, GtmGenericRUHListObserver, 1>;
using GtmGenericRUHSlaveNode
    = GtmLinkedListNode<GtmGenericRUHListRelationHook, GtmGenericRUHListRelation, GtmGenericRUHListObserver, 1>;

// The observer of the master and slave lists: notifications before a change, the held
// references after it (the hook list itself has none).
struct GtmGenericRUHListObserver {
    static void OnPreInsert(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode);
    static void OnPreInsert(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode);
    static void OnPreErase(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode);
    static void OnPreErase(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode);
    // Raise GtuRuntimeError "!pElement.IsNull()" for a hook in no element's list.
    static void OnPostInsert(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode);
    static void OnPostInsert(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode);
    static void OnPostErase(GtmGenericRUHMasterList* pList, GtmGenericRUHMasterNode* pNode);
    static void OnPostErase(GtmGenericRUHSlaveList* pList, GtmGenericRUHSlaveNode* pNode);
};

class GtmGenericRUHListRelation : public GtmGenericRUHMasterNode, public GtmGenericRUHSlaveNode {
public:
    GtmGenericRUHListRelation(bool bHoldMaster, bool bHoldSlave) : m_bHoldMaster(bHoldMaster), m_bHoldSlave(bHoldSlave)
    {
    }
    // Leaves the master list, then the slave list (errors traced and swallowed).
    ~GtmGenericRUHListRelation() override;

    // The hooks the relation is linked into; null when it is not linked on that side.
    GtmGenericRUHListRelationHook* GetMasterHook() const;
    GtmGenericRUHListRelationHook* GetSlaveHook() const;
    // The master and slave elements; null when not linked on that side.
    GtmSmartPtr<GtmElement> GetMasterElement() const;
    GtmSmartPtr<GtmElement> GetSlaveElement() const;
    bool IsHoldMaster() const { return m_bHoldMaster; }
    bool IsHoldSlave() const { return m_bHoldSlave; }

private:
    bool m_bHoldMaster;
    bool m_bHoldSlave;
};

class GtmGenericRUHListRelationHook : public GtmGenericRUHHookNode,
                                      public GtmGenericRUHMasterList,
                                      public GtmGenericRUHSlaveList {
public:
    explicit GtmGenericRUHListRelationHook(uint32_t nCode) : m_nCode(nCode) { }
    // Deletes every relation of the hook and leaves its element's list.
    ~GtmGenericRUHListRelationHook() override;

    uint32_t GetMeaningCode() const { return m_nCode; }
    GtmGenericRUHMasterList& MasterList() { return *this; }
    GtmGenericRUHSlaveList& SlaveList() { return *this; }
    const GtmGenericRUHMasterList& MasterList() const { return *this; }
    const GtmGenericRUHSlaveList& SlaveList() const { return *this; }
    // First and last relations of each list; null when empty.
    GtmGenericRUHListRelation* GetFirstMasterRelation() const;
    GtmGenericRUHListRelation* GetFirstSlaveRelation() const;
    GtmGenericRUHListRelation* GetLastMasterRelation() const;
    GtmGenericRUHListRelation* GetLastSlaveRelation() const;
    // The relation from this (master) hook to the slave hook, walking the shorter list; null when
    // none. Raises GtuRuntimeError "pSlaveHook != NULL" and
    // "GetMeaningCode() == pSlaveHook->GetMeaningCode()".
    GtmGenericRUHListRelation* FindRelationInMaster(GtmGenericRUHListRelationHook* pSlaveHook) const;
    // Deletes the relations of one list, from the first; RemoveAllRelation masters first.
    void RemoveAllMasterRelation();
    void RemoveAllSlaveRelation();
    void RemoveAllRelation();
    // The element whose list holds the hook; null when the hook is in no list.
    GtmSmartPtr<GtmElement> GetElement() const;
    GtmElement* GetElementPointer() const;

private:
    uint32_t m_nCode;
};

class GtmGenericRUHList : public GtmGenericRUHHookList {
public:
    // An empty list of the element.
    explicit GtmGenericRUHList(GtmElement* pOwner) : m_pOwner(pOwner) { }
    // Deletes every hook, and so every relation of the element.
    ~GtmGenericRUHList() override;

    GtmElement* GetOwnerElement() const { return m_pOwner; }
    // The hook of the code, made at its sorted place when missing.
    GtmGenericRUHListRelationHook* PrepareRelationHook(uint32_t nCode);
    // The hook of the code; null when none.
    GtmGenericRUHListRelationHook* FindRelationHook(uint32_t nCode) const;
    // The first hook whose code is >= nCode (signed comparison); null when none.
    GtmGenericRUHListRelationHook* FindPosToInsert(uint32_t nCode) const;
    // The relation of the code from this list's element (master) to the slave: an existing one is
    // reused (moved before the positions when asked; its hold flags stay); a new one is linked
    // before pMasterPos in the master list and before pSlavePos in the slave list (null: at the end).
    GtmGenericRUHListRelation* MakeRelation(const GtmSmartPtr<GtmElement>& pzSlave, uint32_t nCode, bool bHoldMaster,
                                            bool bHoldSlave, GtmGenericRUHListRelation* pMasterPos,
                                            GtmGenericRUHListRelation* pSlavePos, bool bMoveInMaster,
                                            bool bMoveInSlave);
    // Deletes the relation of the code to the slave and cleans both hooks; false when none.
    bool RemoveRelation(const GtmSmartPtr<GtmElement>& pzSlave, uint32_t nCode);
    GtmGenericRUHListRelation* GetFirstMasterRelation(uint32_t nCode) const;
    GtmGenericRUHListRelation* GetFirstSlaveRelation(uint32_t nCode) const;
    // The master count if asked plus the slave count if asked; 0 without a hook of the code.
    uint64_t GetListSize(uint32_t nCode, bool bMaster, bool bSlave) const;
    void RemoveAllRelation();
    // Deletes the hook when both its lists are empty; null is ignored.
    void CleanHook(GtmGenericRUHListRelationHook* pHook);
    // The archive phase of the element's generic relations (see the file comment).
    void Serialize(GtmArchive& ar);

private:
    void Store(GtmArchive& ar);
    void Load(GtmArchive& ar);

    GtmElement* m_pOwner;
};

// A walk over relations: one hook (code not 0) or every hook (code 0); within a hook the master
// relations in list order, then the slave relations, as the side flags ask.
class GtmGenericRUHListIterator {
public:
    GtmGenericRUHListIterator(GtmGenericRUHList* pzList, GtmGenericRUHListRelation* pzCurrent, bool bCurrentIsMaster,
                              bool bMasterSide, bool bSlaveSide, uint32_t nCode)
        : m_pzGenericRUHList(pzList), m_pzCurrent(pzCurrent), m_nCode(nCode), m_bCurrentIsMaster(bCurrentIsMaster),
          m_bMasterSide(bMasterSide), m_bSlaveSide(bSlaveSide)
    {
    }
    // An iterator at the end.
    static GtmGenericRUHListIterator GetEndIterator(GtmGenericRUHList* pzList, bool bMasterSide, bool bSlaveSide,
                                                    uint32_t nCode)
    {
        return GtmGenericRUHListIterator(pzList, nullptr, bMasterSide && !bSlaveSide, bMasterSide, bSlaveSide, nCode);
    }

    GtmGenericRUHListRelation* GetCurrent() const { return m_pzCurrent; }
    bool IsCurrentMaster() const { return m_bCurrentIsMaster; }
    // Equal when the relations are the same and either both are null or both sides agree.
    bool operator==(const GtmGenericRUHListIterator& other) const;
    // The next relation. Raises GtuRuntimeError "m_pzGenericRUHList != NULL", "m_pzCurrent != NULL"
    // and "pzCurrentHook != NULL".
    GtmGenericRUHListIterator& operator++();

private:
    bool MoveToFirstOf(GtmGenericRUHListRelationHook* pHook);

    GtmGenericRUHList* m_pzGenericRUHList;
    GtmGenericRUHListRelation* m_pzCurrent;
    uint32_t m_nCode;
    bool m_bCurrentIsMaster;
    bool m_bMasterSide;
    bool m_bSlaveSide;
};

} // namespace gtl
