#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmImportedElementBase, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmImportedElementBase::GetElementOwnerScope() const { return {}; }

} // namespace gtl
