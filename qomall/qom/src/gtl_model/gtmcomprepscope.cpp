#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRepScope, GtmElementOwnerScope)

GtmCompRepScope::GtmCompRepScope() : m_zOwnerCompRepRUH(this) {}

void GtmCompRepScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const
{
    rpzOwner = m_zOwnerCompRepRUH.IsPaired() ? GtxDynamicCast<GtmElement>(m_zOwnerCompRepRUH.GetPair()->GetOwner()) : nullptr;
}

void GtmCompRepScope::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmCompRepScope::OnDeleteElement")
        const GtmSmartPtr<GtmCompRepScope> pzKeep(this); // the pair's count may be the last
        if (m_zOwnerCompRepRUH.IsPaired()) m_zOwnerCompRepRUH.Attach(nullptr);
        GtmElementOwnerScope::OnDeleteElement();
    GTU_TRY_END
}

void GtmCompRepScope::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepScope::SerializeRelations")
        GtmElementOwnerScope::SerializeRelations(ar);
        m_zOwnerCompRepRUH.SerializeDelayedRawOnly(ar);
        SerializeExtraListDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
