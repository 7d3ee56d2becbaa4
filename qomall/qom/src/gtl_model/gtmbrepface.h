// A B-rep face: its loops and surface use. Runtime class "GtmBrepFace", creatable, base
// GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel yet: it
// stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmBrepFace : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepFace)

public:
    GtmBrepFace() = default;
    ~GtmBrepFace() override = default;
};

} // namespace gtl
