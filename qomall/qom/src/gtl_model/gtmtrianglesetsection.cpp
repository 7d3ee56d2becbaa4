#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmTriangleSetSection, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmTriangleSetSection::GetElementOwnerScope() const { return {}; }

} // namespace gtl
