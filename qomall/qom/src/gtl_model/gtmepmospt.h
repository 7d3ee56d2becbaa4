// An octree leaf: the container of one node's points.
//
// Holds the committed points in level order (with their level table), the pending points added
// since the last commit (with 64-bit identifiers that stay parallel to the points after a merge
// until ClearPointIdentifiers), a removal flag per point, two additional-data sets (kept with the
// leaf under the point key; work data under the work key) and a cell index. Box and working box
// are cubes (min x, y, z, max x, y, z); pending points grow the working box, a commit copies it
// into the box. The leaf itself is an out-of-core block under the point key whose stored
// contents are its record (164 bytes at node format 0, 168 at 1, 172 at 2, 176 from 3 on).
// Ownership: the cloud's leaf list owns the leaf; the leaf owns its blocks and points at the
// cloud (not owned). Failures call GtmEpFailureHook and answer false, null or -1; only the
// archive body (operators of GtmEpMosptNode) throws GtmArchiveException.
#pragma once

#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodeexpointdata.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodepointdata.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodepointdataforwork.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodesearchdata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoreadditionaldata.h"

#include <cstdint>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmPointCloud;

// The identifier of a point added by an edit to a leaf that holds reader identifiers: none.
constexpr uint64_t GTM_EP_NO_POINT_IDENTIFIER = ~uint64_t{0};

// Per-point additional data handed to AddPoint / SetAdditionalRecord: for each set, parallel
// lists of channel ids, tags (negative: none) and data pointers (null: none).
struct GtmEpAdditionalRecord {
    struct Channels {
        std::vector<uint32_t> ids;
        std::vector<int8_t> tags;
        std::vector<const void*> data;
    };
    Channels kept;
    Channels work;
};

// The four attribute flags of a leaf.
struct GtmEpPointAttributes {
    bool bNormals = false;
    bool bColours = false;
    bool bLayers = false;
    bool bValues = false;
};

// The points the builder hands to one leaf at once: parallel arrays as a pending block holds them
// (the attributes the leaf has; identifiers of the points that carry one, in order).
struct GtmEpPendingPoints {
    GtmEpPointVector<float> coordinates;
    GtmEpPointVector<float> normals;
    GtmEpPointVector<uint8_t> colours;
    GtmEpPointVector<uint8_t> layers;
    GtmEpPointVector<uint16_t> values;
    GtmEpPointVector<uint64_t> ids;
};

// Checks shared by leaves and samples: every point inside the box widened on each side by a tenth
// of its extent; every normal of squared length 0.99 to 1.01; arrays of n points (normals none or
// 3n floats, colours none or 4n bytes, layer numbers and 16-bit values none or n).
bool GtxEpArePointsInBox(const GtmEpPointVector<float>& coordinates, const float box[6]);
bool GtxEpAreNormalsUnit(const GtmEpPointVector<float>& normals);
bool GtxEpDoArraysFit(uint64_t n, size_t nNormalFloats, size_t nColourBytes, size_t nLayers, size_t nValues);

// Record sizes of a leaf and of a node by node format.
uint64_t GtxEpLeafRecordSize(int64_t iFormat);
uint64_t GtxEpNodeRecordSize(int64_t iFormat);

class GtmEpMospt : public GtmEpOutOfCoreData {
public:
    GtmEpMospt(GtmPointCloud* pCloud, const GtmEpPointAttributes& attributes, const float box[6], uint32_t nPointKey,
               uint32_t nWorkKey);
    ~GtmEpMospt() override;

    // A new leaf in the cloud's list with box and working box from the argument; its index.
    static uint32_t CreateMospt(GtmPointCloud* pCloud, const GtmEpPointAttributes& attributes, const float box[6],
                                uint32_t nPointKey, uint32_t nWorkKey);
    // An empty leaf (zero box, no attributes) to be filled from a record or the archive; its index.
    static uint32_t CreateEmptyMospt(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey);

