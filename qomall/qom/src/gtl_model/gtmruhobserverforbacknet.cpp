#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"

#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprepvisitor.h"
#include "qomall/qom/src/gtl_model/gtmmultipoint.h"
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <set>

namespace gtl {

namespace {

void st_OnPostAttachChild(GtmObject* pHeadOwner, GtmObject* pMemberOwner)
{
    GtmRUHObserverForBackNet::OnPostAttach(GtxDynamicCast<GtmCompRepScope>(pHeadOwner), GtxDynamicCast<GtmCompRepChildElement>(pMemberOwner));
}

const GtmRUHPolicy st_ChildListPolicy = {nullptr, &st_OnPostAttachChild, nullptr, nullptr};

// A polygon volume's face list: after a link the face attach below; after a notifying unlink the
// pre-detach events on the volume, then on the face.
void st_OnPostAttachFace(GtmObject* pHeadOwner, GtmObject* pMemberOwner)
{
    GtmRUHObserverForBackNet::OnPostAttach(GtxDynamicCast<GtmPolygonVolume>(pHeadOwner), GtxDynamicCast<GtmPolygonFace>(pMemberOwner));
}
void st_OnPostDetachFace(GtmObject* pHeadOwner, GtmObject* pMemberOwner)
{
    GtmRUHObserverForRukBackNet::OnPostDetach(pHeadOwner);
    GtmRUHObserverForRukBackNet::OnPostDetach(pMemberOwner);
}

const GtmRUHPolicy st_FaceListPolicy = {nullptr, &st_OnPostAttachFace, nullptr, &st_OnPostDetachFace};

// Whether a shared element belongs to the scope alone (all its uses lie in the scope). The uses of
// B-rep vertices, edges and faces come with the B-rep topology; every other element does.
bool st_IsParentElementOwnerSame(GtmCompRepScope* /*pScope*/, GtmElement* pElement)
{
    GTU_TRY_BEGIN("st_IsParentElementOwnerSame")
        if (pElement->IsKindOf(GtmBrepVertex::GetRuntimeClassStatic()) || pElement->IsKindOf(GtmBrepEdge::GetRuntimeClassStatic()) ||
            pElement->IsKindOf(GtmBrepFace::GetRuntimeClassStatic())) {
            GtxThrowNotSupportedException();
        }
        return true;
    GTU_TRY_END
}

// Gives ids from a scope's counter along a representation walk.
class SetElementIdVisitor final : public GtmCompRepVisitor {
public:
    SetElementIdVisitor(void (*pfnSetElementId)(GtmCompRepScope*, GtmElement*), GtmCompRepScope* pScope, bool bRenumber)
        : m_pfnSetElementId(pfnSetElementId), m_pzCompRepScope(pScope), m_bRenumber(bRenumber)
    {
    }

    void OnPreOperation() override
    {
        GTU_TRY_BEGIN("SetElementIdVisitor::OnPreOperation")
            if (!m_pzCompRepScope) throw GtuRuntimeError("m_pzCompRepScope", __FILE__, __LINE__);
            m_setVisited.clear();
        GTU_TRY_END
    }

