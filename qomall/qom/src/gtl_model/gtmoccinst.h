// An occurrence instance of an occurrence tree (runtime class "GtmOccInst", creatable, base
// GtmElement). So far it has its place in the tree scope's instance list (the list holds it); the
// parent, child, base and derived links come with the instances' own relations.
//
// Archive form: the element part; relations: the element part, then the tree-scope hook.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

namespace gtl {

class GtmOccInst : public GtmElement {
    GTM_DECLARE_SERIAL(GtmOccInst)

public:
    GtmOccInst();
    ~GtmOccInst() override = default;

    void SerializeRelations(GtmArchive& ar) override;
    // The tree scope whose instance list holds it; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the tree scope's list; its generic relations go.
    void OnDeleteElement() override;

    GtmRUHNTo1& GetOccTreeScopeRUH() { return m_zOccTreeScopeRUH; }

private:
    GtmRUHNTo1 m_zOccTreeScopeRUH;
};

} // namespace gtl
