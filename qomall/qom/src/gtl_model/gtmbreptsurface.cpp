#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurfacetofaceruhobserver.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTSurface, GtmCompRepChildElement)

GtmBrepTSurface::GtmBrepTSurface()
    : m_zFacesRUH(this, GtmRUHHold::Owner, &GtmBrepTSurfaceToFaceRUHObserver::GetPolicy()),
      m_zSurfaceRUH(this, GtmRUHHold::Partner), m_zBackNetRUH(this), m_zTEdgesRUH(this)
{
}

// The plug-in data first; then the hooks' own destructors, in reverse order of declaration: the
// edge uses, the back net, the surface, the faces.
GtmBrepTSurface::~GtmBrepTSurface()
{
    GtxReleasePluginData(this, m_pPluginData, "GtmBrepTSurface::~GtmBrepTSurface");
}

void GtmBrepTSurface::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTSurface::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        m_zFacesRUH.SerializeDelayed(ar);
        m_zSurfaceRUH.SerializeDelayedScopeLink(ar);
        if (!GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH)) return;
        if (ar.IsRaw()) m_zTEdgesRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

void GtmBrepTSurface::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTSurface::OnPostSerialize")
        GtmCompRepChildElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepTSurface::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepTSurface::OnPreDeleteThisWithoutThrowEvent")
        GtmCompRepChildElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTSurface::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepTSurface::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

void GtmBrepTSurface::RemoveAllTEdgeForQomInternalUse()
{
    GTU_TRY_BEGIN("GtmBrepTSurface::RemoveAllTEdgeForQomInternalUse")
        while (m_zTEdgesRUH.GetCount() > 0) {
            GtmRUHNTo1* pPairRUH = m_zTEdgesRUH.GetFirst();
            GTU_REQUIRE(pPairRUH != nullptr, "pPairRUH != NULL");
            pPairRUH->DetachAndNotify(); // the list holds nothing either way
        }
    GTU_TRY_END
}

void GtmBrepTSurface::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepTSurface::OnDeleteElement")
        if (GtmElement* pSurface = GtxDynamicCast<GtmElement>(m_zSurfaceRUH.GetPairOwner().Get()))
            pSurface->DeleteElement();
        RemoveAllTEdgeForQomInternalUse();
        while (m_zFacesRUH.GetCount() > 0) {
            GtmRUHNTo1* pPairRUH = m_zFacesRUH.GetFirst();
            GTU_REQUIRE(pPairRUH != nullptr, "pPairRUH != NULL");
            const GtmSmartPtr<GtmObject> pzFace(pPairRUH->GetOwner()); // alive until its event is out
            GtmBrepFace* pFace = GtxDynamicCast<GtmBrepFace>(pzFace.Get());
            GtmBrepTSurfaceToFaceRUHObserver::OnPreChange(pFace); // the face's change step, then the re-homing
            GtmBrepTSurfaceToFaceRUHObserver::OnPreDetach(pFace);
            NotifyChanged();
            pPairRUH->Detach(&m_zFacesRUH, false); // unlinked without the policy (its step ran), its reference released
            GtmRUHObserverForRukBackNet::OnPostDetach(this);
            GtmRUHObserverForRukBackNet::OnPostDetach(pzFace.Get());
        }
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepTSurface>(this));
        GtmCompRepChildElement::OnDeleteElement();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepTSurface::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepTSurface::FindBelongingCompRepScope")
        return GtxFindScopeThroughUses<GtmBrepFace>(m_zBackNetRUH, GetOwnerScopeRUH(), m_zFacesRUH);
    GTU_TRY_END
}

void GtmBrepTSurface::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTSurface::OnPostSerializePhases")
        GtmCompRepChildElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zSurfaceRUH, &GtmBrepSurface::GetTopologyRUH);
    GTU_TRY_END
}

} // namespace gtl
