// A multi-point child element of a representation. Runtime class "GtmMultiPoint", creatable, base
// GtmCompRepChildElement. Its own data, relations and archive form are not part of the kernel yet: it
// stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

namespace gtl {

class GtmMultiPoint : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmMultiPoint)

public:
    GtmMultiPoint() = default;
    ~GtmMultiPoint() override = default;
};

} // namespace gtl
