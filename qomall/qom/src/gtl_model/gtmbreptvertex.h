// A B-rep vertex use of an edge. Runtime class "GtmBrepTVertex", creatable, base GtmElement. Its own
// data, relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmBrepTVertex : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepTVertex)

public:
    GtmBrepTVertex() = default;
    ~GtmBrepTVertex() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}
};

} // namespace gtl
