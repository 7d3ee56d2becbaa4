/*
 * Resolves a class to its plug-in by using the class id as a vector index, with the default
 * filling gaps.
 */
#include "qomall/qom/src/gtl_model/gtmobjectplugintable.h"

#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmObjectPlugin* GtmObjectPluginTable::GetObjectPlugin(const GtmRuntimeClass* pzRuntimeClass) const
{
    GTU_TRY_BEGIN("GtmObjectPluginTable::GetObjectPlugin")
        GTU_REQUIRE(pzRuntimeClass != nullptr, "pzRuntimeClass != NULL");
        const uint32_t nClassID = pzRuntimeClass->m_nClassID;
        GtmObjectPlugin* pzPlugin = nClassID < m_zPlugins.size() ? m_zPlugins[nClassID] : nullptr;
        if (!pzPlugin) pzPlugin = m_pDefaultPlugin;
        GTU_REQUIRE(pzPlugin != nullptr, "pzPlugin != NULL");
        return pzPlugin;
    GTU_TRY_END
}

void GtmObjectPluginTable::SetObjectPlugin(const GtmRuntimeClass* pClass, GtmObjectPlugin* pPlugin)
{
    if (!pClass) return;
    // Entering id 5 in an empty table makes 6 slots, and the null ones fall back to the default.
    // The size_t operand keeps the largest 32-bit id from wrapping to 0 where size_t is wider.
    if (m_zPlugins.size() <= pClass->m_nClassID) m_zPlugins.resize(pClass->m_nClassID + size_t{1});
    m_zPlugins[pClass->m_nClassID] = pPlugin;
}

} // namespace gtl
