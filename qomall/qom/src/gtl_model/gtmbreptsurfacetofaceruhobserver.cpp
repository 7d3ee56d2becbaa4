#include "qomall/qom/src/gtl_model/gtmbreptsurfacetofaceruhobserver.h"

#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreprehome.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The face is the member: the change step on it before every link and unlink.
void st_OnPreChange(GtmObject* pFace)
{
    GtxShapeChangeStep(pFace);
}

const GtmRUHPolicy st_Policy = {&st_OnPreChange, nullptr, nullptr, nullptr};

} // namespace

void GtmBrepTSurfaceToFaceRUHObserver::OnPreChange(GtmBrepFace* pFace)
{
    GTU_TRY_BEGIN("GtmBrepTSurfaceToFaceRUHObserver::OnPreChange")
        GtxShapeChangeStep(pFace);
    GTU_TRY_END
}

void GtmBrepTSurfaceToFaceRUHObserver::OnPreDetach(GtmBrepFace* pFace)
{
    GTU_TRY_BEGIN("GtmBrepTSurfaceToFaceRUHObserver::OnPreDetach")
        if (pFace) GtxRehomeSharedTSurface(pFace);
    GTU_TRY_END
}

const GtmRUHPolicy& GtmBrepTSurfaceToFaceRUHObserver::GetPolicy()
{
    return st_Policy;
}

} // namespace gtl
