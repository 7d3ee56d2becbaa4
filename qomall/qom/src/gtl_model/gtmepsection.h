// One section of a sectioned triangle mesh: up to 32767 vertices, edges and triangles with their
// connectivity, coordinates, per-kind additional data and work data, bounding box, live counters,
// tree links and per-kind index lists.
//
// Kinds: 0 vertex, 1 edge, 2 triangle. A primitive's global index is section index x 32768 +
// local index. Inside a section, a triangle's edges and an edge's triangles are 16-bit
// references (GtmEpDecodeRef16): 0..32767 local, -30000..-1 an entry of the far-reference table,
// -30001 none, -30002 free, -30100 and below a list marker (an edge's triangles are its reference
// list). Triangle and edge vertex slots are 32-bit: the low 16 bits, signed, are a local vertex.
// A triangle or edge is in use when its first slot is not 0; a vertex record when its incident
// edge is not -30002; a live vertex whose link is positive was merged into the vertex it names.
//
// The section belongs to its multi-section (owner, not owned); the records own their reference
// lists, which come from the process-wide pools. Failures call GtmEpFailureHook and answer false;
// the archive operators raise GtmArchiveException for truncated or inconsistent input.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcoreadditionaldata.h"
#include "qomall/qom/src/gtl_model/gtmepreflistpool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace gtl {

class GtmArchive;
class GtmEpMultiSection;

constexpr int16_t GTM_EP_REF_NONE = -30001;
constexpr int16_t GTM_EP_REF_FREE = -30002;
constexpr int16_t GTM_EP_REF_LIST_MARKER = -30100; // this value and below
constexpr int64_t GTM_EP_LOCAL_LIMIT = 32768; // local indexes 0..32767
constexpr int64_t GTM_EP_MAX_RECORDS = 32767; // local 32767 is the iteration end marker
constexpr float GTM_EP_FLOAT_MAX = 3.4028235e38f;

inline bool GtmEpIsListMarker(int64_t r)
{
    return r <= GTM_EP_REF_LIST_MARKER;
}
// Local vertex of a 32-bit vertex slot: its low 16 bits, signed.
inline int16_t GtmEpSlotVertex(uint32_t nSlot)
{
    return static_cast<int16_t>(nSlot & 0xFFFF);
}

struct GtmEpTriangleRecord {
    std::array<int16_t, 3> aEdges{GTM_EP_REF_FREE, GTM_EP_REF_FREE, GTM_EP_REF_FREE};
};

// An edge; owns its reference list (from the edge pool), which it has exactly when its first
// triangle is the list marker.
struct GtmEpEdgeRecord {
    GtmEpRefList* pList = nullptr;
    int16_t iFirstTriangle = GTM_EP_REF_FREE;
    int16_t iSecondTriangle = GTM_EP_REF_FREE;

    GtmEpEdgeRecord() = default;
    GtmEpEdgeRecord(const GtmEpEdgeRecord& other);
    GtmEpEdgeRecord(GtmEpEdgeRecord&& other) noexcept;
    GtmEpEdgeRecord& operator=(const GtmEpEdgeRecord& other);
    GtmEpEdgeRecord& operator=(GtmEpEdgeRecord&& other) noexcept;
    ~GtmEpEdgeRecord();
};

// A vertex; owns its reference list (from the vertex pool) when the pointer is set.
struct GtmEpVertexRecord {
    uint64_t nCachedRepresentative = 0; // 0: not yet found
    int64_t iLink = 0; // > 0: merged into that vertex; <= 0: its own representative
    int64_t iIncidentEdge = GTM_EP_REF_FREE;
    GtmEpRefList* pList = nullptr;

    GtmEpVertexRecord() = default;
    GtmEpVertexRecord(const GtmEpVertexRecord& other);
    GtmEpVertexRecord(GtmEpVertexRecord&& other) noexcept;
    GtmEpVertexRecord& operator=(const GtmEpVertexRecord& other);
    GtmEpVertexRecord& operator=(GtmEpVertexRecord&& other) noexcept;
    ~GtmEpVertexRecord();
};

// A bounding box: min x, y, z, max x, y, z.
using GtmEpBox = std::array<float, 6>;
inline GtmEpBox GtmEpEmptyBox()
{
    return {GTM_EP_FLOAT_MAX,  GTM_EP_FLOAT_MAX,  GTM_EP_FLOAT_MAX,
            -GTM_EP_FLOAT_MAX, -GTM_EP_FLOAT_MAX, -GTM_EP_FLOAT_MAX};
}

class GtmEpSection {
public:
    GtmEpSection();
    virtual ~GtmEpSection();
    GtmEpSection(const GtmEpSection&) = delete;
    GtmEpSection& operator=(const GtmEpSection&) = delete;

