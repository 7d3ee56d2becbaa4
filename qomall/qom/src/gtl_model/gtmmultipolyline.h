// A multi-polyline child element of a representation. Runtime class "GtmMultiPolyline", creatable,
// base GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel
// yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmMultiPolyline : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmMultiPolyline)

public:
    GtmMultiPolyline() = default;
    ~GtmMultiPolyline() override = default;
};

} // namespace gtl
