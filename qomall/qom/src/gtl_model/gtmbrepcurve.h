// The curve geometry paired with a B-rep edge. Runtime class "GtmBrepCurve", creatable, base
// GtmElement. Its own data, relations and archive form are not part of the kernel yet: it stores what
// its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmBrepCurve : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepCurve)

public:
    GtmBrepCurve() = default;
    ~GtmBrepCurve() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}
};

} // namespace gtl
