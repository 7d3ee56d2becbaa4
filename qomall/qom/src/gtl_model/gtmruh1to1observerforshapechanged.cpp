/*
 * Provides a hook policy that acts just before a pairing changes: the object passed in is notified
 * of a change and then fires its shape-changed event. The one filled slot forwards to the public
 * OnPreChange, which drops null and geometry objects, so the callback can be handed either end of
 * a pair.
 */
#include "qomall/qom/src/gtl_model/gtmruh1to1observerforshapechanged.h"

#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

void st_OnPreChange(GtmObject* pObject)
{
    GtmRUH1To1ObserverForShapeChanged::OnPreChange(pObject);
}

const GtmRUHPolicy st_Policy = {&st_OnPreChange, nullptr, nullptr, nullptr};

bool st_IsGeometry(const GtmObject* pObject)
{
    return pObject->IsKindOf(GtmBrepSurface::GetRuntimeClassStatic())
        || pObject->IsKindOf(GtmBrepUVGeom::GetRuntimeClassStatic())
        || pObject->IsKindOf(GtmBrepCurve::GetRuntimeClassStatic())
        || pObject->IsKindOf(GtmBrepPoint::GetRuntimeClassStatic());
}

} // namespace

const GtmRUHPolicy& GtmRUH1To1ObserverForShapeChanged::GetPolicy()
{
    return st_Policy;
}

void GtmRUH1To1ObserverForShapeChanged::OnPreChange(GtmObject* pObject)
{
    GTU_TRY_BEGIN("GtmRUH1To1ObserverForShapeChanged::OnPreChange")
        if (!pObject || st_IsGeometry(pObject)) return;
        // Notified first, so the event comes from an object already told of its change.
        pObject->NotifyChanged();
        pObject->FireShapeChangedEvent();
    GTU_TRY_END
}

} // namespace gtl
