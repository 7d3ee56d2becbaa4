// The out-of-core point cloud: what its octree's point blocks ask of it.
//
// Held here so far: the node format number, the four attribute flags, the read-only flag, the
// split threshold, the cloud's box and the two flat lists of the octree (leaves and nodes, which
// refer to each other by index; node 0 is the root, a node's eight children are consecutive).
// The cloud owns every leaf and node of its lists; a node owns nothing of the lists but names its
// leaf by index. Readers, files and the rest of the cloud's operations are not built yet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gtl {

class GtmEpMospt;
class GtmEpMosptNode;

// Pending points a leaf takes before the build splits it.
constexpr uint32_t GTM_POINT_CLOUD_SPLIT_THRESHOLD = 10000;

// Node format of a cloud kept in its own out-of-core file set (storage mode 1).
constexpr int64_t GTM_POINT_CLOUD_CURRENT_NODE_FORMAT = 5;

class GtmPointCloud {
public:
    GtmPointCloud();
    // Destroys the nodes (which release their leaves), then what is left of the leaves.
    ~GtmPointCloud();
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

    // Read-only clouds keep their blocks in memory (UnloadAll does nothing).
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
    // Pending points above which a leaf asks to be split (10000).
    uint32_t GetSplitThreshold() const { return m_nSplitThreshold; }
    // The cloud's box: min x, y, z, max x, y, z.
    const float* GetBox() const { return m_box; }
    void SetBox(const float box[6]);

    // The leaf list: Add takes ownership and answers the new index; Remove destroys the leaf and
    // leaves its slot empty (indexes of the others stay); Get answers null outside the list.
    uint32_t AddMospt(std::unique_ptr<GtmEpMospt> pLeaf);
    GtmEpMospt* GetMospt(int64_t iIndex) const;
    void RemoveMospt(int64_t iIndex);
    size_t GetMosptCount() const { return m_leaves.size(); }
    // The node list, the same way (nodes are never removed one by one).
    uint32_t AddNode(std::unique_ptr<GtmEpMosptNode> pNode);
    GtmEpMosptNode* GetNode(int64_t iIndex) const;
    size_t GetNodeCount() const { return m_nodes.size(); }
    // Checks the links of the node list read from a file: every leaf index names a leaf of the
    // list held by no other node, every first child leaves room for eight children whose parent
    // is the node, the root has no parent and every node is reached from the root exactly once
    // (no cycle). Throws GtmArchiveException (cause badIndex) at the first fault.
    void CheckOctreeLinks() const;

private:
    std::vector<std::unique_ptr<GtmEpMospt>> m_leaves;
    std::vector<std::unique_ptr<GtmEpMosptNode>> m_nodes;
    float m_box[6] = {0, 0, 0, 0, 0, 0};
    bool m_bReadOnly = false;
    uint32_t m_nSplitThreshold = GTM_POINT_CLOUD_SPLIT_THRESHOLD;
    mutable int64_t m_iNodeFormat = 0;
    mutable bool m_bNodeFormatValid = false;
    uint32_t m_nStorageMode = 0;
    bool m_bHasVectors = false;
    bool m_bHasColours = false;
    bool m_bHasLayerNumbers = false;
    bool m_bHasValue16 = false;
};

} // namespace gtl
