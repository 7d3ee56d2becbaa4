/*
 * Maps class ids to records through an array whose index is the id itself. Adding a class can
 * leave null gaps below it, and index 0 stays null for ids that start at 1, so lookups and the
 * listing must tell gaps from entries.
 */
#include "qomall/qom/src/gtl_model/gtmruntimeclasstable.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmRuntimeClassTable::GtmRuntimeClassTable(const std::vector<GtmRuntimeClass*>& zClasses)
{
    for (GtmRuntimeClass* pClass : zClasses) AddRuntimeClass(pClass);
}

void GtmRuntimeClassTable::AddRuntimeClass(GtmRuntimeClass* pClass)
{
    if (!pClass) return;
    // The id must be a valid index, so id 43 in an empty table gives 44 entries. With a 64-bit
    // size_t the sum cannot wrap at the largest id.
    if (m_zRuntimeClassArray.size() <= pClass->m_nClassID) m_zRuntimeClassArray.resize(pClass->m_nClassID + size_t{1});
    m_zRuntimeClassArray[pClass->m_nClassID] = pClass;
}

GtmRuntimeClass* GtmRuntimeClassTable::FindRuntimeClass(uint32_t nClassID) const
{
    return nClassID < m_zRuntimeClassArray.size() ? m_zRuntimeClassArray[nClassID] : nullptr;
}

GtmRuntimeClass* GtmRuntimeClassTable::GetRuntimeClass(uint32_t nClassID) const
{
    GTU_TRY_BEGIN("GtmRuntimeClassTable::GetRuntimeClass")
        GTU_REQUIRE(m_zRuntimeClassArray.size() > nClassID, "m_zRuntimeClassArray.size() > nClassID");
        // Indexing is unchecked, so the range test above has to come first.
        GtmRuntimeClass* pzRuntimeClass = m_zRuntimeClassArray[nClassID];
        GTU_REQUIRE(pzRuntimeClass != nullptr, "pzRuntimeClass != NULL");
        return pzRuntimeClass;
    GTU_TRY_END
}

size_t GtmRuntimeClassTable::GetAllRuntimeClass(std::vector<GtmRuntimeClass*>* pzClasses) const
{
    GTU_TRY_BEGIN("GtmRuntimeClassTable::GetAllRuntimeClass")
        if (pzClasses) pzClasses->clear();
        size_t nCount = 0;
        for (GtmRuntimeClass* pClass : m_zRuntimeClassArray) {
            if (!pClass) continue;
            ++nCount;
            if (pzClasses) pzClasses->push_back(pClass);
        }
        return nCount;
    GTU_TRY_END
}

} // namespace gtl
