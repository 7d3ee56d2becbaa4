// Writes a polygon set in the polygon-set block format, reading it through the GtmPolygonSet
// interface alone. The block: a header (format version 1, normal-vector mode, polygon-set mode,
// required index size), the arrays of vertices, vectors, polygons, polygon groups, triangle
// strips and triangle fans (an array with no items is left out), then the end code 99. uv
// parameters are not written. GtmPolygonSetArchiveWriter lays the block into an archive.
//
// Failures follow the kernel failure convention; a failed write leaves a partial block behind.
#pragma once

#include "qomall/qom/src/gtl_model/gtmpolygonset.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace gtl {

// Array codes of the block format, in the order a writer emits them.
constexpr uint32_t PSAF_VERTEX_ARRAY = 10120;
constexpr uint32_t PSAF_VECTOR_ARRAY = 10130;
constexpr uint32_t PSAF_POLYGON_ARRAY = 10140;
constexpr uint32_t PSAF_POLYGON_GROUP_ARRAY = 10150;
constexpr uint32_t PSAF_TRI_STRIP_ARRAY = 10170;
constexpr uint32_t PSAF_TRI_FAN_ARRAY = 10180;
constexpr uint32_t PSAF_END_OF_ARRAY = 9;
constexpr uint32_t PSAF_END_OF_ARRAYS = 99;
constexpr uint32_t PSAF_FORMAT_VERSION = 1;
// Bytes per record after the item's index (0: the item carries its own length).
constexpr uint32_t PSAF_VERTEX_SIZE = 24;
constexpr uint32_t PSAF_VECTOR_SIZE = 24;
constexpr uint32_t PSAF_RUN_SIZE = 16;
// Polygon record flags: normal indexes follow each loop's vertex indexes / loop counts follow.
constexpr uint32_t PSAF_POLYGON_WITH_NORMALS = 1;
constexpr uint32_t PSAF_POLYGON_WITH_LOOP_COUNTS = 2;

// A strip or fan as written: its first and last polygon.
using GtmPolygonRunEnds = std::pair<int64_t, int64_t>;

class GtmPolygonSetWriter {
public:
    GtmPolygonSetWriter() = default;
    virtual ~GtmPolygonSetWriter() = default;
    GtmPolygonSetWriter(const GtmPolygonSetWriter&) = delete;
    GtmPolygonSetWriter& operator=(const GtmPolygonSetWriter&) = delete;

    virtual void WritePolygonSetHeader(uint32_t nIgnored, uint32_t eNormalVectorMode, uint32_t ePolygonSetMode,
                                       uint32_t nRequiredIndexSize)
        = 0;
    virtual void WriteVertexArrayTitle(uint64_t nCount) = 0;
    virtual void WriteVertex(int64_t iVertex, const double (&adCoord)[3]) = 0;
    virtual void WriteVectorArrayTitle(uint64_t nCount) = 0;
    virtual void WriteVector(int64_t iVector, const double (&adVector)[3]) = 0;
    virtual void WritePolygonArrayTitle(uint64_t nCount) = 0;
    virtual void WritePolygon(const GtmPolygonSet& set, int64_t iPolygon) = 0;
    virtual void WritePolygonGroupArrayTitle(uint64_t nCount) = 0;
    virtual void WritePolygonGroup(int64_t iGroup, const std::vector<int64_t>& aiPolygon) = 0;
    virtual void WriteTriStripArrayTitle(uint64_t nCount) = 0;
    virtual void WriteTriStrip(int64_t iOrdinal, const GtmPolygonRunEnds& run) = 0;
    virtual void WriteTriFanArrayTitle(uint64_t nCount) = 0;
    virtual void WriteTriFan(int64_t iOrdinal, const GtmPolygonRunEnds& run) = 0;
    virtual void WriteEndOfArrays() = 0;
    virtual void WriteEndOfArray() = 0;

    // One block; a null set gives the header 1, 0xFFFFFFFF, 0, 0 and the end code with no arrays.
    void WritePolygonSet(const GtmPolygonSet* pSet);
    // The six arrays of the set (those with items).
    void WritePolygonSetGeometry(const GtmPolygonSet& set);

protected:
    // The interface's queries are not const (a set may fill a cache while answering); writing
    // changes nothing in the set.
    static GtmPolygonSet& Queried(const GtmPolygonSet& set) { return const_cast<GtmPolygonSet&>(set); }
};

} // namespace gtl
