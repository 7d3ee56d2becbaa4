// Access, iteration and the work data of a sectioned triangle mesh, by global index.
//
// The mesh's layers (primitive access, primitive operation, iterative access) are one class
// here: accessors and iterators resolve global indexes to records, follow merged vertices to
// their representative, answer incidence queries, manage the named work-data and additional-data
// channels across all sections, check the whole mesh (`IsValid`) and read and write it.
// Iterators visit sections in tree order and, inside a section, slots in order; the vertex
// iterator visits live representatives only. Accessors and iterators hold raw pointers and are
// valid while the mesh is neither changed nor read nor destroyed.
// Failures call GtmEpFailureHook and answer false, null, 0, -1 or the empty accessor.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmultisection.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gtl {

class GtmPolygonVolume;

// A primitive found by global index; empty (all zero) when nothing was found.
struct GtmEpPrimitiveRef {
    const class GtmEpMultiTriangle* pMesh = nullptr;
    GtmEpSection* pSection = nullptr;
    uint64_t nSectionIndex = 0;
    uint16_t nLocalIndex = 0;
    void* pRecord = nullptr;
    bool IsEmpty() const { return pRecord == nullptr; }
    int64_t GetGlobalIndex() const { return static_cast<int64_t>(nSectionIndex) * GTM_EP_LOCAL_LIMIT + nLocalIndex; }
    GtmEpVertexRecord* Vertex() const { return static_cast<GtmEpVertexRecord*>(pRecord); }
};

// The process-wide hook told about a changed section bound to an element (its owner element).
using GtmEpSectionChangedHook = void (*)(void* pOwnerElement);
extern GtmEpSectionChangedHook GtmEpSectionChanged;

// "GTM_EP_WORK_DATA_CACHE_SIZE_%ld" of the element size: the name of a released work channel.
std::string GtxMakeEpWorkDataCacheSizeKey(long nElementSize);

class GtmEpMultiTriangle : public GtmEpMultiSection {
public:
    GtmEpMultiTriangle() = default;
    ~GtmEpMultiTriangle() override = default;

    // Creates the section elements of a mesh that belongs to a volume (the element model's hook).
    virtual bool OnCreate(GtmPolygonVolume* pVolume);
    // Gives two new sections their elements (the element model's hook).
    virtual bool OnSectionsAdded(int64_t iFirst, int64_t iSecond) = 0;

    GtmEpPrimitiveRef GetVertexRef(int64_t g) const;
    GtmEpPrimitiveRef GetEdgeRef(int64_t g) const;
    GtmEpPrimitiveRef GetTriangleRef(int64_t g) const;
    GtmEpPrimitiveRef GetRepresentativeVertex(const GtmEpPrimitiveRef& vertex) const;
    void StepVertexLink(GtmEpPrimitiveRef& vertex) const;
    // The representative of a live vertex g (cached in g's record).
    int64_t ResolveVertexIndex(int64_t g) const { return ResolveVertexIndexChecked(g); }
    bool GetVertexCoordAsFloat(int64_t g, float* pXyz) const;
    bool GetTriangleVertexIndex(int64_t g, int64_t* pOut, bool bResolve) const;
    bool GetEdgeVertexIndex(int64_t g, int64_t* pOut, bool bResolve) const;
    bool GetEdgeTriangleIndex(int64_t g, std::vector<int64_t>& triangles) const;
    // Edges (and triangles) around vertex g; walks end after as many steps as the mesh has edge slots.
    bool GetVertexIncidence(int64_t g, std::vector<int64_t>& edges, std::vector<int64_t>* pTriangles) const;
    // Counts the edges of the fan around a vertex from an edge; nonManifold set at a listed edge of 3+ triangles.
    bool WalkVertexFan(int64_t iVertex, int64_t iStartEdge, int64_t* pEdgeCount, bool* pNonManifold) const;

