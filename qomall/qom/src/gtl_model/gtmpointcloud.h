// The out-of-core point cloud: what its octree's point blocks ask of it.
//
// Only the node format number and the four attribute flags are held here so far; the octree,
// readers, files and the rest of the cloud's operations are not built yet.
#pragma once

#include <cstdint>

namespace gtl {

// Node format of a cloud kept in its own out-of-core file set (storage mode 1).
constexpr int64_t GTM_POINT_CLOUD_CURRENT_NODE_FORMAT = 5;

class GtmPointCloud {
public:
    GtmPointCloud() = default;
    GtmPointCloud(const GtmPointCloud&) = delete;
    GtmPointCloud& operator=(const GtmPointCloud&) = delete;

    // The cached node format when one was set; else 5 in storage mode 1 and 0 in mode 0 (cached).
    int64_t GetNodeFormatNumber() const;
    // Records the node format read from the cloud's basic information.
    void SetNodeFormatNumber(int64_t iFormat);
    // Storage mode: 0 inside the model archive, 1 in the cloud's own file set.
    uint32_t GetStorageMode() const { return m_nStorageMode; }
    void SetStorageMode(uint32_t nMode) { m_nStorageMode = nMode; }

    // Which attributes besides the coordinates the points carry.
    bool HasVectors() const { return m_bHasVectors; }
    bool HasColours() const { return m_bHasColours; }
    bool HasLayerNumbers() const { return m_bHasLayerNumbers; }
    bool HasValue16() const { return m_bHasValue16; }
    // Stores the four attribute flags (as the start of a build does).
    void SetAttributeFlags(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16);

private:
    mutable int64_t m_iNodeFormat = 0;
    mutable bool m_bNodeFormatValid = false;
    uint32_t m_nStorageMode = 0;
    bool m_bHasVectors = false;
    bool m_bHasColours = false;
    bool m_bHasLayerNumbers = false;
    bool m_bHasValue16 = false;
};

} // namespace gtl
