/*
 * Forwards class and plug-in lookups to the family's tables after checking that the table exists.
 */
#include "qomall/qom/src/gtl_model/gtmobjectfamily.h"

#include "qomall/qom/src/gtl_model/gtmobjectplugintable.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtmRuntimeClass* GtmObjectFamily::GetRegisteredRuntimeClass(const GtmRuntimeClass* pClass) const
{
    GTU_TRY_BEGIN("GtmObjectFamily::GetRegisteredRuntimeClass")
        GTU_REQUIRE(!m_pzRuntimeClassTable.IsNull(), "!m_pzRuntimeClassTable.IsNull()");
        // The match goes by class id, not by address, so the result is the table's own entry and
        // may differ from pClass.
        return pClass ? m_pzRuntimeClassTable->FindRuntimeClass(pClass->m_nClassID) : nullptr;
    GTU_TRY_END
}

GtmObjectPlugin* GtmObjectFamily::GetObjectPlugin(const GtmRuntimeClass* pClass) const
{
    GTU_TRY_BEGIN("GtmObjectFamily::GetObjectPlugin")
        GTU_REQUIRE(m_pPluginTable != nullptr, "pzPlugin != NULL");
        return m_pPluginTable->GetObjectPlugin(pClass);
    GTU_TRY_END
}

} // namespace gtl
