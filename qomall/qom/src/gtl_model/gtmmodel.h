// The root object of one model, held by the model session: owns the components and the hatching-
// pattern container. Runtime class "GtmModel", creatable, base GtmObject. Its own data, relations and
// archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"

namespace gtl {

class GtmModel : public GtmObject {
    GTM_DECLARE_SERIAL(GtmModel)

public:
    GtmModel() = default;
    ~GtmModel() override = default;
};

} // namespace gtl
