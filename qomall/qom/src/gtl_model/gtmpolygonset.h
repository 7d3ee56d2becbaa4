// The kernel's read interface to a polygon mesh: vertices with coordinates, optional normal
// vectors and uv parameters, polygons made of loops of t-vertices, polygon groups, triangle
// strips and fans.
//
// Indexes are opaque signed 64-bit values handed out by each implementation. Listing operations
// (GetAll..., GetTriStrip..., GetTriFan...) write at most nAllocatedIndex indexes and return the
// total count: (0, null) asks for the count. A polygon set is no model object: its owner creates
// it with new and deletes it through the virtual destructor. Any set is written in the
// polygon-set block format by operator<< (gtmpolygonsetarchivewriter.h); the block is read back
// into a GtmDefaultPolygonSet (gtmdefaultpolygonset.h).
#pragma once

#include <array>
#include <cstdint>

namespace gtl {

class GtmArchive;

enum GtmNormalVectorMode : uint32_t {
    GTM_NORM_VEC_MODE_PER_TVERTEX = 0,
    GTM_NORM_VEC_MODE_PER_VERTEX = 1,
    GTM_NORM_VEC_MODE_NONE = 2,
    GTM_NORM_VEC_MODE_UNKNOWN = 0xFFFFFFFF
};
enum GtmUvParameterMode : uint32_t {
    GTM_UV_PARAM_MODE_PER_TVERTEX = 0,
    GTM_UV_PARAM_MODE_PER_VERTEX = 1,
    GTM_UV_PARAM_MODE_NONE = 2
};
enum GtmPolygonSetMode : uint32_t {
    GTM_POLYGON_SET_MODE_GENERAL = 0,
    GTM_POLYGON_SET_MODE_SINGLE_LOOP = 1,
    GTM_POLYGON_SET_MODE_TRIANGLE = 2
};

// Flag bits of GetAllExclusivePolygonIndex: leave out the polygons of strips / of fans.
constexpr uint32_t GTM_EXCLUDE_TRI_STRIPS = 2;
constexpr uint32_t GTM_EXCLUDE_TRI_FANS = 4;

class GtmPolygonSet {
public:
    GtmPolygonSet() = default;
    virtual ~GtmPolygonSet() = default;
    GtmPolygonSet(const GtmPolygonSet&) = delete;
    GtmPolygonSet& operator=(const GtmPolygonSet&) = delete;

    // Bits needed for every index of the set.
    virtual uint32_t GetRequiredIndexSize() = 0;
    virtual uint32_t GetPolygonSetMode() = 0;
    virtual uint32_t GetNormalVectorMode() = 0;
    virtual uint32_t GetUvParameterMode() = 0;
    virtual uint64_t GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon) = 0;
    virtual uint64_t GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop) = 0;
    virtual uint64_t GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex,
                                              int64_t* aiTVertex)
        = 0;
    virtual int64_t GetTVertexVertexIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) = 0;
    virtual int64_t GetTVertexNormalVectorIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) = 0;
    virtual int64_t GetTVertexUvParameterIndex(int64_t iPolygon, int64_t iLoop, int64_t iTVertex) = 0;
    virtual int64_t GetVertexNormalVectorIndex(int64_t iVertex) = 0;
    virtual uint64_t GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex) = 0;
    virtual uint64_t GetAllVectorIndex(uint64_t nAllocatedIndex, int64_t* aiVector) = 0;
    virtual uint64_t GetAllParameterIndex(uint64_t nAllocatedIndex, int64_t* aiParameter) = 0;
    virtual uint64_t GetAllTriStripIndex(uint64_t nAllocatedIndex, int64_t* aiTriStrip) = 0;
    virtual uint64_t GetTriStrip(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiVertex, int64_t* aiNormal) = 0;
    virtual uint64_t GetTriStripPolygon(int64_t iTriStrip, uint64_t nAllocatedIndex, int64_t* aiPolygon) = 0;
    // The polygons that are in none of the runs that the flags select.
    virtual uint64_t GetAllExclusivePolygonIndex(uint32_t nFlags, uint64_t nAllocatedIndex, int64_t* aiPolygon);
    virtual uint64_t GetAllTriFanIndex(uint64_t nAllocatedIndex, int64_t* aiTriFan) = 0;
    virtual uint64_t GetTriFan(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiVertex, int64_t* aiNormal) = 0;
    virtual uint64_t GetTriFanPolygon(int64_t iTriFan, uint64_t nAllocatedIndex, int64_t* aiPolygon) = 0;
    virtual bool FindPolygonAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) = 0;
    virtual bool GetPolygonAdditionalData(int64_t iPolygon, uint32_t nDataId, void* pData) = 0;
    virtual bool FindVertexAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) = 0;
    virtual bool GetVertexAdditionalData(int64_t iVertex, uint32_t nDataId, void* pData) = 0;
    virtual std::array<double, 3> GetVertexCoord(int64_t iVertex) = 0;
    virtual std::array<double, 3> GetVector(int64_t iVector) = 0;
    virtual std::array<double, 2> GetParameter(int64_t iParameter) = 0;
    virtual uint64_t GetAllPolygonGroupIndex(uint64_t nAllocatedIndex, int64_t* aiGroup) = 0;
    virtual uint64_t GetAllPolygonIndexInPolygonGroup(int64_t iGroup, uint64_t nAllocatedIndex, int64_t* aiPolygon) = 0;
    // Transforms every coordinate as a point and every vector as a direction by the 4 x 4 matrix.
    virtual void Transform(double dTolerance, const double adMatrix[16]) = 0;
};

// Writes the set as one block of the polygon-set block format (failures: GtuRuntimeError or the
// archive's exception; a partial block stays in the archive).
GtmArchive& operator<<(GtmArchive& ar, const GtmPolygonSet& set);

} // namespace gtl
