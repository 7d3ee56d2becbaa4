// A component of a model, owning one component scope. Runtime class "GtmComponent", creatable, base
// GtmElementOwner. Its own data, relations and archive form are not part of the kernel yet: it stores
// what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"

namespace gtl {

class GtmComponent : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmComponent)

public:
    GtmComponent() = default;
    ~GtmComponent() override = default;
};

} // namespace gtl
