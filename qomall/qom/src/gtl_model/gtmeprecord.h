// Little-endian fields of the octree's node and leaf records (a writer that appends and a reader
// that takes fields in order from a record whose length the caller has checked), and the pieces
// of their archive form shared by leaves and nodes.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gtl {

// The two walkers of a record: each record class lists its fields once, in record order, in a
// member template called with either walker, so that reading and writing cannot drift apart.
class GtmEpRecordWriter {
public:
    explicit GtmEpRecordWriter(std::vector<uint8_t>& out) : m_out(out) { }
    void U32(uint32_t& v) { Raw(v); }
    void I32(int32_t& v) { Raw(static_cast<uint32_t>(v)); }
    void F32(float& f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Raw(v);
    }
    void F32s(float* p, int n)
    {
        for (int i = 0; i < n; ++i) F32(p[i]);
    }
    void U32s(uint32_t* p, int n)
    {
        for (int i = 0; i < n; ++i) U32(p[i]);
    }
    // A flag as 0 or 1 (u32).
    void Flag(bool& b) { Raw(static_cast<uint32_t>(b ? 1 : 0)); }
    // A block's storage id, stored size and capacity (u64 each).
    void Place(GtmEpOutOfCoreData& block)
    {
        Raw(block.GetStorageId());
        Raw(block.GetStoredSize());
        Raw(block.GetStoredCapacity());
    }
    // A point block's stored point count (u32).
    template <class Block> void PointCount(Block& block) { Raw(block.GetStoredPointCount()); }

private:
    template <class T> void Raw(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& m_out;
};

// Takes the fields in order from a record whose length the caller has checked.
class GtmEpRecordReader {
public:
    explicit GtmEpRecordReader(const uint8_t* p) : m_p(p) { }
    void U32(uint32_t& v) { v = Raw<uint32_t>(); }
    void I32(int32_t& v) { v = static_cast<int32_t>(Raw<uint32_t>()); }
    void F32(float& f)
    {
        const uint32_t v = Raw<uint32_t>();
        std::memcpy(&f, &v, 4);
    }
    void F32s(float* p, int n)
    {
        for (int i = 0; i < n; ++i) F32(p[i]);
    }
    void U32s(uint32_t* p, int n)
    {
        for (int i = 0; i < n; ++i) U32(p[i]);
    }
    // Any value but 0 sets the flag.
    void Flag(bool& b) { b = Raw<uint32_t>() != 0; }
    void Place(GtmEpOutOfCoreData& block)
    {
        const uint64_t nId = Raw<uint64_t>();
        const uint64_t nSize = Raw<uint64_t>();
        const uint64_t nCapacity = Raw<uint64_t>();
        block.SetStoragePlace(nId, nSize, nCapacity);
    }
    template <class Block> void PointCount(Block& block) { block.SetStoredPointCount(Raw<uint32_t>()); }

private:
    template <class T> T Raw()
    {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(m_p[i]) << (8 * i));
        m_p += sizeof(T);
        return v;
    }
    const uint8_t* m_p;
};

// The third walker: takes the fields in order from an untrusted record and changes nothing;
// it checks the places and point counts before the reader takes them. A place must fit its
// block (size within its capacity and within the storage's block: GtmEpOutOfCoreData::
// StoredPlaceFits), and a point count (other than 0xFFFFFFFF, "not known") must not exceed
// what the place before it holds (12 bytes of coordinates a point).
class GtmEpRecordChecker {
public:
    explicit GtmEpRecordChecker(const uint8_t* p) : m_reader(p) { }
    bool IsAccepted() const { return m_bAccepted; }
    void U32(uint32_t&) { Skip(); }
    void I32(int32_t&) { Skip(); }
    void F32(float&) { Skip(); }
    void F32s(float*, int n)
    {
        for (int i = 0; i < n; ++i) Skip();
    }
    void U32s(uint32_t*, int n)
    {
        for (int i = 0; i < n; ++i) Skip();
    }
    void Flag(bool&) { Skip(); }
    void Place(GtmEpOutOfCoreData& block)
    {
        uint32_t v[6];
        m_reader.U32s(v, 6);
        const uint64_t nId = v[0] | static_cast<uint64_t>(v[1]) << 32;
        m_nLastSize = v[2] | static_cast<uint64_t>(v[3]) << 32;
        const uint64_t nCapacity = v[4] | static_cast<uint64_t>(v[5]) << 32;
        if (!block.StoredPlaceFits(nId, m_nLastSize, nCapacity)) m_bAccepted = false;
    }
    template <class Block> void PointCount(Block&)
    {
        uint32_t nCount = 0;
        m_reader.U32(nCount);
        if (nCount != 0xFFFFFFFFu && static_cast<uint64_t>(nCount) * 12 > m_nLastSize) m_bAccepted = false;
    }

private:
    void Skip()
    {
        uint32_t v = 0;
        m_reader.U32(v);
    }
    GtmEpRecordReader m_reader;
    uint64_t m_nLastSize = 0;
    bool m_bAccepted = true;
};

