// A polygon volume of a representation: one polygon set held with its kind (none, default, mesh-N,
// triangle set) and its polygon faces. Runtime class "GtmPolygonVolume", creatable, base
// GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel yet: it
// stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmPolygonVolume : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmPolygonVolume)

public:
    GtmPolygonVolume() = default;
    ~GtmPolygonVolume() override = default;
};

} // namespace gtl
