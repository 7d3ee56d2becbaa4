// The observer policy of a loop's edge-use list: before an edge use is detached from the loop, the loop's
// change step (change notification, then the shape-changed event 6). Static operations only.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

namespace gtl {

class GtmBrepLoop;

class GtmBrepLoopToTEdgeRUHObserverForShapeChanged {
public:
    GtmBrepLoopToTEdgeRUHObserverForShapeChanged() = delete;
    // The change step on the loop.
    static void OnPreChange(GtmBrepLoop* pLoop);
    // The hook policy of the loop's edge-use list.
    static const GtmRUHPolicy& GetPolicy();
};

} // namespace gtl
