#include "qomall/qom/src/gtl_model/gtmoccinst.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccInst, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmOccInst::GetElementOwnerScope() const { return {}; }

} // namespace gtl
