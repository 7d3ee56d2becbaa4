#include "qomall/qom/src/gtl_model/gtmruhobserverforbacknet.h"

#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmbrepvisitor.h"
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
    GtmRUHObserverForBackNet::OnPostAttach(GtxDynamicCast<GtmCompRepScope>(pHeadOwner),
                                           GtxDynamicCast<GtmCompRepChildElement>(pMemberOwner));
}

const GtmRUHPolicy st_ChildListPolicy = {nullptr, &st_OnPostAttachChild, nullptr, nullptr};

// Whether every use of the list lies in the scope (compared by identity; a use without scope is
// another scope's); true for a list without uses.
template <class TUse> bool st_AllUsesInScope(const GtmRUH1ToN& zUses, const GtmCompRepScope* pScope)
{
    for (GtmRUH1ToN::Cursor c = zUses.Begin(); c.m_pCurrentRUH; zUses.Next(c)) {
        GtmSmartPtr<TUse> pzUse(GtxDynamicCast<TUse>(zUses.GetCurrentObject(c).Get()));
        if (pzUse.IsNull() || pzUse->FindBelongingCompRepScope().Get() != pScope) return false;
    }
    return true;
}

// A polygon volume's face list: after a link the face attach below; after a notifying unlink the
// pre-detach events on the volume, then on the face.
void st_OnPostAttachFace(GtmObject* pHeadOwner, GtmObject* pMemberOwner)
{
    GtmRUHObserverForBackNet::OnPostAttach(GtxDynamicCast<GtmPolygonVolume>(pHeadOwner),
                                           GtxDynamicCast<GtmPolygonFace>(pMemberOwner));
}
void st_OnPostDetachFace(GtmObject* pHeadOwner, GtmObject* pMemberOwner)
{
    GtmRUHObserverForRukBackNet::OnPostDetach(pHeadOwner);
    GtmRUHObserverForRukBackNet::OnPostDetach(pMemberOwner);
}

const GtmRUHPolicy st_FaceListPolicy = {nullptr, &st_OnPostAttachFace, nullptr, &st_OnPostDetachFace};

// Whether a shared element belongs to the scope alone: a vertex, an edge or a face when all its
// uses lie in the scope; every other element.
bool st_IsParentElementOwnerSame(GtmCompRepScope* pScope, GtmElement* pElement)
{
    GTU_TRY_BEGIN("st_IsParentElementOwnerSame")
        if (auto* pVertex = GtxDynamicCast<GtmBrepVertex>(pElement))
            return st_AllUsesInScope<GtmBrepTVertex>(pVertex->GetTVerticesRUH(), pScope);
        if (auto* pEdge = GtxDynamicCast<GtmBrepEdge>(pElement))
            return st_AllUsesInScope<GtmBrepTEdge>(pEdge->GetTEdgesRUH(), pScope);
        if (auto* pFace = GtxDynamicCast<GtmBrepFace>(pElement))
            return st_AllUsesInScope<GtmBrepTFace>(pFace->GetTFacesRUH(), pScope);
        return true;
    GTU_TRY_END
}

// Moves one element into the target back net: false when it is there already; otherwise it
// leaves another back net through the back-net detach (plug-in pre-detach notification, unlink,
// pre-detach event) and is appended to the target's list of its kind (plug-in post-attach).
template <class T> bool st_UpdateBackNet(const GtmSmartPtr<T>& pzElement, GtmCompRepBackNet* pTarget)
{
    GTU_TRY_BEGIN("st_UpdateBackNet")
        if (pzElement->GetCompRepBackNet() == pTarget) return false; // compared before any hook is touched
        if (pzElement->GetBackNetRUH().IsAttached()) GtmCompRepBackNet::Detach(pzElement);
        pTarget->Insert(GtmSmartPtr<T>(), pzElement);
        return true;
    GTU_TRY_END
}

} // namespace

