#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmElementOwnerScope, GtmObject)

void GtmElementOwnerScope::CreateElementAlias(GtmSmartPtr<GtmElementAlias>& rpzAlias, const GtmSmartPtr<GtmElement>& pzElement)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::CreateElementAlias")
        CreateElementAliasWithSpecifiedIndex(rpzAlias, 0, pzElement);
    GTU_TRY_END
}

void GtmElementOwnerScope::CreateElementAliasWithSpecifiedIndex(GtmSmartPtr<GtmElementAlias>& rpzAlias, int64_t,
                                                                const GtmSmartPtr<GtmElement>&)
{
    GTU_TRY_BEGIN("GtmElementOwnerScope::CreateElementAliasWithSpecifiedIndex")
        rpzAlias.Reset();
        throw GtuNotSupportedException(); // the scope's alias list is not part of the kernel yet
    GTU_TRY_END
}

} // namespace gtl
