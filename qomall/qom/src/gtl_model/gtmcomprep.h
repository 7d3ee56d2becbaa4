// A representation of a component, owning one representation scope. Runtime class "GtmCompRep",
// creatable, base GtmElementOwner. Its own data, relations and archive form are not part of the kernel
// yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"

namespace gtl {

class GtmCompRep : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmCompRep)

public:
    GtmCompRep() = default;
    ~GtmCompRep() override = default;
    // No owner link, no child scope and nothing owned yet: they come with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    void OnDeleteElement() override {}
    void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const override;
};

} // namespace gtl
