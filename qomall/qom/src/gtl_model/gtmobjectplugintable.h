// The plug-ins of an object family, indexed by class id, with a default for classes without an
// entry. The plug-ins are not owned.
#pragma once

#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"

#include <vector>

namespace gtl {

class GtmObjectPluginTable {
public:
    // The entry of the class id when set, else the default. Raises GtuRuntimeError
    // "pzRuntimeClass != NULL" for a null class and "pzPlugin != NULL" when there is none.
    GtmObjectPlugin* GetObjectPlugin(const GtmRuntimeClass* pzRuntimeClass) const;
    // Enters the plug-in of one class (the vector grows as needed).
    void SetObjectPlugin(const GtmRuntimeClass* pClass, GtmObjectPlugin* pPlugin);

    std::vector<GtmObjectPlugin*> m_zPlugins;
    GtmObjectPlugin* m_pDefaultPlugin = nullptr;
};

} // namespace gtl
