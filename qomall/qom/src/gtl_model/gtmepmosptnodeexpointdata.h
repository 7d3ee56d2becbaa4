// The points of a leaf's pending list, of an inner node's level-of-detail sample or of a build
// block: the leaf's arrays plus a 64-bit identifier per point (stored as the last array, with one
// more header word). Copies and encodings never include the identifiers.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmosptpointarrays.h"

namespace gtl {

class GtmEpMosptNodeExPointData : public GtmEpMosptPointArrays<true> {
public:
    GtmEpMosptNodeExPointData(GtmPointCloud* pCloud, uint32_t nKey) : GtmEpMosptPointArrays<true>(pCloud, nKey) { }

    // As the leaf's: bLeaveUnextended keeps the vector from being extended to the stored count.
    const GtmEpPointVector<uint8_t>& GetLayerNumbers(bool bLeaveUnextended = false)
    {
        return LayerNumbers(false, bLeaveUnextended);
    }
    GtmEpPointVector<uint8_t>& GetLayerNumbersForEdit(bool bLeaveUnextended = false)
    {
        return LayerNumbers(true, bLeaveUnextended);
    }

    // The point identifiers, for reading and for changing them (marks the block dirty).
    const GtmEpPointVector<uint64_t>& GetPointIdentifiers() { return Ids(); }
    GtmEpPointVector<uint64_t>& GetPointIdentifiersForEdit()
    {
        SetDirty();
        return Ids();
    }
};

} // namespace gtl
