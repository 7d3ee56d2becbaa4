// The out-of-core point cloud: the octree of point blocks and everything done on it.
//
// What it holds: the node format number, the four attribute flags, the read-only flag, the
// split threshold, the cloud's box and the two flat lists of the octree (leaves and nodes, which
// refer to each other by index; node 0 is the root, a node's eight children are consecutive).
// The cloud owns every leaf and node of its lists; a node owns nothing of the lists but names its
// leaf by index. On top of the lists: the global numbering of the points (running totals per
// node, the node of the last lookup as a cache), per-point queries, edits that take effect at
// CommitEdits, named layers, the build from a point reader and IsValid.
// Lock: every cloud has one mutex, taken by its operations through LockGuard, re-entrant per thread
// through one thread-local record {depth, owning cloud}; a thread holds at most one cloud's lock,
// and guards on another cloud take nothing while it does. Failures call GtmEpFailureHook and answer
// false / 0 / null; nothing throws except allocation, and the persistence below.
//
// Persistence (gtmpointcloudfiles.cpp): in storage mode 0 the octree travels in the model archive
// (operator<< / operator>>); in storage mode 1 the cloud lives in its own file set: the point
// storage (named after the cloud, in the work directory; its user data is the basic information),
// the primitive storage ("<name>_primitive" in the folder) and the layer-number file
// ("<name>_layer" in the folder), reached by Open / OpenInFolder and written by Save. Those raise
// GtmArchiveException (cause generic, or endOfFile for a record shorter than it announces).
#pragma once

#include "qomall/qom/src/gtl_model/gtmmultipointimpl.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmEpByteRecordReader;
class GtmEpMospt;
class GtmEpMosptNode;
class GtmEpOutOfCoreData;
class GtmEpOutOfCoreManager;
class GtmEpOutOfCoreManagerKeyOwner;
class GtmEpPointReader;
struct GtmEpAdditionalRecord;
struct GtmEpPointAttributes;

// Process-wide settings of the point cloud: constants, never changed at run time.
struct GtmPointCloudSettings {
    uint32_t nDefaultStorageMode; // copied into every cloud by Initialize
    bool bOutOfCoreDefault; // copied into the out-of-core flag by the constructor
    bool bReadOnlyArchiveDefault; // read-only argument when an archive names an out-of-core file
    int32_t iResidentBlockLimit; // key limit with the out-of-core flag (else -1, no limit)
    int64_t iCurrentNodeFormat; // node format of a cloud in storage mode 1
    int64_t iNewestReadableFormat; // basic information requiring a higher format is refused
    uint32_t nSplitThreshold; // pending points beyond which the builder splits a leaf
    const char* acSecondPrimitiveFolder; // folder of a working copy of the primitive file
    const char* acSourceFileNameKey; // stored property holding the source file's name
};
inline constexpr GtmPointCloudSettings kGtmPointCloudSettings
    = {0, false, false, 100, 5, 5, 10000, "", "_OrgFileName_GtmEpPointCloud"};

// Highest additional-data type a point layer may have (0 ... 8).
constexpr uint32_t GTM_POINT_CLOUD_MAX_LAYER_TYPE = 8;

// A named channel: id = position in its vector while in use; free: id -1 and an empty name.
struct GtmPointCloudLayerRecord {
    std::string name;
    int32_t id = -1;
};

// A named block of the point storage (storage id 0: none).
struct GtmPointCloudStoredProperty {
    std::string key;
    uint64_t nStorageId = 0;
};

// A record of the primitive storage's user data.
struct GtmPointCloudPrimitiveRecord {
    std::string name;
    uint64_t nValue = 0;
    bool operator==(const GtmPointCloudPrimitiveRecord&) const = default;
};

