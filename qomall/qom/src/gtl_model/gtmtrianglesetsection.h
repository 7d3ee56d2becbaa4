// A section element of a triangle set: binds one section slot of the set's multi-section part to the
// model. Runtime class "GtmTriangleSetSection", creatable, base GtmElement. Its own data, relations
// and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmTriangleSetSection : public GtmElement {
    GTM_DECLARE_SERIAL(GtmTriangleSetSection)

public:
    GtmTriangleSetSection() = default;
    ~GtmTriangleSetSection() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}
};

} // namespace gtl
