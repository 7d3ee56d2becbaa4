// The scope of a component (runtime class "GtmComponentScope", creatable, base
// GtmElementOwnerScope): its representations and occurrence trees, numbered 1, 2, 3 ... as they
// are added or created (the number becomes the element id; the counters never go down), and the
// current occurrence tree.
//
// Ownership: the representation list and the tree list hold one counted reference to each member.
// The component hook holds nothing (the component's hook holds the scope). The current tree is
// kept as its object header without a count; since headers go with their objects, the scope only
// compares it with the headers of the trees in its list, and forgets it when that tree leaves.
//
// Archive form: contents: the owner-scope part, the representation counter (u32), then the tree
// counter (u32). Relations: the owner-scope part, the component hook (stored only in raw archives:
// the component's record restores the pair), the representation list, then the tree list (both
// saving their members' objects with the scope).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRep;
class GtmObjectHeader;
class GtmOccTree;

class GtmComponentScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmComponentScope)

public:
    // Empty lists, no current tree, counters 0.
    GtmComponentScope();
    // The lists are emptied and the component hook unpaired.
    ~GtmComponentScope() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a scope hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The component paired with the component hook; null when unpaired.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
    // Deletes every representation, then every tree (members collected first), unpairs the
    // component, then the owner-scope part.
    void OnDeleteElement() override;

    // Appends the representation (it leaves another scope's list; one already here stays in
    // place) and gives it the next representation number, also when it was a member already.
    // Raises GtuRuntimeError "!pzRep.IsNull()".
    void AddRepresentation(const GtmSmartPtr<GtmCompRep>& pzRep);
    // A new tree numbered with the next tree number, appended to the tree list, with a root
    // occurrence for the representation when one is given. It does not become current.
    GtmSmartPtr<GtmOccTree> CreateOccTree(const GtmSmartPtr<GtmCompRep>& pzRep);
    // The current tree: a current tree that left the list is forgotten; without one the first
    // tree of the list becomes current. Null when the component has no tree.
    GtmSmartPtr<GtmOccTree> GetCurrentOccTree();
    // Forgets the current tree when it is pTree (the tree leaves the scope).
    void ForgetCurrentOccTreeForQomInternalUse(const GtmObject* pTree);

    enum class Counter { CompRep, OccTree };
    // After loading: an element without id (negative) takes the next number of the counter.
    void NumberLoadedElementForQomInternalUse(GtmElement& zElement, Counter eCounter);

    uint32_t GetCompRepCounter() const { return m_nCompRepCounter; }
    uint32_t GetOccTreeCounter() const { return m_nOccTreeCounter; }
    GtmRUH1To1& GetComponentRUH() { return m_zComponentRUH; }
    GtmRUH1ToN& GetOccTreeList() { return m_zOccTreeListRUH; }
    GtmRUH1ToN& GetCompRepList() { return m_zCompRepListRUH; }

private:
    GtmRUH1To1 m_zComponentRUH;
    GtmRUH1ToN m_zOccTreeListRUH;
    GtmRUH1ToN m_zCompRepListRUH;
    GtmObjectHeader* m_pCurrentOccTree = nullptr; // no count
    uint32_t m_nCompRepCounter = 0;
    uint32_t m_nOccTreeCounter = 0;
};

// The next number of a counter: the scope is notified, the counter advances and the element takes
// the number as its element id (the one rule of every scope that numbers what it holds).
void GtxGiveNextNumber(GtmObject& zScope, uint32_t& rnCounter, GtmElement& zElement);

} // namespace gtl
