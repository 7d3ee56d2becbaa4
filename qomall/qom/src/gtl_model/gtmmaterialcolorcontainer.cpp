/*
 * Turns a colour value into the one shared object that stands for it. The methods for the single
 * kinds pass their components to GetInstance, which validates them, derives a key from their sum,
 * searches the table around that key for a colour equal within kTolerance, and creates one only
 * when none matches. The table owns the colours until the container is destroyed, so callers must
 * not delete the pointers they receive.
 */
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace gtl {
namespace {

// Both bounds are included. NaN fails the comparisons and is refused, so it never reaches the
// table as a key.
bool st_IsInRange(double v, double dUpper)
{
    return v >= 0.0 && v <= dUpper;
}

bool st_IsValidUnits(const double* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (!st_IsInRange(p[i], 1.0)) return false;
    }
    return true;
}

// Kinds 4 and 5 end with one value 0 to 128.
constexpr double kMaterialLastUpper = 128.0;

// An unknown kind is invalid, so GetInstance raises for it before it computes a key.
bool st_IsValid(uint32_t nKind, const double* p)
{
    switch (nKind) {
    case GTM_COLOR_RGB: return st_IsValidUnits(p, 3);
    case GTM_COLOR_ALPHA: return st_IsValidUnits(p, 1);
    case GTM_COLOR_RGBA: return st_IsValidUnits(p, 4);
    case GTM_COLOR_MATERIAL_STRENGTH: return st_IsValidUnits(p, 8) && st_IsInRange(p[8], kMaterialLastUpper);
    case GTM_COLOR_MATERIAL_RGBA: return st_IsValidUnits(p, 16) && st_IsInRange(p[16], kMaterialLastUpper);
    default: return false;
    }
}

// The text each kind's validation raises.
const char* st_ValidationText(uint32_t nKind)
{
    switch (nKind) {
    case GTM_COLOR_RGB: return "st_IsValidRgb( zRgb )";
    case GTM_COLOR_ALPHA: return "0 <= dAlpha && dAlpha <= 1.0";
    case GTM_COLOR_RGBA: return "st_IsValidRgba( zRgba )";
    case GTM_COLOR_MATERIAL_STRENGTH: return "st_IsValidMaterialStrength( zValue )";
    default: return "st_IsValidMaterialRgba( zValue )";
    }
}

// S(group): ((second + first) + third) + fourth.
double st_GroupSum(const double* g)
{
    return ((g[1] + g[0]) + g[2]) + g[3];
}

} // namespace

// Pointers handed out by GetInstance dangle from here on, so model data must not use them after
// the container.
GtmMaterialColorContainer::~GtmMaterialColorContainer()
{
    for (auto& [dKey, pColor] : m_zTable) delete pColor;
}

// The constants keep the kinds apart: valid RGB keys lie in 0 to 3, alpha in 4 to 5, RGBA in 6 to
// 10. The two material ranges, from 11 and from 21, overlap, but with the same leading components
// a kind 5 key is about 10 or more above a kind 4 key. GetInstance relies on these gaps, as it
// does not compare kinds.
double GtmMaterialColorContainer::GetColorTableKey(uint32_t nKind, const double* p)
{
    // The additions run in this order, left to right.
    switch (nKind) {
    case GTM_COLOR_RGB: return (p[1] + p[0]) + p[2];
    case GTM_COLOR_ALPHA: return p[0] + 4.0;
    case GTM_COLOR_RGBA: return st_GroupSum(p) + 6.0;
    // For example, a group of 0.5, 0.5, 0.5, 1 followed by 0, 0, 0, 1 and 64 gives 2.5 + 11 + 1 +
    // 64 = 78.5.
    case GTM_COLOR_MATERIAL_STRENGTH: return ((((st_GroupSum(p) + 11.0) + p[4]) + p[5]) + p[6]) + p[7] + p[8];
    case GTM_COLOR_MATERIAL_RGBA:
        return ((((st_GroupSum(p + 4) + st_GroupSum(p)) + 21.0) + st_GroupSum(p + 8)) + st_GroupSum(p + 12)) + p[16];
    default: return -1.0;
    }
}

