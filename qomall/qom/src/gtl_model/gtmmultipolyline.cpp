#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmMultiPolyline, GtmCompRepChildElement)

} // namespace gtl
