// The base of elements that stand in one owner's scope for an element of another owner. Runtime
// class "GtmImportedElementBase", not creatable, base GtmElement.
//
// Two states: bound (its alias hook is in the referring list of the target's alias; no stored
// path) or unbound (a stored alias path: root owner and text; it may also wait in an owner's
// waiting list until that owner's content is loaded).
//
// Ownership: the scope's imported-element list holds the element (through the owner hook, while
// it is a member); the alias's referring list and the alias hook hold nothing either way; the
// element holds its root owner (counted pointer) while unbound; the waiting list holds nothing.
//
// Archive form:
// - contents: GtmElement's, then the path text (string); before a write to an archive that is not
//   raw, a bound element whose alias is in a scope with an owner element takes that alias's path
//   (quietly; it gives it back after the write, so that a bound element holds no root owner);
// - relations (delayed pass): GtmElement's, the owner hook, then in raw archives the alias hook;
// - counted pointers: the root owner, which must be a component: in raw archives as an object
//   reference, else as a pointer symbol.
#pragma once

#include "qomall/qom/src/gtl_model/gtmaliaspath.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmelementowner.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <string>

namespace gtl {

class GtmElementAlias;

class GtmImportedElementBase : public GtmElement, public GtmWaitingImportNode {
    GTM_DECLARE_DYNAMIC(GtmImportedElementBase)

public:
    GtmImportedElementBase();
    // The alias hook leaves its alias, the root owner is released, the owner hook leaves its scope,
    // the element leaves any waiting list, then the element part goes.
    ~GtmImportedElementBase() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    void SerializeSmartPtrs(GtmArchive& ar) override;
    // Gives back the path a bound element took for a write (a bound element keeps none).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // After loading (not raw, with a root owner): binds to the alias its path names; when the
    // alias is missing in content that is not loaded, waits in the root owner's waiting list.
    void OnPostSerialize(GtmArchive& ar) override;
    // The scope whose imported-element list holds the element; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the scope's list and the bound alias, and deletes the generic relations; the waiting
    // list is left to the destructor.
    void OnDeleteElement() override;

    // The operations the class adds, in the order of their virtual slots.
    virtual bool IsAssyElement() const { return false; }
    // The occurrence through which the element is seen; null here.
    virtual void GetSpecifyingOcc(GtmSmartPtr<GtmOccurrence>& rpzOcc) const { rpzOcc.Reset(); }
    // Unbinds the element with the path and makes it wait in the waiting owner's list (leaving
    // any other). Raises GtuRuntimeError "zPath.IsValid()", the class's occurrence check and
    // "!pzWaitingOwner.IsNull()".
    virtual void OnSetUnloadedAlias(const GtmSmartPtr<GtmOccurrence>& pzSpecifyingOcc, const GtmAliasPath& zPath,
                                    const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner)
        = 0;

    // The alias the element is bound to; null when unbound.
    GtmSmartPtr<GtmElementAlias> GetReferredElementAlias() const;
    // The stored path (root owner and text).
    GtmAliasPath GetReferredAliasPath() const;
    // Stores the path (the element is notified).
    void SetAliasPath(const GtmAliasPath& zPath);
    // Binds to the alias (leaving a previous one), then clears the stored path. Raises
    // GtuRuntimeError "!pzAlias.IsNull()".
    void SetReferredElementAlias(const GtmSmartPtr<GtmElementAlias>& pzAlias);
    // Stores the path, then leaves the bound alias. Raises GtuRuntimeError "zPath.IsValid()".
    void SetUnloadedElementAliasPath(const GtmAliasPath& zPath);
    // Bound: clears the stored path (notified). Unbound: raises GtuRuntimeError
    // "GetReferredAliasPath().IsValid()" unless the stored path is valid.
    void UpdateAliasPath();
    // Leaves the waiting list it is in (nothing when none).
    void RemovePairOfReferredUnloadedAlias();
    // The owner whose waiting list holds the element; null when none.
    GtmElementOwner* GetWaitingOwner() const;

    // The hooks.
    GtmRUHNTo1& GetOwnerRUH() { return m_zOwnerRUH; }
    GtmRUHNTo1& GetAliasRUHOfImport() { return m_zAliasOfImportRUH; }

protected:
    // The steps that the two classes' OnSetUnloadedAlias share after their occurrence check.
    void SetUnloadedAliasAndWait(const GtmAliasPath& zPath, const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner);

private:
    GtmRUHNTo1 m_zOwnerRUH;
    GtmSmartPtr<GtmElementOwner> m_pzRootOwner;
    GtmRUHNTo1 m_zAliasOfImportRUH;
    std::string m_strIdPath;
};

} // namespace gtl
