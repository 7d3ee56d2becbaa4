// What a caller hands to the clone operation of a representation's child elements to hear about
// each finished clone. The listener is the caller's; the kernel only calls it.
#pragma once

#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmElement;

class GtmCloneListener {
public:
    virtual ~GtmCloneListener() = default;
    // Called once per clone, after the clone is complete: the element cloned, then its clone.
    virtual void OnPostClone(const GtmSmartPtr<GtmElement>& pzSource, const GtmSmartPtr<GtmElement>& pzClone) = 0;
};

} // namespace gtl
