#include "qomall/qom/src/gtl_model/gtmattribute.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAttribute, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmAttribute::GetElementOwnerScope() const { return {}; }

} // namespace gtl