// Where the gathered node data lies: the group (-1: none) of each node and leaf with the storage
// ids of the group blocks, the preview chunk of each node and leaf with the ids of the chunks'
// quantised-point blocks and 16-bit value blocks.
struct GtmPointCloudGatheredIndex {
    std::vector<int32_t> nodeGroups;
    std::vector<int32_t> leafGroups;
    std::vector<uint64_t> nodeGroupIds;
    std::vector<uint64_t> leafGroupIds;
    std::vector<int32_t> nodeChunks;
    std::vector<int32_t> leafChunks;
    std::vector<uint64_t> nodeChunkPointIds;
    std::vector<uint64_t> leafChunkPointIds;
    std::vector<uint64_t> nodeChunkValueIds;
    std::vector<uint64_t> leafChunkValueIds;
    bool operator==(const GtmPointCloudGatheredIndex&) const = default;
    // f on each array in the stored order (the last two only with the 16-bit value blocks).
    template <class F> void ForEachArray(bool bWithValueBlocks, F&& f)
    {
        f(nodeGroups);
        f(leafGroups);
        f(nodeGroupIds);
        f(leafGroupIds);
        f(nodeChunks);
        f(leafChunks);
        f(nodeChunkPointIds);
        f(leafChunkPointIds);
        if (bWithValueBlocks) {
            f(nodeChunkValueIds);
            f(leafChunkValueIds);
        }
    }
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

    // Holds the cloud's lock for its lifetime and the resident-block limit of the point key's and
    // then the work key's manager (key owners created on first use) at iLimit; the destructor
    // restores both limits (point key first). Keys given by SetKeys are used as they are.
    class TmpChangeMaxActiveOutOfCoreElement {
    public:
        TmpChangeMaxActiveOutOfCoreElement(GtmPointCloud& cloud, int32_t iLimit);
        virtual ~TmpChangeMaxActiveOutOfCoreElement();
        TmpChangeMaxActiveOutOfCoreElement(const TmpChangeMaxActiveOutOfCoreElement&) = delete;
        TmpChangeMaxActiveOutOfCoreElement& operator=(const TmpChangeMaxActiveOutOfCoreElement&) = delete;

    private:
        LockGuard m_guard;
        uint32_t m_keys[2] = {0, 0};
        int32_t m_oldLimits[2] = {0, 0};
        bool m_changed[2] = {false, false};
    };
    // Remembers the process-wide out-of-core work directory and sets it back when destroyed.
    class TmpChangeOutOfCoreFileKeepedBase {
    public:
        TmpChangeOutOfCoreFileKeepedBase();
        virtual ~TmpChangeOutOfCoreFileKeepedBase();
        TmpChangeOutOfCoreFileKeepedBase(const TmpChangeOutOfCoreFileKeepedBase&) = delete;
        TmpChangeOutOfCoreFileKeepedBase& operator=(const TmpChangeOutOfCoreFileKeepedBase&) = delete;

    private:
        std::string m_strWorkDirectory;
    };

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
    // True from node format 3 on, whose leaves keep layer numbers of their own.
    bool IsLayerNumberFormat() const { return GetNodeFormatNumber() >= 3; }
    // Records the node format read from the cloud's basic information.
    void SetNodeFormatNumber(int64_t iFormat);
    // Storage mode: 0 inside the model archive, 1 in the cloud's own file set.
    uint32_t GetStorageMode() const { return m_nStorageMode; }
    // Storage mode 0 with both keys' managers disabled: no block is ever swapped out or read back.
    bool KeepsBlocksInMemory() const;
    void SetStorageMode(uint32_t nMode) { m_nStorageMode = nMode; }

    // Which attributes besides the coordinates the points carry. Asked of a cloud without nodes
    // they call the hook and answer true; layer numbers and 16-bit values that are set outside
    // storage mode 1 also call the hook (the flag is still the answer).
    bool HasVectors() const;
    bool HasColours() const;
    bool HasLayerNumbers() const;
    bool HasValue16() const;
    // The four flags as they are, without those checks: for the octree's own blocks, which ask
    // them while a build or a load has leaves before it has nodes.
    GtmEpPointAttributes GetAttributesForQomInternalUse() const;
    // Stores the four attribute flags (as the start of a build does).
    void SetAttributeFlags(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16);

