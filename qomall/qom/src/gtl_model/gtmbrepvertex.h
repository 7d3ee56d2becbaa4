// A B-rep vertex. Runtime class "GtmBrepVertex", creatable, base GtmCompRepChildElement. Its own data,
// relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepVertex : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepVertex)

public:
    GtmBrepVertex() = default;
    ~GtmBrepVertex() override = default;
};

} // namespace gtl
