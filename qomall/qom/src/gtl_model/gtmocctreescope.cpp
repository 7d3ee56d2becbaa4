#include "qomall/qom/src/gtl_model/gtmocctreescope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccTreeScope, GtmElementOwnerScope)

void GtmOccTreeScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const { rpzOwner.Reset(); }

} // namespace gtl
