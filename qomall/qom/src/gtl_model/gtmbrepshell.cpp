#include "qomall/qom/src/gtl_model/gtmbrepshell.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepShell, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmBrepShell::GetElementOwnerScope() const { return {}; }

} // namespace gtl
