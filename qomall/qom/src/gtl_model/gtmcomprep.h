// A representation of a component, owning one representation scope. Runtime class "GtmCompRep",
// creatable, base GtmElementOwner. Its own data, relations and archive form are not part of the kernel
// yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"

namespace gtl {

class GtmCompRep : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmCompRep)

public:
    GtmCompRep() = default;
    ~GtmCompRep() override = default;
};

} // namespace gtl
