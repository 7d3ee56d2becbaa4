// An imported element: stands for an element of another owner. Runtime class "GtmImportedElement",
// creatable, base GtmImportedElementBase. Its own data, relations and archive form are not part of the
// kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"

namespace gtl {

class GtmImportedElement : public GtmImportedElementBase {
    GTM_DECLARE_SERIAL(GtmImportedElement)

public:
    GtmImportedElement() = default;
    ~GtmImportedElement() override = default;
};

} // namespace gtl
