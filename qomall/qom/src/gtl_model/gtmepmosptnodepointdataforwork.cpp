/*
 * Moves a leaf's per-point flag bytes between memory and the store through the shared
 * counted-block helpers, as a block of one array with one-byte elements.
 */
#include "qomall/qom/src/gtl_model/gtmepmosptnodepointdataforwork.h"

#include "qomall/qom/src/gtl_model/gtmepcountedblock.h"

namespace gtl {

GtmEpMosptNodePointDataForWork::~GtmEpMosptNodePointDataForWork() = default;

bool GtmEpMosptNodePointDataForWork::OnReadFromStorage()
{
    const uint64_t sizes[1] = {1};
    uint64_t counts[1], offsets[1];
    std::vector<uint8_t> block;
    if (!GtxEpReadCountedBlock(*this, 1, sizes, block, counts, offsets)) return false;
    // An empty block means that nothing was stored yet; the flags then stay as they are.
    if (!block.empty()) GtxEpAssignArray(m_flags, block, offsets[0], counts[0]);
    return true;
}

bool GtmEpMosptNodePointDataForWork::OnWriteToStorage()
{
    const GtxEpBlockArray arrays[1] = {{m_flags.data(), m_flags.size(), 1}};
    return GtxEpWriteCountedBlock(*this, arrays, 1);
}

bool GtmEpMosptNodePointDataForWork::OnFreeContents()
{
    std::vector<uint8_t>().swap(m_flags);
    return true;
}

} // namespace gtl
