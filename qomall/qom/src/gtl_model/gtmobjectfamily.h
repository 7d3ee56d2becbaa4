// An object family: the runtime classes that may be created in it, the plug-ins that serve them
// and the model session that receives its objects' events. Every object created through a
// family points back to it. The family is built by the model session's code; it owns none of
// its parts but holds a counted reference to its class table.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruntimeclasstable.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"

namespace gtl {

class GtmModelSession;
class GtmObjectPlugin;
class GtmObjectPluginTable;

class GtmObjectFamily {
public:
    GtmObjectFamily() = default;
    GtmObjectFamily(GtuRefCountPtr<GtmRuntimeClassTable> pzRuntimeClassTable, GtmObjectPluginTable* pPluginTable,
                    GtmModelSession* pModelSession)
        : m_pzRuntimeClassTable(std::move(pzRuntimeClassTable)), m_pPluginTable(pPluginTable),
          m_pModelSession(pModelSession)
    {
    }

    // The class table (count + 1); null when the family has none.
    GtuRefCountPtr<GtmRuntimeClassTable> GetRuntimeClassTable() const { return m_pzRuntimeClassTable; }
    // The family's entry for pClass's id; null for a null class or an id not in the table.
    // Raises GtuRuntimeError "!m_pzRuntimeClassTable.IsNull()" without a table.
    GtmRuntimeClass* GetRegisteredRuntimeClass(const GtmRuntimeClass* pClass) const;
    // The plug-in of pClass (see GtmObjectPluginTable::GetObjectPlugin); "pzPlugin != NULL" without a table.
    GtmObjectPlugin* GetObjectPlugin(const GtmRuntimeClass* pClass) const;
    GtmModelSession* GetModelSession() const { return m_pModelSession; }

    GtuRefCountPtr<GtmRuntimeClassTable> m_pzRuntimeClassTable;
    GtmObjectPluginTable* m_pPluginTable = nullptr;
    GtmModelSession* m_pModelSession = nullptr;
};

} // namespace gtl
