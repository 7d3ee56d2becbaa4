/*
 * Creates, numbers and holds the occurrences and instances of one tree, and keeps one of the
 * occurrences as its root. New members are made in the scope's object family, linked to their base
 * if one is given, numbered and then appended to the list that owns them. The two counters are
 * saved with the scope, so numbering goes on after loading where it stopped. Deletion reaches
 * beyond the tree: instances that place it in other trees go first, then its own members, and last
 * the link to the tree object.
 */
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccTreeScope, GtmElementOwnerScope)

GtmOccTreeScope::GtmOccTreeScope()
    : m_zOccTreeRUH(this), m_zRootOccurrenceRUH(this, GtmRUHHold::Partner),
      m_zOccurrenceListRUH(this, GtmRUHHold::Members), m_zOccInstListRUH(this, GtmRUHHold::Members)
{
}

GtmOccTreeScope::~GtmOccTreeScope()
{
    GTU_NOTHROW_BEGIN("GtmOccTreeScope::~GtmOccTreeScope")
        m_zOccInstListRUH.DetachAllOnDestroy();
        m_zOccurrenceListRUH.DetachAllOnDestroy();
    GTU_NOTHROW_END
}

void GtmOccTreeScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const
{
    // Null results both when the hook is unpaired and when its partner's owner is not an element.
    rpzOwner = m_zOccTreeRUH.IsPaired() ? GtxDynamicCast<GtmElement>(m_zOccTreeRUH.GetPair()->GetOwner()) : nullptr;
}

GtmSmartPtr<GtmOccTree> GtmOccTreeScope::GetOccTree() const
{
    return GtmSmartPtr<GtmOccTree>(
        m_zOccTreeRUH.IsPaired() ? GtxDynamicCast<GtmOccTree>(m_zOccTreeRUH.GetPair()->GetOwner()) : nullptr);
}

void GtmOccTreeScope::NumberLoadedElementForQomInternalUse(GtmElement& zElement, Counter eCounter)
{
    // Ids from 0 up are kept as loaded. With an occurrence counter of 4, an occurrence with id -1
    // becomes number 5.
    if (zElement.GetElementId() >= 0) return;
    GtxGiveNextNumber(*this, eCounter == Counter::Occurrence ? m_nOccurrenceCounter : m_nOccInstCounter, zElement);
}

GtmSmartPtr<GtmOccTree> GtxOccTreeOfScopeMember(const GtmRUHNTo1& zScopeRUH)
{
    // Two links can be absent: the member may be in no scope, and the scope may have no tree.
    // Either way the result is null.
    const GtmSmartPtr<GtmOccTreeScope> pzScope = GtxHeadOwner<GtmOccTreeScope>(zScopeRUH);
    return pzScope.IsNull() ? GtmSmartPtr<GtmOccTree>() : pzScope->GetOccTree();
}

void GtxSerializeConfiguredFlag(GtmArchive& ar, uint8_t& rbConfigured)
{
    if (ar.IsStoring()) {
        ar << rbConfigured; // u8
        return;
    }
    // Read into a local first, so the flag itself only receives 0 or 1; a stored 255 becomes 1.
    uint8_t n = 0;
    ar >> n;
    rbConfigured = n != 0 ? 1 : 0;
}

GtmSmartPtr<GtmOccurrence> GtmOccTreeScope::CreateOccurrence(const GtmSmartPtr<GtmOccurrence>& pzBase)
{
    GTU_TRY_BEGIN("GtmOccTreeScope::CreateOccurrence")
        const uint32_t nNumber = m_nOccurrenceCounter + 1;
        NotifyChanged();
        m_nOccurrenceCounter = nNumber; // taken first: a failure below uses it up
        GtmSmartPtr<GtmOccurrence> pzOccurrence = GtxCreateObject<GtmOccurrence>(GetObjectFamily());
        if (!pzBase.IsNull()) pzOccurrence->SetBaseOccurrenceForQomInternalUse(pzBase);
        pzOccurrence->SetElementIdForQomInternalUse(static_cast<int32_t>(nNumber));
        // The list takes its reference here; until then only the local pointer holds the new
        // occurrence, apart from a base's derived list.
        m_zOccurrenceListRUH.InsertAtEnd(&pzOccurrence->GetOccTreeScopeRUH());
        return pzOccurrence;
    GTU_TRY_END
}

GtmSmartPtr<GtmOccInst> GtmOccTreeScope::CreateOccInst(const GtmSmartPtr<GtmOccInst>& pzBase)
{
    GTU_TRY_BEGIN("GtmOccTreeScope::CreateOccInst")
        GtmSmartPtr<GtmOccInst> pzInstance = GtxCreateObject<GtmOccInst>(GetObjectFamily());
        if (!pzBase.IsNull()) pzInstance->SetBaseInstanceForQomInternalUse(pzBase);
        GtxGiveNextNumber(*this, m_nOccInstCounter, *pzInstance);
        m_zOccInstListRUH.InsertAtEnd(&pzInstance->GetOccTreeScopeRUH());
        return pzInstance;
    GTU_TRY_END
}