// A kind outside 1 to 5 gives null here instead of raising; a known kind with components out of
// range still raises.
GtmMaterialColor* GtmMaterialColorContainer::GetInstanceFor(const GtmMaterialColor& zValue)
{
    const double* p = zValue.GetComponents().data();
    switch (zValue.GetKind()) {
    case GTM_COLOR_RGB: return GetInstanceForRGB({p[0], p[1], p[2]});
    case GTM_COLOR_ALPHA: return GetInstanceForAlpha(p[0]);
    case GTM_COLOR_RGBA: return GetInstanceForRGBA({p[0], p[1], p[2], p[3]});
    case GTM_COLOR_MATERIAL_STRENGTH: {
        std::array<double, 9> z{};
        // The value carries 17 positions, of which the first 9 belong to this kind.
        std::copy(p, p + z.size(), z.begin());
        return GetInstanceForMaterialStrength(z);
    }
    case GTM_COLOR_MATERIAL_RGBA: return GetInstanceForMaterialRGBA(zValue.GetComponents());
    default: return nullptr;
    }
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstanceForRGB(const std::array<double, 3>& zRgb)
{
    GTU_TRY_BEGIN("GtmMaterialColorContainer::GetInstanceForRGB")
        return GetInstance(GTM_COLOR_RGB, zRgb.data());
    GTU_TRY_END
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstanceForAlpha(double dAlpha)
{
    GTU_TRY_BEGIN("GtmMaterialColorContainer::GetInstanceForAlpha")
        return GetInstance(GTM_COLOR_ALPHA, &dAlpha);
    GTU_TRY_END
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstanceForRGBA(const std::array<double, 4>& zRgba)
{
    GTU_TRY_BEGIN("GtmMaterialColorContainer::GetInstanceForRGBA")
        return GetInstance(GTM_COLOR_RGBA, zRgba.data());
    GTU_TRY_END
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstanceForMaterialStrength(const std::array<double, 9>& zValue)
{
    GTU_TRY_BEGIN("GtmMaterialColorContainer::GetInstanceForMaterialStrength")
        return GetInstance(GTM_COLOR_MATERIAL_STRENGTH, zValue.data());
    GTU_TRY_END
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstanceForMaterialRGBA(const std::array<double, 17>& zValue)
{
    GTU_TRY_BEGIN("GtmMaterialColorContainer::GetInstanceForMaterialRGBA")
        return GetInstance(GTM_COLOR_MATERIAL_RGBA, zValue.data());
    GTU_TRY_END
}

GtmMaterialColor* GtmMaterialColorContainer::GetInstance(uint32_t nKind, const double* p)
{
    GTU_REQUIRE(st_IsValid(nKind, p), st_ValidationText(nKind));
    const size_t nCount = GtmMaterialColor::GetComponentCount(nKind);
    const double dKey = GetColorTableKey(nKind, p);
    // A matching colour may have a slightly different key, so the search reaches four tolerances
    // to each side: four RGBA components that are each one tolerance higher move the key by four.
    const double dLower = (dKey - 3 * kTolerance) - kTolerance;
    const double dUpper = (3 * kTolerance + dKey) + kTolerance;
    GtmMaterialColor* pBest = nullptr;
    double dBest = 0.0;
    for (auto it = m_zTable.lower_bound(dLower); it != m_zTable.end() && it->first <= dUpper; ++it) {
        const GtmMaterialColor* pColor = it->second;
        double dDistance = 0.0;
        bool bSame = true;
        for (size_t i = 0; i < nCount && bSame; ++i) {
            const double dDiff = std::fabs(p[i] - pColor->GetComponent(i));
            bSame = kTolerance >= dDiff; // NaN differs
            dDistance += dDiff;
        }
        // Several stored colours can lie within tolerance of one request. The smallest summed
        // difference wins, and on a tie the first one met stays.
        if (bSame && (!pBest || dDistance < dBest)) {
            pBest = it->second;
            dBest = dDistance;
        }
    }
    if (pBest) return pBest;
    // The unique_ptr owns the colour until the insertion has succeeded, so an emplace that throws
    // does not leak it; after that the table owns it.
    auto pNew = std::make_unique<GtmMaterialColor>(nKind, p);
    InsertColorInTable(pNew.get());
    return pNew.release();
}

void GtmMaterialColorContainer::InsertColorInTable(GtmMaterialColor* pColor)
{
    // The key comes from the same function as in the lookup, so equal components give exactly the
    // same sum, rounding included.
    m_zTable.emplace(GetColorTableKey(pColor->GetKind(), pColor->GetComponents().data()), pColor);
}

} // namespace gtl
