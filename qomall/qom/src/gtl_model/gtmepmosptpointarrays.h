// The per-point arrays of one octree leaf or sample, as an out-of-core block.
//
// Arrays are parallel (entry i of each belongs to point i): coordinates and normal vectors
// (3 floats per point), colours (4 bytes), layer numbers (1 byte), 16-bit values and, with
// bWithIds, 64-bit point identifiers. The owning cloud (not owned) says which attributes its
// points carry and which node format the block is stored in:
//   format 0: header words coordinates, normals, colours [, identifiers];
//   format 1: + layer-number bytes;   format 2 and later: + 16-bit values;
//   format 3 and later: the layer-number word is written as 0 and the layer numbers are held
//   apart in memory, bit-packed and deflated, with the expanded vector as a cache of them.
// Failures call GtmEpFailureHook and answer false; nothing here throws except allocation.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"
#include "qomall/qom/src/gtl_model/gtmeppointstorage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtl {

class GtmPointCloud;

// True when a compressed layer-number record (as SetCompressedLayerNumbers takes it) expands to
// its nCount values of nBits each; a damaged or short record calls the hook and gives false.
bool GtxIsLayerNumberRecordWhole(const std::vector<uint8_t>& bytes, uint32_t nCount, uint8_t nBits);

template <bool bWithIds> class GtmEpMosptPointArrays : public GtmEpOutOfCoreData {
public:
    GtmEpMosptPointArrays(GtmPointCloud* pCloud, uint32_t nKey);
    ~GtmEpMosptPointArrays() override;

    bool OnReadFromStorage() override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override;

    // The arrays for reading, and for changing them (marks the block dirty).
    const GtmEpPointVector<float>& GetCoordinates() const { return m_coordinates; }
    GtmEpPointVector<float>& GetCoordinatesForEdit();
    const GtmEpPointVector<float>& GetNormalVectors() const { return m_normals; }
    GtmEpPointVector<float>& GetNormalVectorsForEdit();
    const GtmEpPointVector<uint8_t>& GetColours() const { return m_colours; }
    GtmEpPointVector<uint8_t>& GetColoursForEdit();
    const GtmEpPointVector<uint16_t>& GetValues16() const { return m_values16; }
    GtmEpPointVector<uint16_t>& GetValues16ForEdit();

    // Compressed layer numbers (format 3 and later): packed when not valid; count and bits out.
    const std::vector<uint8_t>& GetCompressedLayerNumbers(uint32_t& nCount, uint8_t& nBits);
    // Takes the compressed form read from a node-data file; empties the expanded vector.
    void SetCompressedLayerNumbers(const std::vector<uint8_t>& bytes, uint32_t nCount, uint8_t nBits);
    bool IsCompressedLayerNumbersValid() const { return m_bCompressedValid; }

    // Copies the first n points' attributes into the caller's arrays (each may be null: not
    // wanted). A non-resident block is read in the needed byte ranges only.
    bool CopyPoints(uint32_t n, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues);
    // 24-byte header (min x, y, z, step as floats; record size 8; point count) and one 8-byte
    // record per point: 16-bit quantised x, y, z and an RGB565 colour. false for an x extent of 0.
    bool EncodeQuantisedPoints(const float box[6], std::vector<uint8_t>& out);
    // u32 point count and the 16-bit values, or a u32 0 when they are not one per point.
    bool EncodeValue16(std::vector<uint8_t>& out);

    GtmPointCloud* GetCloud() const { return m_pCloud; }
    // Points in the block as last written (coordinate floats / 3).
    uint32_t GetStoredPointCount() const { return m_nStoredPointCount; }
    void SetStoredPointCount(uint32_t n) { m_nStoredPointCount = n; }

protected:
    GtmEpPointVector<uint8_t>& LayerNumbers(bool bEdit, bool bLeaveUnextended);
    GtmEpPointVector<uint64_t>& Ids() { return m_ids; }

private:
    int64_t Format() const;
    size_t HeaderWords() const;
    bool ExpandLayerNumbers();
    void ExtendLayerNumbersToStoredCount();
    void DropCompressed();
    bool LoadForCall(bool& bUnload);

    GtmEpPointVector<float> m_coordinates;
    GtmEpPointVector<float> m_normals;
    GtmEpPointVector<uint8_t> m_colours;
    GtmEpPointVector<uint8_t> m_layers;
    std::vector<uint8_t> m_compressed;
    bool m_bCompressedValid = false;
    GtmEpPointVector<uint16_t> m_values16;
    GtmEpPointVector<uint64_t> m_ids; // only with bWithIds
    GtmPointCloud* m_pCloud;
    uint32_t m_nStoredPointCount = 0;
    uint32_t m_nLayerCount = 0;
    uint8_t m_nLayerBits = 0;
};

extern template class GtmEpMosptPointArrays<false>;
extern template class GtmEpMosptPointArrays<true>;

} // namespace gtl
