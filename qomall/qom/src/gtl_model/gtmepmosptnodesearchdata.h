// A cell index over a leaf's points, as an out-of-core block: point indices in cell order (u32),
// cell offsets (u32, non-decreasing; 64 cells, 512 on a fine grid) and a float per entry, stored
// as three u64 element counts and the three arrays of 4-byte elements.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include <cstdint>
#include <vector>

namespace gtl {

class GtmEpMosptNodeSearchData : public GtmEpOutOfCoreData {
public:
    explicit GtmEpMosptNodeSearchData(uint32_t nKey) : GtmEpOutOfCoreData(nKey) { }
    ~GtmEpMosptNodeSearchData() override;

    bool OnReadFromStorage() override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override;

    const std::vector<uint32_t>& GetPointIndices() const { return m_pointIndices; }
    const std::vector<uint32_t>& GetCellOffsets() const { return m_cellOffsets; }
    const std::vector<float>& GetValues() const { return m_values; }
    // For changing the arrays: mark the block dirty.
    std::vector<uint32_t>& GetPointIndicesForEdit();
    std::vector<uint32_t>& GetCellOffsetsForEdit();
    std::vector<float>& GetValuesForEdit();

private:
    std::vector<uint32_t> m_pointIndices;
    std::vector<uint32_t> m_cellOffsets;
    std::vector<float> m_values;
};

} // namespace gtl
