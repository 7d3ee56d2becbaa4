#include "qomall/qom/src/gtl_model/gtmmultipoint.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmMultiPoint, GtmCompRepChildElement)

} // namespace gtl
