// An occurrence tree of a component, owning one occurrence-tree scope. Runtime class "GtmOccTree",
// creatable, base GtmElementOwner. Its own data, relations and archive form are not part of the kernel
// yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelementowner.h"

namespace gtl {

class GtmOccTree : public GtmElementOwner {
    GTM_DECLARE_SERIAL(GtmOccTree)

public:
    GtmOccTree() = default;
    ~GtmOccTree() override = default;
};

} // namespace gtl