    // Out-of-core slots: the record is read from the buffer (or storage when null or empty) and
    // written to storage; a cloud not kept in its out-of-core file, a stored size or buffer length
    // other than the record size of the node format, or a failed read: hook, false, fields kept.
    bool OnReadFromStorage() override;
    bool OnReadFromBuffer(const std::vector<uint8_t>* pBuffer) override;
    bool OnWriteToStorage() override;
    bool OnFreeContents() override { return true; }
    // Builds the record into pOut (resized to the record size), or writes it to storage when null.
    bool WriteRecord(std::vector<uint8_t>* pOut);

    // The leaf's checks (boxes, point arrays, level table, additional data, flags, pending points,
    // search data); the cube check of the box only calls the hook.
    bool IsValid();
    // Same box, flag count, point arrays, kept additional data, attribute flags, uniform layer.
    bool IsEqual(GtmEpMospt& other);

    // Quantised preview and 16-bit values of the committed points (over the box).
    bool EncodeQuantisedPoints(std::vector<uint8_t>& out) { return m_pointData.EncodeQuantisedPoints(m_box, out); }
    bool EncodeValue16(std::vector<uint8_t>& out) { return m_pointData.EncodeValue16(out); }
    // Drops every block of the leaf from memory (not for a read-only cloud; a cloud not kept in
    // its out-of-core file: hook, false).
    bool UnloadAll();

    const float* GetBox() const { return m_box; }
    const float* GetWorkingBox() const { return m_workBox; }
    void GetLevelTable(uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]) const;
    // The level table's last word.
    uint32_t GetTotalPointCount() const { return m_levelTable[GTM_EP_LEVEL_TABLE_WORDS - 1]; }
    const GtmEpPointAttributes& GetAttributes() const { return m_attributes; }
    int32_t GetUniformLayerNumber() const { return m_iUniformLayer; }
    void SetUniformLayerNumber(int32_t iLayer) { m_iUniformLayer = iLayer; }
    // The arrays of the committed points (loaded first); null (hook) when the leaf lacks the
    // attribute or the array is empty.
    const float* GetCoordinates();
    const float* GetNormalVectors();
    const uint8_t* GetColours();
    const uint8_t* GetLayerNumbers();
    const uint16_t* GetValues16();
    const uint64_t* GetPointIdentifiers();
    // Frees the identifiers of the pending block.
    void ClearPointIdentifiers();

    // Additional data: kept (with the leaf) and work sets.
    bool CreateKeptData(uint32_t nId, uint32_t nType);
    bool CreateWorkData(uint32_t nId, int32_t iElementSize);
    bool RemoveKeptData(uint32_t nId);
    bool RemoveWorkData(uint32_t nId);
    const uint8_t* GetKeptDataPtr(uint32_t nId, uint32_t nIndex);
    const uint8_t* GetWorkDataPtr(uint32_t nId, uint32_t nIndex);
    bool GetKeptDataSize(uint32_t nId, int32_t* pSize);
    bool GetWorkDataSize(uint32_t nId, int32_t* pSize);
    bool GetKeptDataType(uint32_t nId, uint32_t* pType);
    int32_t GetKeptDataTag(uint32_t nId, uint32_t nIndex);
    int32_t GetWorkDataTag(uint32_t nId, uint32_t nIndex);
    bool ClearAllWorkData(uint32_t nId);

    // Edits. AddPoint appends a pending point (attributes the leaf has must be given; identifier
    // optional); needsSplit tells whether the pending points exceed the cloud's split threshold.
    bool AddPoint(const float coordinates[3], const float* pNormal, const uint8_t* pColour, const uint8_t* pLayer,
                  const uint16_t* pValue, bool* pNeedsSplit, const uint64_t* pIdentifier,
                  const GtmEpAdditionalRecord* pRecord);
    // Grows the working box to a cube holding the point, then AddPoint without identifier
    // (GTM_EP_NO_POINT_IDENTIFIER while the leaf holds identifiers).
    bool AddPointGrowBox(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                         const uint8_t* pLayer, const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord,
                         bool* pBoxGrew);
    // Sets the additional data of an existing point (as AddPoint does for a new one).
    bool SetAdditionalRecord(uint32_t nIndex, const GtmEpAdditionalRecord* pRecord);
    // Moves the pending points of a leaf without committed points into eight new leaves, one per
    // octant of the box; their indexes out.
    bool SplitPending(uint32_t leafIndexes[8]);
    // The same eight new leaves for a leaf that has neither pending nor committed points (the
    // builder, which hands the points over once the octree is grown).
    bool SplitEmpty(uint32_t leafIndexes[8]);
    // Takes the points as the pending points of a leaf that has none (and no committed ones):
    // what AddPoint of each point in turn would leave, the arrays swapped in (points left empty).
    bool TakePendingPoints(GtmEpPendingPoints& points);
    // Sets the removal flag of point nIndex; an index beyond the flags fails.
    bool MarkPointRemoved(uint32_t nIndex);
    // Drops the flagged points, merges the pending ones and reorders the leaf by level. With
    // pInOrder, the pending points of a leaf that had none are in level order already: pInOrder
    // is the order they were put in (GtxEpOrderByLevel of the points as they came) and its table.
    bool CommitEdits(const GtmEpLevelOrder* pInOrder = nullptr);
    // Puts the points in level order; sourceIndexes[i] is the index point i's additional data had.
    // With pInOrder the points are in that order already (only the additional data are moved).
    bool ReorderByLevel(const std::vector<uint32_t>& sourceIndexes, const GtmEpLevelOrder* pInOrder = nullptr);

    // The blocks, for the node, the builder and checks.
    GtmEpMosptNodePointData& GetPointData() { return m_pointData; }
    GtmEpMosptNodeExPointData& GetPendingData() { return m_pending; }
    GtmEpMosptNodePointDataForWork& GetRemovalFlags() { return m_flags; }
    GtmEpMosptNodeSearchData& GetSearchData() { return m_search; }
    GtmEpOutOfCoreAdditionalData& GetKeptAdditionalData() { return m_kept; }
    GtmEpOutOfCoreAdditionalData& GetWorkAdditionalData() { return m_work; }
    GtmPointCloud* GetCloud() const { return m_pCloud; }
    uint32_t GetPointKey() const { return m_nPointKey; }
    uint32_t GetWorkKey() const { return m_nWorkKey; }

    // The leaf's part of the node's archive form (box, flag count, arrays, level table,
    // additional data, two flags); reading checks every count against the stream and the arrays
    // against each other and throws GtmArchiveException.
    void WriteArchiveBody(GtmArchive& ar);
    void ReadArchiveBody(GtmArchive& ar);

