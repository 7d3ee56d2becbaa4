// An occurrence tree of a component (runtime class "GtmOccTree", creatable, base
// GtmElementOwner). It owns one occurrence-tree scope, created on first use.
//
// Ownership: the component scope's tree list holds one counted reference to the tree while it is
// a member; the tree's scope hook holds the tree scope while paired.
//
// Archive form: contents: the element part. Relations: the element-owner part, the component-
// scope hook, then the scope hook (whose collect pass also writes the scope). After loading, a
// tree without id in a component scope takes the scope's next tree number.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

namespace gtl {

class GtmOccInst;
class GtmOccTreeScope;
class GtmOccurrence;

class GtmOccTree : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmOccTree)

public:
    GtmOccTree();
    // The scope pair is released and the tree leaves its component scope's list.
    ~GtmOccTree() override = default;

    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    void OnPostSerialize(GtmArchive& ar) override;
    // The component scope whose list holds the tree; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes the scope's content, leaves the component scope's list, deletes the generic
    // relations; the element id stays.
    void OnDeleteElement() override;
    void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const override;

    // The paired scope, created in the tree's family and paired (both notified) when there is
    // none. Never null.
    GtmSmartPtr<GtmOccTreeScope> GetOccTreeScope() const;
    // The scope's operations of the same names.
    GtmSmartPtr<GtmOccurrence> CreateRootOccurrence(GtmRUH1ToN* pRepOccurrenceList);
    GtmSmartPtr<GtmOccurrence> CreateOccurrence(const GtmSmartPtr<GtmOccurrence>& pzBase);
    GtmSmartPtr<GtmOccInst> CreateOccInst(const GtmSmartPtr<GtmOccInst>& pzBase);
    GtmSmartPtr<GtmOccurrence> GetRootOccurrence();

    GtmRUHNTo1& GetComponentScopeRUH() { return m_zComponentScopeRUH; }
    GtmRUH1To1& GetOccTreeScopeRUH() { return m_zOccTreeScopeRUH; }

private:
    // Leaves the component scope's list (both notified; the list's reference goes).
    void LeaveComponentScope();

    GtmRUHNTo1 m_zComponentScopeRUH;
    mutable GtmRUH1To1 m_zOccTreeScopeRUH;
};

} // namespace gtl
