// Re-homing of a shared surface use or vertex: before a face leaves its surface use (a vertex use
// its vertex), the surface use (vertex) moves into the back net of another scope when no other
// user lies in the leaving user's scope and another user lies in some other scope.
#pragma once

namespace gtl {

class GtmBrepFace;
class GtmBrepTVertex;

// The face is still linked to its surface use; the result tells whether the walk ran to its end.
bool GtxRehomeSharedTSurface(GtmBrepFace* pFace);
// The vertex use is still linked to its vertex.
bool GtxRehomeSharedVertex(GtmBrepTVertex* pTVertex);

} // namespace gtl
