/*
 * Links occurrences into trees and keeps the child lists of derived occurrences in step with their
 * bases. Asking for children leads to BuildChildOccInstFromBaseOccurrence, which lets the base
 * build its own children first and then mirrors them one by one through
 * InsertChildOccInstForBaseOccInst and InsertChildOccInst; the latter passes a new child on to
 * further derived occurrences. Configure climbs the other way, towards the root. The recursive
 * walks share the bits of m_nWalks through GtmOccWalkGuard, so a cycle of links ends in an error
 * or, in deletion, in a plain return.
 */
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccwalkguard.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <vector>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccurrence, GtmElement)

GtmOccurrence::GtmOccurrence()
    : m_zOccTreeScopeRUH(this), m_zRootRUH(this), m_zParentOccInstRUH(this),
      m_zChildOccInstListRUH(this, GtmRUHHold::Members), m_zBaseOccurrenceRUH(this), m_zDerivedOccurrenceListRUH(this),
      m_zCompRepRUH(this)
{
}

GtmSmartPtr<GtmOccTreeScope> GtmOccurrence::GetOccTreeScope() const
{
    return GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH);
}

GtmSmartPtr<GtmElementOwnerScope> GtmOccurrence::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GetOccTreeScope().Get());
}

GtmSmartPtr<GtmOccTree> GtmOccurrence::GetOccTree() const
{
    return GtxOccTreeOfScopeMember(m_zOccTreeScopeRUH);
}

GtmSmartPtr<GtmOccInst> GtmOccurrence::GetParentOccInst() const
{
    // The pair is the hook inside the instance, so the instance is reached as the owner of that
    // hook. An unpaired hook, as on a root, answers null before GetPair is used.
    return GtmSmartPtr<GtmOccInst>(m_zParentOccInstRUH.IsPaired()
                                       ? GtxDynamicCast<GtmOccInst>(m_zParentOccInstRUH.GetPair()->GetOwner())
                                       : nullptr);
}

GtmSmartPtr<GtmOccurrence> GtmOccurrence::GetBaseOccurrence() const
{
    return GtxHeadOwner<GtmOccurrence>(m_zBaseOccurrenceRUH);
}

GtmSmartPtr<GtmCompRep> GtmOccurrence::GetRepresentation() const
{
    return GtxHeadOwner<GtmCompRep>(m_zCompRepRUH);
}

bool GtmOccurrence::IsRoot() const
{
    GTU_TRY_BEGIN("GtmOccurrence::IsRoot")
        GTU_REQUIRE(!GetOccTreeScope().IsNull(), "!pTreeScope.IsNull()");
        return m_zRootRUH.IsPaired();
    GTU_TRY_END
}

GtmRUH1ToN* GtmOccurrence::GetChildOccInstList()
{
    return GetChildOccInstRuhList(true);
}

GtmRUH1ToN* GtmOccurrence::GetChildOccInstRuhList(bool bBuild)
{
    GTU_TRY_BEGIN("GtmOccurrence::GetChildOccInstRuhList")
        if (bBuild) BuildChildOccInstFromBaseOccurrence();
        return &m_zChildOccInstListRUH;
    GTU_TRY_END
}

GtmRUH1ToN* GtmOccurrence::GetDerivedOccurrenceList()
{
    return GetDerivedOccurrenceRuhList(true);
}

GtmRUH1ToN* GtmOccurrence::GetDerivedOccurrenceRuhList(bool bBuild)
{
    GTU_TRY_BEGIN("GtmOccurrence::GetDerivedOccurrenceRuhList")
        if (bBuild) BuildDerivedOccFromParentOccurrence();
        return &m_zDerivedOccurrenceListRUH;
    GTU_TRY_END
}

