#include "qomall/qom/src/gtl_model/gtmbrepgeometrylink.h"

#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1observerforshapechanged.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmBrepGeometryLink::GtmBrepGeometryLink(GtmElement* pGeometry)
    : m_zTopologyRUH(pGeometry, GtmRUHHold::None, &GtmRUH1To1ObserverForShapeChanged::GetPolicy())
{
}

GtmSmartPtr<GtmElement> GtmBrepGeometryLink::GetTopologyElement() const
{
    return GtmSmartPtr<GtmElement>(
        m_zTopologyRUH.IsPaired() ? GtxDynamicCast<GtmElement>(m_zTopologyRUH.GetPair()->GetOwner()) : nullptr);
}

GtmSmartPtr<GtmCompRepScope> GtmBrepGeometryLink::FindBelongingCompRepScope() const
{
    // The partners (surface use, edge use, edge, vertex) answer their own scope search as their
    // owner scope.
    GtmSmartPtr<GtmElement> pzTopology = GetTopologyElement();
    if (pzTopology.IsNull()) return {};
    GtmSmartPtr<GtmElementOwnerScope> pzScope = pzTopology->GetElementOwnerScope();
    return GtmSmartPtr<GtmCompRepScope>(GtxDynamicCast<GtmCompRepScope>(pzScope.Get()));
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepGeometryLink::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
}

void GtmBrepGeometryLink::BreakPairWithNotify()
{
    if (!m_zTopologyRUH.IsPaired()) return;
    GtmObject* pGeometry = m_zTopologyRUH.GetOwner();
    GtmSmartPtr<GtmObject> pzTopology = m_zTopologyRUH.GetPairOwner();
    pGeometry->NotifyChanged();
    // The policy fires the topology element's change and shape-changed event; the pair's
    // reference to the geometry goes back here (the caller still holds it).
    m_zTopologyRUH.AttachWithoutNotify(nullptr);
    GtmRUHObserverForRukBackNet::OnPostDetach(pzTopology.Get());
    GtmRUHObserverForRukBackNet::OnPostDetach(pGeometry);
}

void GtmBrepGeometryLink::SerializeRelations(GtmArchive& ar)
{
    m_zTopologyRUH.SerializeDelayedForElements(ar);
}

} // namespace gtl
