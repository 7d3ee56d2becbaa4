#include "qomall/qom/src/gtl_model/gtmcomprepequality.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRepEquality, GtmObject)

} // namespace gtl
