/*
 * Connects a component scope to the single scope that does the work of an occurrence tree.
 * Creating and finding occurrences and instances is passed on to that scope, which GetOccTreeScope
 * makes on first need, so even a plain query can add objects to the model. Deletion runs from the
 * inside out: the scope's content first, then the membership in the component scope, then the
 * generic relations.
 */
#include "qomall/qom/src/gtl_model/gtmocctree.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccTree, GtmElementOwner)

GtmOccTree::GtmOccTree() : m_zComponentScopeRUH(this), m_zOccTreeScopeRUH(this, GtmRUHHold::Partner) { }

GtmSmartPtr<GtmOccTreeScope> GtmOccTree::GetOccTreeScope() const
{
    // Const for callers although it may create and pair a scope, which is why the scope hook is
    // mutable. The getter of the scope's own hook tells the helper which hook to pair with.
    GTU_TRY_BEGIN("GtmOccTree::GetOccTreeScope")
        return GetOrCreateChildScope(m_zOccTreeScopeRUH, &GtmOccTreeScope::GetOccTreeRUH);
    GTU_TRY_END
}

GtmSmartPtr<GtmOccurrence> GtmOccTree::CreateRootOccurrence(GtmRUH1ToN* pRepOccurrenceList)
{
    return GetOccTreeScope()->CreateRootOccurrence(pRepOccurrenceList);
}

GtmSmartPtr<GtmOccurrence> GtmOccTree::CreateOccurrence(const GtmSmartPtr<GtmOccurrence>& pzBase)
{
    return GetOccTreeScope()->CreateOccurrence(pzBase);
}

GtmSmartPtr<GtmOccInst> GtmOccTree::CreateOccInst(const GtmSmartPtr<GtmOccInst>& pzBase)
{
    return GetOccTreeScope()->CreateOccInst(pzBase);
}

GtmSmartPtr<GtmOccurrence> GtmOccTree::GetRootOccurrence()
{
    // Can create twice over: first the scope, then a root in it when there is none.
    return GetOccTreeScope()->GetRootOccurrence();
}

void GtmOccTree::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const
{
    // Goes through the creating getter, so asking for the child scope also brings it into being.
    rpzScope = GetOccTreeScope().Get();
}

GtmSmartPtr<GtmElementOwnerScope> GtmOccTree::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmOccTree::GetElementOwner")
        return GtxHeadOwner<GtmElementOwnerScope>(m_zComponentScopeRUH);
    GTU_TRY_END
}

void GtmOccTree::LeaveComponentScope()
{
    // A tree in no component scope has nothing to leave, and GetPair below needs an attached hook.
    if (!m_zComponentScopeRUH.IsAttached()) return;
    if (auto* pScope = GtxDynamicCast<GtmComponentScope>(m_zComponentScopeRUH.GetPair()->GetOwner())) {
        // Must come before the detach, because the component scope is reached through this hook.
        // It lets the scope drop the tree as its current one, so it does not go on naming a tree
        // that has left its list.
        pScope->ForgetCurrentOccTreeForQomInternalUse(this);
    }
    m_zComponentScopeRUH.DetachAndNotify(); // the list's reference goes with it
}

void GtmOccTree::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccTree::OnDeleteElement")
        DeletePairedScopeContent(m_zOccTreeScopeRUH);
        LeaveComponentScope();
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmOccTree::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccTree::SerializeRelations")
        GtmElementOwner::SerializeRelations(ar);
        // The order of the two hooks is part of the archive format, for loading as for saving.
        m_zComponentScopeRUH.SerializeDelayed(ar);
        m_zOccTreeScopeRUH.SerializeDelayedScopeLink(ar);
    GTU_TRY_END
}

void GtmOccTree::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccTree::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        const GtmSmartPtr<GtmComponentScope> pzScope = GtxHeadOwner<GtmComponentScope>(m_zComponentScopeRUH);
        // A tree loaded outside a component scope has no counter to draw from and keeps its id as
        // read.
        if (!pzScope.IsNull())
            pzScope->NumberLoadedElementForQomInternalUse(*this, GtmComponentScope::Counter::OccTree);
    GTU_TRY_END
}

void GtmOccTree::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccTree::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zOccTreeScopeRUH, &GtmOccTreeScope::GetOccTreeRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
