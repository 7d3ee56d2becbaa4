#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTVertex, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTVertex::GetElementOwnerScope() const { return {}; }

} // namespace gtl
