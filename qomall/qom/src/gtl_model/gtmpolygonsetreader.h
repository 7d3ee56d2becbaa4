// Reads one block of the polygon-set block format into a GtmDefaultPolygonSet through its
// building operations, renumbering every index on the way (file index -> set index maps for
// vertices, vectors, polygons and groups). It reads more than a writer produces: arrays of
// unknown codes are skipped, longer fixed-size items have their tail skipped, polygon records
// their unread rest. GtmPolygonSetArchiveReader parses the block from an archive.
//
// Failures follow the kernel failure convention (GtuRuntimeError with the text of the failed
// test; the archive's exceptions pass through); a failed read leaves the target partly filled.
// Reservations announced by array titles are capped by what the input can still hold.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace gtl {

class GtmDefaultPolygonSet;

class GtmPolygonSetReader {
public:
    using IndexMap = std::map<int64_t, int64_t>;

    GtmPolygonSetReader() = default;
    virtual ~GtmPolygonSetReader() = default;
    GtmPolygonSetReader(const GtmPolygonSetReader&) = delete;
    GtmPolygonSetReader& operator=(const GtmPolygonSetReader&) = delete;

    // One block into the target, replacing its contents. Refuses an index size of 64 bits or
    // more ("This polygon model is too large and this program cannot open it.") and a normal-
    // vector mode other than 0, 1, 2 (Initialize).
    void ReadPolygonSet(GtmDefaultPolygonSet* pzPolySet);
    // The arrays up to the end code; group file indexes -> set indexes go to the caller's map.
    void ReadPolygonSetGeometry(GtmDefaultPolygonSet* pzPolySet, IndexMap* pzPolygonGroupMap);

protected:
    virtual void ReadPolygonSetHeader(uint32_t* peNormalVectorMode, uint32_t* pePolygonSetMode, uint32_t* pnIndexSize)
        = 0;
    virtual void ReadExpectedEndCode(uint32_t iValue) = 0;
    // False at the end code; else the array's code and item count.
    virtual bool ParseArrayTitle(uint32_t* piCode, uint64_t* pnCount) = 0;
    virtual void ParseVertex(int64_t* piVertex, double (&adCoord)[3]) = 0;
    virtual void ParseVector(int64_t* piVector, double (&adVector)[3]) = 0;
    virtual void ParsePolygonTitle(int64_t* piPolygon, uint32_t* pnFlags, uint64_t* pnCount) = 0;
    virtual void ParsePolygonArrayOfVertexNumInLoop(uint64_t nCount, std::vector<int64_t>& anTVertex) = 0;
    virtual void ParsePolygonTVertexArrayForOneLoop(uint64_t nCount, std::vector<int64_t>& aiVertex) = 0;
    virtual void ParsePolygonTVertexNormalVectorArrayForOneLoop(uint64_t nCount, std::vector<int64_t>& aiNormal) = 0;
    virtual void SkipLastOfPolygon() = 0;
    virtual void ParsePolygonGroup(int64_t* piGroup, std::vector<int64_t>& aiPolygon) = 0;
    virtual void ParseStrip(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run) = 0;
    virtual void ParseFan(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run) = 0;
    virtual void SkipArrayItem() = 0;
    // The part of nCount items that can still be in the input when each item takes at least
    // nIndexesPerItem indexes and nFixedBytes more bytes (bounds reservations; reads nothing).
    virtual uint64_t CapToInput(uint64_t nCount, uint64_t nIndexesPerItem, uint64_t nFixedBytes) = 0;

    void ReadArraysInElement();
    void ReadArrayInPolygonSet(uint32_t iCode, uint64_t nCount);
    void ReadArray(uint64_t nCount, void (GtmPolygonSetReader::*readItem)());
    void ReadVertex();
    void ReadVector();
    void ReadPolygon();
    void ReadPolygonGroup();
    void ReadStrip();
    void ReadFan();
    // Replaces every entry by its mapped value ("itFound != zIndexMap.end()" for one not mapped).
    static void ModifyIndexToMappedIndex(std::vector<int64_t>& ai, const IndexMap& zIndexMap);

private:
    // One strip or fan item: its first and last polygon looked up in the polygon map, the run
    // {first, last + 1} added to the target.
    void ReadRun(void (GtmPolygonSetReader::*parse)(int64_t*, std::pair<int64_t, int64_t>&),
                 void (GtmDefaultPolygonSet::*add)(int64_t, int64_t));
    void Forget();

    GtmDefaultPolygonSet* m_pzPolySet = nullptr;
    IndexMap m_zVertexIndexMap;
    IndexMap m_zVectorIndexMap;
    IndexMap m_zPolygonIndexMap;
    IndexMap* m_pzPolygonGroupMap = nullptr;
};

} // namespace gtl
