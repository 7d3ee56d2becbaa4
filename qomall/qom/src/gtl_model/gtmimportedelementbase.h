// The base of elements that stand in one owner for an element of another owner, named by an alias
// path. Runtime class "GtmImportedElementBase", not creatable, base GtmElement. Its own data,
// relations and archive form are not part of the kernel yet: it stores what its base stores.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmImportedElementBase : public GtmElement {
    GTM_DECLARE_DYNAMIC(GtmImportedElementBase)

public:
    GtmImportedElementBase() = default;
    ~GtmImportedElementBase() override = default;
    // No owner scope yet: the owner link comes with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Nothing owned yet.
    void OnDeleteElement() override {}
};

} // namespace gtl
