// The observer policy of a face's loop list: before a loop is detached from the face, the face's
// change step (change notification, then the shape-changed event 6). Static operations only.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

namespace gtl {

class GtmBrepFace;

class GtmBrepFaceToLoopRUHObserverForShapeChanged {
public:
    GtmBrepFaceToLoopRUHObserverForShapeChanged() = delete;
    // The change step on the face.
    static void OnPreChange(GtmBrepFace* pFace);
    // The hook policy of the face's loop list.
    static const GtmRUHPolicy& GetPolicy();
};

} // namespace gtl
