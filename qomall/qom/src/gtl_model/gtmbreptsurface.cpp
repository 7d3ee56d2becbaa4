#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTSurface, GtmCompRepChildElement)

} // namespace gtl