// The chaining walk: moves every volume, shell, face, loop, surface use, edge and vertex it
// reaches into one scope's back net, and descends only below elements it moved (never below a
// surface use or a vertex). Shared faces, edges and vertices are reached from every use.
class GtmRUHObserverForBackNet::SetBackNetVisitor final : public GtmBrepVisitor {
public:
    explicit SetBackNetVisitor(GtmCompRepScope* pScope) : m_pzCompRepScope(pScope), m_pzBackNet(pScope) { }

    bool OnVisitVolume(const GtmSmartPtr<GtmBrepVolume>& p) override
    {
        return Move(p, "SetBackNetVisitor::OnVisitVolume");
    }
    bool OnVisitShell(const GtmSmartPtr<GtmBrepShell>& p) override
    {
        return Move(p, "SetBackNetVisitor::OnVisitShell");
    }
    bool OnVisitFace(const GtmSmartPtr<GtmBrepFace>& p) override { return Move(p, "SetBackNetVisitor::OnVisitFace"); }
    bool OnVisitTSurface(const GtmSmartPtr<GtmBrepTSurface>& p) override
    {
        Move(p, "SetBackNetVisitor::OnVisitTSurface");
        return false;
    }
    bool OnVisitLoop(const GtmSmartPtr<GtmBrepLoop>& p) override { return Move(p, "SetBackNetVisitor::OnVisitLoop"); }
    bool OnVisitEdge(const GtmSmartPtr<GtmBrepEdge>& p) override { return Move(p, "SetBackNetVisitor::OnVisitEdge"); }
    bool OnVisitVertex(const GtmSmartPtr<GtmBrepVertex>& p) override
    {
        Move(p, "SetBackNetVisitor::OnVisitVertex");
        return false;
    }

private:
    template <class T> bool Move(const GtmSmartPtr<T>& pzElement, const char* pszName)
    {
        GTU_TRY_BEGIN(pszName)
            return st_UpdateBackNet(pzElement, m_pzBackNet);
        GTU_TRY_END
    }

    GtmCompRepScope* m_pzCompRepScope; // no count
    GtmCompRepBackNet* m_pzBackNet; // the scope's back net: the target of every move
};

