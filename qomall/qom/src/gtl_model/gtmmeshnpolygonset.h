// A polygon set kept in the compact arrays of an n-gon mesh: per-vertex coordinates, normal
// vectors and uv parameters of one common length, polygons whose loops list 32-bit zero-based
// vertex indexes, eight 32-bit attributes per polygon, face records of 32-bit polygon indexes,
// and polygon groups derived from five of the attributes. At the interface every index is
// 1-based; loop and t-vertex indexes are local to their polygon and loop.
//
// Nothing in the system fills such a set: it receives its contents as a clone. All owned arrays
// come from GtxCallocMemory and go back through GtxFreeMemory; a count of 0 goes with a null
// array. Every operation follows the kernel failure convention ("GtmMeshNPolygonSet::..."). An
// index outside its range (and a vertex or vector query while that array is absent, a group
// query before the groups are built) calls GtmEpFailureHook and then throws GtuRuntimeError
// with the text of the failed test; nothing is read outside the arrays. Not a model object: its
// owner deletes it through the virtual destructor.
#pragma once

#include "qomall/qom/src/gtl_model/gtmpolygonset.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gtl {

struct GtmMeshNLoop {
    int32_t nVertex;
    int32_t* piVertex; // nVertex zero-based vertex indexes
};

struct GtmMeshNPolygon {
    uint32_t anAttribute[8];
    int32_t nLoop;
    GtmMeshNLoop* pLoops; // nLoop loops
};

struct GtmMeshNFace {
    int32_t nPolygon;
    int32_t* piPolygon; // nPolygon polygon indexes
};

class GtmMeshNPolygonSet : public GtmPolygonSet {
public:
    // An empty set in the given normal-vector mode, polygon-set mode TRIANGLE.
    explicit GtmMeshNPolygonSet(uint32_t eNormalVectorMode);
    ~GtmMeshNPolygonSet() override;

    // A deep copy owned by the caller; a failed allocation releases the partial copy and passes
    // on (the source stays intact).
    GtmMeshNPolygonSet* CreateClone() const;

    // Release operations, each of its own level only (positions are zero-based).
    void ClearVertexData();
    void ClearNormalVectorData();
    void ClearUVData();
    void ClearVertexData(int32_t iPolygon, int32_t iLoop);
    void ClearLoopData(int32_t iPolygon);
    void ClearPolygonData();
    void ClearPolygonGroupList();
    void ClearPolygonIndexArray(int32_t iFace);
    void ClearFaceData();

    uint32_t GetRequiredIndexSize() override;
    uint32_t GetPolygonSetMode() override { return m_ePolygonSetMode; }
    uint32_t GetNormalVectorMode() override { return m_eNormalVectorMode; }
    uint32_t GetUvParameterMode() override { return GTM_UV_PARAM_MODE_NONE; }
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
    uint64_t GetAllTriStripIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriStrip(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriStripPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    uint64_t GetAllTriFanIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriFan(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriFanPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    bool FindPolygonAdditionalData(const char*, uint32_t*, uint32_t*) override { return false; }
    bool GetPolygonAdditionalData(int64_t, uint32_t, void*) override { return false; }
    bool FindVertexAdditionalData(const char*, uint32_t*, uint32_t*) override { return false; }
    bool GetVertexAdditionalData(int64_t, uint32_t, void*) override { return false; }
    std::array<double, 3> GetVertexCoord(int64_t iVertex) override;
    std::array<double, 3> GetVector(int64_t iVector) override;
    std::array<double, 2> GetParameter(int64_t iParameter) override;
    // Builds the groups when there are none: polygons with equal attributes a0 .. a4 form one
    // group, groups in the byte-wise order of their keys (a4, a0, a2, a1, a3, each least
    // significant byte first).
    uint64_t GetAllPolygonGroupIndex(uint64_t nAllocatedIndex, int64_t* aiGroup) override;
    uint64_t GetAllPolygonIndexInPolygonGroup(int64_t iGroup, uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    // Coordinates as points, normal vectors as directions (not renormalised); the tolerance is
    // not used; a null matrix throws ("adMatrix != NULL") before anything is written.
    void Transform(double dTolerance, const double adMatrix[16]) override;

protected:
    // The stored positions behind 1-based interface indexes, each tested for its range.
    const GtmMeshNPolygon& PolygonAt(int64_t iPolygon) const;
    const GtmMeshNLoop& LoopAt(int64_t iPolygon, int64_t iLoop) const;
    int32_t TVertexAt(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) const;

    uint32_t m_eNormalVectorMode;
    uint32_t m_ePolygonSetMode = GTM_POLYGON_SET_MODE_TRIANGLE;
    int64_t m_aAuxiliary[2] = {0, 0};
    int32_t m_nVertexCount = 0;
    double (*m_pCoordinates)[3] = nullptr;
    double (*m_pNormalVectors)[3] = nullptr;
    double (*m_pUvParameters)[2] = nullptr;
    int32_t m_nPolygonCount = 0;
    GtmMeshNPolygon* m_pPolygons = nullptr;
    int32_t m_nFaceCount = 0;
    GtmMeshNFace* m_pFaces = nullptr;
    std::vector<std::vector<int32_t>> m_zPolygonGroups;
};

} // namespace gtl
