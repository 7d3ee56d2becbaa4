// A B-rep edge: its vertex uses. Runtime class "GtmBrepEdge", creatable, base GtmCompRepChildElement.
// Its own data, relations and archive form are not part of the kernel yet: it stores what its base
// stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepEdge : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepEdge)

public:
    GtmBrepEdge() = default;
    ~GtmBrepEdge() override = default;
};

} // namespace gtl
