#include "qomall/qom/src/gtl_model/gtmbreprehome.h"

namespace gtl {

// The back-net walk that moves the partner comes with the back-net visitors; until then nothing
// moves.
bool GtxRehomeSharedTSurface(GtmBrepFace* /*pFace*/) { return false; }
bool GtxRehomeSharedVertex(GtmBrepTVertex* /*pTVertex*/) { return false; }

} // namespace gtl
