#include "qomall/qom/src/gtl_model/gtmcomprep.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRep, GtmElementOwner)

GtmSmartPtr<GtmElementOwnerScope> GtmCompRep::GetElementOwnerScope() const { return {}; }

void GtmCompRep::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const { rpzScope.Reset(); }

} // namespace gtl
