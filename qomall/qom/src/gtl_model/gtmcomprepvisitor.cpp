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
    BrepWalk,     // the B-rep walk from the element down
    Element,      // OnElementOperation with the element alone (result not used)
    PolygonVolume // DoOperationImpl
};

struct st_DispatchRow {
    GtmRuntimeClass* (*pfnClass)();
    st_Handling eHandling;
};

// The dispatch order: the first row whose class the element is (or derives from) decides.
const st_DispatchRow st_aDispatch[] = {
    {&GtmBrepVertex::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepTVertex::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepEdge::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepTEdge::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepTSurface::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepLoop::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepFace::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepTFace::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepShell::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepVolume::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepPoint::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepCurve::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepUVGeom::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmBrepSurface::GetRuntimeClassStatic, st_Handling::BrepWalk},
    {&GtmMultiPoint::GetRuntimeClassStatic, st_Handling::Element},
    {&GtmMultiPolyline::GetRuntimeClassStatic, st_Handling::Element},
    {&GtmPolygonVolume::GetRuntimeClassStatic, st_Handling::PolygonVolume},
    {&GtmPolygonFace::GetRuntimeClassStatic, st_Handling::Element},
    {&GtmTriangleSetSection::GetRuntimeClassStatic, st_Handling::Element},
};

} // namespace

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
        if (!pElement) return;
        for (const st_DispatchRow& row : st_aDispatch) {
            if (!pElement->IsKindOf(row.pfnClass())) continue;
            switch (row.eHandling) {
            case st_Handling::BrepWalk:
                // The top-down walk of B-rep bodies is not part of the kernel yet.
                GtxThrowNotSupportedException();
            case st_Handling::Element:
                OnElementOperation(pElement);
                return;
            case st_Handling::PolygonVolume:
                DoOperationImpl(static_cast<GtmPolygonVolume*>(pElement));
                return;
            }
        }
    GTU_TRY_END
}

void GtmCompRepVisitor::DoOperationImpl(GtmPolygonVolume* pVolume)
{
    GTU_TRY_BEGIN("GtmCompRepVisitor::DoOperationImpl(GtmPolygonVolume*)")
        if (!OnElementOperation(pVolume)) return;
        for (const GtmSmartPtr<GtmPolygonFace>& pzFace : GtxCollectMembers<GtmPolygonFace>(pVolume->GetFaceList())) OnElementOperation(pzFace.Get());
    GTU_TRY_END
}

} // namespace gtl
