#include "qomall/qom/src/gtl_model/gtmbrepfacetoloopruhobserverforshapechanged.h"

#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The change step on the list's owner before a member leaves it (in a destructor too).
void st_OnPreDetach(GtmObject* pFace, GtmObject* /*pLoop*/)
{
    GtxShapeChangeStep(pFace);
}

const GtmRUHPolicy st_Policy = {nullptr, nullptr, &st_OnPreDetach, nullptr};

} // namespace

void GtmBrepFaceToLoopRUHObserverForShapeChanged::OnPreChange(GtmBrepFace* pFace)
{
    GTU_TRY_BEGIN("GtmBrepFaceToLoopRUHObserverForShapeChanged::OnPreChange")
        GtxShapeChangeStep(pFace);
    GTU_TRY_END
}

const GtmRUHPolicy& GtmBrepFaceToLoopRUHObserverForShapeChanged::GetPolicy()
{
    return st_Policy;
}

} // namespace gtl
