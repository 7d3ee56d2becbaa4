#include "qomall/qom/src/gtl_model/gtmelementowner.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmElementOwner, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmElementOwner::GetElementOwnerScope() const { return {}; }

} // namespace gtl
