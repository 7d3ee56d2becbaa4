#include "qomall/qom/src/gtl_model/gtmbreptface.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTFace, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTFace::GetElementOwnerScope() const { return {}; }

} // namespace gtl
