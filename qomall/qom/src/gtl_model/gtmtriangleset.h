// The sectioned triangle mesh seen as a polygon set: every triangle in use is a polygon of one
// loop of three t-vertices, t-vertices are vertices, and every index is the mesh's global index
// (section x 32768 + local). Its archive form (with the section records) is the body of a mesh
// file. The set keeps the address of the polygon volume it belongs to (no reference held).
// Public operations that can fail follow the kernel's failure convention ("GtmTriangleSet::...");
// the mesh code below reports through GtmEpFailureHook and its results.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"
#include "qomall/qom/src/gtl_model/gtmpolygonset.h"

namespace gtl {

class GtmArchive;

class GtmTriangleSet : public GtmPolygonSet, public GtmEpMultiTriangle {
public:
    // Two empty root sections; installs the section-changed hook.
    GtmTriangleSet();
    ~GtmTriangleSet() override;

    uint32_t GetRequiredIndexSize() override { return GetIndexBits() + 15; }
    uint32_t GetPolygonSetMode() override { return GTM_POLYGON_SET_MODE_TRIANGLE; }
    uint32_t GetNormalVectorMode() override { return GTM_NORM_VEC_MODE_NONE; }
    uint32_t GetUvParameterMode() override { return GTM_UV_PARAM_MODE_NONE; }
    uint64_t GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    uint64_t GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop) override;
    uint64_t GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex, int64_t* aiTVertex) override;
    int64_t GetTVertexVertexIndex(int64_t, int64_t, int64_t iTVertex) override { return iTVertex; }
    int64_t GetTVertexNormalVectorIndex(int64_t, int64_t, int64_t) override;
    int64_t GetTVertexUvParameterIndex(int64_t, int64_t, int64_t) override;
    int64_t GetVertexNormalVectorIndex(int64_t) override;
    uint64_t GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex) override;
    uint64_t GetAllVectorIndex(uint64_t, int64_t*) override;
    uint64_t GetAllParameterIndex(uint64_t, int64_t*) override;
    uint64_t GetAllTriStripIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriStrip(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriStripPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    uint64_t GetAllTriFanIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriFan(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriFanPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    bool FindPolygonAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) override;
    bool GetPolygonAdditionalData(int64_t iPolygon, uint32_t nDataId, void* pData) override;
    bool FindVertexAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) override;
    bool GetVertexAdditionalData(int64_t iVertex, uint32_t nDataId, void* pData) override;
    std::array<double, 3> GetVertexCoord(int64_t iVertex) override;
    std::array<double, 3> GetVector(int64_t) override;
    std::array<double, 2> GetParameter(int64_t) override;
    uint64_t GetAllPolygonGroupIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetAllPolygonIndexInPolygonGroup(int64_t, uint64_t, int64_t*) override;
    void Transform(double dTolerance, const double adMatrix[16]) override;

    // The multi-section comparison of the two meshes.
    bool IsEqual(GtmTriangleSet& other) { return GtmEpMultiSection::IsEqual(other); }
    // A deep copy, attached to no volume; null when the copy fails.
    GtmPolygonSet* CreateClone();

    // The element model's hooks: until it exists they do nothing and succeed.
    bool OnAttachToVolume(GtmPolygonVolume* pVolume);
    bool OnDetachFromVolume();
    bool ValidateEpSection(bool bFlag);
    bool OnCreate(GtmPolygonVolume* pVolume) override;
    bool OnSectionsAdded(int64_t iFirst, int64_t iSecond) override;
    bool OnPrepareNewSections(int64_t iFirst, int64_t iSecond) override;
    GtmPolygonVolume* GetVolume() const { return m_pVolume; }

    friend GtmArchive& operator>>(GtmArchive& ar, GtmTriangleSet& set);
    friend GtmArchive& operator<<(GtmArchive& ar, GtmTriangleSet& set);

private:
    GtmPolygonVolume* m_pVolume = nullptr;
};

// The mesh body: the multi-section form with its section records.
GtmArchive& operator>>(GtmArchive& ar, GtmTriangleSet& set);
GtmArchive& operator<<(GtmArchive& ar, GtmTriangleSet& set);
// A const set would silently take the polygon-set block format of gtmpolygonset.h; say which:
// the mesh body (a non-const set) or static_cast<const GtmPolygonSet&>(set) for the block.
GtmArchive& operator<<(GtmArchive& ar, const GtmTriangleSet& set) = delete;

} // namespace gtl
