#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmCompRepChildElement, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmCompRepChildElement::GetElementOwnerScope() const { return {}; }

} // namespace gtl
