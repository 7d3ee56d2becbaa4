// A model object that wraps another object. Runtime class "GtmObjectWrapper", creatable, base
// GtmObject. Its own data, relations and archive form are not part of the kernel yet: it stores what
// its base stores.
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
