#include "qomall/qom/src/gtl_model/gtmmodelsession.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolor.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace gtl {

GtmModelSession::GtmModelSession() = default;

GtmModelSession::~GtmModelSession() = default;

GtmSmartPtr<GtmModel> GtmModelSession::GetModel() const
{
    return GtmSmartPtr<GtmModel>(static_cast<GtmModel*>(m_pzModel.Get()));
}

void GtmModelSession::SetModel(const GtmSmartPtr<GtmModel>& pzModel)
{
    m_pzModel = pzModel.Get();
}

GtmHatchingPatternContainer& GtmModelSession::GetHatchingPatternContainer() const
{
    GTU_TRY_BEGIN("GtmModelSession::GetHatchingPatternContainer")
        GTU_REQUIRE(!m_pzModel.IsNull(), "!m_pzModel.IsNull()");
        return static_cast<GtmModel*>(m_pzModel.Get())->GetHatchingPatternContainer();
    GTU_TRY_END
}

void GtmModelSession::AddObserver(GtmObjectObserver* pObserver)
{
    if (pObserver && std::find(m_zObservers.begin(), m_zObservers.end(), pObserver) == m_zObservers.end()) {
        m_zObservers.push_back(pObserver);
    }
}

void GtmModelSession::RemoveObserver(GtmObjectObserver* pObserver)
{
    m_zObservers.erase(std::remove(m_zObservers.begin(), m_zObservers.end(), pObserver), m_zObservers.end());
}

GtuString GtmModelSession::GetKeyFromMeaningCode(int32_t eCategory, int32_t iCode)
{
    GTU_TRY_BEGIN("GtmModelSession::GetKeyFromMeaningCode")
        GtmSingletonHandle hRegistry;
        GtmSingleton::GetInstance(hRegistry);
        return hRegistry->GetKeyFromMeaningCodeForGtlInternalUse(eCategory, iCode);
    GTU_TRY_END
}

int32_t GtmModelSession::GetMeaningCodeFromKey(int32_t eCategory, const GtuString& strKey)
{
    GTU_TRY_BEGIN("GtmModelSession::GetMeaningCodeFromKey")
        GtmSingletonHandle hRegistry;
        GtmSingleton::GetInstance(hRegistry);
        return hRegistry->PrepareMeaningCodeForGtlInternalUse(eCategory, strKey);
    GTU_TRY_END
}

uint32_t GtmModelSession::MakeNewMeaningCode(uint32_t eCategory)
{
    GTU_TRY_BEGIN("GtmModelSession::MakeNewMeaningCode")
        GtmSingletonHandle hRegistry;
        GtmSingleton::GetInstance(hRegistry);
        // A category beyond int32_t is refused as a negative one.
        return static_cast<uint32_t>(hRegistry->MakeNewMeaningCodeForGtlInternalUse(static_cast<int32_t>(eCategory)));
    GTU_TRY_END
}

GtmMaterialColor* GtmModelSession::GetMaterialColorInstanceFor(const GtmMaterialColor& zValue)
{
    GTU_TRY_BEGIN("GtmModelSession::GetMaterialColorInstanceFor")
        GtmSingletonHandle hRegistry;
        GtmSingleton::GetInstance(hRegistry);
        GtmMaterialColor* pColor = hRegistry->GetMaterialColorContainer()->GetInstanceFor(zValue);
        RegisterMaterialColor(pColor);
        return pColor;
    GTU_TRY_END
}

void GtmModelSession::RegisterMaterialColor(GtmMaterialColor* pColor)
{
    if (!pColor || m_zMaterialColors.count(pColor) != 0) return;
    m_zMaterialColors.emplace(pColor, ++m_nMaterialColorCounter);
}

uint32_t GtmModelSession::GetMaterialColorNumber(const GtmMaterialColor* pColor) const
{
    const auto it = m_zMaterialColors.find(pColor);
    return it == m_zMaterialColors.end() ? 0 : it->second;
}

void GtmModelSession::SerializeModelContents(GtmArchive& ar, bool bWithHatchingPatterns)
{
    GTU_TRY_BEGIN("GtmModelSession::SerializeModelContents")
        SerializeSingletons(ar);
        SerializeMaterialColors(ar);
        if (bWithHatchingPatterns) SerializeHatchingPatterns(ar);
    GTU_TRY_END
}

void GtmModelSession::SerializeSingletons(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModelSession::SerializeSingletons")
        GtmSingletonHandle hRegistry;
        GtmSingleton::GetInstance(hRegistry);
        if (ar.IsStoring()) {
            hRegistry->StoreMeaningCodes(ar);
        } else {
            hRegistry->LoadMeaningCodes(ar);
        }
    GTU_TRY_END
}

void GtmModelSession::SerializeMaterialColors(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModelSession::SerializeMaterialColors")
        if (ar.IsStoring()) {
            // In the order of their numbers, so the same session writes the same bytes every run.
            std::vector<std::pair<uint32_t, GtmMaterialColor*>> zColors;
            for (const auto& [pColor, nNumber] : m_zMaterialColors)
                zColors.emplace_back(nNumber, const_cast<GtmMaterialColor*>(pColor));
            std::sort(zColors.begin(), zColors.end());
            ar << static_cast<uint32_t>(zColors.size());
            for (const auto& [nNumber, pColor] : zColors) {
                pColor->Serialize(ar);
                ar.RegisterPointerInCollectPass(pColor, true);
            }
            return;
        }
        // Each colour takes at least its kind.
        const uint32_t n = ar.ReadCheckedCount(ar.MinIntegerBytes(4));
        for (uint32_t i = 0; i < n; ++i) {
            GtmMaterialColor zRead;
            zRead.Serialize(ar);
            GtmMaterialColor* pColor = GetMaterialColorInstanceFor(zRead);
            ar.RegisterPointerInCollectPass(pColor, true);
        }
    GTU_TRY_END
}

void GtmModelSession::SerializeHatchingPatterns(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmModelSession::SerializeHatchingPatterns")
        const GtmSmartPtr<GtmModel> pzModel = GetModel(); // copied for the call
        GTU_REQUIRE(!pzModel.IsNull(), "!m_pzModel.IsNull()");
        pzModel->SerializeHatchingPatterns(ar);
    GTU_TRY_END
}

} // namespace gtl
