// The scope of a representation: its child list, its back net of B-rep elements and its child-id
// counter. Runtime class "GtmCompRepScope", creatable, base GtmElementOwnerScope. Its own data,
// relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

class GtmCompRepScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmCompRepScope)

public:
    GtmCompRepScope() = default;
    ~GtmCompRepScope() override = default;
    // No owner link yet: null.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
};

} // namespace gtl
