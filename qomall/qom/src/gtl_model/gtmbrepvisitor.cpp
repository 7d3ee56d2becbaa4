#include "qomall/qom/src/gtl_model/gtmbrepvisitor.h"

#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The partner of a 1-to-1 hook, as T; null when unpaired.
template <class T> GtmSmartPtr<T> st_Partner(const GtmRUH1To1& zHook)
{
    return GtmSmartPtr<T>(zHook.IsPaired() ? GtxDynamicCast<T>(zHook.GetPair()->GetOwner()) : nullptr);
}

// Each member of the list, as T, walked by pfnWalk; the next member is read after the walk of
// the current one returned.
template <class T, class Walk> void st_ForEachMember(const GtmRUH1ToN& zList, Walk&& walk)
{
    for (GtmRUH1ToN::Cursor c = zList.Begin(); c.m_pCurrentRUH; zList.Next(c)) {
        GtmSmartPtr<T> pzMember(GtxDynamicCast<T>(zList.GetCurrentObject(c).Get()));
        if (!pzMember.IsNull()) walk(pzMember);
    }
}

// The element a use refers to through its member hook in that element's list of uses (pfnUses);
// null when it refers to none, or, walking shared elements once, when this use is not the first
// member of that list.
template <class TUsed>
GtmSmartPtr<TUsed> st_UsedElement(const GtmRUHNTo1& zUseHook, GtmRUH1ToN& (TUsed::*pfnUses)(), bool bSharedOnce)
{
    GtmSmartPtr<TUsed> pzUsed = GtxHeadOwner<TUsed>(zUseHook);
    if (pzUsed.IsNull() || !bSharedOnce || ((*pzUsed).*pfnUses)().GetFirst() == &zUseHook) return pzUsed;
    return {};
}

} // namespace

template <class T> void GtmBrepVisitor::VisitTopology(const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::VisitUpToDown")
        OnPreVisitUpToDown();
        if (!pzElement.IsNull()) DoVisitUpToDown(pzElement);
        OnPostVisitUpToDown();
    GTU_TRY_END
}

template <class T, class Hook> void GtmBrepVisitor::VisitGeometry(const GtmSmartPtr<T>& pzElement, Hook hook)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::VisitUpToDown")
        OnPreVisitUpToDown();
        if (!pzElement.IsNull()) (this->*hook)(pzElement);
        OnPostVisitUpToDown();
    GTU_TRY_END
}

