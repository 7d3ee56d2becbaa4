// A B-rep volume: the body of its shells. Runtime class "GtmBrepVolume", creatable, base
// GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel yet: it
// stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepVolume : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepVolume)

public:
    GtmBrepVolume() = default;
    ~GtmBrepVolume() override = default;
};

} // namespace gtl
