// An octree node: a cube of the cloud's octree that either names a leaf (GtmEpMospt) holding its
// points, or, as an inner node, holds a level-of-detail sample drawn from its eight children.
//
// Nodes live in the cloud's node list (node 0 the root, parent 0xFFFFFFFF; a node's eight
// children are consecutive entries from its first child on). The node names its leaf by index
// in the cloud's leaf list and releases it (removes it from the list) when it is destroyed or
// split. The node is an out-of-core block under the point key whose stored contents are its
// record (124 bytes, 128 from node format 3 on). Failures call GtmEpFailureHook and answer false,
// null or -1; only the archive operators throw (GtmArchiveException).
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmospt.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace gtl {

constexpr uint32_t GTM_EP_NO_NODE = 0xFFFFFFFF;

class GtmEpMosptNode : public GtmEpOutOfCoreData {
public:
    GtmEpMosptNode(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey);
    // Releases the node's leaf.
    ~GtmEpMosptNode() override;

    // A node over an existing leaf (centre and half size from the leaf's box, the half size from
    // its x extent; radius sqrt(3 h^2)); its index. A missing leaf: hook, zero geometry.
    static uint32_t CreateNodeForMospt(GtmPointCloud* pCloud, uint32_t nParent, int32_t iLeaf, uint32_t nPointKey,
                                       uint32_t nWorkKey);
    // A new leaf and a node over it (the root: parent 0xFFFFFFFF); the node.
    static GtmEpMosptNode* CreateNodeWithNewMospt(GtmPointCloud* pCloud, uint32_t nParent,
                                                  const GtmEpPointAttributes& attributes, const float box[6],
                                                  uint32_t nPointKey, uint32_t nWorkKey);
    // A node to be filled from a record or the archive; its index.
    static uint32_t CreateEmptyNode(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey);

    // Out-of-core slots and the record, as the leaf's.
    bool OnReadFromStorage() override;
    bool OnReadFromBuffer(const std::vector<uint8_t>* pBuffer) override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override { return true; }
    bool WriteRecord(std::vector<uint8_t>* pOut);

    // The node's checks (its leaf, geometry, child links, sample); see docs/point-cloud.md.
    bool IsValid();
    // Equal leaves (or none), centre, half size, radius, parent, first child, uniform layer.
    bool IsEqual(GtmEpMosptNode& other);

    // The leaf, or null. HasPoints: a leaf, or a sample.
    GtmEpMospt* GetMospt() const;
    bool HasPoints() const { return m_iLeaf >= 0 || m_bHasSample; }
    int32_t GetMosptIndex() const { return m_iLeaf; }
    // Names a leaf; refused (hook, false) when the node already has one.
    bool SetMosptIndex(int32_t iLeaf);
    // Removes the leaf from the cloud's list; the node keeps no leaf.
    void ReleaseMospt();

    // The leaf's box, or centre +- radius.
    void GetBox(float box[6]) const;
    void GetLevelTable(uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]) const;
    uint32_t GetTotalPointCount() const;
    // The first n points of the leaf, or of the sample; false when the node has neither.
    bool CopyPoints(uint32_t n, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                    uint16_t* pValues);
    bool EncodeQuantisedPoints(std::vector<uint8_t>& out);
    bool EncodeValue16(std::vector<uint8_t>& out);
    // Drops the sample from memory (as the leaf's UnloadAll).
    bool UnloadAll();

    // Forwarders to the leaf (hook and null/false/-1 without one; the create, remove and clear
    // operations succeed doing nothing without one).
    const float* GetCoordinates();
    const float* GetNormalVectors();
    const uint8_t* GetColours();
    const uint8_t* GetLayerNumbers();
    const uint16_t* GetValues16();
    const uint64_t* GetPointIdentifiers();
    bool ClearPointIdentifiers();
    bool CreateKeptData(uint32_t nId, uint32_t nType);
    bool CreateWorkData(uint32_t nId, int32_t iElementSize);
    bool RemoveKeptData(uint32_t nId);
    bool RemoveWorkData(uint32_t nId);
    bool ClearAllWorkData(uint32_t nId);
    const uint8_t* GetKeptDataPtr(uint32_t nId, uint32_t nIndex);
    const uint8_t* GetWorkDataPtr(uint32_t nId, uint32_t nIndex);
    bool GetKeptDataSize(uint32_t nId, int32_t* pSize);
    bool GetWorkDataSize(uint32_t nId, int32_t* pSize);
    bool GetKeptDataType(uint32_t nId, uint32_t* pType);
    int32_t GetKeptDataTag(uint32_t nId, uint32_t nIndex);
    int32_t GetWorkDataTag(uint32_t nId, uint32_t nIndex);

    // Edits. AddPoint (single points): grows the extended radius and the leaf's working box.
    bool AddPoint(const float coordinates[3], const float* pNormal, const uint8_t* pColour, const uint8_t* pLayer,
                  const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord, bool* pBoxGrew);
    // AddPoint of the leaf for the builder (needsSplit and identifier passed on).
    bool AddPointForBuild(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                          const uint8_t* pLayer, const uint16_t* pValue, bool* pNeedsSplit,
                          const uint64_t* pIdentifier);
    // Splits the leaf's pending points into eight new children (consecutive node indexes out);
    // the node releases its leaf and records its first child. bWithPoints false: the leaf must
    // hold no points at all (SplitEmpty) and the children get none.
    bool Split(uint32_t nNodeIndex, uint32_t childIndexes[8], bool bWithPoints = true);
    // The builder's points of the whole leaf at once (TakePendingPoints of the leaf); marks the node dirty.
    bool TakePendingPointsForBuild(GtmEpPendingPoints& points);
    bool MarkPointRemoved(uint32_t nIndex);
    bool SetAdditionalRecord(uint32_t nIndex, const GtmEpAdditionalRecord* pRecord);
    // radius := extended radius, then the leaf's CommitEdits (pInOrder: see there).
    bool Commit(const GtmEpLevelOrder* pInOrder = nullptr);
    // Builds the sample of an inner node from the first points (levels 1 to 6) of its children:
    // MakeSample, then TakeSample.
    bool BuildSampleFromChildren(bool bLayersOnly, GtmEpMosptNode* children[8], bool bHasNormals, bool bHasColours,
                                 bool bHasLayers, bool bHasValues);
    // A sample made from the children and not yet taken by the node.
    struct MadeSample {
        bool bTake = false; // false: the node has a leaf, there is nothing to take
        uint32_t levelTable[GTM_EP_LEVEL_TABLE_WORDS] = {};
        uint32_t nStored = 0;
        GtmEpPointVector<float> coordinates, normals;
        GtmEpPointVector<uint8_t> colours, layers;
        GtmEpPointVector<uint16_t> values;
    };
    // The first step: the children's points in level order. It reads the children only (their
    // blocks as they are, in memory or stored, loading none) and no block of this node's, so the
    // samples of nodes that are not each other's children are made side by side.
    bool MakeSample(bool bLayersOnly, GtmEpMosptNode* children[8], bool bHasNormals, bool bHasColours, bool bHasLayers,
                    bool bHasValues, MadeSample& made);
    // The second step: the node's sample block is loaded (which may swap another block out) and
    // takes the made arrays.
    bool TakeSample(bool bLayersOnly, bool bHasLayers, bool bHasValues, MadeSample& made);

    const float* GetCentre() const { return m_centre; }
    float GetHalfSize() const { return m_fHalfSize; }
    float GetRadius() const { return m_fRadius; }
    float GetExtendedRadius() const { return m_fExtendedRadius; }
    uint32_t GetParentIndex() const { return m_nParent; }
    uint32_t GetFirstChildIndex() const { return m_nFirstChild; }
    void SetFirstChildIndex(uint32_t n) { m_nFirstChild = n; }
    // The node's own uniform layer number (-1: not uniform).
    int32_t GetUniformLayerNumber() const { return m_iUniformLayer; }
    void SetUniformLayerNumber(int32_t i) { m_iUniformLayer = i; }
    bool HasSample() const { return m_bHasSample; }
    GtmEpMosptNodeExPointData& GetSample() { return m_sample; }
    GtmPointCloud* GetCloud() const { return m_pCloud; }

private:
    friend GtmArchive& operator<<(GtmArchive& ar, const GtmEpMosptNode& node);
    friend GtmArchive& operator>>(GtmArchive& ar, GtmEpMosptNode& node);
    bool CloudInStorage() const;
    // The record's fields in record order, read or written by the walker (gtmeprecord.h).
    template <class Io> void RecordFields(Io& io, int64_t iFormat);
    GtmEpMospt* LeafOrFail() const;
    template <class Result, class... Params, class... Args>
    Result FromLeaf(Result (GtmEpMospt::*pfnMember)(Params...), std::type_identity_t<Result> fallback,
                    Args... args) const;

    GtmPointCloud* m_pCloud;
    int32_t m_iLeaf = -1;
    float m_centre[3] = {0, 0, 0};
    float m_fHalfSize = 0;
    float m_fRadius = 0;
    float m_fExtendedRadius = 0;
    uint32_t m_nParent = GTM_EP_NO_NODE;
    uint32_t m_nFirstChild = GTM_EP_NO_NODE;
    int32_t m_iUniformLayer = -1;
    uint32_t m_nPointKey;
    uint32_t m_nWorkKey;
    bool m_bHasSample = false;
    GtmEpMosptNodeExPointData m_sample;
    uint32_t m_levelTable[GTM_EP_LEVEL_TABLE_WORDS] = {};
};

// The archive form of a node with its leaf (a cloud kept in the archive, node format 0). Reading
// refuses counts that do not fit the stream or each other, flags other than 0 or 1, indexes
// beyond 32 bits and level tables that do not describe the points (GtmArchiveException).
GtmArchive& operator<<(GtmArchive& ar, const GtmEpMosptNode& node);
GtmArchive& operator>>(GtmArchive& ar, GtmEpMosptNode& node);

} // namespace gtl
