// An attribute created in an owner scope: a named set of properties of its owner. Runtime class
// "GtmAttribute", creatable, base GtmElement.
//
// So far the attribute has what its scope needs: the owner-scope hook (member of the scope's
// attribute list, which holds the attribute while it is a member). Its own data and archive form
// are not part of the kernel yet: it stores what its base stores and its owner-scope hook.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

namespace gtl {

class GtmAttribute : public GtmElement {
    GTM_DECLARE_SERIAL(GtmAttribute)

public:
    GtmAttribute();
    // The owner-scope hook leaves its list.
    ~GtmAttribute() override = default;
    void SerializeRelations(GtmArchive& ar) override;
    // The scope whose attribute list holds the attribute; null when none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the scope's attribute list and deletes the generic relations.
    void OnDeleteElement() override;
    // The hook in the scope's attribute list.
    GtmRUHNTo1& GetOwnerScopeRUH() { return m_zOwnerScopeRUH; }

private:
    GtmRUHNTo1 m_zOwnerScopeRUH;
};

} // namespace gtl
