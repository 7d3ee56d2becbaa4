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
#include <string>
#include <vector>

namespace gtl {

class GtmEpMospt;
class GtmEpMosptNode;
struct GtmEpPointAttributes;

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
    // The cloud's name and the name of its primitive storage.
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& strName) { m_strName = strName; }
    const std::string& GetPrimitiveStorageName() const { return m_strPrimitiveStorageName; }
    void SetPrimitiveStorageName(const std::string& strName) { m_strPrimitiveStorageName = strName; }
    // The cloud keeps its node data gathered.
    bool UsesGatheredNodeData() const { return m_bGatheredNodeData; }
    void SetUsesGatheredNodeData(bool b) { m_bGatheredNodeData = b; }
    // Out-of-core keys of the octree's blocks (0 until the cloud has storage of its own).
    uint32_t GetPointKey() const { return m_nPointKey; }
    uint32_t GetWorkKey() const { return m_nWorkKey; }
    void SetKeys(uint32_t nPointKey, uint32_t nWorkKey);
    // Sets the resident-block limit of the point key's manager and answers the one it replaces;
    // without an enabled manager nothing changes and 0 is answered. Call again with the answer to
    // restore it.
    int32_t TmpChangeMaxActiveOutOfCoreElement(int32_t iLimit);

    // The octree's growth during a build: node 0 over a new leaf with the flags and the cube (the
    // cloud must have no node yet); splitting a node's leaf into eight children; committing every
    // node and then building the samples of the inner nodes, children first.
    bool CreateRootNode(const GtmEpPointAttributes& attributes, const float cube[6]);
    bool SplitNode(uint32_t nIndex);
    bool CommitAllNodes();

    // Checks the links of the node list read from a file: every leaf index names a leaf of the
    // list held by no other node, every first child leaves room for eight children whose parent
    // is the node, the root has no parent and every node is reached from the root exactly once
    // (no cycle). Throws GtmArchiveException (cause badIndex) at the first fault.
    void CheckOctreeLinks() const;

private:
    bool BuildSamples(uint32_t nIndex, int iDepth);

    std::vector<std::unique_ptr<GtmEpMospt>> m_leaves;
    std::vector<std::unique_ptr<GtmEpMosptNode>> m_nodes;
    float m_box[6] = {0, 0, 0, 0, 0, 0};
    std::string m_strName;
    std::string m_strPrimitiveStorageName;
    bool m_bGatheredNodeData = false;
    uint32_t m_nPointKey = 0;
    uint32_t m_nWorkKey = 0;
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
