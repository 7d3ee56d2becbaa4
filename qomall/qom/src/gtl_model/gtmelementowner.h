// The base of elements that own a scope: components, representations and occurrence trees.
// Runtime class "GtmElementOwner", not creatable, base GtmElement.
//
// Besides its child scope (OnGetChildScope, held by the derived class), an owner keeps a waiting
// list: the imported elements whose alias could not be found because it lies in content that is
// not loaded, in the order they were added. The waiting list holds no counted references, sends
// no notifications and is never saved (loading rebuilds it); destroying the owner unlinks its
// waiting elements without deleting them. The owner's archive form is GtmElement's.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmlinkedlist.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

namespace gtl {

class GtmAttribute;
class GtmElementOwnerScope;
class GtmImportedElementBase;

class GtmElementOwner;
// The waiting list of an owner and the node of an imported element in it.
using GtmWaitingImportList = GtmLinkedList<GtmElementOwner, GtmImportedElementBase, GtmLinkedListNullObserver, 0>;
using GtmWaitingImportNode = GtmLinkedListNode<GtmElementOwner, GtmImportedElementBase, GtmLinkedListNullObserver, 0>;

class GtmElementOwner : public GtmElement, public GtmWaitingImportList {
    GTM_DECLARE_DYNAMIC(GtmElementOwner)

public:
    GtmElementOwner() = default;
    // The waiting list is emptied (its elements stay), then the element part goes.
    ~GtmElementOwner() override = default;

    // The operations the owner adds, in the order of their virtual slots.
    // A new attribute (by runtime class, in the owner's family) added to the child scope, which
    // gives it its element id. Raises GtuRuntimeError "!pzScope.IsNull()" without a child scope.
    virtual void CreateAttribute(GtmSmartPtr<GtmAttribute>& rpzAttribute);
    // The owner's child scope.
    virtual void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const = 0;
    // Whether the owner's content is loaded: false makes a missing alias below it not final.
    virtual bool IsLoaded() const { return true; }

    // Appends the imported element to the waiting list. Raises GtuRuntimeError
    // "!pzImportedElement.IsNull()" and "pInserted->GetLinkedList() == NULL" (already waiting).
    void AddImportedElementOfReferredUnloadedAlias(const GtmSmartPtr<GtmImportedElementBase>& pzImportedElement);
    // The waiting list.
    const GtmWaitingImportList& GetWaitingList() const { return *this; }

protected:
    // Runs OnDeleteElement of the scope paired with the owner's scope hook (held meanwhile), which
    // deletes the scope's content and unpairs it; nothing when unpaired.
    static void DeletePairedScopeContent(const GtmRUH1To1& zScopeRUH);
    // The scope paired with the owner's scope hook: when unpaired, a new TScope is created in the
    // owner's family and its back hook (pfnBackRUH) paired with zScopeRUH (both notified; the
    // owner's hook holds the scope). Never null.
    template <class TScope>
    GtmSmartPtr<TScope> GetOrCreateChildScope(GtmRUH1To1& zScopeRUH, GtmRUH1To1& (TScope::*pfnBackRUH)()) const
    {
        if (!zScopeRUH.IsPaired()) {
            GtmSmartPtr<TScope> pzScope = GtxCreateObject<TScope>(GetObjectFamily());
            zScopeRUH.Attach(&((*pzScope).*pfnBackRUH)());
        }
        TScope* pScope = GtxDynamicCast<TScope>(zScopeRUH.GetPair()->GetOwner());
        GTU_REQUIRE(pScope != nullptr, "pzScope != NULL"); // a partner of another class is no scope
        return GtmSmartPtr<TScope>(pScope);
    }
};

} // namespace gtl
