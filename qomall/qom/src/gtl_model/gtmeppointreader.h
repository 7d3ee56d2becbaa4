// The abstract source of points for a point-cloud build: points handed out in blocks of up to
// 65536 with their attributes and 64-bit identifiers.
//
// ReadPoints gets arrays with room for 65536 points (196608 coordinate floats; 196608 normal
// floats, 262144 colour bytes, 65536 layer numbers and 65536 16-bit values for the attributes the
// reader has, else null; always 65536 identifiers), zero-filled for the optional attributes, and
// in count the room of the arrays (65536). It writes the next points from the start of each array,
// stores their number in count and sets end when no point follows; the call that sets end may
// deliver 0 to 65536 points. false: failure.
// Ownership: the caller owns the reader; the builder only points at it.
#pragma once

#include <cstdint>
#include <vector>

namespace gtl {

class GtmPointCloud;

constexpr uint32_t GTM_EP_READ_BLOCK_POINTS = 65536;

// The default answer of UsesGatheredNodeData (false).
extern bool g_bGtmEpUsesGatheredNodeDataDefault;

class GtmEpPointReader {
public:
    GtmEpPointReader() = default;
    virtual ~GtmEpPointReader();
    GtmEpPointReader(const GtmEpPointReader&) = delete;
    GtmEpPointReader& operator=(const GtmEpPointReader&) = delete;

    virtual bool HasVectors() = 0;
    virtual bool HasColours() = 0;
    virtual bool HasLayerNumbers() = 0;
    virtual bool HasValue16() = 0;
    // The reader has per-point layers / node layers to hand to the cloud after the build.
    virtual bool HasPointLayers() = 0;
    virtual bool HasNodeLayers() = 0;
    // Whether the identifier of point nIndex of the block stays with the point (base: either layer kind).
    virtual bool HasPointIdentifiers(uint64_t nIndex);
    // The built cloud keeps its node data gathered (base: the process-wide default).
    virtual bool UsesGatheredNodeData();
    // Points to come; negative when unknown.
    virtual int64_t GetPointCount() = 0;
    // The box of all points (min x, y, z, max x, y, z) when known (base: false).
    virtual bool GetBoundingBox(float box[6]);
    // Name of the source and of the cloud's primitive storage, or null (base: null).
    virtual const char* GetSourceName();
    virtual const char* GetPrimitiveStorageName();
    // Limit of resident blocks while the octree is filled and committed (base: 300).
    virtual uint32_t GetMaxActiveOutOfCoreElement();
    virtual bool ReadPoints(uint32_t* pCount, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                            uint16_t* pValues, uint64_t* pIdentifiers, bool* pEnd)
        = 0;
    // Hands the layers to the cloud (base: false); last step after a build (base: true).
    virtual bool CopyLayersTo(GtmPointCloud* pCloud);
    virtual bool Finish(GtmPointCloud* pCloud);

protected:
    // Buffers for derived readers; the base only frees them.
    std::vector<uint64_t> m_values64;
    std::vector<uint8_t> m_bytes;
};

} // namespace gtl
