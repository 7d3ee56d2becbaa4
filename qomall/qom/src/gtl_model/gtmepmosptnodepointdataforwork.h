// One flag byte per point of a leaf (bit 0: the point is marked for removal), as an out-of-core
// block stored as a u64 byte count and the bytes.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include <cstdint>
#include <vector>

namespace gtl {

constexpr uint8_t GTM_EP_POINT_REMOVED = 1;

class GtmEpMosptNodePointDataForWork : public GtmEpOutOfCoreData {
public:
    explicit GtmEpMosptNodePointDataForWork(uint32_t nKey) : GtmEpOutOfCoreData(nKey) { }
    ~GtmEpMosptNodePointDataForWork() override;

    bool OnReadFromStorage() override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override;

    const std::vector<uint8_t>& GetFlags() const { return m_flags; }
    // For changing the flags: marks the block dirty.
    std::vector<uint8_t>& GetFlagsForEdit()
    {
        SetDirty();
        return m_flags;
    }

private:
    std::vector<uint8_t> m_flags;
};

} // namespace gtl
