#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmPolygonVolume, GtmCompRepChildElement)

} // namespace gtl
