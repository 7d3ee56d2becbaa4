// The equality record of representations. Runtime class "GtmCompRepEquality", creatable, base
// GtmObject. Its own data, relations and archive form are not part of the kernel yet: it stores what
// its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"

namespace gtl {

class GtmCompRepEquality : public GtmObject {
    GTM_DECLARE_SERIAL(GtmCompRepEquality)

public:
    GtmCompRepEquality() = default;
    ~GtmCompRepEquality() override = default;
};

} // namespace gtl