    // Read-only clouds keep their blocks in memory (UnloadAll does nothing).
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
    // Set by Open: the primitive storage is opened read-only and its information left alone.
    bool IsPrimitiveReadOnly() const { return m_bPrimitiveReadOnly; }
    // The storage mode Initialize gives every cloud: the system's setting (0), unless a test
    // switched it (tests only; nothing in the programs calls the setter).
    static uint32_t GetDefaultStorageMode();
    static void SetDefaultStorageMode(uint32_t nMode);
    // Pending points above which a leaf asks to be split (10000).
    uint32_t GetSplitThreshold() const { return m_nSplitThreshold; }
    // The cloud's box: min x, y, z, max x, y, z.
    const float* GetBox() const { return m_box; }
    void SetBox(const float box[6]);

    // The leaf list: Add takes ownership and answers the index, reusing the smallest free slot
    // (a free slot that is not empty: hook, and the leaf is appended instead); Remove destroys the
    // leaf, leaves its slot empty and records it as free (indexes of the others stay; outside the
    // list: hook, false); Get answers null for a negative index or an empty slot, and calls the
    // hook and answers null beyond the list. In storage mode 1 an entry whose record is not loaded
    // yet is loaded first, through its gathered group when it has one. The ForQomInternalUse
    // forms answer null beyond the list without the hook (walks that probe past the end).
    uint32_t AddMospt(std::unique_ptr<GtmEpMospt> pLeaf);
    GtmEpMospt* GetMospt(int64_t iIndex) const;
    GtmEpMospt* GetMosptForQomInternalUse(int64_t iIndex) const;
    bool RemoveMospt(int64_t iIndex);
    const std::set<int32_t>& GetFreeLeafSlots() const { return m_freeLeafSlots; }
    size_t GetMosptCount() const { return m_leaves.size(); }
    // The node list, the same way (nodes are never removed one by one; loaded as the leaves).
    uint32_t AddNode(std::unique_ptr<GtmEpMosptNode> pNode);
    GtmEpMosptNode* GetNode(int64_t iIndex) const;
    GtmEpMosptNode* GetNodeForQomInternalUse(int64_t iIndex) const;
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
    // The octree's growth during a build: node 0 over a new leaf with the flags and the cube (the
    // cloud must have no node yet); splitting a node's leaf into eight children; committing every
    // node and then building the samples of the inner nodes, children first.
    bool CreateRootNode(const GtmEpPointAttributes& attributes, const float cube[6]);
    // CreateRootNode with the four flags (the builder's start).
    bool BeginBuild(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16, const float box[6]);
    // bWithPoints false: a leaf without points is split (the builder's growth before the points).
    // A read-only cloud or a missing node: the failure hook, false.
    bool SplitNode(uint32_t nIndex, bool bWithPoints = true);
    // pCommitted: the nodes whose Commit the caller made already (entry i not 0), which are passed over.
    bool CommitAllNodes(const std::vector<uint8_t>* pCommitted = nullptr);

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
    bool InsertPoints(const NodeIterator& leafNode, uint32_t n, const float* pCoordinates, const float* pVectors,
                      const uint8_t* pColours, const uint8_t* pLayers, const uint16_t* pValues,
                      const GtmEpAdditionalRecord* const* pRecords);
    // Descends from node 0 by the child rule to a leaf node and adds the point there.
    bool InsertPoint(const float afPoint[3], const float* pVector, const uint8_t* pColour, const uint8_t* pLayer,
                     const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord);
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
    void ReservePoint(uint64_t) override { }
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
    virtual bool IsEqual(GtmPointCloud& other);

