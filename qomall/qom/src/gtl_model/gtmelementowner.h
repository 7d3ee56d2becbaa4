// The base of elements that own a scope: components, representations and occurrence trees. Runtime
// class "GtmElementOwner", not creatable, base GtmElement. Its own data, relations and archive form
// are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmElementOwner : public GtmElement {
    GTM_DECLARE_DYNAMIC(GtmElementOwner)

public:
    GtmElementOwner() = default;
    ~GtmElementOwner() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}
};

} // namespace gtl
