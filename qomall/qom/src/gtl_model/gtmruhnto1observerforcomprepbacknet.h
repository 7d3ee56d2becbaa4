// The observer policy of the referring lists of edges and vertices: an edge use's change step
// before it is linked to or unlinked from an edge, and, before a vertex's deletion detaches a
// vertex use, the re-homing of a vertex shared with vertex uses of other scopes. Static
// operations only.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruhpolicy.h"

namespace gtl {

class GtmBrepTEdge;
class GtmBrepTVertex;

class GtmRUHNTo1ObserverForCompRepBackNet {
public:
    GtmRUHNTo1ObserverForCompRepBackNet() = delete;
    // The change step (change notification, shape-changed event 6) on the edge use.
    static void OnPreChange(GtmBrepTEdge* pTEdge);
    // Before the vertex use leaves its vertex: the vertex follows the remaining vertex uses
    // (GtxRehomeSharedVertex).
    static void OnPreDetach(GtmBrepTVertex* pTVertex);
    // The hook policy of an edge's edge-use list (the change step on every link and unlink).
    static const GtmRUHPolicy& GetEdgePolicy();
};

} // namespace gtl
