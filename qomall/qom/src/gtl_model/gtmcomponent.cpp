/*
 * Links a model's component to the one scope that holds its representations and trees, and
 * forwards tree requests there. The scope is made on first demand, so even the const getters can
 * create and pair one. The kind and number travel in the contents, the links in the relations, and
 * the class of the paired scope is checked after loading. Deletion empties the scope before the
 * component leaves its model.
 */
#include "qomall/qom/src/gtl_model/gtmcomponent.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmComponent, GtmElementOwner)

GtmComponent::GtmComponent() : m_zModelRUH(this), m_zComponentScopeRUH(this, GtmRUHHold::Partner) { }

GtmSmartPtr<GtmComponentScope> GtmComponent::GetComponentScope() const
{
    GTU_TRY_BEGIN("GtmComponent::GetComponentScope")
        return GetOrCreateChildScope(m_zComponentScopeRUH, &GtmComponentScope::GetComponentRUH);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmComponent::GetElementOwnerScope() const
{
    return {};
}

GtmSmartPtr<GtmOccTree> GtmComponent::GetCurrentOccTree() const
{
    return GetComponentScope()->GetCurrentOccTree();
}

GtmSmartPtr<GtmOccTree> GtmComponent::CreateOccTree(const GtmSmartPtr<GtmCompRep>& pzRep) const
{
    return GetComponentScope()->CreateOccTree(pzRep);
}

// Asking for the child scope creates it when none is paired. The handle returned by
// GetComponentScope lives until the assignment is done, so the raw pointer stays valid meanwhile.
void GtmComponent::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const
{
    rpzScope = GetComponentScope().Get();
}

// Works on the scope hook itself, since GetComponentScope would create a scope merely to empty it.
void GtmComponent::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmComponent::OnDeleteElement")
        DeletePairedScopeContent(m_zComponentScopeRUH);
        m_zModelRUH.DetachAndNotify(); // the list's reference goes with it
        NotifyChanged();
        // A negative number is what IsDeletedObject tests, so the component counts as deleted from
        // here on.
        m_nComponentNumber = -1;
        SetElementIdForQomInternalUse(-1);
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmComponent::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponent::SerializeContents")
        GtmElement::SerializeContents(ar);
        // The void pointer must hold the address of the GtmSymbolDefinable base, which can differ
        // from that of the component, so the cast comes before the type is lost.
        void* pSymbol = static_cast<GtmSymbolDefinable*>(this);
        ar.SerializePointerSymbol(pSymbol);
        if (ar.IsStoring()) {
            ar << m_nComponentKind << static_cast<uint32_t>(m_nComponentNumber); // u32, u32
            return;
        }
        uint32_t nNumber = 0;
        ar >> m_nComponentKind >> nNumber;
        // The unsigned round trip keeps the sign: -1 is stored as 4294967295 and read back as -1.
        m_nComponentNumber = static_cast<int32_t>(nNumber);
        SetElementIdForQomInternalUse(m_nComponentNumber);
    GTU_TRY_END
}

void GtmComponent::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponent::SerializeRelations")
        GtmElementOwner::SerializeRelations(ar);
        m_zModelRUH.SerializeDelayed(ar);
        m_zComponentScopeRUH.SerializeDelayedScopeLink(ar);
    GTU_TRY_END
}

void GtmComponent::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmComponent::OnPostSerializePhases")
        GtmElementOwner::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zComponentScopeRUH, &GtmComponentScope::GetComponentRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
