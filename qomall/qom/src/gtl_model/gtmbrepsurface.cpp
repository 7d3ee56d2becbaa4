#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepSurface, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepSurface::GetElementOwnerScope() const { return {}; }

} // namespace gtl
