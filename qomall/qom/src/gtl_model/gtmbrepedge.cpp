#include "qomall/qom/src/gtl_model/gtmbrepedge.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepEdge, GtmCompRepChildElement)

} // namespace gtl
