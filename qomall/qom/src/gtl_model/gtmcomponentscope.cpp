#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmComponentScope, GtmElementOwnerScope)

void GtmComponentScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const { rpzOwner.Reset(); }

} // namespace gtl
