// An annotation element of a registered kind that carries nothing beyond the element base: an archive holding
// one reads back into one and writes back unchanged. Runtime class "GtmAnnotationWrapper", creatable, base
// GtmElement. Saved and loaded exactly as a GtmElement (properties, alias id, element id, relation
// lists). It belongs to no owner scope.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

class GtmAnnotationWrapper : public GtmElement {
    GTM_DECLARE_SERIAL(GtmAnnotationWrapper)

public:
    GtmAnnotationWrapper() = default;
    ~GtmAnnotationWrapper() override = default;
    // Always a null handle: the element belongs to no owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes the generic relation list; nothing else is owned.
    void OnDeleteElement() override;
};

} // namespace gtl
