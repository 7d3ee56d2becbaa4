/*
 * Sits between a face and an ordered list of edge uses, and passes scope questions upward and
 * deletion downward. The search tries the back net and then hands over to the face, which may go
 * on to its owner scope and its face uses. Deletion starts with the edge uses, while the loop is
 * still in its face.
 */
#include "qomall/qom/src/gtl_model/gtmbreploop.h"

#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreplooptotedgeruhobserverforshapechanged.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepLoop, GtmElement)

GtmBrepLoop::GtmBrepLoop()
    : m_zFaceRUH(this),
      m_zTEdgesRUH(this, GtmRUHHold::Members, &GtmBrepLoopToTEdgeRUHObserverForShapeChanged::GetPolicy()),
      m_zBackNetRUH(this)
{
}

// The hooks' own destructors, in reverse order of declaration: the back net, the edge uses, the
// face.
GtmBrepLoop::~GtmBrepLoop() = default;

void GtmBrepLoop::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepLoop::SerializeContents")
        GtmElement::SerializeContents(ar);
        // The stored value has a fixed place after the element part; its initial -1 is archived as
        // the u32 4294967295.
        GtxSerializeStoredValue(ar, m_nStoredValue0);
    GTU_TRY_END
}

void GtmBrepLoop::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepLoop::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zFaceRUH.SerializeDelayed(ar);
        m_zTEdgesRUH.SerializeDelayedForElements(ar);
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepLoop::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepLoop::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepLoop::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepLoop::OnPreDeleteThisWithoutThrowEvent")
        GtmElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepLoop::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepLoop::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

void GtmBrepLoop::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepLoop::OnDeleteElement")
        m_zTEdgesRUH.DeleteAllElements();
        // The face's list holds its loops, so this detach gives up that reference; the calls below
        // still use the loop and need the one held by the caller.
        GtxDetachMemberWithEvents(m_zFaceRUH);
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepLoop>(this));
        // With GtmElement as direct base there is no scope child list to leave, so the generic
        // relations are all that remains to drop.
        DeleteGenericRUHList();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepLoop::FindBelongingCompRepScope() const
{
    // A loop has no owner-scope hook to ask, so one with neither a back net nor a face has no
    // scope.
    GTU_TRY_BEGIN("GtmBrepLoop::FindBelongingCompRepScope")
        return GtxFindScopeThroughParent<GtmBrepFace>(m_zBackNetRUH, m_zFaceRUH);
    GTU_TRY_END
}

} // namespace gtl
