/*
 * Gives edge uses and shared vertices their reaction to membership changes. The edge policy
 * reaches the hooks through its pre-change slot, which receives the member's owner. The vertex
 * step sits in no slot here, so it has to be called directly, before the detach.
 */
#include "qomall/qom/src/gtl_model/gtmruhnto1observerforcomprepbacknet.h"

#include "qomall/qom/src/gtl_model/gtmbreprehome.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The edge use is the member: the change step on it before every link and unlink.
void st_OnPreChange(GtmObject* pTEdge)
{
    GtxShapeChangeStep(pTEdge);
}

// LeaveHead skips this slot when neither side is notified, so a quiet unlink brings no change
// step.
const GtmRUHPolicy st_EdgePolicy = {&st_OnPreChange, nullptr, nullptr, nullptr};

} // namespace

void GtmRUHNTo1ObserverForCompRepBackNet::OnPreChange(GtmBrepTEdge* pTEdge)
{
    GTU_TRY_BEGIN("GtmRUHNTo1ObserverForCompRepBackNet::OnPreChange")
        GtxShapeChangeStep(pTEdge);
    GTU_TRY_END
}

void GtmRUHNTo1ObserverForCompRepBackNet::OnPreDetach(GtmBrepTVertex* pTVertex)
{
    GTU_TRY_BEGIN("GtmRUHNTo1ObserverForCompRepBackNet::OnPreDetach")
        if (pTVertex) GtxRehomeSharedVertex(pTVertex);
    GTU_TRY_END
}

const GtmRUHPolicy& GtmRUHNTo1ObserverForCompRepBackNet::GetEdgePolicy()
{
    return st_EdgePolicy;
}

} // namespace gtl
