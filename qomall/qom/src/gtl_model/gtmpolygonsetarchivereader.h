// The polygon-set reader on an archive (not owned): parses the block that
// GtmPolygonSetArchiveWriter lays out (see there for the item layouts).
//
// Fixed-size items (vertices, vectors, strips, fans) are read by the item size of their array's
// title: 0 means the fields sit in a size chunk; otherwise the fields are read and the rest of
// the item size is skipped ("nByteRead <= m_nBytePerRecord" when the fields are longer). Items of
// unknown arrays are skipped by their chunk or item size; a polygon record's unread rest is
// skipped by its length. Every count read inside an item is checked against the bytes left
// before anything is allocated (GtmArchiveException endOfFile).
#pragma once

#include "qomall/qom/src/gtl_model/gtmpolygonsetreader.h"

namespace gtl {

class GtmArchive;

class GtmPolygonSetArchiveReader : public GtmPolygonSetReader {
public:
    explicit GtmPolygonSetArchiveReader(GtmArchive& ar) : m_ar(&ar) { }

protected:
    void ReadPolygonSetHeader(uint32_t* peNormalVectorMode, uint32_t* pePolygonSetMode, uint32_t* pnIndexSize) override;
    void ReadExpectedEndCode(uint32_t iValue) override;
    bool ParseArrayTitle(uint32_t* piCode, uint64_t* pnCount) override;
    void ParseVertex(int64_t* piVertex, double (&adCoord)[3]) override;
    void ParseVector(int64_t* piVector, double (&adVector)[3]) override;
    void ParsePolygonTitle(int64_t* piPolygon, uint32_t* pnFlags, uint64_t* pnCount) override;
    void ParsePolygonArrayOfVertexNumInLoop(uint64_t nCount, std::vector<int64_t>& anTVertex) override;
    void ParsePolygonTVertexArrayForOneLoop(uint64_t nCount, std::vector<int64_t>& aiVertex) override;
    void ParsePolygonTVertexNormalVectorArrayForOneLoop(uint64_t nCount, std::vector<int64_t>& aiNormal) override;
    void SkipLastOfPolygon() override;
    void ParsePolygonGroup(int64_t* piGroup, std::vector<int64_t>& aiPolygon) override;
    void ParseStrip(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run) override;
    void ParseFan(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run) override;
    void SkipArrayItem() override;
    uint64_t CapToInput(uint64_t nCount, uint64_t nIndexesPerItem, uint64_t nFixedBytes) override;

    int64_t ReadIndex();
    // nCount indexes into the vector (its old contents replaced).
    void ReadIndexArray(uint64_t nCount, std::vector<int64_t>& ai);
    // Reads and drops n bytes, 256 at a time ("nRead != 0" when the input ends first).
    void SkipData(uint64_t n);
    // Skips the rest of a fixed-size item whose fields took nByteRead bytes.
    void SkipUnreadRecord(uint64_t nByteRead);

private:
    // The fields of a fixed-size item (after its index): in a chunk for item size 0, else
    // followed by the rest of the item size.
    template <class ReadFields> void ReadFixedItem(uint64_t nNominalSize, ReadFields readFields);
    void ParsePoint(int64_t* pi, double (&ad)[3]);
    void ParseRun(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run);

    uint32_t m_nBytePerRecord = 0;
    uint32_t m_nPolygonRecordSize = 0;
    uint64_t m_nPolygonRecordStart = 0;
    GtmArchive* m_ar;
};

} // namespace gtl
