#include "qomall/qom/src/gtl_model/gtmattribute.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAttribute, GtmElement)

GtmAttribute::GtmAttribute() : m_zOwnerScopeRUH(this) {}

GtmSmartPtr<GtmElementOwnerScope> GtmAttribute::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GtxDynamicCast<GtmElementOwnerScope>(m_zOwnerScopeRUH.GetPairOwner().Get()));
}

void GtmAttribute::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmAttribute::OnDeleteElement")
        m_zOwnerScopeRUH.DetachAndNotify(); // DeleteElement holds the attribute meanwhile
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmAttribute::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmAttribute::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zOwnerScopeRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
