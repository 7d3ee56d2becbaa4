/*
 * Connects a face downward to its loops and upward to the face uses that refer to it, and finds
 * its scope through those links. A loop's own scope search ends in the face's, so a change to the
 * search here changes the answer for loops too. Deletion takes the loops before the face uses, and
 * the links to the back net and the scope go last.
 */
#include "qomall/qom/src/gtl_model/gtmbrepface.h"

#include "qomall/qom/src/gtl_model/gtmbrepfacetoloopruhobserverforshapechanged.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepFace, GtmCompRepChildElement)

GtmBrepFace::GtmBrepFace()
    : m_zTFacesRUH(this, GtmRUHHold::Owner),
      m_zLoopsRUH(this, GtmRUHHold::Members, &GtmBrepFaceToLoopRUHObserverForShapeChanged::GetPolicy()),
      m_zTSurfaceRUH(this), m_zBackNetRUH(this)
{
}

// The plug-in data first; then the hooks' own destructors, in reverse order of declaration: the
// back net, the surface use, the loops, the face uses.
GtmBrepFace::~GtmBrepFace()
{
    // This body runs before any member is destroyed, so the hooks are still linked while the
    // plug-in gives up its data; moving the release into a member's destructor would change that.
    GtxReleasePluginData(this, m_pPluginData, "GtmBrepFace::~GtmBrepFace");
}

void GtmBrepFace::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepFace::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        m_zTFacesRUH.SerializeDelayedForElements(ar);
        m_zLoopsRUH.SerializeDelayedForElements(ar);
        m_zTSurfaceRUH.SerializeDelayed(ar);
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepFace::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepFace::OnPostSerialize")
        GtmCompRepChildElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepFace::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepFace::OnPreDeleteThisWithoutThrowEvent")
        GtmCompRepChildElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepFace::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepFace::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

void GtmBrepFace::OnDeleteElement()
{
    // Each loop detaches itself from the face as it is deleted, and the loop list's policy runs
    // the face's change step for it: a face with 3 loops gets at least three shape-changed events.
    GTU_TRY_BEGIN("GtmBrepFace::OnDeleteElement")
        m_zLoopsRUH.DeleteAllElements();
        m_zTFacesRUH.DeleteAllElements();
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepFace>(this));
        GtmCompRepChildElement::OnDeleteElement();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepFace::FindBelongingCompRepScope() const
{
    // The face uses are searched only when neither the back net nor the owner scope gives a
    // result.
    GTU_TRY_BEGIN("GtmBrepFace::FindBelongingCompRepScope")
        return GtxFindScopeThroughUses<GtmBrepTFace>(m_zBackNetRUH, GetOwnerScopeRUH(), m_zTFacesRUH);
    GTU_TRY_END
}

} // namespace gtl
