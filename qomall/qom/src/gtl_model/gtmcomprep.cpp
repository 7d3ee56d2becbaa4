#include "qomall/qom/src/gtl_model/gtmcomprep.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRep, GtmElementOwner)

} // namespace gtl