void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepVolume>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepShell>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepTFace>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepFace>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepTSurface>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepLoop>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepTEdge>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepEdge>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepTVertex>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepVertex>& pzElement)
{
    VisitTopology(pzElement);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepSurface>& pzElement)
{
    VisitGeometry(pzElement, &GtmBrepVisitor::OnVisitSurface);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepUVGeom>& pzElement)
{
    VisitGeometry(pzElement, &GtmBrepVisitor::OnVisitUVGeom);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepCurve>& pzElement)
{
    VisitGeometry(pzElement, &GtmBrepVisitor::OnVisitCurve);
}
void GtmBrepVisitor::VisitUpToDown(const GtmSmartPtr<GtmBrepPoint>& pzElement)
{
    VisitGeometry(pzElement, &GtmBrepVisitor::OnVisitPoint);
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepVolume> pzVolume)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepVolume*)")
        if (!OnVisitVolume(pzVolume)) return;
        st_ForEachMember<GtmBrepShell>(pzVolume->GetShellsRUH(),
                                       [this](const GtmSmartPtr<GtmBrepShell>& p) { DoVisitUpToDown(p); });
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepShell> pzShell)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepShell*)")
        if (!OnVisitShell(pzShell)) return;
        st_ForEachMember<GtmBrepTFace>(pzShell->GetTFacesRUH(),
                                       [this](const GtmSmartPtr<GtmBrepTFace>& p) { DoVisitUpToDown(p); });
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepTFace> pzTFace)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepTFace*)")
        if (!OnVisitTFace(pzTFace)) return;
        GtmSmartPtr<GtmBrepFace> pzFace
            = st_UsedElement(pzTFace->GetFaceRUH(), &GtmBrepFace::GetTFacesRUH, m_bVisitSharedOnce);
        if (!pzFace.IsNull()) DoVisitUpToDown(pzFace);
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepFace> pzFace)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepFace*)")
        if (!OnVisitFace(pzFace)) return;
        st_ForEachMember<GtmBrepLoop>(pzFace->GetLoopsRUH(),
                                      [this](const GtmSmartPtr<GtmBrepLoop>& p) { DoVisitUpToDown(p); });
        GtmSmartPtr<GtmBrepTSurface> pzTSurface = GtxHeadOwner<GtmBrepTSurface>(pzFace->GetTSurfaceRUH());
        if (!pzTSurface.IsNull()) DoVisitUpToDown(pzTSurface);
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepTSurface> pzTSurface)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepTSurface*)")
        if (!OnVisitTSurface(pzTSurface)) return;
        GtmSmartPtr<GtmBrepSurface> pzSurface = st_Partner<GtmBrepSurface>(pzTSurface->GetSurfaceRUH());
        if (!pzSurface.IsNull()) OnVisitSurface(pzSurface);
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepLoop> pzLoop)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepLoop*)")
        if (!OnVisitLoop(pzLoop)) return;
        st_ForEachMember<GtmBrepTEdge>(pzLoop->GetTEdgesRUH(),
                                       [this](const GtmSmartPtr<GtmBrepTEdge>& p) { DoVisitUpToDown(p); });
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepTEdge> pzTEdge)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepTEdge*)")
        if (!OnVisitTEdge(pzTEdge)) return;
        GtmSmartPtr<GtmBrepUVGeom> pzUVGeom = st_Partner<GtmBrepUVGeom>(pzTEdge->GetUVGeomRUH());
        if (!pzUVGeom.IsNull()) OnVisitUVGeom(pzUVGeom);
        GtmSmartPtr<GtmBrepEdge> pzEdge
            = st_UsedElement(pzTEdge->GetEdgeRUH(), &GtmBrepEdge::GetTEdgesRUH, m_bVisitSharedOnce);
        if (!pzEdge.IsNull()) DoVisitUpToDown(pzEdge);
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepEdge> pzEdge)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepEdge*)")
        if (!OnVisitEdge(pzEdge)) return;
        if (GtmSmartPtr<GtmBrepTVertex> pzStart = pzEdge->GetStartTVertex(); !pzStart.IsNull())
            DoVisitUpToDown(pzStart);
        if (GtmSmartPtr<GtmBrepTVertex> pzEnd = pzEdge->GetEndTVertex(); !pzEnd.IsNull()) DoVisitUpToDown(pzEnd);
        if (pzEdge->IsSetCurve()) OnVisitCurve(pzEdge->GetCurve());
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepTVertex> pzTVertex)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepTVertex*)")
        if (!OnVisitTVertex(pzTVertex)) return;
        GtmSmartPtr<GtmBrepVertex> pzVertex
            = st_UsedElement(pzTVertex->GetVertexRUH(), &GtmBrepVertex::GetTVerticesRUH, m_bVisitSharedOnce);
        if (!pzVertex.IsNull()) DoVisitUpToDown(pzVertex);
    GTU_TRY_END
}

void GtmBrepVisitor::DoVisitUpToDown(GtmSmartPtr<GtmBrepVertex> pzVertex)
{
    GTU_TRY_BEGIN("GtmBrepVisitor::DoVisitUpToDown(GtmBrepVertex*)")
        if (!OnVisitVertex(pzVertex)) return;
        if (pzVertex->IsSetPoint()) OnVisitPoint(st_Partner<GtmBrepPoint>(pzVertex->GetPointRUH()));
    GTU_TRY_END
}

} // namespace gtl
