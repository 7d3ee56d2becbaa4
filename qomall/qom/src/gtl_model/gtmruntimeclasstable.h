// The runtime classes an object family may create, indexed by process-wide class id (a null
// entry is an id not in the table). Counted in itself; built by the family's owner.
#pragma once

#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include <vector>

namespace gtl {

class GtmRuntimeClassTable : public GtuRefCountPointeeBase {
public:
    GtmRuntimeClassTable() = default;
    // A table holding the given classes.
    explicit GtmRuntimeClassTable(const std::vector<GtmRuntimeClass*>& zClasses);

    // Enters pClass at its class id (the array grows as needed); null: nothing.
    void AddRuntimeClass(GtmRuntimeClass* pClass);
    // The entry; null when the id is at or beyond the end.
    GtmRuntimeClass* FindRuntimeClass(uint32_t nClassID) const;
    // The entry. Raises GtuRuntimeError "m_zRuntimeClassArray.size() > nClassID" and "pzRuntimeClass != NULL".
    GtmRuntimeClass* GetRuntimeClass(uint32_t nClassID) const;
    // The number of entries; with pzClasses, it is cleared and receives them in class-id order.
    size_t GetAllRuntimeClass(std::vector<GtmRuntimeClass*>* pzClasses) const;

    std::vector<GtmRuntimeClass*> m_zRuntimeClassArray;
};

} // namespace gtl