    // Builds the octree from a reader (no nodes yet, writable): the build, the totals, the source
    // name, the layer-number histogram, then the reader's layers and its Finish.
    bool BuildFromReader(GtmEpPointReader* pReader);
    // Deletes every node and leaf, empties the totals and clears the attribute flags.
    void ClearNodes();
    // The name of the file the cloud was made from (empty: none), kept as the stored property
    // "_OrgFileName_GtmEpPointCloud" (u64 length, then the bytes) in storage mode 1 and in memory
    // only in mode 0; read once and cached. Setting is refused while read-only.
    std::string GetSourceFileName();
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
    virtual bool IsValid();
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

    // ---- persistence (gtmpointcloudfiles.cpp)

    // The folder field, or the process-wide work directory while it is empty.
    std::string GetFolder() const;
    void SetFolder(const std::string& strFolder) { m_strFolder = strFolder; }
    // Where the point storage was found when the cloud was opened, and the name it was opened
    // under (the link target's "<target>.poc" when a link file redirected it).
    const std::string& GetStorageDirectory() const { return m_strStorageDirectory; }
    const std::string& GetOpenedName() const { return m_strOpenedName; }
    // The layer-number file's name, formed once as name + "_layer" (empty until then).
    const std::string& GetNodeDataFileName() const { return m_strNodeDataFileName; }
    // The point storage's 64-byte parameter record as Save last copied it (all zero before).
    const std::array<uint8_t, 64>& GetStorageParameter() const { return m_storageParameter; }
    const GtmPointCloudGatheredIndex& GetGatheredIndex() const { return m_gathered; }
    const std::vector<GtmPointCloudStoredProperty>& GetStoredProperties() const { return m_storedProperties; }
    const std::vector<GtmPointCloudPrimitiveRecord>& GetPrimitiveRecords() const { return m_primitiveRecords; }
    void SetPrimitiveRecords(const std::vector<GtmPointCloudPrimitiveRecord>& records) { m_primitiveRecords = records; }
    GtmEpOutOfCoreManagerKeyOwner* GetPrimitiveKeyOwner() const { return m_pPrimitiveKeyOwner.get(); }
    GtmEpOutOfCoreManagerKeyOwner* GetSecondPrimitiveKeyOwner() const { return m_pSecondPrimitiveKeyOwner.get(); }

    // Storage mode 1 only (else false / nothing): reads the block named by key; writes the bytes
    // as a block (new for a new key, in place for a known one). Storage failures: hook, false.
    bool GetStoredProperty(const std::string& strKey, std::vector<uint8_t>& data);
    bool SetStoredProperty(const std::string& strKey, const std::vector<uint8_t>& data);

    // The basic information (byte record) as the point storage's user data, then the primitive
    // information; the gathered node data and its index; reading them back into empty nodes and
    // leaves. Storage mode other than 1, a storage that refuses, a record that is short or
    // announces more than it holds: GtmArchiveException.
    void WriteBasicInfo(bool bRegatherFull, bool bRegatherPreview);
    void WritePrimitiveInfo();
    void WriteGatheredNodeData(std::vector<uint8_t>& out, bool bRegatherFull, bool bRegatherPreview);
    void ReadBasicInfoAndCreateMospt();
    void ReadGatheredNodeDataIndex(GtmEpByteRecordReader& reader);
    // The layer-number file: every leaf's and node's compressed layer numbers and the histogram.
    // Written to a temporary name in the same folder and renamed over path; false (hook) on any
    // failure, the old file left as it was. Reading: a missing file is true; a file that is
    // short, announces more than it holds or names a missing leaf or node is false (hook).
    bool WriteLayerNumberFile(const std::string& strPath);
    bool ReadLayerNumberFile(const std::string& strPath);
    // folder + "/" + node-data file name.
    bool WriteLayerNumberFileInFolder();

