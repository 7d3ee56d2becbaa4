// The scope of an occurrence tree: creates, numbers and holds its occurrences and occurrence
// instances. Runtime class "GtmOccTreeScope", creatable, base GtmElementOwnerScope. Its own data,
// relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

class GtmOccTreeScope : public GtmElementOwnerScope {
    GTM_DECLARE_SERIAL(GtmOccTreeScope)

public:
    GtmOccTreeScope() = default;
    ~GtmOccTreeScope() override = default;
    // No owner link yet: null.
    void OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const override;
};

} // namespace gtl