private:
    bool CloudInStorage() const;
    // The record's fields in record order, read or written by the walker (gtmeprecord.h).
    template <class Io> void RecordFields(Io& io, int64_t iFormat);
    const GtmEpPointVector<uint8_t>& Layers();
    bool ApplyRecord(uint32_t nIndex, const GtmEpAdditionalRecord& record);
    // The eight leaves of the octants of the box (this leaf's flags, keys and uniform layer).
    bool CreateOctantLeaves(uint32_t leafIndexes[8], GtmEpMospt* children[8]);

    GtmPointCloud* m_pCloud;
    float m_box[6];
    float m_workBox[6];
    int32_t m_iUniformLayer = -1;
    GtmEpMosptNodePointData m_pointData;
    GtmEpMosptNodePointDataForWork m_flags;
    uint32_t m_levelTable[GTM_EP_LEVEL_TABLE_WORDS] = {};
    GtmEpOutOfCoreAdditionalData m_kept;
    GtmEpOutOfCoreAdditionalData m_work;
    GtmEpPointAttributes m_attributes;
    GtmEpMosptNodeExPointData m_pending;
    GtmEpMosptNodeSearchData m_search;
    bool m_bFineGrid = false;
    uint32_t m_nPointKey;
    uint32_t m_nWorkKey;
};

} // namespace gtl
