// An assembly element: an imported element that occurrences search for. Runtime class
// "GtmAssyElement", creatable, base GtmImportedElementBase. Its own data, relations and archive form
// are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"

namespace gtl {

class GtmAssyElement : public GtmImportedElementBase {
    GTM_DECLARE_SERIAL(GtmAssyElement)

public:
    GtmAssyElement() = default;
    ~GtmAssyElement() override = default;
};

} // namespace gtl
