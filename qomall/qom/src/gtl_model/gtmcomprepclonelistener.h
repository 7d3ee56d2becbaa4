// Told when a child element of a representation has been cloned into another representation:
// the optional listener of GtmCompRepChildElement::OnCreateCloneInto. What it does with the two
// elements is the caller's. Not a model object.
#pragma once

#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmElement;

class GtmCompRepCloneListener {
public:
    virtual ~GtmCompRepCloneListener() = default;
    // The second virtual operation: the element that was cloned, then its finished clone.
    virtual void OnCloned(const GtmSmartPtr<GtmElement>& pzSource, const GtmSmartPtr<GtmElement>& pzClone) = 0;
};

} // namespace gtl
