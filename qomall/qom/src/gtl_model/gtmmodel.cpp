#include "qomall/qom/src/gtl_model/gtmmodel.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmModel, GtmObject)

} // namespace gtl