    bool OnElementOperation(GtmElement* pElement) override
    {
        GTU_TRY_BEGIN("SetElementIdVisitor::OnElementOperation")
            if (m_bRenumber) {
                if (!m_setVisited.insert(pElement).second) return false;
                if (st_IsParentElementOwnerSame(m_pzCompRepScope, pElement)) m_pfnSetElementId(m_pzCompRepScope, pElement);
                return true;
            }
            if (pElement->GetElementId() >= 0) return false; // numbered: kept, and nothing below it through it
            m_pfnSetElementId(m_pzCompRepScope, pElement);
            return true;
        GTU_TRY_END
    }

private:
    void (*m_pfnSetElementId)(GtmCompRepScope*, GtmElement*);
    GtmCompRepScope* m_pzCompRepScope; // no count
    bool m_bRenumber;
    std::set<GtmElement*> m_setVisited;
};

// What an attach does after the event, by the child's kind: the first row whose class the child
// is decides. The B-rep kinds are chained into the back net and numbered there once the kernel has
// the B-rep topology; until then their rows do nothing more.
struct st_AttachRow {
    GtmRuntimeClass* (*pfnClass)();
    void (*pfnNumber)(GtmCompRepScope*, GtmElement*);
};
const st_AttachRow st_aAttach[] = {
    {&GtmBrepVertex::GetRuntimeClassStatic, nullptr},
    {&GtmBrepEdge::GetRuntimeClassStatic, nullptr},
    {&GtmBrepTSurface::GetRuntimeClassStatic, nullptr},
    {&GtmBrepFace::GetRuntimeClassStatic, nullptr},
    {&GtmBrepVolume::GetRuntimeClassStatic, nullptr},
    {&GtmMultiPoint::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementIdImpl}, // the next id on every attach
    {&GtmMultiPolyline::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementIdImpl},
    {&GtmPolygonVolume::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementId}, // the volume and its faces
};

} // namespace

const GtmRUHPolicy& GtmRUHObserverForBackNet::GetChildListPolicy() { return st_ChildListPolicy; }

void GtmRUHObserverForBackNet::OnPostAttach(GtmCompRepScope* pScope, GtmCompRepChildElement* pChild)
{
    GTU_TRY_BEGIN("GtmRUHObserverForBackNet::OnPostAttach")
        GtmRUHObserverForRukBackNet::OnPostAttach(pScope, pChild);
        if (!pChild) return;
        for (const st_AttachRow& row : st_aAttach) {
            if (!pChild->IsKindOf(row.pfnClass())) continue;
            if (row.pfnNumber) row.pfnNumber(pScope, pChild);
            return;
        }
    GTU_TRY_END
}

const GtmRUHPolicy& GtmRUHObserverForBackNet::GetFaceListPolicy() { return st_FaceListPolicy; }

void GtmRUHObserverForBackNet::OnPostAttach(GtmPolygonVolume* pVolume, GtmPolygonFace* pFace)
{
    GTU_TRY_BEGIN("GtmRUHObserverForBackNet::OnPostAttach")
        GtmRUHObserverForRukBackNet::OnPostAttach(pVolume, pFace);
        if (!pVolume || !pFace) return;
        const GtmSmartPtr<GtmCompRepScope> pzScope = GtxHeadOwner<GtmCompRepScope>(pVolume->GetOwnerScopeRUH());
        if (!pzScope.IsNull()) pFace->SetElementIdForQomInternalUse(static_cast<int32_t>(pzScope->TakeNextChildElementIdForQomInternalUse()));
    GTU_TRY_END
}

void GtmRUHObserverForBackNet::SetElementId(GtmCompRepScope* pScope, GtmElement* pElement)
{
    GTU_TRY_BEGIN("GtmRUHObserverForBackNet::SetElementId")
        SetElementIdVisitor visitor(&SetElementIdImpl, pScope, pElement && pElement->GetElementId() >= 0);
        visitor.DoOperation(pElement);
    GTU_TRY_END
}

void GtmRUHObserverForBackNet::SetElementIdImpl(GtmCompRepScope* pScope, GtmElement* pElement)
{
    GTU_TRY_BEGIN("GtmRUHObserverForBackNet::SetElementIdImpl")
        if (pElement->IsKindOf(GtmCompRepChildElement::GetRuntimeClassStatic()) || pElement->IsKindOf(GtmPolygonFace::GetRuntimeClassStatic())) {
            pElement->SetElementIdForQomInternalUse(static_cast<int32_t>(pScope->TakeNextChildElementIdForQomInternalUse()));
            return;
        }
        pElement->SetElementIdForQomInternalUse(0);
    GTU_TRY_END
}

} // namespace gtl
