#include "qomall/qom/src/gtl_model/gtmbreplooptotedgeruhobserverforshapechanged.h"

#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The change step on the list's owner before a member leaves it (in a destructor too).
void st_OnPreDetach(GtmObject* pLoop, GtmObject* /*pTEdge*/)
{
    GtxShapeChangeStep(pLoop);
}

const GtmRUHPolicy st_Policy = {nullptr, nullptr, &st_OnPreDetach, nullptr};

} // namespace

void GtmBrepLoopToTEdgeRUHObserverForShapeChanged::OnPreChange(GtmBrepLoop* pLoop)
{
    GTU_TRY_BEGIN("GtmBrepLoopToTEdgeRUHObserverForShapeChanged::OnPreChange")
        GtxShapeChangeStep(pLoop);
    GTU_TRY_END
}

const GtmRUHPolicy& GtmBrepLoopToTEdgeRUHObserverForShapeChanged::GetPolicy()
{
    return st_Policy;
}

} // namespace gtl
