#include "qomall/qom/src/gtl_model/gtmoccurrence.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccurrence, GtmElement)

GtmOccurrence::GtmOccurrence() : m_zOccTreeScopeRUH(this), m_zRootRUH(this), m_zCompRepRUH(this) {}

GtmSmartPtr<GtmElementOwnerScope> GtmOccurrence::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH).Get());
}

GtmSmartPtr<GtmOccTree> GtmOccurrence::GetOccTree() const
{
    const GtmSmartPtr<GtmOccTreeScope> pzScope = GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH);
    if (pzScope.IsNull() || !pzScope->GetOccTreeRUH().IsPaired()) return {};
    return GtmSmartPtr<GtmOccTree>(GtxDynamicCast<GtmOccTree>(pzScope->GetOccTreeRUH().GetPair()->GetOwner()));
}

GtmSmartPtr<GtmCompRep> GtmOccurrence::GetRepresentation() const { return GtxHeadOwner<GtmCompRep>(m_zCompRepRUH); }

bool GtmOccurrence::IsRoot() const
{
    GTU_TRY_BEGIN("GtmOccurrence::IsRoot")
        GTU_REQUIRE(!GtxHeadOwner<GtmOccTreeScope>(m_zOccTreeScopeRUH).IsNull(), "!pTreeScope.IsNull()");
        return m_zRootRUH.IsPaired();
    GTU_TRY_END
}

void GtmOccurrence::SetRepresentation(GtmRUH1ToN* pRepOccurrenceList)
{
    GTU_TRY_BEGIN("GtmOccurrence::SetRepresentation")
        if (pRepOccurrenceList) {
            if (m_zCompRepRUH.GetPair() == pRepOccurrenceList) return;
            Configure();
            m_zCompRepRUH.DetachAndNotify();
            pRepOccurrenceList->InsertAtEnd(&m_zCompRepRUH);
            return;
        }
        m_zCompRepRUH.DetachAndNotify();
    GTU_TRY_END
}

void GtmOccurrence::Configure()
{
    if (m_bConfigured) return;
    NotifyChanged();
    m_bConfigured = 1;
}

void GtmOccurrence::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmOccurrence::OnDeleteElement")
        m_zCompRepRUH.DetachAndNotify();
        m_zOccTreeScopeRUH.DetachAndNotify(); // the list's reference goes with it
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmOccurrence::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_bConfigured; // u8
            return;
        }
        uint8_t n = 0;
        ar >> n;
        m_bConfigured = n != 0 ? 1 : 0;
    GTU_TRY_END
}

void GtmOccurrence::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmOccurrence::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zOccTreeScopeRUH.SerializeDelayed(ar);
        m_zRootRUH.SerializeDelayed(ar);
        m_zCompRepRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
