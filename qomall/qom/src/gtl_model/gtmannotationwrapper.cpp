#include "qomall/qom/src/gtl_model/gtmannotationwrapper.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAnnotationWrapper, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmAnnotationWrapper::GetElementOwnerScope() const { return {}; }

} // namespace gtl
