// A B-rep surface use of a face. Runtime class "GtmBrepTSurface", creatable, base
// GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel yet: it
// stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepTSurface : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepTSurface)

public:
    GtmBrepTSurface() = default;
    ~GtmBrepTSurface() override = default;
};

} // namespace gtl
