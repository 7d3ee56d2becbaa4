#include "qomall/qom/src/gtl_model/gtmelementwrapper.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmElementWrapper, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmElementWrapper::GetElementOwnerScope() const { return {}; }

} // namespace gtl
