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
    // No owner link, no child scope and nothing owned yet: they come with the class's relations.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    void OnDeleteElement() override {}
    void OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const override;
};

} // namespace gtl