// The level table of a record at nOffset, ordered (the check on a record read from a file).
inline bool GtxEpIsRecordLevelTableOrdered(const uint8_t* pRecord, size_t nOffset)
{
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    GtmEpRecordReader(pRecord + nOffset).U32s(table, GTM_EP_LEVEL_TABLE_WORDS);
    return GtxEpIsLevelTableOrdered(table);
}

// Reads the record of `block`: from the buffer when one is given and not empty, else from
// storage. The block's stored size and a given buffer's length must both be nSize, check(record)
// must accept the untrusted record and so must the checker's walk of it (places and point
// counts); then walk(reader) takes the fields. walk lists the fields for any walker. Any
// failure calls the hook and answers false before a field is changed.
template <class Check, class Walk>
bool GtxEpReadRecord(GtmEpOutOfCoreData& block, uint64_t nSize, const std::vector<uint8_t>* pBuffer, Check check,
                     Walk walk)
{
    if (block.GetStoredSize() != nSize) return GtxEpFail();
    std::vector<uint8_t> stored;
    const uint8_t* pRecord = nullptr;
    if (pBuffer != nullptr && !pBuffer->empty()) {
        if (pBuffer->size() != nSize) return GtxEpFail();
        pRecord = pBuffer->data();
    } else {
        stored.resize(nSize);
        if (!block.ReadFromStorage(stored.data(), nSize)) return GtxEpFail();
        pRecord = stored.data();
    }
    if (!check(pRecord)) return GtxEpFail();
    GtmEpRecordChecker checker(pRecord);
    walk(checker);
    if (!checker.IsAccepted()) return GtxEpFail();
    GtmEpRecordReader reader(pRecord);
    walk(reader);
    return true;
}

// Builds a record of nSize bytes with walk(writer) and hands it to the caller's vector, or
// stores it through `block` when there is none.
template <class Walk>
bool GtxEpWriteRecord(GtmEpOutOfCoreData& block, uint64_t nSize, std::vector<uint8_t>* pOut, Walk walk)
{
    std::vector<uint8_t> record;
    record.reserve(nSize);
    GtmEpRecordWriter writer(record);
    walk(writer);
    if (pOut != nullptr) {
        pOut->swap(record);
        return true;
    }
    return block.WriteToStorage(record.data(), record.size()) ? true : GtxEpFail();
}

// An archive array: i64 element count, then each element (floats raw, bytes as bytes).
template <class T, class A> void GtxEpWriteArchiveArray(GtmArchive& ar, const std::vector<T, A>& v)
{
    ar << static_cast<int64_t>(v.size());
    for (T x : v) ar << x;
}

// Reads an archive array; a count beyond what remains of the stream is refused before anything
// is allocated (GtmArchiveException).
template <class T, class A> void GtxEpReadArchiveArray(GtmArchive& ar, std::vector<T, A>& v)
{
    const uint64_t n = ar.ReadCheckedInt64Count(sizeof(T));
    v.resize(static_cast<size_t>(n));
    for (T& x : v) ar >> x;
}

// The level table in the archive: seven times the radius as a raw float and the count as a u32.
inline void GtxEpWriteArchiveLevels(GtmArchive& ar, const uint32_t* pTable)
{
    for (int l = 1; l <= GTM_EP_LEVEL_COUNT; ++l) ar << GtxEpLevelRadius(pTable, l) << pTable[2 * l - 1];
}

// Reads the level table and refuses one that does not describe nPoints points.
inline void GtxEpReadArchiveLevels(GtmArchive& ar, uint32_t* pTable, uint64_t nPoints)
{
    for (int l = 0; l < GTM_EP_LEVEL_COUNT; ++l) {
        float fRadius = 0;
        ar >> fRadius >> pTable[2 * l + 1];
        std::memcpy(&pTable[2 * l], &fRadius, 4);
    }
    if (!GtxEpIsLevelTableValid(pTable, nPoints)) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, ""); // untrusted levels
}

// A u32 flag of the archive form: 0 or 1, anything else refused.
inline bool GtxEpReadArchiveFlag(GtmArchive& ar)
{
    uint32_t v = 0;
    ar >> v;
    if (v > 1) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    return v == 1;
}

} // namespace gtl
