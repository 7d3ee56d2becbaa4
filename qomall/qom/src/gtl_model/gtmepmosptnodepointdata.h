// The points of one octree leaf: coordinates, normal vectors, colours, layer numbers and 16-bit
// values, as one out-of-core block (layout and layer-number rules: gtmepmosptpointarrays.h).
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmosptpointarrays.h"

namespace gtl {

class GtmEpMosptNodePointData : public GtmEpMosptPointArrays<false> {
public:
    GtmEpMosptNodePointData(GtmPointCloud* pCloud, uint32_t nKey) : GtmEpMosptPointArrays<false>(pCloud, nKey) { }

    // The layer numbers: below format 3 the block is loaded; from format 3 on expanded from the
    // compressed form when empty and extended with zeros to the stored point count.
    const GtmEpPointVector<uint8_t>& GetLayerNumbers() { return LayerNumbers(false, false); }
    // As GetLayerNumbers, for changing them: marks the block dirty, or drops the compressed form.
    GtmEpPointVector<uint8_t>& GetLayerNumbersForEdit() { return LayerNumbers(true, false); }
};

} // namespace gtl