void GtmOccurrence::AttachParentOccInst(const GtmSmartPtr<GtmOccInst>& pParent)
{
    GTU_TRY_BEGIN("GtmOccurrence::AttachParentOccInst")
        GTU_REQUIRE(!pParent.IsNull(), "!pParent.IsNull()");
        GTU_REQUIRE(!IsRoot(), "!IsRoot()");
        m_zParentOccInstRUH.Attach(&pParent->GetChildOccurrenceRUH()); // the instance's hook holds this occurrence
    GTU_TRY_END
}

void GtmOccurrence::InsertChildOccInst(const GtmSmartPtr<GtmOccInst>& pzInstance)
{
    GTU_TRY_BEGIN("GtmOccurrence::InsertChildOccInst")
        GTU_REQUIRE(!pzInstance.IsNull(), "!pzInstance.IsNull()");
        // Mended: a child inserted again stays in place and is not mirrored a second time into
        // the derived occurrences (each would get a second placement of the same instance).
        if (pzInstance->GetParentOccurrenceRUH().GetPair() == &m_zChildOccInstListRUH) return;
        // The child is in place before the derived occurrences hear of it. A mirrored child comes
        // back through this method on the derived occurrence and so travels on to the occurrences
        // derived from that one.
        m_zChildOccInstListRUH.InsertAtEnd(&pzInstance->GetParentOccurrenceRUH());
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_INSERT);
        guard.RequireFirstEntry();
        // Example: with two derived occurrences, one holding a child and one unconfigured and
        // empty, the first gets its mirror now; the second still counts 0 children and picks up
        // the whole base list when it is built.
        for (const GtmSmartPtr<GtmOccurrence>& pzDerived :
             GtxCollectMembers<GtmOccurrence>(m_zDerivedOccurrenceListRUH)) {
            // An omitted one mirrors the new child with the others when it is next built.
            if (!pzDerived->IsChildOccInstListOmitted()) pzDerived->InsertChildOccInstForBaseOccInst(pzInstance);
        }
    GTU_TRY_END
}

GtmSmartPtr<GtmOccInst> GtmOccurrence::InsertChildOccInstForBaseOccInst(const GtmSmartPtr<GtmOccInst>& pzBaseInst)
{
    GTU_TRY_BEGIN("GtmOccurrence::InsertChildOccInstForBaseOccInst")
        GTU_REQUIRE(!pzBaseInst.IsNull(), "!pzBaseInst.IsNull()");
        const GtmSmartPtr<GtmOccTree> pzOccTree = GetOccTree();
        GTU_REQUIRE(!pzOccTree.IsNull(), "!pzOccTree.IsNull()");
        const GtmSmartPtr<GtmOccInst> pzInstance = pzOccTree->CreateOccInst(pzBaseInst);
        // One level is made per call: the new child occurrence has a base but no children yet, so
        // its own are built when someone asks for them.
        const GtmSmartPtr<GtmOccurrence> pzChild = pzOccTree->CreateOccurrence(pzBaseInst->GetChildOccurrence());
        // Paired before the instance enters the list, because InsertChildOccInst mirrors it at
        // once and each mirror reads the instance's child occurrence to derive its own from.
        pzChild->AttachParentOccInst(pzInstance);
        InsertChildOccInst(pzInstance);
        return pzInstance;
    GTU_TRY_END
}

void GtmOccurrence::BuildChildOccInstFromBaseOccurrence()
{
    GTU_TRY_BEGIN("GtmOccurrence::BuildChildOccInstFromBaseOccurrence")
        if (!IsChildOccInstListOmitted()) return;
        const GtmSmartPtr<GtmOccurrence> pzBase = GetBaseOccurrence();
        if (pzBase.IsNull()) return;
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_BUILD_CHILDREN);
        guard.RequireFirstEntry();
        // Passing true makes the base build itself first, so the recursion climbs the base chain
        // until it meets a list that is not omitted or an occurrence without a base.
        const GtmRUH1ToN* pBaseChildren = pzBase->GetChildOccInstRuhList(true);
        // Kept as designed: a failure part way keeps the mirrored instances made so far (the tree
        // scope holds them); the list is then no longer omitted and later builds add nothing.
        for (const GtmSmartPtr<GtmOccInst>& pzBaseInst : GtxCollectMembers<GtmOccInst>(*pBaseChildren)) {
            InsertChildOccInstForBaseOccInst(pzBaseInst);
        }
    GTU_TRY_END
}

