#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRepScope, GtmElementOwnerScope)

void GtmCompRepScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const { rpzOwner.Reset(); }

} // namespace gtl