namespace {

// Enters the element and what lies below it into the scope's back net: false (nothing happens)
// without a scope or when the element is in that back net already.
template <class T> bool st_SetBackNetUpToDown(GtmCompRepScope* pScope, const GtmSmartPtr<T>& pzElement)
{
    GTU_TRY_BEGIN("st_SetBackNetUpToDown")
        if (!pScope || pzElement.IsNull() || pzElement->GetCompRepBackNet() == static_cast<GtmCompRepBackNet*>(pScope))
            return false;
        GtmRUHObserverForBackNet::SetBackNetVisitor visitor(pScope);
        visitor.VisitUpToDown(pzElement);
        return true;
    GTU_TRY_END
}

// The chaining of a newly attached B-rep child: into the back net, then numbered; a child in the
// scope's back net already keeps its membership and id.
template <class T> void st_Chain(GtmCompRepScope* pScope, T* pElement)
{
    if (st_SetBackNetUpToDown(pScope, GtmSmartPtr<T>(pElement)))
        GtmRUHObserverForBackNet::SetElementId(pScope, pElement);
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
                if (st_IsParentElementOwnerSame(m_pzCompRepScope, pElement))
                    m_pfnSetElementId(m_pzCompRepScope, pElement);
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
// is decides.
struct st_AttachRow {
    GtmRuntimeClass* (*pfnClass)();
    void (*pfnNumber)(GtmCompRepScope*, GtmElement*);
};
const st_AttachRow st_aAttach[] = {
    {&GtmBrepVertex::GetRuntimeClassStatic,
     [](GtmCompRepScope* s, GtmElement* e) {
         GtmRUHObserverForBackNet::OnPostChainCompRepScopeAndVertex(s, static_cast<GtmBrepVertex*>(e));
     }},
    {&GtmBrepEdge::GetRuntimeClassStatic,
     [](GtmCompRepScope* s, GtmElement* e) {
         GtmRUHObserverForBackNet::OnPostChainCompRepScopeAndEdge(s, static_cast<GtmBrepEdge*>(e));
     }},
    {&GtmBrepTSurface::GetRuntimeClassStatic,
     [](GtmCompRepScope* s, GtmElement* e) {
         GtmRUHObserverForBackNet::OnPostChainCompRepScopeAndTSurface(s, static_cast<GtmBrepTSurface*>(e));
     }},
    {&GtmBrepFace::GetRuntimeClassStatic,
     [](GtmCompRepScope* s, GtmElement* e) {
         GtmRUHObserverForBackNet::OnPostChainCompRepScopeAndFace(s, static_cast<GtmBrepFace*>(e));
     }},
    {&GtmBrepVolume::GetRuntimeClassStatic,
     [](GtmCompRepScope* s, GtmElement* e) {
         GtmRUHObserverForBackNet::OnPostChainCompRepScopeAndVolume(s, static_cast<GtmBrepVolume*>(e));
     }},
    {&GtmMultiPoint::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementIdImpl}, // the next id on every attach
    {&GtmMultiPolyline::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementIdImpl},
    {&GtmPolygonVolume::GetRuntimeClassStatic, &GtmRUHObserverForBackNet::SetElementId}, // the volume and its faces
};

} // namespace

const GtmRUHPolicy& GtmRUHObserverForBackNet::GetChildListPolicy()
{
    return st_ChildListPolicy;
}

#define GTM_CHAIN_OPERATION(Kind)                                                                                      \
    void GtmRUHObserverForBackNet::OnPostChainCompRepScopeAnd##Kind(GtmCompRepScope* pScope, GtmBrep##Kind* pElement)  \
    {                                                                                                                  \
        GTU_TRY_BEGIN("GtmRUHObserverForBackNet::OnPostChainCompRepScopeAnd" #Kind)                                    \
            st_Chain(pScope, pElement);                                                                                \
        GTU_TRY_END                                                                                                    \
    }
GTM_CHAIN_OPERATION(Volume)
GTM_CHAIN_OPERATION(Face)
GTM_CHAIN_OPERATION(TSurface)
GTM_CHAIN_OPERATION(Edge)
GTM_CHAIN_OPERATION(Vertex)
#undef GTM_CHAIN_OPERATION

bool GtxSetBackNetUpToDown(GtmCompRepScope* pScope, const GtmSmartPtr<GtmBrepTSurface>& pzElement)
{
    return st_SetBackNetUpToDown(pScope, pzElement);
}
bool GtxSetBackNetUpToDown(GtmCompRepScope* pScope, const GtmSmartPtr<GtmBrepVertex>& pzElement)
{
    return st_SetBackNetUpToDown(pScope, pzElement);
}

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

const GtmRUHPolicy& GtmRUHObserverForBackNet::GetFaceListPolicy()
{
    return st_FaceListPolicy;
}

void GtmRUHObserverForBackNet::OnPostAttach(GtmPolygonVolume* pVolume, GtmPolygonFace* pFace)
{
    GTU_TRY_BEGIN("GtmRUHObserverForBackNet::OnPostAttach")
        GtmRUHObserverForRukBackNet::OnPostAttach(pVolume, pFace);
        if (!pVolume || !pFace) return;
        const GtmSmartPtr<GtmCompRepScope> pzScope = GtxHeadOwner<GtmCompRepScope>(pVolume->GetOwnerScopeRUH());
        if (!pzScope.IsNull())
            pFace->SetElementIdForQomInternalUse(
                static_cast<int32_t>(pzScope->TakeNextChildElementIdForQomInternalUse()));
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
        if (pElement->IsKindOf(GtmCompRepChildElement::GetRuntimeClassStatic())
            || pElement->IsKindOf(GtmPolygonFace::GetRuntimeClassStatic())) {
            pElement->SetElementIdForQomInternalUse(
                static_cast<int32_t>(pScope->TakeNextChildElementIdForQomInternalUse()));
            return;
        }
        pElement->SetElementIdForQomInternalUse(0);
    GTU_TRY_END
}

} // namespace gtl
