#include "qomall/qom/src/gtl_model/gtmbreptedge.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTEdge, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTEdge::GetElementOwnerScope() const { return {}; }

} // namespace gtl
