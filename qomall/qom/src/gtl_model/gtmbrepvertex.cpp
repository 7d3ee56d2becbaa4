#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepVertex, GtmCompRepChildElement)

} // namespace gtl
