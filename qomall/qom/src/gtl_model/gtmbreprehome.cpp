#include "qomall/qom/src/gtl_model/gtmbreprehome.h"

#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The re-homing walk over the users of a shared partner (a surface use's faces, a vertex's vertex
// uses), starting after the use about to leave it (rzHook: the use's member hook in the partner's
// list). False when nothing is to be done or another user in the use's scope keeps the partner;
// otherwise the partner moves into the back net of the first other scope met, if any.
template <class TUse, class TPartner> bool st_RehomeSharedPartner(TUse* pUse, GtmRUHNTo1& (TUse::*pfnHook)())
{
    GTU_TRY_BEGIN("st_RehomeSharedPartner")
        const GtmSmartPtr<GtmCompRepScope> pzScope = pUse->FindBelongingCompRepScope();
        if (pzScope.IsNull()) return false;
        const GtmSmartPtr<TPartner> pzPartner = GtxHeadOwner<TPartner>((pUse->*pfnHook)());
        if (pzPartner.IsNull() || pzPartner->GetCompRepBackNet() != static_cast<GtmCompRepBackNet*>(pzScope.Get()))
            return false;
        GtmSmartPtr<GtmCompRepScope> pzFirstOther;
        GtmSmartPtr<TUse> pzCurrent(GtxDynamicCast<TUse>((pUse->*pfnHook)().GetNextOwnerCyclic().Get()));
        while (!pzCurrent.IsNull() && pzCurrent.Get() != pUse) {
            const GtmSmartPtr<GtmCompRepScope> pzUserScope = pzCurrent->FindBelongingCompRepScope();
            if (pzUserScope.Get() == pzScope.Get()) return false; // another user in the same scope keeps it
            if (!pzUserScope.IsNull() && pzFirstOther.IsNull()) pzFirstOther = pzUserScope;
            pzCurrent = GtmSmartPtr<TUse>(GtxDynamicCast<TUse>(((*pzCurrent).*pfnHook)().GetNextOwnerCyclic().Get()));
        }
        if (!pzFirstOther.IsNull()) GtxSetBackNetUpToDown(pzFirstOther.Get(), pzPartner);
        return true;
    GTU_TRY_END
}

} // namespace

bool GtxRehomeSharedTSurface(GtmBrepFace* pFace)
{
    GTU_TRY_BEGIN("GtmBrepTSurfaceToFaceRUHObserver::OnPreDetach")
        return pFace && st_RehomeSharedPartner<GtmBrepFace, GtmBrepTSurface>(pFace, &GtmBrepFace::GetTSurfaceRUH);
    GTU_TRY_END
}

bool GtxRehomeSharedVertex(GtmBrepTVertex* pTVertex)
{
    GTU_TRY_BEGIN("GtmRUHNTo1ObserverForCompRepBackNet::OnPreDetach")
        return pTVertex
            && st_RehomeSharedPartner<GtmBrepTVertex, GtmBrepVertex>(pTVertex, &GtmBrepTVertex::GetVertexRUH);
    GTU_TRY_END
}

} // namespace gtl
