/*
 * Runs one subclass-defined operation over an element and what lies below it, choosing the way
 * down from the element's runtime class. DoOperation brackets DoOperationSub with the pre and post
 * hooks; DoOperationSub takes the first fitting row of a static table and starts a B-rep walk,
 * calls OnElementOperation once, or hands a polygon volume to DoOperationImpl. In a B-rep walk the
 * nested BrepVisitor receives the typed callbacks and funnels them into the same
 * OnElementOperation, whose result steers the descent. The visitor must outlive the adapter, which
 * holds only a plain pointer to it.
 */
#include "qomall/qom/src/gtl_model/gtmcomprepvisitor.h"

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
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

enum class st_Handling {
    BrepWalk, // the B-rep walk from the element down
    Element, // OnElementOperation with the element alone (result not used)
    PolygonVolume // DoOperationImpl
};

using st_BrepWalk = void (*)(GtmCompRepVisitor::BrepVisitor&, GtmElement*);

// The B-rep walk from an element of class T.
template <class T> void st_Walk(GtmCompRepVisitor::BrepVisitor& zAdapter, GtmElement* pElement)
{
    // The static_cast is not checked here: it holds because DoOperationSub calls a row's walk only
    // after IsKindOf succeeded for that row's class, so the class getter and T in a row must name
    // the same class.
    zAdapter.VisitUpToDown(GtmSmartPtr<T>(static_cast<T*>(pElement)));
}

// Rows keep the address of the class getter, not the class, so building the table calls nothing;
// the getter runs at each dispatch.
struct st_DispatchRow {
    GtmRuntimeClass* (*pfnClass)();
    st_Handling eHandling;
    st_BrepWalk pfnWalk; // BrepWalk rows only
};

// The dispatch order: the first row whose class the element is (or derives from) decides.
const st_DispatchRow st_aDispatch[] = {
    {&GtmBrepVertex::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepVertex>},
    {&GtmBrepTVertex::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepTVertex>},
    {&GtmBrepEdge::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepEdge>},
    {&GtmBrepTEdge::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepTEdge>},
    {&GtmBrepTSurface::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepTSurface>},
    {&GtmBrepLoop::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepLoop>},
    {&GtmBrepFace::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepFace>},
    {&GtmBrepTFace::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepTFace>},
    {&GtmBrepShell::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepShell>},
    {&GtmBrepVolume::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepVolume>},
    {&GtmBrepPoint::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepPoint>},
    {&GtmBrepCurve::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepCurve>},
    {&GtmBrepUVGeom::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepUVGeom>},
    {&GtmBrepSurface::GetRuntimeClassStatic, st_Handling::BrepWalk, &st_Walk<GtmBrepSurface>},
    {&GtmMultiPoint::GetRuntimeClassStatic, st_Handling::Element, nullptr},
    {&GtmMultiPolyline::GetRuntimeClassStatic, st_Handling::Element, nullptr},
    {&GtmPolygonVolume::GetRuntimeClassStatic, st_Handling::PolygonVolume, nullptr},
    {&GtmPolygonFace::GetRuntimeClassStatic, st_Handling::Element, nullptr},
    {&GtmTriangleSetSection::GetRuntimeClassStatic, st_Handling::Element, nullptr},
};

} // namespace

GtmCompRepVisitor::BrepVisitor::BrepVisitor(GtmCompRepVisitor* pMainVisitor) : m_pzMainVisitor(pMainVisitor)
{
    GTU_TRY_BEGIN("GtmCompRepVisitor::BrepVisitor::BrepVisitor")
        GTU_REQUIRE(m_pzMainVisitor != nullptr, "m_pzMainVisitor != NULL");
        // Set for every adapter, so an operation that changes elements is not applied twice to a
        // shared one: an edge used by two faces gives one call with that edge, not two.
        m_bVisitSharedOnce = true;
    GTU_TRY_END
}

// The typed callbacks below all end here. The result goes back to the B-rep walk unchanged, so
// false from OnElementOperation keeps the walk from going below that element.
bool GtmCompRepVisitor::BrepVisitor::Forward(GtmElement* pElement)
{
    return m_pzMainVisitor->OnElementOperation(pElement);
}

bool GtmCompRepVisitor::BrepVisitor::OnVisitVolume(const GtmSmartPtr<GtmBrepVolume>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitShell(const GtmSmartPtr<GtmBrepShell>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitTFace(const GtmSmartPtr<GtmBrepTFace>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitFace(const GtmSmartPtr<GtmBrepFace>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitTSurface(const GtmSmartPtr<GtmBrepTSurface>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitSurface(const GtmSmartPtr<GtmBrepSurface>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitLoop(const GtmSmartPtr<GtmBrepLoop>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitTEdge(const GtmSmartPtr<GtmBrepTEdge>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitUVGeom(const GtmSmartPtr<GtmBrepUVGeom>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitEdge(const GtmSmartPtr<GtmBrepEdge>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitCurve(const GtmSmartPtr<GtmBrepCurve>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitTVertex(const GtmSmartPtr<GtmBrepTVertex>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitVertex(const GtmSmartPtr<GtmBrepVertex>& p)
{
    return Forward(p.Get());
}
bool GtmCompRepVisitor::BrepVisitor::OnVisitPoint(const GtmSmartPtr<GtmBrepPoint>& p)
{
    return Forward(p.Get());
}

// A null element still runs both hooks, since the null test sits in DoOperationSub. If the walk
// raises, OnPostOperation is not reached, so a subclass cannot count on it to release what
// OnPreOperation took.
void GtmCompRepVisitor::DoOperation(GtmElement* pElement)
{
    GTU_TRY_BEGIN("GtmCompRepVisitor::DoOperation")
        OnPreOperation();
        DoOperationSub(pElement);
        OnPostOperation();
    GTU_TRY_END
}

void GtmCompRepVisitor::DoOperationSub(GtmElement* pElement)
{
    GTU_TRY_BEGIN("GtmCompRepVisitor::DoOperationSub")
        BrepVisitor zAdapter(this);
        if (!pElement) return;
        for (const st_DispatchRow& row : st_aDispatch) {
            // IsKindOf is also true for derived classes, so order matters: where one listed class
            // derives from another, the derived one needs the earlier row, or the base row would
            // take its elements.
            if (!pElement->IsKindOf(row.pfnClass())) continue;
            switch (row.eHandling) {
            case st_Handling::BrepWalk: row.pfnWalk(zAdapter, pElement); return;
            case st_Handling::Element: OnElementOperation(pElement); return;
            case st_Handling::PolygonVolume: DoOperationImpl(static_cast<GtmPolygonVolume*>(pElement)); return;
            }
        }
    GTU_TRY_END
}

// A volume with 6 faces gives 7 calls when the first returns true and 1 when it returns false. A
// face's own false stops nothing: the remaining faces still follow.
void GtmCompRepVisitor::DoOperationImpl(GtmPolygonVolume* pVolume)
{
    GTU_TRY_BEGIN("GtmCompRepVisitor::DoOperationImpl(GtmPolygonVolume*)")
        if (!OnElementOperation(pVolume)) return;
        // The faces are gathered once, before the first face call, and the loop runs over the
        // gathered smart pointers.
        for (const GtmSmartPtr<GtmPolygonFace>& pzFace : GtxCollectMembers<GtmPolygonFace>(pVolume->GetFaceList()))
            OnElementOperation(pzFace.Get());
    GTU_TRY_END
}

} // namespace gtl
