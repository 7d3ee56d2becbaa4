#include "qomall/qom/src/gtl_model/gtmcomponent.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmComponent, GtmElementOwner)

} // namespace gtl
