// The out-of-core point cloud: what its octree's point blocks ask of it.
//
// Held here so far: the node format number, the four attribute flags, the read-only flag, the
// split threshold, the cloud's box and the two flat lists of the octree (leaves and nodes, which
// refer to each other by index; node 0 is the root, a node's eight children are consecutive).
// The cloud owns every leaf and node of its lists; a node owns nothing of the lists but names its
// leaf by index. On top of the lists: the global numbering of the points (running totals per
// node, the node of the last lookup as a cache), per-point queries, edits that take effect at
// CommitEdits, named layers, the build from a point reader and IsValid.
// Lock: every cloud has one mutex, taken by its operations through LockGuard, re-entrant per thread
// through one thread-local record {depth, owning cloud}; a thread holds at most one cloud's lock,
// and guards on another cloud take nothing while it does. Failures call GtmEpFailureHook and answer
// false / 0 / null; nothing throws except allocation. Files and the archive form are not built yet.
#pragma once

#include "qomall/qom/src/gtl_model/gtmmultipointimpl.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gtl {

class GtmEpMospt;
class GtmEpMosptNode;
class GtmEpOutOfCoreManagerKeyOwner;
class GtmEpPointReader;
struct GtmEpAdditionalRecord;
struct GtmEpPointAttributes;

// Process-wide settings of the point cloud: constants, never changed at run time.
struct GtmPointCloudSettings {
    uint32_t nDefaultStorageMode;     // copied into every cloud by Initialize
    bool bOutOfCoreDefault;           // copied into the out-of-core flag by the constructor
    bool bReadOnlyArchiveDefault;     // read-only argument when an archive names an out-of-core file
    int32_t iResidentBlockLimit;      // key limit with the out-of-core flag (else -1, no limit)
    int64_t iCurrentNodeFormat;       // node format of a cloud in storage mode 1
    int64_t iNewestReadableFormat;    // basic information requiring a higher format is refused
    uint32_t nSplitThreshold;         // pending points beyond which the builder splits a leaf
    const char* acSecondPrimitiveFolder; // folder of a working copy of the primitive file
    const char* acSourceFileNameKey;  // stored property holding the source file's name
};
inline constexpr GtmPointCloudSettings kGtmPointCloudSettings = {0, false, false, 100, 5, 5, 10000, "", "_OrgFileName_GtmEpPointCloud"};

// Highest additional-data type a point layer may have (0 ... 8).
constexpr uint32_t GTM_POINT_CLOUD_MAX_LAYER_TYPE = 8;

// A named channel: id = position in its vector while in use; free: id -1 and an empty name.
struct GtmPointCloudLayerRecord {
    std::string name;
    int32_t id = -1;
};

// Pending points a leaf takes before the build splits it.
constexpr uint32_t GTM_POINT_CLOUD_SPLIT_THRESHOLD = kGtmPointCloudSettings.nSplitThreshold;

// Node format of a cloud kept in its own out-of-core file set (storage mode 1).
constexpr int64_t GTM_POINT_CLOUD_CURRENT_NODE_FORMAT = kGtmPointCloudSettings.iCurrentNodeFormat;

class GtmPointCloud : public GtmMultiPointImpl {
public:
    // Takes the cloud's lock for its lifetime (see the header comment).
    class LockGuard {
    public:
        explicit LockGuard(const GtmPointCloud& cloud);
        ~LockGuard();
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;

    private:
        const GtmPointCloud& m_cloud;
    };
    // The depth of the calling thread's guards on the cloud it holds (0: none), and that cloud.
    static uint32_t GetThreadLockDepth();
    static const GtmPointCloud* GetThreadLockOwner();

    // A node of the list: index (-1 none) and the node, resolved on lookup (may be null).
    struct NodeIterator {
        int32_t index = -1;
        GtmEpMosptNode* pNode = nullptr;
    };

    GtmPointCloud();
    // Destroys the nodes (which release their leaves), then what is left of the leaves.
    ~GtmPointCloud() override;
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

    // The leaf list: Add takes ownership and answers the index, reusing the smallest free slot
    // (a free slot that is not empty: hook, and the leaf is appended instead); Remove destroys the
    // leaf, leaves its slot empty and records it as free (indexes of the others stay; outside the
    // list: hook, false); Get answers null outside the list.
    uint32_t AddMospt(std::unique_ptr<GtmEpMospt> pLeaf);
    GtmEpMospt* GetMospt(int64_t iIndex) const;
    bool RemoveMospt(int64_t iIndex);
    const std::set<int32_t>& GetFreeLeafSlots() const { return m_freeLeafSlots; }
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

    // Node iteration. The node of an iterator is resolved on use (null for index -1 or a gap).
    bool IsLeafNode(NodeIterator& it);
    bool GetNodeCentre(NodeIterator& it, float afCentre[3]);
    // The eight children (first child + 0 ... 7); a leaf node answers false without the hook, an
    // inner node without children calls it.
    bool GetChildNodes(NodeIterator& it, NodeIterator children[8]);
    // Leaf nodes in list order; the end is the iterator with index -1.
    NodeIterator FirstLeafNode();
    NodeIterator NextLeafNode(const NodeIterator& it);

