#include "qomall/qom/src/gtl_model/gtmbreppoint.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepPoint, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepPoint::GetElementOwnerScope() const { return {}; }

} // namespace gtl
