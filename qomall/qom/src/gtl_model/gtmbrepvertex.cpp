#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"

#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1observerforcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepVertex, GtmCompRepChildElement)

GtmBrepVertex::GtmBrepVertex()
    : m_zTVerticesRUH(this, GtmRUHHold::Owner), m_zPointRUH(this, GtmRUHHold::Partner), m_zBackNetRUH(this)
{
}

// The hooks' own destructors, in reverse order of declaration: the back net, the point, the
// vertex uses.
GtmBrepVertex::~GtmBrepVertex() = default;

void GtmBrepVertex::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVertex::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        m_zTVerticesRUH.SerializeDelayedForElements(ar);
        m_zPointRUH.SerializeDelayedScopeLink(ar);
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepVertex::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVertex::OnPostSerialize")
        GtmCompRepChildElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepVertex::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepVertex::OnPreDeleteThisWithoutThrowEvent")
        GtmCompRepChildElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepVertex::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepVertex::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

bool GtmBrepVertex::IsSetPoint() const
{
    GTU_TRY_BEGIN("GtmBrepVertex::IsSetPoint")
        return m_zPointRUH.IsPaired();
    GTU_TRY_END
}

void GtmBrepVertex::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepVertex::OnDeleteElement")
        if (IsSetPoint()) {
            if (GtmElement* pPoint = GtxDynamicCast<GtmElement>(m_zPointRUH.GetPairOwner().Get()))
                pPoint->DeleteElement();
        }
        while (m_zTVerticesRUH.GetCount() > 0) {
            GtmRUHNTo1* pPairRUH = m_zTVerticesRUH.GetFirst();
            GTU_REQUIRE(pPairRUH != nullptr, "pPairRUH != NULL");
            const GtmSmartPtr<GtmObject> pzTVertex(pPairRUH->GetOwner()); // alive until its event is out
            pzTVertex->NotifyChanged();
            GtmRUHNTo1ObserverForCompRepBackNet::OnPreDetach(GtxDynamicCast<GtmBrepTVertex>(pzTVertex.Get()));
            pPairRUH->Detach(&m_zTVerticesRUH, true); // this notified, count - 1, the use's reference released
            GtmRUHObserverForRukBackNet::OnPostDetach(this);
            GtmRUHObserverForRukBackNet::OnPostDetach(pzTVertex.Get());
        }
        GtmCompRepChildElement::OnDeleteElement(); // the back net keeps the vertex
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepVertex::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepVertex::FindBelongingCompRepScope")
        return GtxFindScopeThroughUses<GtmBrepTVertex>(m_zBackNetRUH, GetOwnerScopeRUH(), m_zTVerticesRUH);
    GTU_TRY_END
}

void GtmBrepVertex::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVertex::OnPostSerializePhases")
        GtmCompRepChildElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zPointRUH, &GtmBrepPoint::GetTopologyRUH);
    GTU_TRY_END
}

} // namespace gtl
