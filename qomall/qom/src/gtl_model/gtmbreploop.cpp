#include "qomall/qom/src/gtl_model/gtmbreploop.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepLoop, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepLoop::GetElementOwnerScope() const { return {}; }

} // namespace gtl