// Example: P has the child O, and P' is derived from P but still empty. Asking for what derives
// from O climbs to P, finds P' and builds its children; that makes an occurrence O' derived from
// O, which is how O's derived list fills. A root has no parent instance and ends the climb.
void GtmOccurrence::BuildDerivedOccFromParentOccurrence()
{
    GTU_TRY_BEGIN("GtmOccurrence::BuildDerivedOccFromParentOccurrence")
        const GtmSmartPtr<GtmOccInst> pzParentInst = GetParentOccInst();
        if (pzParentInst.IsNull()) return;
        const GtmSmartPtr<GtmOccurrence> pzParent = pzParentInst->GetParentOccurrence();
        if (pzParent.IsNull()) return;
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_BUILD_DERIVED);
        guard.RequireFirstEntry();
        const GtmRUH1ToN* pParentDerived = pzParent->GetDerivedOccurrenceRuhList(true);
        for (const GtmSmartPtr<GtmOccurrence>& pzDerived : GtxCollectMembers<GtmOccurrence>(*pParentDerived)) {
            pzDerived->BuildChildOccInstFromBaseOccurrence();
        }
    GTU_TRY_END
}

void GtmOccurrence::Configure()
{
    GTU_TRY_BEGIN("GtmOccurrence::Configure")
        if (m_bConfigured) return;
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_CONFIGURE);
        guard.RequireFirstEntry();
        // Done while m_bConfigured is still 0: once the flag is set the list no longer counts as
        // omitted and the build would make nothing.
        if (m_zBaseOccurrenceRUH.IsAttached()) BuildChildOccInstFromBaseOccurrence();
        const GtmSmartPtr<GtmOccInst> pzParentInst = GetParentOccInst();
        if (!pzParentInst.IsNull()) pzParentInst->Configure();
        NotifyChanged();
        // Set last, so an exception in the steps above leaves the occurrence unconfigured and a
        // later call runs them again.
        m_bConfigured = 1;
    GTU_TRY_END
}

void GtmOccurrence::SetBaseOccurrenceForQomInternalUse(const GtmSmartPtr<GtmOccurrence>& pzNewBase)
{
    GTU_TRY_BEGIN("GtmOccurrence::SetBaseOccurrenceForQomInternalUse")
        GTU_REQUIRE(!pzNewBase.IsNull(), "!pzNewBase.IsNull()");
        const GtmSmartPtr<GtmOccurrence> pzKeep(
            this); // the child instances' releases may be the last references around
        m_zBaseOccurrenceRUH.DetachAndNotify(); // the derived list held no count
        pzNewBase->m_zDerivedOccurrenceListRUH.InsertAtEnd(&m_zBaseOccurrenceRUH);
        // The children mirrored the old base. GetFirst is asked afresh each round because the
        // detach takes the first member out. With the list empty, an unconfigured occurrence
        // counts as omitted again and mirrors the new base at the next build; a configured one
        // stays empty.
        while (GtmRUHNTo1* pMember = m_zChildOccInstListRUH.GetFirst())
            pMember->DetachAndNotify(); // the list's reference goes
    GTU_TRY_END
}

void GtmOccurrence::SetRepresentation(GtmRUH1ToN* pRepOccurrenceList)
{
    GTU_TRY_BEGIN("GtmOccurrence::SetRepresentation")
        if (pRepOccurrenceList) {
            // Tested before Configure, so showing the same representation again does not make the
            // child list explicit.
            if (m_zCompRepRUH.GetPair() == pRepOccurrenceList) return;
            // Configured before the old representation is let go: if this raises, the occurrence
            // still shows what it showed.
            Configure();
            m_zCompRepRUH.DetachAndNotify();
            pRepOccurrenceList->InsertAtEnd(&m_zCompRepRUH);
            return;
        }
        m_zCompRepRUH.DetachAndNotify();
    GTU_TRY_END
}