    // folder + "/" + name + "_primitive"; second primitive folder + "/" + name + "_primitive".
    std::string GetPrimitiveFilePath() const;
    std::string GetSecondPrimitiveFilePath() const;
    // A link file: "LINK_TO:", the length L in decimal, ':', L bytes of path; target out, true
    // when it is a link with a non-empty target. A length that is not decimal digits or runs
    // past the file is no link.
    static bool ReadLinkFile(const std::string& strPath, std::string& strTarget);
    // The primitive key owner (or the second one for a working copy), created when missing.
    GtmEpOutOfCoreManagerKeyOwner* PreparePrimitiveStorage(bool bOpening, bool bPrimitiveReadOnly);
    // Attaches the cloud to an existing file set: link, reset, work directory, point storage,
    // primitive storage, basic information, then the layer-number file when a path is given
    // (null: none). The work directory is restored on every way out.
    void Open(const std::string& strName, const char* acLayerNumberFile, bool bReadOnly, bool bPrimitiveReadOnly);
    // Open with folder + "/" + name + "_layer" (an empty name: hook, nothing opened).
    void OpenInFolder(const std::string& strName, bool bReadOnly, bool bPrimitiveReadOnly);
    // Writes every node, leaf and the basic information. Read-only: true from node format 3 on
    // (nothing written), else hook and false. Storage mode 0: true, nothing written. A step
    // that fails: hook, false (GtmArchiveException of the storage pass through).
    bool Save(bool bRegatherFull, bool bRegatherPreview);

