#include "qomall/qom/src/gtl_model/gtmocctree.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccTree, GtmElementOwner)

GtmSmartPtr<GtmElementOwnerScope> GtmOccTree::GetElementOwnerScope() const { return {}; }

void GtmOccTree::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const { rpzScope.Reset(); }

} // namespace gtl
