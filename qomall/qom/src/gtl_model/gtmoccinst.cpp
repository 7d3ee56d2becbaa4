#include "qomall/qom/src/gtl_model/gtmoccinst.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccInst, GtmElement)

GtmOccInst::GtmOccInst() : m_zOccTreeScopeRUH(this) {}

GtmSmartPtr<GtmElementOwnerScope> GtmOccInst::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH).Get());
}

void GtmOccInst::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccInst::OnDeleteElement")
        m_zOccTreeScopeRUH.DetachAndNotify(); // the list's reference goes with it
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmOccInst::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccInst::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zOccTreeScopeRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