void GtmOccurrence::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccurrence::OnDeleteElement")
        const GtmOccWalkGuard guard(m_nWalks, GTM_OCC_WALK_DELETE);
        if (guard.IsReentry()) return; // a cycle of links came back here: the outer deletion goes on
        if (!GetOccTree().IsNull()) {
            GtmSmartPtr<GtmElementOwnerScope> pzScope;
            GetOccTree()->OnGetChildScope(pzScope);
            std::vector<GtmSmartPtr<GtmElement>> zSpecified;
            for (const GtmSmartPtr<GtmAssyElement>& pzAssy :
                 GtxCollectMembers<GtmAssyElement>(pzScope->GetImportedElementList())) {
                GtmSmartPtr<GtmOccurrence> pzSpecifying;
                pzAssy->GetSpecifyingOcc(pzSpecifying);
                if (pzSpecifying.Get() == this) zSpecified.emplace_back(pzAssy.Get());
            }
            // Deleted in a second pass over kept references, so no deletion runs while the
            // elements are still being asked for their specifying occurrence.
            for (const GtmSmartPtr<GtmElement>& pzElement : zSpecified) pzElement->DeleteElement();
        }
        m_zChildOccInstListRUH.DeleteAllElements();
        m_zDerivedOccurrenceListRUH.DeleteAllElements();
        m_zBaseOccurrenceRUH.DetachAndNotify(); // no count held
        if (m_zParentOccInstRUH.IsPaired()) m_zParentOccInstRUH.Attach(nullptr); // the instance's reference goes
        if (m_zRootRUH.IsPaired()) m_zRootRUH.Attach(nullptr); // the scope's reference goes
        m_zOccTreeScopeRUH.DetachAndNotify(); // the list's reference goes
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmOccurrence::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        const GtmSmartPtr<GtmOccTreeScope> pzScope = GetOccTreeScope();
        if (!pzScope.IsNull())
            pzScope->NumberLoadedElementForQomInternalUse(*this, GtmOccTreeScope::Counter::Occurrence);
        GetObjectPlugin()->OnPostSerializeOccurrence(this);
    GTU_TRY_END
}

void GtmOccurrence::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::SerializeContents")
        GtmElement::SerializeContents(ar);
        // Together with the child list this flag decides what loading gives back: 0 with no child
        // instances is an omitted occurrence, which builds from its base again.
        GtxSerializeConfiguredFlag(ar, m_bConfigured);
    GTU_TRY_END
}

void GtmOccurrence::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        // Reading and writing share this sequence, so its order is the stored form: moving a line
        // changes what existing archives mean.
        m_zOccTreeScopeRUH.SerializeDelayed(ar);
        m_zRootRUH.SerializeDelayed(ar);
        m_zParentOccInstRUH.SerializeDelayed(ar);
        m_zChildOccInstListRUH.SerializeDelayed(ar);
        m_zBaseOccurrenceRUH.SerializeDelayed(ar); // bytes in raw archives only
        m_zDerivedOccurrenceListRUH.SerializeDelayed(ar);
        m_zCompRepRUH.SerializeDelayed(ar); // bytes in raw archives only
    GTU_TRY_END
}

void GtmOccurrence::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        // GetParentOccInst and IsRoot take a paired hook at its word, so the two pairings are
        // checked here once after loading.
        GtxCheckPairedWith(ar, m_zParentOccInstRUH, &GtmOccInst::GetChildOccurrenceRUH);
        GtxCheckPairedWith(ar, m_zRootRUH, &GtmOccTreeScope::GetRootOccurrenceRUH);
    GTU_TRY_END
}

} // namespace gtl
