// An occurrence of an occurrence tree (runtime class "GtmOccurrence", creatable, base GtmElement).
//
// The root stands for the tree's component; every other occurrence is the child occurrence of one
// occurrence instance, which is a child of the parent occurrence. An occurrence derived from a
// base (the root of a placed tree, or the matching occurrence of the base's mirror) mirrors the
// base's children lazily: an omitted occurrence (not configured, no child instance) builds its
// children from its base, level by level, when its children are asked for, and a filled or
// configured one follows the base when the base gets a new child. Configuring (being made a root,
// showing another representation, a change of an instance below it) makes the child list
// explicit: it is never built from the base again.
//
// Ownership: the tree scope's occurrence list holds the occurrence; the scope's root hook holds
// the root; the parent instance's child hook holds its child occurrence; the child-instance list
// holds each child instance. The parent hook, the base hook and the derived list, and the place in
// a representation's occurrence list, hold nothing.
//
// Archive form: contents: the element part, then the configured flag (u8; any non-zero byte reads
// as 1). Relations: the element part, the tree-scope hook, the root hook, the parent-instance hook,
// the child-instance list, the base hook (raw archives only: the base's derived list restores
// it), the derived list, then the representation hook (raw archives only). After loading, an
// occurrence without id in a tree scope takes the scope's next occurrence number, then the object
// plug-in is told.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRep;
class GtmOccInst;
class GtmOccTree;
class GtmOccTreeScope;

class GtmOccurrence : public GtmElement {
    GTM_DECLARE_SERIAL(GtmOccurrence)

public:
    // All hooks unlinked, not configured.
    GtmOccurrence();
    // Unlinks what is still linked: representation, derived list, base, child list (each child
    // instance loses the list's reference), parent pairing, root pairing, scope list.
    ~GtmOccurrence() override = default;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // Numbers an occurrence loaded without id, then GtmObjectPlugin::OnPostSerializeOccurrence
    // (GtuRuntimeError "pzPlugin != NULL" without a plug-in).
    void OnPostSerialize(GtmArchive& ar) override;
    // The tree scope whose occurrence list holds it; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes the assembly elements of its tree scope that it specifies, its child instances and
    // its derived occurrences (each list collected first), then leaves its base's derived list,
    // its parent instance, the root pairing and the tree scope's list; its generic relations go.
    // It stays in the representation's occurrence list until it is destroyed.
    void OnDeleteElement() override;

    // Queries; null when the link is absent.
    // The tree of the scope that holds it.
    GtmSmartPtr<GtmOccTree> GetOccTree() const;
    GtmSmartPtr<GtmOccInst> GetParentOccInst() const;
    GtmSmartPtr<GtmOccurrence> GetBaseOccurrence() const;
    // The representation whose occurrence list holds it.
    GtmSmartPtr<GtmCompRep> GetRepresentation() const;
    // Whether it is its tree scope's root. Raises GtuRuntimeError "!pTreeScope.IsNull()".
    bool IsRoot() const;
    // Not configured and no child instance: the children come from the base when asked for.
    bool IsChildOccInstListOmitted() const { return m_bConfigured == 0 && m_zChildOccInstListRUH.GetCount() == 0; }
    bool IsConfigured() const { return m_bConfigured != 0; }

    // The child instances, built from the base first (BuildChildOccInstFromBaseOccurrence).
    GtmRUH1ToN* GetChildOccInstList();
    // With bBuild as GetChildOccInstList; without, the list as it is.
    GtmRUH1ToN* GetChildOccInstRuhList(bool bBuild);
    // The occurrences derived from this one, every one of them made first
    // (BuildDerivedOccFromParentOccurrence).
    GtmRUH1ToN* GetDerivedOccurrenceList();
    GtmRUH1ToN* GetDerivedOccurrenceRuhList(bool bBuild);

    // Pairs with the instance as its child occurrence (a previous child occurrence of the
    // instance loses the pairing and its reference). Raises GtuRuntimeError "!pParent.IsNull()",
    // "!IsRoot()" and "!pTreeScope.IsNull()".
    void AttachParentOccInst(const GtmSmartPtr<GtmOccInst>& pParent);
    // Appends the instance to the child list (it leaves another occurrence's list) and mirrors it
    // at once in every derived occurrence that is not omitted. An instance that is a child
    // already stays in place and is mirrored nowhere again.
    void InsertChildOccInst(const GtmSmartPtr<GtmOccInst>& pzInstance);
    // A new instance of this occurrence's tree derived from the base instance, with a new child
    // occurrence derived from the base instance's child occurrence, appended as a child. Raises
    // GtuRuntimeError "!pzBaseInst.IsNull()" for no base instance (before anything is made) and
    // "!pzOccTree.IsNull()" for an occurrence in no tree.
    GtmSmartPtr<GtmOccInst> InsertChildOccInstForBaseOccInst(const GtmSmartPtr<GtmOccInst>& pzBaseInst);
    // While omitted: mirrors the base's children (the base builds its own first). A failure part
    // way keeps what was made: the list is then no longer omitted and is not completed later.
    void BuildChildOccInstFromBaseOccurrence();
    // Makes every occurrence derived from this one exist: the parent occurrence's derived
    // occurrences (made first, up to the root) build their children.
    void BuildDerivedOccFromParentOccurrence();
    // Sets the configured flag once: a derived occurrence materialises its children first, then
    // the parent instance is configured (and so on up to the root).
    void Configure();
    // Moves the occurrence to the end of the new base's derived list and detaches every child
    // instance (they stay in the tree scope). Raises GtuRuntimeError "!pzNewBase.IsNull()".
    void SetBaseOccurrenceForQomInternalUse(const GtmSmartPtr<GtmOccurrence>& pzNewBase);
    // Shows the representation of the list (configuring the occurrence first) or, with null, none.
    // The representation already shown changes nothing.
    void SetRepresentation(GtmRUH1ToN* pRepOccurrenceList);

    GtmRUHNTo1& GetOccTreeScopeRUH() { return m_zOccTreeScopeRUH; }
    GtmRUH1To1& GetRootRUH() { return m_zRootRUH; }
    GtmRUH1To1& GetParentOccInstRUH() { return m_zParentOccInstRUH; }
    GtmRUHNTo1& GetBaseOccurrenceRUH() { return m_zBaseOccurrenceRUH; }
    GtmRUHNTo1& GetCompRepRUH() { return m_zCompRepRUH; }

private:
    GtmSmartPtr<GtmOccTreeScope> GetOccTreeScope() const;

    GtmRUHNTo1 m_zOccTreeScopeRUH;
    GtmRUH1To1 m_zRootRUH;
    GtmRUH1To1 m_zParentOccInstRUH;
    GtmRUH1ToN m_zChildOccInstListRUH;
    GtmRUHNTo1 m_zBaseOccurrenceRUH;
    GtmRUH1ToN m_zDerivedOccurrenceListRUH;
    GtmRUHNTo1 m_zCompRepRUH;
    uint8_t m_bConfigured = 0;
    uint8_t m_nWalks = 0; // GtmOccWalkGuard marks; never stored
};

} // namespace gtl
