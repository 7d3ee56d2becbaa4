/*
 * Stores and reloads a leaf's cell index as one counted block of three arrays, and hands the
 * arrays out for editing. Reading and writing both use the order point indices, cell offsets,
 * values, so the two lists must change together. The edit accessors set the dirty mark before they
 * return the reference.
 */
#include "qomall/qom/src/gtl_model/gtmepmosptnodesearchdata.h"

#include "qomall/qom/src/gtl_model/gtmepcountedblock.h"

namespace gtl {

GtmEpMosptNodeSearchData::~GtmEpMosptNodeSearchData() = default;

std::vector<uint32_t>& GtmEpMosptNodeSearchData::GetPointIndicesForEdit()
{
    SetDirty();
    return m_pointIndices;
}

std::vector<uint32_t>& GtmEpMosptNodeSearchData::GetCellOffsetsForEdit()
{
    SetDirty();
    return m_cellOffsets;
}

std::vector<float>& GtmEpMosptNodeSearchData::GetValuesForEdit()
{
    SetDirty();
    return m_values;
}

bool GtmEpMosptNodeSearchData::OnReadFromStorage()
{
    // Element sizes in bytes; they must match the ones given in OnWriteToStorage.
    const uint64_t sizes[3] = {4, 4, 4};
    uint64_t counts[3], offsets[3];
    std::vector<uint8_t> block;
    if (!GtxEpReadCountedBlock(*this, 3, sizes, block, counts, offsets)) return false;
    if (block.empty()) return true; // never stored
    GtxEpAssignArray(m_pointIndices, block, offsets[0], counts[0]);
    GtxEpAssignArray(m_cellOffsets, block, offsets[1], counts[1]);
    GtxEpAssignArray(m_values, block, offsets[2], counts[2]);
    return true;
}

bool GtmEpMosptNodeSearchData::OnWriteToStorage()
{
    const GtxEpBlockArray arrays[3] = {{m_pointIndices.data(), m_pointIndices.size(), 4},
                                       {m_cellOffsets.data(), m_cellOffsets.size(), 4},
                                       {m_values.data(), m_values.size(), 4}};
    return GtxEpWriteCountedBlock(*this, arrays, 3);
}

bool GtmEpMosptNodeSearchData::OnFreeContents()
{
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    std::vector<uint32_t>().swap(m_pointIndices);
    std::vector<uint32_t>().swap(m_cellOffsets);
    std::vector<float>().swap(m_values);
    return true;
}

} // namespace gtl