    bool CreateWorkData(uint32_t nKind, const char* acName, int32_t iElementSize, uint32_t* pId);
    bool ReleaseWorkData(uint32_t nKind, uint32_t nId);
    bool FindWorkData(uint32_t nKind, const char* acName, uint32_t* pId) const;
    bool FindAdditionalData(uint32_t nKind, const char* acName, uint32_t* pId) const;
    bool GetWorkDataSize(uint32_t nKind, uint32_t nId, int32_t* pSize) const;
    bool GetAdditionalDataType(uint32_t nKind, uint32_t nId, uint32_t* pType) const;
    const uint8_t* GetAdditionalDataPtr(uint32_t nKind, int64_t g, uint32_t nId) const;
    bool CopyAdditionalData(uint32_t nKind, int64_t g, uint32_t nId, void* pBytes) const;

    // Clears the section's index lists (unless kept) and tells a bound section's element.
    bool NotifySectionChanged(int64_t iSection, bool bKeepIndexLists);
    // Marks the edit journal changed and notifies every section.
    void OnGeometryChanged();
    bool IsGeometryChanged() const { return m_bJournalChanged; }

    // Makes sure of the three sequential-index work channels when they are wanted.
    void EnsureSequentialIndex();
    bool m_bSequentialIndexWanted = false;
    std::array<uint32_t, 3> m_aSequentialChannels{0, 0, 0}; // triangles, edges, vertices
    std::array<bool, 6> m_abSequentialRebuild{true, true, true, true, true, true};
    std::array<std::vector<std::vector<int64_t>>, 3> m_sequentialTables;

    bool IsValid() override;

    // Reads the body (with the section records when bWithSections), points the sections here,
    // resets the edit journal and makes sure of the sequential index.
    void ReadMesh(GtmArchive& ar, bool bWithSections);
    void WriteMesh(GtmArchive& ar, bool bWithSections);

    // Whether global index g names a slot that the iterator of the kind visits.
    bool Qualifies(uint32_t nKind, int64_t g) const;
    // The next qualifying global index after g in iteration order, or the end marker.
    int64_t Advance(uint32_t nKind, int64_t g) const;
    int64_t BeginIndex(uint32_t nKind) const { return Qualifies(nKind, 0) ? 0 : Advance(nKind, 0); }

private:
    GtmEpPrimitiveRef Ref(uint32_t nKind, int64_t g) const;
    // The triangles of an edge (its two references, or its list), decoded.
    void EdgeTriangles(int64_t g, std::vector<int64_t>& triangles) const;
    uint64_t TotalRecords(uint32_t nKind) const;
    bool CheckLayoutAndChannels() const;
    bool CheckBoxes(const GtmEpSectionRange& range) const;

    bool m_bJournalRecording = false;
    bool m_bJournalChanged = false;
    uint32_t m_nJournalFirst = 0;
    uint32_t m_nJournalSecond = 0;
};

// Iterators over a mesh: the current global index and the mesh.
template <uint32_t Kind> class GtmEpIterator {
public:
    GtmEpIterator() = default;
    explicit GtmEpIterator(const GtmEpMultiTriangle* pMesh) : m_pMesh(pMesh) { }
    void Begin(const GtmEpMultiTriangle* pMesh)
    {
        m_pMesh = pMesh;
        m_iIndex = pMesh != nullptr ? pMesh->BeginIndex(Kind) : -1;
    }
    GtmEpIterator& operator++()
    {
        if (m_pMesh != nullptr) m_iIndex = m_pMesh->Advance(Kind, m_iIndex);
        return *this;
    }
    int64_t GetIndex() const { return m_iIndex; }
    bool IsEnd() const { return m_pMesh == nullptr || m_iIndex == m_pMesh->GetEndMarker(); }

private:
    const GtmEpMultiTriangle* m_pMesh = nullptr;
    int64_t m_iIndex = -1;
};
using GtmEpVertexIterator = GtmEpIterator<0>;
using GtmEpEdgeIterator = GtmEpIterator<1>;
using GtmEpTriangleIterator = GtmEpIterator<2>;

} // namespace gtl