    // Decodes a 16-bit reference of this section (own index ownIndex) to a global index; -1 for
    // none, free, a list marker or a far reference without table entry.
    int64_t DecodeRef16(int16_t r, int64_t iOwnIndex) const;

    bool CreateAdditionalData(uint32_t nKind, uint32_t nId, uint32_t nType);
    bool CreateWorkData(uint32_t nKind, uint32_t nId, int32_t iElementSize);
    bool RemoveAdditionalData(uint32_t nKind, uint32_t nId);
    bool RemoveWorkData(uint32_t nKind, uint32_t nId);
    const uint8_t* GetAdditionalDataPtr(uint32_t nKind, uint16_t nLocal, uint32_t nId);
    bool GetAdditionalDataType(uint32_t nKind, uint32_t nId, uint32_t* pType);
    bool GetWorkDataSize(uint32_t nKind, uint32_t nId, int32_t* pSize);
    bool ClearAllWorkData(uint32_t nKind, uint32_t nId);
    // Empties every kind's work data (count 0, no channels).
    void ClearWorkData();

    // Own index = index; parent and children -1.
    void SetIndex(int64_t iIndex);
    void ClearIndexLists();
    // Appends this section's index and those of every section below it, in pre-order.
    bool CollectSubtreeIndexes(std::vector<int64_t>& indexes) const;
    // Recomputes the box and then the live counters.
    bool Refresh(int64_t iOwnIndex);
    bool RecomputeBoundingBox();
    void RecountLivePrimitives(int64_t iOwnIndex);
    // Copies everything but owner, owner element, index lists and work-data cache state.
    bool CopyTo(GtmEpSection& target);

    // Section consistency and equality; need the owner to resolve vertices.
    virtual bool IsValid(int64_t iOwnIndex);
    virtual bool IsEqual(GtmEpSection& other, int64_t iOwnIndex);

    // Fields (plain data of the mesh; the multi-section and the access layer work on them).
    GtmEpMultiSection* m_pOwner = nullptr;
    std::vector<GtmEpTriangleRecord> m_triangles;
    std::vector<GtmEpEdgeRecord> m_edges;
    std::vector<GtmEpVertexRecord> m_vertices;
    std::vector<int64_t> m_farRefs;
    std::vector<float> m_floatCoords;
    std::vector<double> m_doubleCoords;
    std::vector<uint32_t> m_triangleSlots;
    std::vector<uint32_t> m_edgeSlots;
    std::array<uint16_t, 3> m_aLiveCounts{0, 0, 0}; // vertices, edges, triangles
    std::array<uint16_t, 4> m_aReserved{0, 0, 0, 0};
    GtmEpBox m_box = GtmEpEmptyBox();
    bool m_bBoxOutOfDate = false;
    std::array<std::unique_ptr<GtmEpOutOfCoreAdditionalData>, 3> m_additionalData;
    std::array<std::unique_ptr<GtmEpOutOfCoreAdditionalData>, 3> m_workData;
    int64_t m_iOwnIndex = -1;
    int64_t m_iParent = -1;
    int64_t m_iFirstChild = -1;
    int64_t m_iSecondChild = -1;
    std::array<bool, 3> m_abIndexPresent{false, false, false};
    std::array<std::vector<std::pair<float, float>>, 3> m_rangeLists;
    std::array<std::vector<uint16_t>, 3> m_orderLists;
    std::array<std::vector<uint16_t>, 3> m_bucketLists;
    void* m_pOwnerElement = nullptr;
    bool m_bBound = false;

    bool IsTriangleInUse(size_t i) const
    {
        return i < m_triangles.size() && m_triangleSlots.size() > 3 * i && m_triangleSlots[3 * i] != 0;
    }
    bool IsEdgeInUse(size_t i) const
    {
        return i < m_edges.size() && m_edgeSlots.size() > 2 * i && m_edgeSlots[2 * i] != 0;
    }
    bool IsVertexLive(size_t i) const
    {
        return i < m_vertices.size() && m_vertices[i].iIncidentEdge != GTM_EP_REF_FREE;
    }
    size_t GetRecordCount(uint32_t nKind) const;
};

// The section's archive form (fields in order: records of each kind, far references, both
// coordinate arrays, both slot arrays, counters, box, box flag, additional data, tree links,
// index lists). Reading checks every count against the bytes left and refuses records that
// the rest of the mesh code could not follow safely (GtmArchiveException, cause generic).
GtmArchive& operator>>(GtmArchive& ar, GtmEpSection*& pSection);
GtmArchive& operator<<(GtmArchive& ar, GtmEpSection* const& pSection);

// Bytes a section's archive form takes at least.
uint64_t GtmEpMinSectionArchiveBytes(const GtmArchive& ar);

} // namespace gtl
