/*
 * Ties an edge to its vertex uses, its curve and its edge uses, and carries these links through
 * saving, loading and deletion. The class adds no data besides its hooks, and the getters read the
 * partner from a hook at each call, so nothing needs refreshing when a pair changes. Loading
 * restores the hooks first and checks the classes of the 1-to-1 partners in a later phase.
 */
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"

#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1observerforcomprepbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepEdge, GtmCompRepChildElement)

GtmBrepEdge::GtmBrepEdge()
    : m_zTEdgesRUH(this, GtmRUHHold::Owner, &GtmRUHNTo1ObserverForCompRepBackNet::GetEdgePolicy()),
      m_zStartTVertexRUH(this, GtmRUHHold::Partner), m_zEndTVertexRUH(this, GtmRUHHold::Partner),
      m_zCurveRUH(this, GtmRUHHold::Partner), m_zBackNetRUH(this)
{
}

// The hooks' own destructors, in reverse order of declaration: the back net, the curve, the end
// and the start vertex use, the edge uses.
GtmBrepEdge::~GtmBrepEdge() = default;

void GtmBrepEdge::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepEdge::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        // Storing and loading share this one sequence, so its order is the archive layout: moving
        // a call or adding one here makes existing archives unreadable.
        m_zTEdgesRUH.SerializeDelayedForElements(ar);
        m_zStartTVertexRUH.SerializeDelayedScopeLink(ar);
        m_zEndTVertexRUH.SerializeDelayedScopeLink(ar);
        m_zCurveRUH.SerializeDelayedScopeLink(ar);
        // The runtime class is passed because its schema decides whether this hook is in the
        // archive: a non-raw archive of schema 49 has none, one of schema 50 has it.
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepEdge::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepEdge::OnPostSerialize")
        GtmCompRepChildElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepEdge::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepEdge::OnPreDeleteThisWithoutThrowEvent")
        GtmCompRepChildElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepEdge::GetElementOwnerScope() const
{
    // The temporary smart pointer of the search lives to the end of the return statement, so its
    // raw pointer is still valid while the result is built from it.
    GTU_TRY_BEGIN("GtmBrepEdge::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

GtmSmartPtr<GtmBrepTVertex> GtmBrepEdge::GetStartTVertex() const
{
    GTU_TRY_BEGIN("GtmBrepEdge::GetStartTVertex")
        return GtmSmartPtr<GtmBrepTVertex>(GtxDynamicCast<GtmBrepTVertex>(m_zStartTVertexRUH.GetPairOwner().Get()));
    GTU_TRY_END
}

GtmSmartPtr<GtmBrepTVertex> GtmBrepEdge::GetEndTVertex() const
{
    GTU_TRY_BEGIN("GtmBrepEdge::GetEndTVertex")
        return GtmSmartPtr<GtmBrepTVertex>(GtxDynamicCast<GtmBrepTVertex>(m_zEndTVertexRUH.GetPairOwner().Get()));
    GTU_TRY_END
}

GtmSmartPtr<GtmBrepCurve> GtmBrepEdge::GetCurve() const
{
    GTU_TRY_BEGIN("GtmBrepEdge::GetCurve")
        return GtmSmartPtr<GtmBrepCurve>(GtxDynamicCast<GtmBrepCurve>(m_zCurveRUH.GetPairOwner().Get()));
    GTU_TRY_END
}

bool GtmBrepEdge::IsSetCurve() const
{
    // Tests the pairing only, whereas GetCurve also casts the partner; the class check after
    // loading keeps the two answers in agreement.
    GTU_TRY_BEGIN("GtmBrepEdge::IsSetCurve")
        return m_zCurveRUH.IsPaired();
    GTU_TRY_END
}

void GtmBrepEdge::OnDeleteElement()
{
    // The back net and the scope are left last, so FindBelongingCompRepScope can still answer from
    // them while the curve and the uses are being deleted.
    GTU_TRY_BEGIN("GtmBrepEdge::OnDeleteElement")
        if (IsSetCurve()) {
            // The raw pointer holds nothing; the pair keeps the curve until the curve's own
            // deletion breaks it, which also leaves m_zCurveRUH unpaired.
            if (GtmElement* pCurve = GtxDynamicCast<GtmElement>(m_zCurveRUH.GetPairOwner().Get()))
                pCurve->DeleteElement();
        }
        if (const GtmSmartPtr<GtmBrepTVertex> pzStart = GetStartTVertex(); !pzStart.IsNull()) pzStart->DeleteElement();
        if (const GtmSmartPtr<GtmBrepTVertex> pzEnd = GetEndTVertex(); !pzEnd.IsNull()) pzEnd->DeleteElement();
        m_zTEdgesRUH.DeleteAllElements();
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepEdge>(this));
        GtmCompRepChildElement::OnDeleteElement();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepEdge::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepEdge::FindBelongingCompRepScope")
        return GtxFindScopeThroughUses<GtmBrepTEdge>(m_zBackNetRUH, GetOwnerScopeRUH(), m_zTEdgesRUH);
    GTU_TRY_END
}

void GtmBrepEdge::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepEdge::OnPostSerializePhases")
        GtmCompRepChildElement::OnPostSerializePhases(ar);
        // Both ends are checked against the same accessor because a vertex use has a single edge
        // hook; as the hook is 1-to-1, one vertex use cannot be start and end at once.
        GtxCheckPairedWith(ar, m_zStartTVertexRUH, &GtmBrepTVertex::GetEdgeRUH);
        GtxCheckPairedWith(ar, m_zEndTVertexRUH, &GtmBrepTVertex::GetEdgeRUH);
        GtxCheckPairedWith(ar, m_zCurveRUH, &GtmBrepCurve::GetTopologyRUH);
    GTU_TRY_END
}

} // namespace gtl