    // Checks the links of the node list read from a file: every leaf index names a leaf of the
    // list held by no other node, every first child leaves room for eight children whose parent
    // is the node, the root has no parent and every node is reached from the root exactly once
    // (no cycle). Throws GtmArchiveException (cause badIndex) at the first fault.
    void CheckOctreeLinks() const;

private:
    // The steps of ReadBasicInfoAndCreateMospt: the storage places of the nodes (or leaves), and
    // the primitive information from the primitive storage (none when nothing was stored).
    void ReadStorageEntries(GtmEpByteRecordReader& reader, bool bLeaf);
    void ReadPrimitiveRecords();
    // The steps of WriteGatheredNodeData: the record groups (gathered anew, or those of an earlier save written again
    // with the records of now) and the preview chunks, each a block of its own under its id.
    void WriteGatheredGroups(bool bRegatherFull);
    void WriteGatheredGroup(bool bLeaf, const std::vector<int32_t>& members, uint64_t& nId);
    void WriteGatheredChunks(bool bRegatherPreview);
    void WriteGatheredPreview(bool bLeaf, bool bValues, const std::vector<int32_t>& members, uint64_t& nId);
    // An attribute flag as the public queries answer it (see HasVectors).
    bool AttributeFlag(bool bFlag, bool bStorageModeOneOnly) const;
    friend GtmArchive& operator<<(GtmArchive& ar, const GtmPointCloud& cloud);
    friend GtmArchive& operator>>(GtmArchive& ar, GtmPointCloud& cloud);
    bool BuildSamples(uint32_t nIndex, int iDepth);
    // KeepsBlocksInMemory (no entry is loaded, so the commits of the leaves and the samples of one
    // wave touch only their own blocks) and HoldsThreadsShare: commits and samples run on all threads
    // (else on one thread, in list and tree order).
    bool WorksOnAllThreads();
    // At least GTM_EP_POINTS_FOR_ALL_THREADS points in the leaves, committed or pending; below it
    // the samples are made on the calling thread also when the cloud is in its storage.
    bool HoldsThreadsShare() const;
    // Commit on every node in list order but those committed already; false at the first failure.
    bool CommitNodeList(const std::vector<uint8_t>* pCommitted = nullptr);
    // BuildSamples from node 0; the samples of one wave side by side when WorksOnAllThreads.
    bool BuildAllSamples();
    // The inner nodes in the order BuildSamples builds their samples, each with its wave (one
    // more than the highest wave of its inner children, 0 above leaves only); a fault of the tree
    // that BuildSamples fails at ends the list with GTM_EP_NO_NODE. ListSamples answers the wave
    // above the node (0 for a leaf node), -1 after a fault, -2 when a node is reached twice.
    struct SampleList {
        std::vector<uint32_t> nodes, waves;
        std::vector<uint8_t> seen;
    };
    int64_t ListSamples(uint32_t nIndex, int iDepth, SampleList& list) const;
    // The samples of the list of a cloud whose blocks are swapped to its storage: made on all
    // threads, taken on this one (see there).
    bool BuildSamplesInStorage(const SampleList& list, bool bLayersOnly);
    // Loads the record of an entry of storage mode 1 (through its group first); see GetNode.
    void LoadEntry(GtmEpOutOfCoreData& entry, bool bLeaf, int64_t iIndex) const;
    // The manager of the point key / of the primitive storage in use; null when there is none.
    GtmEpOutOfCoreManager* PointManager() const;
    GtmEpOutOfCoreManager* PrimitiveManager() const;
    // Writes one file-content block of the point storage (0: a new one); GtmArchiveException
    // when the storage refuses.
    void StorePointBlock(uint64_t& nId, const std::vector<uint8_t>& data);
    bool SaveUnlocked(bool bRegatherFull, bool bRegatherPreview);
    void WriteArchiveMode0(GtmArchive& ar) const;
    void ReadArchiveMode0(GtmArchive& ar);
    bool CommitAllNodesUnlocked(const std::vector<uint8_t>* pCommitted);
    // FindPoint, then the point's committed leaf (null, hook: not found or beyond its points).
    GtmEpMospt* FindLeafOfPoint(uint64_t nIndex, NodeIterator* pNode, uint32_t* pLocal);
    // Copies n elements of point nIndex's entry of the leaf array that pGetter answers.
    template <class T> bool ReadPointEntry(uint64_t nIndex, const T* (GtmEpMospt::*pGetter)(), size_t n, T* pOut);
    bool IsWritable() const { return !m_bReadOnly; }
    // The shared procedure of both layer kinds (bWork: node layers).
    bool AddLayer(bool bWork, const std::string& strName, uint32_t nTypeOrSize, uint32_t* pId);
    bool RemoveLayer(bool bWork, uint32_t nId);
    // The layer values of a point in the channels in use, copied into pStore and described by pRecord.
    bool CollectLayerValues(GtmEpMospt& leaf, uint32_t nLocal, std::vector<std::vector<uint8_t>>& store,
                            GtmEpAdditionalRecord& record);

    mutable std::mutex m_mutex;
    bool m_bPrimitiveReadOnly = false;
    std::string m_strStorageDirectory;
    std::string m_strOpenedName;
    std::string m_strFolder;
    std::string m_strNodeDataFileName;
    std::array<uint8_t, 64> m_storageParameter{};
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> m_pPrimitiveKeyOwner;
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> m_pSecondPrimitiveKeyOwner;
    std::vector<GtmPointCloudStoredProperty> m_storedProperties;
    std::vector<GtmPointCloudPrimitiveRecord> m_primitiveRecords;
    GtmPointCloudGatheredIndex m_gathered;
    int32_t m_iSourceFileNameState = -1; // -1 not yet read, 0 none, 1 present
    std::set<int32_t> m_freeLeafSlots;
    bool m_bOutOfCore;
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

// The archive form inside a multi-point element (after its implementation kind 1): in storage
// mode 0 the nodes, two flags, the point layers and the irregular-cells flag; in storage mode 1
// the cloud's name (Save first; a failed save raises GtmArchiveException), and on reading the
// cloud opens itself when the file folder + "/" + name exists. Other modes: hook, nothing.
GtmArchive& operator<<(GtmArchive& ar, const GtmPointCloud& cloud);
GtmArchive& operator>>(GtmArchive& ar, GtmPointCloud& cloud);

} // namespace gtl
