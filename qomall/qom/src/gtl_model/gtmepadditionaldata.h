// Numbered channels of per-primitive data: per vertex, edge or triangle of a mesh section, or
// per point of an octree node.
//
// Each channel is a typed array with one element per primitive and one flag byte per element
// (bit 0: the element holds a value; bits 1 to 7: its tag, 0 to 127). A channel is created empty
// and grows on its first write; it may be longer than the table's element count, never shorter
// unless empty. Element sizes by type code: 0 -> 0; 1, 3 -> 4; 2, 4 -> 8; 5, 7 -> 12; 6, 8 -> 24;
// 0xFFFFFFFF is an untyped channel of any size. An element size of -1 marks a free slot.
// Failed preconditions call GtmEpFailureHook and answer false, null or -1; only the archive
// operators throw (GtmArchiveException).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gtl {

class GtmArchive;

constexpr uint32_t GTM_EP_UNTYPED_CHANNEL = 0xFFFFFFFF;
constexpr uint32_t GTM_EP_NO_CHANNEL_TYPE = 9; // GetDataType of a missing or free channel

// One channel, owned by its table.
struct GtmEpAdditionalDataChannel {
    uint32_t nType = 0;
    int32_t iElementSize = -1; // -1: free slot
    std::vector<uint8_t> flags; // one byte per element
    std::vector<uint8_t> data; // element i at [i * size, (i + 1) * size)
};

class GtmEpAdditionalData {
public:
    GtmEpAdditionalData() = default;
    GtmEpAdditionalData(const GtmEpAdditionalData& other);
    GtmEpAdditionalData& operator=(const GtmEpAdditionalData&) = delete;
    virtual ~GtmEpAdditionalData() = default;

    // Element size of a type code; other codes: hook, 0.
    static int32_t GetTypeSize(uint32_t nType);

    // Replaces the target's channels with deep copies of these; true.
    bool CopyTo(GtmEpAdditionalData& target) const;
    // Creates channel id (id may be the slot count: a slot is appended) in a free slot; sets the
    // table's element count to nCount.
    bool CreateData(uint32_t nId, uint32_t nType, int32_t iElementSize, uint32_t nCount);
    // Frees a present channel (type code kept).
    bool RemoveData(uint32_t nId);
    bool HasData(uint32_t nId) const;
    bool GetDataSize(uint32_t nId, int32_t* pSize) const;
    bool GetDataType(uint32_t nId, uint32_t* pType) const;
    // Address of element nIndex, or null (unset, channel empty or shorter than the count).
    const uint8_t* GetDataPtr(uint32_t nIndex, uint32_t nId) const;
    // The element's tag (0 to 127), or -1.
    int32_t GetDataTag(uint32_t nIndex, uint32_t nId) const;
    // Copies element-size bytes into element nIndex and sets it, growing the channel as needed.
    bool SetData(uint32_t nIndex, uint32_t nId, const void* pBytes);
    // Flag byte of element nIndex becomes tag * 2 + 1.
    bool SetDataTag(uint32_t nIndex, uint32_t nId, int32_t iTag);
    // The element's flag byte becomes 0 (its data bytes stay).
    bool ClearData(uint32_t nIndex, uint32_t nId);
    bool ClearAllData(uint32_t nId);
    // Rebuilds every channel for a new order: new element j is old element order[j] (negative or
    // past the end: unset).
    bool Rearrange(const std::vector<int32_t>& order);
    // Same slots, counts, sizes, flags and data (type codes are not compared).
    bool IsEqual(const GtmEpAdditionalData& other) const;
    bool IsValid() const;
    bool HasSameChannelCount(const GtmEpAdditionalData& other) const;
    // Releases every channel and sets the element count to 0.
    void Clear();

    uint32_t GetElementCount() const { return m_nElementCount; }
    size_t GetSlotCount() const { return m_channels.size(); }
    const GtmEpAdditionalDataChannel* GetChannel(uint32_t nId) const
    {
        return nId < m_channels.size() ? m_channels[nId].get() : nullptr;
    }

    friend GtmArchive& operator>>(GtmArchive& ar, GtmEpAdditionalData& data);
    friend GtmArchive& operator<<(GtmArchive& ar, const GtmEpAdditionalData& data);

private:
    GtmEpAdditionalDataChannel* WritableChannel(uint32_t nId, bool bAllowSizeZero);
    const GtmEpAdditionalDataChannel* CheckedChannel(uint32_t nIndex, uint32_t nId, bool bAllowSizeZero) const;
    void Grow(GtmEpAdditionalDataChannel& channel, uint32_t nIndex) const;

    uint32_t m_nElementCount = 0;
    std::vector<std::unique_ptr<GtmEpAdditionalDataChannel>> m_channels;
};

// The archive form: element count (i64), slot count (i64), per slot type (u32), element size
// (u32, 0xFFFFFFFF for a free slot), flag count (i64) and flag bytes, data count (i64) and data bytes.
// Counts are checked against what remains of the stream before anything is allocated.
GtmArchive& operator>>(GtmArchive& ar, GtmEpAdditionalData& data);
GtmArchive& operator<<(GtmArchive& ar, const GtmEpAdditionalData& data);

} // namespace gtl
