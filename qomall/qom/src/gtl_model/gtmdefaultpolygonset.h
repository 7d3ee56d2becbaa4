// The general, growable in-memory polygon set: vertices, normal vectors, uv parameters, polygons
// of an outer loop and inner loops of t-vertices, polygon groups, and triangle strips and fans
// recorded as runs of consecutive polygons.
//
// Every array holds a placeholder at position 0, so each kind of element is numbered from 1 and
// index 0 is never valid. Loop and t-vertex indexes are global to the set: polygon p owns the
// loops from m_zPolygons[p] to the next polygon's first loop, loop l the t-vertices from
// m_zLoops[l] to the next loop's first t-vertex. Its block form is read through operator>>
// (gtmpolygonsetreader.h) and written through the interface (gtmpolygonset.h).
//
// Every operation follows the kernel failure convention ("GtmDefaultPolygonSet::..."): failed
// tests throw GtuRuntimeError with the text of the test; a position read with a range test
// (below 0 or at or past the end of its array) throws GtuRuntimeError with the standard library's
// out-of-range message. Nothing is rolled back after a failed add. Not a model object: its owner
// deletes it through the virtual destructor.
#pragma once

#include "qomall/qom/src/gtl_model/gtmpolygonset.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtl {

class GtmArchive;

// A strip or fan: the polygons first .. end - 1, each meant to be a single-loop triangle.
struct GtmPolygonRun {
    int64_t iFirst = 0;
    int64_t iEnd = 0;
    bool operator==(const GtmPolygonRun&) const = default;
};

class GtmDefaultPolygonSet : public GtmPolygonSet {
public:
    // Stores both modes without testing them, then Clear.
    GtmDefaultPolygonSet(uint32_t eNormalVectorMode, uint32_t eUvParameterMode);
    ~GtmDefaultPolygonSet() override = default;

    // Empties the set and takes the normal-vector mode (0, 1 or 2, else
    // "IsSupportedNormalVectorMode(eNormalVectorMode)"); the uv-parameter mode stays.
    void Initialize(uint32_t eNormalVectorMode);
    // Cuts every array back to its placeholder; the modes stay, the polygon-set mode becomes TRIANGLE.
    void Clear();
    // Append one coordinate / normal vector; the new index. Nothing is tested.
    int64_t AddVertex(const std::array<double, 3>& adCoord);
    int64_t AddVector(const std::array<double, 3>& adVector);
    // A new polygon whose outer loop has n t-vertices; each given array holds n indexes (normal
    // and uv arrays as the modes need them, else ignored). The new polygon index.
    int64_t AddPolygon(uint64_t n, const int64_t* aiVertex, const int64_t* aiNormalVector,
                       const int64_t* aiUvParameter);
    // An inner loop of the polygon added last (a strip or fan that ends there is removed); the
    // argument tests of AddPolygon apply. The new loop index.
    int64_t AddInnerLoopToLastPolygon(uint64_t n, const int64_t* aiVertex, const int64_t* aiNormalVector,
                                      const int64_t* aiUvParameter);
    // A copy of the list as a new group (every entry a valid polygon); the new group index.
    int64_t AddPolygonGroup(const std::vector<int64_t>& aiPolygon);
    // Append a run record {first, end} without any test.
    void AddTriStrip(int64_t iFirst, int64_t iEnd);
    void AddTriFan(int64_t iFirst, int64_t iEnd);
    // Room for n more entries of one kind (the block reader's reservations); no content changes.
    void ReserveVertices(uint64_t n);
    void ReserveVectors(uint64_t n);
    void ReservePolygons(uint64_t nPolygons, uint64_t nTVertices);
    void ReservePolygonGroups(uint64_t n);
    void ReserveTriStrips(uint64_t n);
    void ReserveTriFans(uint64_t n);
    // A new set with the same modes, elements and groups, owned by the caller; strips and fans
    // are not copied.
    GtmDefaultPolygonSet* CreateClone() const;

