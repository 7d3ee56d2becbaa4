// A plain model object of a registered kind that carries nothing beyond the object base: an
// archive holding one reads back into one and writes back unchanged. Runtime class
// "GtmObjectWrapper", creatable, base GtmObject; saved and loaded exactly as a GtmObject.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobject.h"

namespace gtl {

class GtmObjectWrapper : public GtmObject {
    GTM_DECLARE_SERIAL(GtmObjectWrapper)

public:
    GtmObjectWrapper() = default;
    ~GtmObjectWrapper() override = default;
};

} // namespace gtl