    // Global numbering. The running totals: entry i = points in nodes 0 to i.
    const std::vector<uint64_t>& GetPointCounts() const { return m_pointCounts; }
    // The last running total, 0 without nodes.
    uint64_t GetPointCount() const;
    // Recomputes the running totals from the nodes; a sum past 2^64: hook, false.
    bool RebuildPointCounts();
    // The node holding point nIndex and its index inside it (the cached node first, else a binary
    // search over the totals); an index not below the count: hook, false.
    bool FindPoint(uint64_t nIndex, NodeIterator* pNode, uint32_t* pLocal);
    // The node of the last lookup (cache).
    uint32_t GetLastNode() const { return m_nLastNode; }
    // Per-point attributes of the committed points; each fails (hook) when the point is not found
    // or the cloud lacks the attribute.
    bool GetPoint(uint64_t nIndex, float afPoint[3]);
    bool GetVector(uint64_t nIndex, float afVector[3]);
    bool GetColour(uint64_t nIndex, uint8_t acColour[4]);
    bool GetLayerNumber(uint64_t nIndex, uint8_t* pLayer);
    bool GetValue16(uint64_t nIndex, uint16_t* pValue);
    bool GetPointIdentifier(uint64_t nIndex, uint64_t* pIdentifier);
    // The cube of node 0 (centre +- radius on each axis): min x, y, z, max x, y, z; false without nodes.
    bool GetBoundingBox(float box[6]);
    // Which child of a node a point descends to: x > cx gives 4, y > cy 2, z > cz 1.
    static uint32_t ChildOf(const float centre[3], const float point[3]);

    // Edits (all refused while read-only); they take effect at CommitEdits.
    // Adds n points to a leaf node and tells its parents up to the root while the box grows. The
    // coordinates (3n floats), the arrays of the attributes the cloud has and the records array
    // (n entries, each may be null) must be given.
    bool InsertPoints(const NodeIterator& leafNode, uint32_t n, const float* pCoordinates, const float* pVectors, const uint8_t* pColours,
                      const uint8_t* pLayers, const uint16_t* pValues, const GtmEpAdditionalRecord* const* pRecords);
    // Descends from node 0 by the child rule to a leaf node and adds the point there.
    bool InsertPoint(const float afPoint[3], const float* pVector, const uint8_t* pColour, const uint8_t* pLayer, const uint16_t* pValue,
                     const GtmEpAdditionalRecord* pRecord);
    // Marks the point removed in its leaf.
    bool RemovePoint(uint64_t nIndex);
    // Removes the point and adds it again at the position (same node when strictly inside its
    // cube, else from the root) with its attributes and layer values.
    bool MovePoint(uint64_t nIndex, const float afPosition[3]);
    // Commits every node, rebuilds the samples children first; with recount the running totals.
    bool CommitEdits(bool bRecount);
    // Appends a point and commits; an empty cloud builds itself from that point.
    void AddPoint(const double adPoint[3]) override;
    // All points widened to doubles (first min(count, capacity)); answers the count.
    uint64_t GetAllPoint(uint64_t nCapacity, double (*pPoints)[3]) override;
    // Does nothing (the octree sizes itself).
    void ReservePoint(uint64_t) override {}
    // Moves the points in place (answers this) when node 0's cube moves by at most 1 % of its
    // diagonal and the cloud has no vectors; else answers a transformed clone (the caller replaces
    // this with it). Read-only or a failed step: hook, null.
    GtmMultiPointImpl* Transform(double dTol, const double adXform[16]) override;
    // CreateTransformedClone (1e-12, no transform).
    GtmMultiPointImpl* CreateClone() override;
    // The bit length of the point count.
    uint32_t GetRequiredIndexSizeForQomInternalUse() override { return GtxRequiredIndexSize(GetPointCount()); }
    // A new cloud built from this one's points (transformed when adXform is given) with the same
    // layers and layer values, owned by the caller; null (hook) on failure. An empty cloud gives an
    // empty cloud.
    GtmPointCloud* CreateTransformedClone(double dTol, const double adXform[16]);
    // Sets the layer values of point nIndex to those of the source point its identifier names.
    bool CopyPointLayerValues(uint64_t nIndex, GtmPointCloud* pSource);
    // Same nodes, point layers and irregular-cells flag.
    bool IsEqual(GtmPointCloud& other);

    // Builds the octree from a reader (no nodes yet, writable): the build, the totals, the source
    // name, the layer-number histogram, then the reader's layers and its Finish.
    bool BuildFromReader(GtmEpPointReader* pReader);
    // Deletes every node and leaf, empties the totals and clears the attribute flags.
    void ClearNodes();
    // The source file name (empty: none); refused while read-only.
    const std::string& GetSourceFileName() const { return m_strSourceFileName; }
    bool SetSourceFileName(const std::string& strName);
    // Counters of the layer numbers of all leaves (all bits set: not counted).
    const uint64_t* GetLayerNumberHistogram() const { return m_layerHistogram; }
    void RecountLayerNumbers();

