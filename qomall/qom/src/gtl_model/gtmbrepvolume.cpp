#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepVolume, GtmCompRepChildElement)

} // namespace gtl
