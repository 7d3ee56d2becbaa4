#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepUVGeom, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepUVGeom::GetElementOwnerScope() const { return {}; }

} // namespace gtl
