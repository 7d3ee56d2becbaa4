/*
 * Knows how many components each colour kind has, and archives a value as its kind followed by
 * just that many components.
 */
#include "qomall/qom/src/gtl_model/gtmmaterialcolor.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <iterator>

namespace gtl {

// pComponents must hold at least GetComponentCount(nKind) values; for an unknown kind it is not
// read at all.
GtmMaterialColor::GtmMaterialColor(uint32_t nKind, const double* pComponents) : m_nKind(nKind)
{
    for (size_t i = 0; i < GetComponentCount(nKind); ++i) m_zComponents[i] = pComponents[i];
}

size_t GtmMaterialColor::GetComponentCount(uint32_t nKind)
{
    static constexpr size_t s_anCounts[] = {0, 3, 1, 4, 9, 17};
    return nKind < std::size(s_anCounts) ? s_anCounts[nKind] : 0;
}

void GtmMaterialColor::Serialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmMaterialColor::Serialize")
        if (ar.IsStoring()) {
            ar << m_nKind;
            for (size_t i = 0; i < GetComponentCount(m_nKind); ++i) ar << m_zComponents[i];
            return;
        }
        uint32_t nKind = 0;
        ar >> nKind;
        // Read into a zeroed local first, so a read that raises leaves the old value whole and
        // unused positions end up as 0.
        std::array<double, kMaxComponents> zComponents{};
        for (size_t i = 0; i < GetComponentCount(nKind); ++i) ar >> zComponents[i];
        m_nKind = nKind;
        m_zComponents = zComponents;
    GTU_TRY_END
}

} // namespace gtl
