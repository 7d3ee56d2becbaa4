#include "qomall/qom/src/gtl_model/gtmassyelement.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAssyElement, GtmImportedElementBase)

} // namespace gtl
