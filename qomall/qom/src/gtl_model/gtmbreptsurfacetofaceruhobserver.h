// The observer policy of a surface use's face list: the face's change step before it is linked
// to or unlinked from a surface use, and, before a surface use's deletion detaches a face, the
// re-homing of a surface use shared with faces of other scopes. Static operations only.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

namespace gtl {

class GtmBrepFace;

class GtmBrepTSurfaceToFaceRUHObserver {
public:
    GtmBrepTSurfaceToFaceRUHObserver() = delete;
    // The change step (change notification, shape-changed event 6) on the face.
    static void OnPreChange(GtmBrepFace* pFace);
    // Before the face leaves its surface use: the surface use follows the remaining faces
    // (GtxRehomeSharedTSurface).
    static void OnPreDetach(GtmBrepFace* pFace);
    // The hook policy of the face list (the change step on every link and unlink).
    static const GtmRUHPolicy& GetPolicy();
};

} // namespace gtl
