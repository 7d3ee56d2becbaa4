#include "qomall/qom/src/gtl_model/gtmpolygonface.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmPolygonFace, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmPolygonFace::GetElementOwnerScope() const { return {}; }

} // namespace gtl
