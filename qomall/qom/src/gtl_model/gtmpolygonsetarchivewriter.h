// The polygon-set writer on an archive (not owned). Field widths follow the archive's coding:
// u32 codes, sizes, flags and modes; 64-bit indexes and counts; doubles of 8 bytes. A polygon or
// group item is its index followed by a size chunk (u32 length and the bytes; raw archives
// have no length).
//
// Item layouts: vertex / vector: index, 3 doubles (24 bytes). Polygon: index, chunk { u32 flags
// (bit 0 normal indexes follow each loop's vertex indexes, bit 1 loop counts follow); with bit 1
// the loop count and each loop's t-vertex count, else the only loop's count; per loop the
// vertex index of each t-vertex, then with bit 0 its normal index }. Group: index, chunk
// { count, polygon indexes }. Strip / fan: ordinal, first polygon, last polygon.
#pragma once

#include "qomall/qom/src/gtl_model/gtmpolygonsetwriter.h"

namespace gtl {

class GtmArchive;

class GtmPolygonSetArchiveWriter : public GtmPolygonSetWriter {
public:
    explicit GtmPolygonSetArchiveWriter(GtmArchive& ar) : m_ar(&ar) { }

    void WritePolygonSetHeader(uint32_t nIgnored, uint32_t eNormalVectorMode, uint32_t ePolygonSetMode,
                               uint32_t nRequiredIndexSize) override;
    void WriteVertexArrayTitle(uint64_t nCount) override;
    void WriteVertex(int64_t iVertex, const double (&adCoord)[3]) override;
    void WriteVectorArrayTitle(uint64_t nCount) override;
    void WriteVector(int64_t iVector, const double (&adVector)[3]) override;
    void WritePolygonArrayTitle(uint64_t nCount) override;
    void WritePolygon(const GtmPolygonSet& set, int64_t iPolygon) override;
    void WritePolygonGroupArrayTitle(uint64_t nCount) override;
    void WritePolygonGroup(int64_t iGroup, const std::vector<int64_t>& aiPolygon) override;
    void WriteTriStripArrayTitle(uint64_t nCount) override;
    void WriteTriStrip(int64_t iOrdinal, const GtmPolygonRunEnds& run) override;
    void WriteTriFanArrayTitle(uint64_t nCount) override;
    void WriteTriFan(int64_t iOrdinal, const GtmPolygonRunEnds& run) override;
    void WriteEndOfArrays() override;
    void WriteEndOfArray() override;

    // u32 code, u32 item size, index count.
    void WriteArrayTitle(uint32_t nCode, uint64_t nCount, uint32_t nItemSize);
    void WriteIndex(int64_t i);
    // The entries, after their count when bWithCount.
    void WriteIndexArray(bool bWithCount, const std::vector<int64_t>& ai);

private:
    // Index, then the three doubles, checked to take exactly nSize bytes.
    void WritePoint(const char* acOperation, int64_t i, const double (&ad)[3], uint32_t nSize, const char* acSizeTest);
    void WriteRun(int64_t iOrdinal, const GtmPolygonRunEnds& run);

    GtmArchive* m_ar;
    // Work vectors reused from polygon to polygon.
    std::vector<int64_t> m_aiLoop;
    std::vector<int64_t> m_anLoopTVertexCount;
    std::vector<int64_t> m_aiTVertex;
};

} // namespace gtl
