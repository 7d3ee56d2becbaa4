#include "qomall/qom/src/gtl_model/gtmelementalias.h"

#include "qomall/qom/src/gtl_model/gtmelement.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmElementAlias, GtmObject)

GtmElementAlias::GtmElementAlias() : m_zElementRUH(this) {}

GtmSmartPtr<GtmElement> GtmElementAlias::GetReferredElement() const
{
    const GtmRUH1To1* pPair = m_zElementRUH.GetPair();
    return GtmSmartPtr<GtmElement>(pPair ? GtxDynamicCast<GtmElement>(pPair->GetOwner()) : nullptr);
}

} // namespace gtl