GtmSmartPtr<GtmOccurrence> GtmOccTreeScope::CreateRootOccurrence(GtmRUH1ToN* pRepOccurrenceList)
{
    GTU_TRY_BEGIN("GtmOccTreeScope::CreateRootOccurrence")
        GtmSmartPtr<GtmOccurrence> pzRoot = CreateOccurrence({});
        if (pRepOccurrenceList) pzRoot->SetRepresentation(pRepOccurrenceList);
        // The root hook holds a reference of its own, besides the one in the occurrence list.
        // Pairing comes before Configure, so the occurrence is already the root when it is
        // configured.
        m_zRootOccurrenceRUH.Attach(&pzRoot->GetRootRUH());
        pzRoot->Configure();
        return pzRoot;
    GTU_TRY_END
}

GtmSmartPtr<GtmOccurrence> GtmOccTreeScope::GetRootOccurrence()
{
    GTU_TRY_BEGIN("GtmOccTreeScope::GetRootOccurrence")
        if (!m_zRootOccurrenceRUH.IsPaired()) CreateRootOccurrence(nullptr);
        GtmOccurrence* pRoot = GtxDynamicCast<GtmOccurrence>(m_zRootOccurrenceRUH.GetPair()->GetOwner());
        GTU_REQUIRE(pRoot != nullptr, "pzRoot != NULL"); // a partner of another class is no root
        return GtmSmartPtr<GtmOccurrence>(pRoot);
    GTU_TRY_END
}

void GtmOccTreeScope::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccTreeScope::OnDeleteElement")
        const GtmSmartPtr<GtmOccTreeScope> pzKeep(this); // the pair's count may be the last
        // Creates a root if there is none, so the loop below has an object to ask for derived
        // occurrences.
        const GtmSmartPtr<GtmOccurrence> pzRoot = GetRootOccurrence();
        // The placements of this tree in other trees: the instances over the root's derived ones.
        for (const GtmSmartPtr<GtmOccurrence>& pzPlaced :
             GtxCollectMembers<GtmOccurrence>(*pzRoot->GetDerivedOccurrenceList())) {
            // Deleting the placing instance also deletes its child, the derived occurrence itself,
            // which changes the list being walked; the loop therefore runs over members collected
            // beforehand. A derived occurrence without a parent instance is passed over.
            const GtmSmartPtr<GtmOccInst> pzPlacing = pzPlaced->GetParentOccInst();
            if (!pzPlacing.IsNull()) pzPlacing->DeleteElement();
        }
        // Every occurrence goes, the root included, whether or not it is reachable from the root.
        m_zOccurrenceListRUH.DeleteAllElements();
        m_zOccInstListRUH.DeleteAllElements();
        // Drops the reference the tree's hook held; pzKeep keeps the scope alive for the call that
        // follows. A later GetOccTreeScope on the tree would start a new scope.
        if (m_zOccTreeRUH.IsPaired()) m_zOccTreeRUH.Attach(nullptr);
        GtmElementOwnerScope::OnDeleteElement();
    GTU_TRY_END
}

void GtmOccTreeScope::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccTreeScope::SerializeContents")
        GtmElementOwnerScope::SerializeContents(ar);
        if (ar.IsStoring()) {
            // Counters are stored rather than worked out from the members, so numbers of deleted
            // members are not given out again after loading.
            ar << m_nOccurrenceCounter << m_nOccInstCounter; // u32, u32
        } else {
            ar >> m_nOccurrenceCounter >> m_nOccInstCounter;
        }
    GTU_TRY_END
}

void GtmOccTreeScope::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccTreeScope::SerializeRelations")
        GtmElementOwnerScope::SerializeRelations(ar);
        m_zOccTreeRUH.SerializeDelayedRawOnly(ar);
        // The root is saved as a link of its own, since its place in the occurrence list does not
        // mark it: an earlier root stays in that list.
        m_zRootOccurrenceRUH.SerializeDelayed(ar);
        m_zOccurrenceListRUH.SerializeDelayedForElements(ar);
        m_zOccInstListRUH.SerializeDelayedForElements(ar);
    GTU_TRY_END
}

void GtmOccTreeScope::OnPostSerializePhases(GtmArchive& ar)
{
    // Both one-to-one hooks must lead to the matching hook of the expected class, tree or root
    // occurrence; an unpaired hook is accepted, as tree and root may be absent.
    GTU_TRY_BEGIN("GtmOccTreeScope::OnPostSerializePhases")
        GtmElementOwnerScope::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zOccTreeRUH, &GtmOccTree::GetOccTreeScopeRUH)
            || !GtxIsUnpairedOrPairedWith(m_zRootOccurrenceRUH, &GtmOccurrence::GetRootRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
