/*
 * Keeps a component's representations and occurrence trees in two owning lists and numbers them
 * from two separate counters. GtxGiveNextNumber does the numbering for added representations, new
 * trees and loaded elements that came without an id. The current tree is remembered only by its
 * header and is looked up again in the tree list at each request. Both counters are saved, so
 * numbering goes on where it stopped.
 */
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmComponentScope, GtmElementOwnerScope)

void GtxGiveNextNumber(GtmObject& zScope, uint32_t& rnCounter, GtmElement& zElement)
{
    // The new value is worked out first and stored only after NotifyChanged returned, so a
    // notification that raises leaves counter and id as they were. A counter of 2 gives the
    // element id 3 and then stands at 3 itself.
    const uint32_t nNext = rnCounter + 1;
    zScope.NotifyChanged();
    rnCounter = nNext;
    zElement.SetElementIdForQomInternalUse(static_cast<int32_t>(nNext));
}

GtmComponentScope::GtmComponentScope()
    : m_zComponentRUH(this), m_zOccTreeListRUH(this, GtmRUHHold::Members), m_zCompRepListRUH(this, GtmRUHHold::Members)
{
}

GtmComponentScope::~GtmComponentScope()
{
    GTU_NOTHROW_BEGIN("GtmComponentScope::~GtmComponentScope")
        m_pCurrentOccTree = nullptr;
        m_zCompRepListRUH.DetachAllOnDestroy();
        m_zOccTreeListRUH.DetachAllOnDestroy();
    GTU_NOTHROW_END
}

void GtmComponentScope::OnGetOwnerElement(GtmSmartPtr<GtmElement>& rpzOwner) const
{
    rpzOwner = m_zComponentRUH.IsPaired() ? GtxDynamicCast<GtmElement>(m_zComponentRUH.GetPair()->GetOwner()) : nullptr;
}

void GtmComponentScope::AddRepresentation(const GtmSmartPtr<GtmCompRep>& pzRep)
{
    GTU_TRY_BEGIN("GtmComponentScope::AddRepresentation")
        GTU_REQUIRE(!pzRep.IsNull(), "!pzRep.IsNull()");
        // Inserted before numbering: if the insertion raises, no number is used up.
        m_zCompRepListRUH.InsertAtEnd(&pzRep->GetComponentScopeRUH());
        GtxGiveNextNumber(*this, m_nCompRepCounter, *pzRep);
    GTU_TRY_END
}

GtmSmartPtr<GtmOccTree> GtmComponentScope::CreateOccTree(const GtmSmartPtr<GtmCompRep>& pzRep)
{
    GTU_TRY_BEGIN("GtmComponentScope::CreateOccTree")
        GtmSmartPtr<GtmOccTree> pzTree = GtxCreateObject<GtmOccTree>(GetObjectFamily());
        // The number is taken before the tree joins the list, and the root occurrence is made
        // last, when the tree already has its id and its place in the scope.
        GtxGiveNextNumber(*this, m_nOccTreeCounter, *pzTree);
        m_zOccTreeListRUH.InsertAtEnd(&pzTree->GetComponentScopeRUH());
        if (!pzRep.IsNull()) pzTree->CreateRootOccurrence(&pzRep->GetOccurrenceList());
        return pzTree;
    GTU_TRY_END
}

GtmSmartPtr<GtmOccTree> GtmComponentScope::GetCurrentOccTree()
{
    GTU_TRY_BEGIN("GtmComponentScope::GetCurrentOccTree")
        GtmSmartPtr<GtmOccTree> pzCurrent;
        // Compared, never followed: the header may have gone with its tree.
        for (const GtmSmartPtr<GtmOccTree>& pzTree : GtxCollectMembers<GtmOccTree>(m_zOccTreeListRUH)) {
            // A listed tree marked deleted does not match either: with trees A and B listed and B
            // current but deleted, nothing is found here and A takes over below.
            if (m_pCurrentOccTree && pzTree->GetObjectHeader() == m_pCurrentOccTree && !pzTree->IsDeletedObject())
                pzCurrent = pzTree;
        }
        if (pzCurrent.IsNull()) m_pCurrentOccTree = nullptr;
        if (pzCurrent.IsNull() && m_zOccTreeListRUH.GetFirst()) {
            pzCurrent = GtxDynamicCast<GtmOccTree>(m_zOccTreeListRUH.GetFirst()->GetOwner());
            if (!pzCurrent.IsNull()) m_pCurrentOccTree = pzCurrent->GetObjectHeader();
        }
        return pzCurrent;
    GTU_TRY_END
}

// Ids of 0 and above are kept. With a representation counter of 4, a loaded representation with id
// -1 becomes 5, and one with id 2 stays 2.
void GtmComponentScope::NumberLoadedElementForQomInternalUse(GtmElement& zElement, Counter eCounter)
{
    if (zElement.GetElementId() >= 0) return;
    GtxGiveNextNumber(*this, eCounter == Counter::CompRep ? m_nCompRepCounter : m_nOccTreeCounter, zElement);
}

// Reads the header through pTree, so it must be called while the tree object still exists.
void GtmComponentScope::ForgetCurrentOccTreeForQomInternalUse(const GtmObject* pTree)
{
    if (pTree && pTree->GetObjectHeader() == m_pCurrentOccTree) m_pCurrentOccTree = nullptr;
}

void GtmComponentScope::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmComponentScope::OnDeleteElement")
        m_zCompRepListRUH.DeleteAllElements();
        m_zOccTreeListRUH.DeleteAllElements();
        // Attach(nullptr) ends the component's hold on this scope; the local handle keeps the
        // object alive for the base class call that follows.
        const GtmSmartPtr<GtmComponentScope> pzKeep(this); // the pair's count may be the last
        if (m_zComponentRUH.IsPaired()) m_zComponentRUH.Attach(nullptr);
        GtmElementOwnerScope::OnDeleteElement();
    GTU_TRY_END
}

void GtmComponentScope::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponentScope::SerializeContents")
        GtmElementOwnerScope::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nCompRepCounter << m_nOccTreeCounter; // u32, u32
        } else {
            ar >> m_nCompRepCounter >> m_nOccTreeCounter;
        }
    GTU_TRY_END
}

void GtmComponentScope::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponentScope::SerializeRelations")
        GtmElementOwnerScope::SerializeRelations(ar);
        m_zComponentRUH.SerializeDelayedRawOnly(ar);
        m_zCompRepListRUH.SerializeDelayedForElements(ar);
        m_zOccTreeListRUH.SerializeDelayedForElements(ar);
    GTU_TRY_END
}

void GtmComponentScope::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponentScope::OnPostSerializePhases")
        GtmElementOwnerScope::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zComponentRUH, &GtmComponent::GetComponentScopeRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
