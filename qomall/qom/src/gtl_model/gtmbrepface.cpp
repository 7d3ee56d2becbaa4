#include "qomall/qom/src/gtl_model/gtmbrepface.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepFace, GtmCompRepChildElement)

} // namespace gtl
