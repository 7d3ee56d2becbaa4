#include "qomall/qom/src/gtl_model/gtmoccurrence.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccurrence, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmOccurrence::GetElementOwnerScope() const { return {}; }

} // namespace gtl
