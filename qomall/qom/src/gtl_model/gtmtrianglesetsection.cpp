#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <vector>

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmTriangleSetSection, GtmElement)

GtmTriangleSetSection::~GtmTriangleSetSection()
{
    delete m_pSection;
}

GtmSmartPtr<GtmElementOwnerScope> GtmTriangleSetSection::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::GetElementOwner")
        return {};
    GTU_TRY_END
}

void GtmTriangleSetSection::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::OnDeleteElement")
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmTriangleSetSection::SetTriangleSet(GtmTriangleSet* pSet)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::SetTriangleSet")
        m_pTriangleSet = pSet;
        m_pVolume = pSet ? pSet->GetVolume() : nullptr;
    GTU_TRY_END
}

bool GtmTriangleSetSection::CombineSection(int64_t iIndex, GtmTriangleSet* pSet, bool bUseOwnSection,
                                           bool bTakeOwnership)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::CombineSection")
        if (pSet == nullptr || !bTakeOwnership) return GtxEpFail();
        if (iIndex < 0 || iIndex > INT32_MAX) return GtxEpFail();
        if (m_iSectionIndex < 0) {
            m_iSectionIndex = static_cast<int32_t>(iIndex);
        } else if (m_iSectionIndex != iIndex) {
            return GtxEpFail(); // bound: the index is fixed
        }
        // Bound to this slot with this section already: the binding is made once more (nothing is
        // deleted), whichever way was asked, so that a section in use is never freed here.
        if (m_pSection != nullptr && pSet->GetSection(iIndex) == m_pSection)
            return pSet->AttachSection(iIndex, m_pSection, static_cast<GtmObject*>(this), true, bTakeOwnership);
        if (bUseOwnSection) {
            if (m_pSection == nullptr) return GtxEpFail();
        } else {
            delete m_pSection;
            m_pSection = nullptr;
        }
        // The multi-section records its owner element as the element's object, as a plain pointer.
        return pSet->AttachSection(iIndex, m_pSection, static_cast<GtmObject*>(this), bUseOwnSection, bTakeOwnership);
    GTU_TRY_END
}

bool GtmTriangleSetSection::UnCombineSection(GtmTriangleSet* pSet)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::UnCombineSection")
        if (m_iSectionIndex < 0 || m_pSection == nullptr || pSet == nullptr || pSet != m_pTriangleSet) return false;
        delete pSet->DetachSection(m_iSectionIndex); // a section the slot still owned
        return true;
    GTU_TRY_END
}

bool GtmTriangleSetSection::ReturnSectionForQomInternalUse(GtmTriangleSet* pSet)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::UnCombineSection")
        if (m_iSectionIndex < 0 || m_pSection == nullptr || pSet == nullptr || pSet != m_pTriangleSet) return false;
        if (pSet->GetSection(m_iSectionIndex) != m_pSection) return false;
        if (!pSet->AttachSection(m_iSectionIndex, m_pSection, nullptr, true, false)) return false;
        m_pSection = nullptr; // the slot owns it now
        return true;
    GTU_TRY_END
}

void GtmTriangleSetSection::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::SerializeContents")
        GtmElement::SerializeContents(ar);
        const bool bExtended = ar.IsExtendedPhases();
        if (bExtended) {
            if (ar.IsStoring()) {
                ar << m_nOutOfCoreKey; // u32
            } else {
                ar >> m_nOutOfCoreKey;
            }
        } else if (ar.IsLoading()) {
            m_nOutOfCoreKey = 0;
        }
        if (m_pSection == nullptr) {
            m_pSection = new GtmEpSection();
            m_iSectionIndex = -1;
        }
        if (ar.IsStoring()) {
            ar << static_cast<uint32_t>(m_iSectionIndex); // u32, -1 as its bit pattern
            if (bExtended) ar << m_pSection;
            return;
        }
        uint32_t nIndex = 0;
        ar >> nIndex;
        if (!bExtended) {
            m_iSectionIndex = static_cast<int32_t>(nIndex);
            return;
        }
        // The section is read aside and committed only once its whole form was read.
        auto* pRead = new GtmEpSection();
        try {
            ar >> pRead;
        } catch (...) {
            delete pRead;
            throw;
        }
        m_iSectionIndex = static_cast<int32_t>(nIndex);
        delete m_pSection;
        m_pSection = pRead;
    GTU_TRY_END
}

void GtmTriangleSetSection::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::SerializeRelations")
        GtmElement::SerializeRelations(ar);
    GTU_TRY_END
}

void GtmTriangleSetSection::SerializeSmartPtrs(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::SerializeSmartPtrs")
        GtmElement::SerializeContents(ar); // stored archives hold the element part here once more
        if (ar.IsStoring()) {
            ar.WriteObjectPtr(GtmSmartPtr<GtmPolygonVolume>(m_pVolume));
            return;
        }
        BindAfterLoading(ar, true);
    GTU_TRY_END
}

void GtmTriangleSetSection::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmTriangleSetSection::OnPostSerializeRelations")
        GtmElement::OnPostSerializePhases(ar);
        if (ar.IsLoading()) BindAfterLoading(ar, false);
    GTU_TRY_END
}

void GtmTriangleSetSection::BindAfterLoading(GtmArchive& ar, bool bReadVolume)
{
    if (bReadVolume) {
        GtmSmartPtr<GtmPolygonVolume> pzVolume;
        ar.ReadObjectPtr(pzVolume);
        m_pVolume = pzVolume.Get(); // the volume is held by its scope, or by the archive while loading
    }
    if (m_pVolume == nullptr) {
        GtxCallEpFailureHook();
        return;
    }
    GtmTriangleSet* pSet
        = m_pTriangleSet ? m_pTriangleSet : dynamic_cast<GtmTriangleSet*>(m_pVolume->GetPolygonSetPtr());
    // Checked: only an element of the set's own list is bound into it; the list holds it for as long
    // as the set has it bound, so no slot can keep the section of an element that went.
    const auto& zList = pSet ? pSet->GetSectionElements() : std::vector<GtmSmartPtr<GtmTriangleSetSection>>{};
    if (pSet == nullptr
        || std::find(zList.begin(), zList.end(), GtmSmartPtr<GtmTriangleSetSection>(this)) == zList.end()) {
        GtxCallEpFailureHook();
        return;
    }
    m_pTriangleSet = pSet;
    // Archives without extended phases carry the sections with the set and an empty section per
    // element: binding those would replace the loaded sections with empty ones. There the set's
    // ValidateEpSection hands each element the section of its slot instead.
    if (!ar.IsExtendedPhases()) return;
    CombineSection(m_iSectionIndex, m_pTriangleSet, true, true);
}

} // namespace gtl
