// The scope of a component: its representations and occurrence trees. Runtime class
// "GtmComponentScope", creatable, base GtmElementOwnerScope. Its own data, relations and archive form
// are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

class GtmComponentScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmComponentScope)

public:
    GtmComponentScope() = default;
    ~GtmComponentScope() override = default;
    // No owner link yet: null.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
};

} // namespace gtl
