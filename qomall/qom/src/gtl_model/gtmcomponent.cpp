#include "qomall/qom/src/gtl_model/gtmcomponent.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmComponent, GtmElementOwner)

GtmSmartPtr<GtmElementOwnerScope> GtmComponent::GetElementOwnerScope() const { return {}; }

void GtmComponent::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const { rpzScope.Reset(); }

} // namespace gtl
