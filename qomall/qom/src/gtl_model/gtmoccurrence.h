// An occurrence of an occurrence tree (runtime class "GtmOccurrence", creatable, base GtmElement).
//
// So far it has the links its tree scope needs: its place in the tree scope's occurrence list
// (the list holds it), the root pairing (the scope's root hook holds it), its place in the
// occurrence list of the representation it shows (holding nothing) and the configured flag. The
// parent, child, base and derived links come with the occurrences' own relations.
//
// Archive form: contents: the element part, then the configured flag (u8). Relations: the
// element part, the tree-scope hook, the root hook, then the representation hook.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRep;
class GtmOccTree;

class GtmOccurrence : public GtmElement {
    GTM_DECLARE_SERIAL(GtmOccurrence)

public:
    GtmOccurrence();
    ~GtmOccurrence() override = default;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // The tree scope whose occurrence list holds it; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the representation's list and the tree scope's list; its generic relations go.
    void OnDeleteElement() override;

    // The tree of the scope that holds it; null when in no scope.
    GtmSmartPtr<GtmOccTree> GetOccTree() const;
    // The representation whose occurrence list holds it; null when none.
    GtmSmartPtr<GtmCompRep> GetRepresentation() const;
    // Whether it is its tree scope's root. Raises GtuRuntimeError "!pTreeScope.IsNull()".
    bool IsRoot() const;
    // Shows the representation of the list (configuring the occurrence first) or, with null, none.
    // The representation already shown changes nothing.
    void SetRepresentation(GtmRUH1ToN* pRepOccurrenceList);
    // Sets the configured flag once (the occurrence notified).
    void Configure();
    bool IsConfigured() const { return m_bConfigured != 0; }

    GtmRUHNTo1& GetOccTreeScopeRUH() { return m_zOccTreeScopeRUH; }
    GtmRUH1To1& GetRootRUH() { return m_zRootRUH; }
    GtmRUHNTo1& GetCompRepRUH() { return m_zCompRepRUH; }

private:
    GtmRUHNTo1 m_zOccTreeScopeRUH;
    GtmRUH1To1 m_zRootRUH;
    GtmRUHNTo1 m_zCompRepRUH;
    uint8_t m_bConfigured = 0;
};

} // namespace gtl
