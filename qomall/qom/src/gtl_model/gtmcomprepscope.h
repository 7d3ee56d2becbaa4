// The scope of a representation (runtime class "GtmCompRepScope", creatable, base
// GtmElementOwnerScope). So far it keeps the hook back to its representation (the
// representation's hook holds the scope; this one holds nothing) and the owner scope's lists; the
// child list, the back net and the child-id counter come with the geometry.
//
// Archive form: the owner-scope part without its fourth list; relations: the owner-scope part,
// the representation hook (raw archives only: the representation's record restores the pair),
// then the fourth list (as the owner scope stores it).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"

namespace gtl {

class GtmCompRepScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmCompRepScope)

public:
    GtmCompRepScope();
    ~GtmCompRepScope() override = default;

    void SerializeRelations(GtmArchive& ar) override;
    // The representation paired with the representation hook; null when unpaired.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
    // Unpairs the representation (both notified; its count on the scope goes), then the
    // owner-scope part.
    void OnDeleteElement() override;
    // The scope saves its fourth list itself, at the end of its relations.
    bool HasExtraElementList() const override { return false; }

    GtmRUH1To1& GetOwnerCompRepRUH() { return m_zOwnerCompRepRUH; }

private:
    GtmRUH1To1 m_zOwnerCompRepRUH;
};

} // namespace gtl