    // Named layers: point layers are kept-data channels of a type 0 ... 8, node layers work-data
    // channels of an element size, in every leaf. Add answers the id (an existing name: hook, its
    // id, false); Remove frees the record (a node layer with the reuse flag keeps its channel under
    // GtxMakeEpWorkDataCacheSizeKey's name (gtmepmultitriangle.h)); Find answers the id, or the number of records.
    bool AddPointLayer(const std::string& strName, uint32_t nType, uint32_t* pId);
    bool RemovePointLayer(uint32_t nId);
    bool FindPointLayer(const std::string& strName, int32_t* pId) const;
    bool GetPointLayerType(uint32_t nId, uint32_t* pType);
    bool AddNodeLayer(const std::string& strName, uint32_t nSize, uint32_t* pId);
    bool RemoveNodeLayer(uint32_t nId);
    bool FindNodeLayer(const std::string& strName, int32_t* pId) const;
    bool GetNodeLayerSize(uint32_t nId, uint32_t* pSize);
    const std::vector<GtmPointCloudLayerRecord>& GetPointLayers() const { return m_pointLayers; }
    const std::vector<GtmPointCloudLayerRecord>& GetNodeLayers() const { return m_nodeLayers; }
    bool GetReuseWorkChannels() const { return m_bReuseWorkChannels; }
    void SetReuseWorkChannels(bool b) { m_bReuseWorkChannels = b; }

    // Every node valid, layer records consistent, one non-decreasing total per node whose last one
    // is the sum of the leaves, no irregular cells, and every point descends to its own leaf node.
    bool IsValid();
    bool GetIrregularCells() const { return m_bIrregularCells; }
    void SetIrregularCells(bool b) { m_bIrregularCells = b; }

    // Resets the cloud under its lock: storage mode from the settings, flags, strings, layers,
    // totals, histogram all bits set; what the cloud holds (nodes, leaves, key owners) is
    // released as by Release.
    void Initialize();
    // Drops the octree without writing it (keys set discarding first) and the key owners.
    void Release();
    // The out-of-core flag: key owners get the resident-block limit (100) and named storage.
    bool IsOutOfCore() const { return m_bOutOfCore; }
    void SetOutOfCore(bool b) { m_bOutOfCore = b; }
    // The key owners, created on first use: with the out-of-core flag limit 100, kept files, the
    // cloud's name and mode 0 (storage mode 0) or 1 new / 2 opening / 3 opening read-only; else no
    // limit (-1) and nothing else. The work key: limit as the point key's, no files, no name.
    GtmEpOutOfCoreManagerKeyOwner* GetPointKeyOwner(bool bOpening, bool bReadOnly);
    GtmEpOutOfCoreManagerKeyOwner* GetWorkKeyOwner();

    // Checks the links of the node list read from a file: every leaf index names a leaf of the
    // list held by no other node, every first child leaves room for eight children whose parent
    // is the node, the root has no parent and every node is reached from the root exactly once
    // (no cycle). Throws GtmArchiveException (cause badIndex) at the first fault.
    void CheckOctreeLinks() const;

private:
    bool BuildSamples(uint32_t nIndex, int iDepth);
    bool CommitAllNodesUnlocked();
    // FindPoint, then the point's committed leaf (null, hook: not found or beyond its points).
    GtmEpMospt* FindLeafOfPoint(uint64_t nIndex, NodeIterator* pNode, uint32_t* pLocal);
    // Copies n elements of point nIndex's entry of the leaf array that pGetter answers.
    template <class T> bool ReadPointEntry(uint64_t nIndex, const T* (GtmEpMospt::*pGetter)(), size_t n, T* pOut);
    bool IsWritable() const { return !m_bReadOnly; }
    // The shared procedure of both layer kinds (bWork: node layers).
    bool AddLayer(bool bWork, const std::string& strName, uint32_t nTypeOrSize, uint32_t* pId);
    bool RemoveLayer(bool bWork, uint32_t nId);
    // The layer values of a point in the channels in use, copied into pStore and described by pRecord.
    bool CollectLayerValues(GtmEpMospt& leaf, uint32_t nLocal, std::vector<std::vector<uint8_t>>& store, GtmEpAdditionalRecord& record);

    mutable std::mutex m_mutex;
    std::set<int32_t> m_freeLeafSlots;
    bool m_bOutOfCore = kGtmPointCloudSettings.bOutOfCoreDefault;
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> m_pPointKeyOwner;
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> m_pWorkKeyOwner;
    std::vector<uint64_t> m_pointCounts;
    uint32_t m_nLastNode = 0;
    std::vector<GtmPointCloudLayerRecord> m_pointLayers;
    std::vector<GtmPointCloudLayerRecord> m_nodeLayers;
    bool m_bReuseWorkChannels = true;
    bool m_bIrregularCells = false;
    std::string m_strSourceFileName;
    uint64_t m_layerHistogram[256];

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
