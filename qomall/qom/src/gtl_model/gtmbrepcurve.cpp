#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepCurve, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepCurve::GetElementOwnerScope() const { return {}; }

} // namespace gtl
