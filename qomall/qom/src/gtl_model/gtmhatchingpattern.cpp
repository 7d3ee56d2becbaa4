#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cmath>

namespace gtl {

namespace {
// Two values differ when they are at least this far apart (a NaN never differs).
constexpr double st_dTolerance = 1e-12;

bool st_Differ(double a, double b)
{
    return std::fabs(a - b) >= st_dTolerance;
}

// A count read from the archive, checked against the bytes left (each item takes at least
// nMinItemBytes) before anything is sized.
uint32_t st_ReadCount(GtmArchive& ar, uint64_t nMinItemBytes)
{
    return ar.ReadCheckedCount(nMinItemBytes);
}

bool st_SameMember(const GtmHatchMember& a, const GtmHatchMember& b)
{
    if (st_Differ(a.dFirst, b.dFirst) || st_Differ(a.dSecond, b.dSecond)) return false;
    if (a.zPairs.size() != b.zPairs.size()) return false;
    for (size_t i = 0; i < a.zPairs.size(); ++i) {
        if (st_Differ(a.zPairs[i].dFirst, b.zPairs[i].dFirst) || st_Differ(a.zPairs[i].dSecond, b.zPairs[i].dSecond))
            return false;
    }
    return true;
}

bool st_SameFamily(const GtmHatchFamily& a, const GtmHatchFamily& b)
{
    for (int i = 0; i < 3; ++i) {
        if (st_Differ(a.adValues[i], b.adValues[i])) return false;
    }
    if (a.pReference != b.pReference || a.zMembers.size() != b.zMembers.size()) return false;
    for (size_t i = 0; i < a.zMembers.size(); ++i) {
        if (!st_SameMember(a.zMembers[i], b.zMembers[i])) return false;
    }
    return true;
}
} // namespace

bool GtmHatchingPattern::IsSamePattern(const GtuRefCountPtr<GtmHatchingPattern>& pzPattern) const
{
    GTU_TRY_BEGIN("GtmHatchingPattern::IsSamePattern")
        GTU_REQUIRE(!pzPattern.IsNull(), "!pzPattern.IsNull()");
        const std::vector<GtmHatchFamily>& zOther = pzPattern->m_zFamilies;
        if (m_zFamilies.size() != zOther.size()) return false;
        for (size_t i = 0; i < m_zFamilies.size(); ++i) {
            if (!st_SameFamily(m_zFamilies[i], zOther[i])) return false;
        }
        return true;
    GTU_TRY_END
}

void GtmHatchingPattern::Serialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmHatchingPattern::Serialize")
        if (ar.IsStoring()) {
            ar << static_cast<uint32_t>(m_iNumber);
            ar << m_strName;
            ar << static_cast<uint32_t>(m_zFamilies.size());
            for (const GtmHatchFamily& zFamily : m_zFamilies) {
                for (double d : zFamily.adValues) ar << d;
                ar.WriteVoidPtr(zFamily.pReference);
                ar << static_cast<uint32_t>(zFamily.zMembers.size());
                for (const GtmHatchMember& zMember : zFamily.zMembers) {
                    ar << zMember.dFirst << zMember.dSecond;
                    ar << static_cast<uint32_t>(zMember.zPairs.size());
                    for (const GtmHatchPair& zPair : zMember.zPairs) ar << zPair.dFirst << zPair.dSecond;
                }
            }
            return;
        }
        // Read aside and committed once the whole form is read.
        const uint64_t nInt = ar.MinIntegerBytes(4);
        uint32_t nNumber = 0;
        ar >> nNumber;
        GtuString strName;
        ar >> strName;
        // A family takes at least its three doubles, a reference tag and a member count.
        std::vector<GtmHatchFamily> zFamilies(st_ReadCount(ar, 3 * 8 + 1 + nInt));
        for (GtmHatchFamily& zFamily : zFamilies) {
            for (double& d : zFamily.adValues) ar >> d;
            // An unknown pointer names nothing this model has.
            void* pReference = ar.ReadVoidPtr();
            zFamily.pReference = pReference == GTM_UNKNOWN_POINTER ? nullptr : pReference;
            // A member: two doubles and a pair count.
            zFamily.zMembers.resize(st_ReadCount(ar, 2 * 8 + nInt));
            for (GtmHatchMember& zMember : zFamily.zMembers) {
                ar >> zMember.dFirst >> zMember.dSecond;
                zMember.zPairs.resize(st_ReadCount(ar, 2 * 8));
                for (GtmHatchPair& zPair : zMember.zPairs) ar >> zPair.dFirst >> zPair.dSecond;
            }
        }
        m_iNumber = static_cast<int32_t>(nNumber);
        m_strName = strName;
        m_zFamilies = std::move(zFamilies);
    GTU_TRY_END
}

} // namespace gtl