    uint32_t GetRequiredIndexSize() override;
    uint32_t GetPolygonSetMode() override { return m_ePolygonSetMode; }
    uint32_t GetNormalVectorMode() override { return m_eNormalVectorMode; }
    uint32_t GetUvParameterMode() override { return m_eUvParameterMode; }
    uint64_t GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    uint64_t GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop) override;
    uint64_t GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex,
                                      int64_t* aiTVertex) override;
    int64_t GetTVertexVertexIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) override;
    int64_t GetTVertexNormalVectorIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) override;
    int64_t GetTVertexUvParameterIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) override;
    int64_t GetVertexNormalVectorIndex(int64_t iVertex) override;
    uint64_t GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex) override;
    uint64_t GetAllVectorIndex(uint64_t nAllocatedIndex, int64_t* aiVector) override;
    uint64_t GetAllParameterIndex(uint64_t nAllocatedIndex, int64_t* aiParameter) override;
    uint64_t GetAllTriStripIndex(uint64_t nAllocatedIndex, int64_t* aiTriStrip) override;
    uint64_t GetTriStrip(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiVertex, int64_t* aiNormal) override;
    uint64_t GetTriStripPolygon(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    uint64_t GetAllTriFanIndex(uint64_t nAllocatedIndex, int64_t* aiTriFan) override;
    uint64_t GetTriFan(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiVertex, int64_t* aiNormal) override;
    uint64_t GetTriFanPolygon(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    bool FindPolygonAdditionalData(const char*, uint32_t*, uint32_t*) override { return false; }
    bool GetPolygonAdditionalData(int64_t, uint32_t, void*) override { return false; }
    bool FindVertexAdditionalData(const char*, uint32_t*, uint32_t*) override { return false; }
    bool GetVertexAdditionalData(int64_t, uint32_t, void*) override { return false; }
    std::array<double, 3> GetVertexCoord(int64_t iVertex) override;
    std::array<double, 3> GetVector(int64_t iVector) override;
    std::array<double, 2> GetParameter(int64_t iParameter) override;
    uint64_t GetAllPolygonGroupIndex(uint64_t nAllocatedIndex, int64_t* aiGroup) override;
    uint64_t GetAllPolygonIndexInPolygonGroup(int64_t iGroup, uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    // Coordinates (placeholder included) as points, vectors as directions; the tolerance is not
    // used; a null matrix throws ("adMatrix != NULL") before anything is written.
    void Transform(double dTolerance, const double adMatrix[16]) override;
    // The uv parameter of a vertex: iVertex in mode GTM_UV_PARAM_MODE_PER_VERTEX.
    virtual int64_t GetVertexUvParameterIndex(int64_t iVertex);

    static bool IsSupportedNormalVectorMode(uint32_t eNormalVectorMode) { return eNormalVectorMode < 3; }
    bool IsValidVertexIndex(int64_t i) const { return IsValidPosition(i, m_zCoordinates.size()); }
    bool IsValidVectorIndex(int64_t i) const { return IsValidPosition(i, m_zVectors.size()); }
    bool IsValidParameterIndex(int64_t i) const { return IsValidPosition(i, m_zParameters.size()); }
    bool IsValidPolygonIndex(int64_t i) const { return IsValidPosition(i, m_zPolygons.size()); }

private:
    static bool IsValidPosition(int64_t i, std::size_t nSize) { return i >= 1 && static_cast<uint64_t>(i) < nSize; }
    int64_t GetPolygonIndexBegin() const { return 1; }
    int64_t GetPolygonIndexEnd() const { return static_cast<int64_t>(m_zPolygons.size()); }
    int64_t GetPolygonLoopIndexBegin(int64_t iPolygon) const;
    int64_t GetPolygonLoopIndexEnd(int64_t iPolygon) const;
    int64_t GetLoopTVertexIndexBegin(int64_t iPolygon, int64_t iLoop) const;
    int64_t GetLoopTVertexIndexEnd(int64_t iPolygon, int64_t iLoop) const;
    // The argument tests of AddPolygon by the two modes.
    void CheckLoopArguments(const int64_t* aiVertex, const int64_t* aiNormalVector, const int64_t* aiUvParameter) const;
    int64_t AddLoop(uint64_t n, const int64_t* aiVertex, const int64_t* aiNormalVector, const int64_t* aiUvParameter);
    // The three run operations on the strips or the fans (one procedure for both kinds).
    uint64_t GetAllRunIndex(const std::vector<GtmPolygonRun>& runs, uint64_t nAllocatedIndex, int64_t* aiRun);
    uint64_t GetRunVertices(const std::vector<GtmPolygonRun>& runs, const char* acBeginTest, int64_t iRun,
                            uint64_t nAllocatedIndex, int64_t* aiVertex, int64_t* aiNormal);
    uint64_t GetRunPolygons(const std::vector<GtmPolygonRun>& runs, const char* acBeginTest, int64_t iRun,
                            uint64_t nAllocatedIndex, int64_t* aiPolygon);
    static int64_t FindRunEnd(const std::vector<GtmPolygonRun>& runs, int64_t iRun);
    void CheckRunQuery(const char* acBeginTest, int64_t iRun) const;
    // Whether polygon iPolygon is one loop of exactly three t-vertices; its t-vertices then.
    bool GetSingleLoopTriangle(int64_t iPolygon, int64_t& iLoop, int64_t (&aiTVertex)[3]);

    uint32_t m_eNormalVectorMode;
    uint32_t m_eUvParameterMode;
    uint32_t m_ePolygonSetMode = GTM_POLYGON_SET_MODE_TRIANGLE;
    std::vector<std::array<double, 3>> m_zCoordinates;
    std::vector<std::array<double, 3>> m_zVectors;
    std::vector<std::array<double, 2>> m_zParameters;
    std::vector<int64_t> m_zTVertexVertices; // vertex index per t-vertex
    std::vector<int64_t> m_zTVertexNormalVectors; // normal index per t-vertex (per-t-vertex mode only)
    std::vector<int64_t> m_zTVertexUvParameters; // uv index per t-vertex (per-t-vertex mode only)
    std::vector<int64_t> m_zLoops; // first t-vertex of each loop
    std::vector<int64_t> m_zPolygons; // first loop of each polygon
    std::vector<std::vector<int64_t>> m_zPolygonGroups;
    std::vector<GtmPolygonRun> m_zTriStrips;
    std::vector<GtmPolygonRun> m_zTriFans;
};

// Reads one polygon set in the polygon-set block format into the set, replacing its contents
// (gtmpolygonsetreader.h); a failure leaves the set as far as it was filled.
GtmArchive& operator>>(GtmArchive& ar, GtmDefaultPolygonSet& set);

} // namespace gtl
