// One additional-data table kept in an out-of-core block: while swapped out, the table is held
// by the manager's storage in its archive form (no header, full-width little-endian values).
// Under key 0 (mesh sections) the block never leaves memory.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepadditionaldata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include <memory>

namespace gtl {

class GtmEpOutOfCoreAdditionalData : public GtmEpOutOfCoreData {
public:
    explicit GtmEpOutOfCoreAdditionalData(uint32_t nKey);
    ~GtmEpOutOfCoreAdditionalData() override = default;

    // The table for reading, made resident first; null (hook) when its stored contents cannot be read.
    const GtmEpAdditionalData* GetData();
    // The same for change: the block is marked dirty, so the manager writes it before dropping it.
    GtmEpAdditionalData* GetDataForModify();
    // Copies this table into a block of key 0 (the target is reset and marked dirty).
    bool CopyTo(GtmEpOutOfCoreAdditionalData& target);

    bool OnReadFromStorage() override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override;
    // size x 1.05, truncated: a block that grows a little can be rewritten in place.
    uint64_t GetStorageCapacity(uint64_t nSize) override;

    // Whether the table is in memory now.
    bool HasContents() const { return m_pData != nullptr; }

private:
    GtmEpAdditionalData* Contents();

    std::unique_ptr<GtmEpAdditionalData> m_pData;
};

} // namespace gtl
