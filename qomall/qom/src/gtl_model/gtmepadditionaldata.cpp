/*
 * Stores optional values and 7-bit tags for numbered elements in separate channels that share one
 * element count. CreateData makes a slot present but leaves it empty; SetData and SetDataTag then
 * pass through WritableChannel and Grow, while GetDataPtr and GetDataTag pass through
 * CheckedChannel. Both checks demand that data length equals flag count times element size, so
 * code that resizes one vector must resize the other. A slot's position is its id, so removal
 * frees the slot without erasing it.
 */
#include "qomall/qom/src/gtl_model/gtmepadditionaldata.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"

#include <algorithm>
#include <cstring>

namespace gtl {

namespace {

// A slot can be absent in two ways: a null pointer, or an allocated channel whose size is -1. Size
// 0 counts as present, because such a channel still carries flags and tags.
bool IsPresent(const GtmEpAdditionalDataChannel* pChannel)
{
    return pChannel != nullptr && pChannel->iElementSize >= 0;
}

// Data length = flag count x element size, computed in 64 bits so that no product wraps.
bool IsConsistent(const GtmEpAdditionalDataChannel& channel)
{
    if (channel.iElementSize < 0) return false;
    const uint64_t nSize = static_cast<uint64_t>(channel.iElementSize);
    const uint64_t nFlags = channel.flags.size();
    // Dividing first shows whether the product below would exceed 64 bits; a wrapped product could
    // match the data length by accident.
    if (nSize != 0 && nFlags > UINT64_MAX / nSize) return false;
    return nFlags * nSize == channel.data.size();
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
void Release(std::vector<uint8_t>& v)
{
    std::vector<uint8_t>().swap(v);
}

// A null slot is copied as null, so the slots after it keep their ids.
std::unique_ptr<GtmEpAdditionalDataChannel> CopyChannel(const std::unique_ptr<GtmEpAdditionalDataChannel>& p)
{
    return p ? std::make_unique<GtmEpAdditionalDataChannel>(*p) : nullptr;
}

} // namespace

GtmEpAdditionalData::GtmEpAdditionalData(const GtmEpAdditionalData& other) : m_nElementCount(other.m_nElementCount)
{
    m_channels.reserve(other.m_channels.size());
    for (const auto& p : other.m_channels) m_channels.push_back(CopyChannel(p));
}

int32_t GtmEpAdditionalData::GetTypeSize(uint32_t nType)
{
    // Type 0 has size 0, which is also the answer for an unknown code. Callers that must tell the
    // two apart test the code first, as CreateData does with nType > 8.
    static constexpr int32_t aSizes[9] = {0, 4, 8, 4, 8, 12, 24, 12, 24};
    if (nType < 9) return aSizes[nType];
    GtxCallEpFailureHook();
    return 0;
}

bool GtmEpAdditionalData::CopyTo(GtmEpAdditionalData& target) const
{
    // Without this test, copying a table onto itself would clear the channels before they are
    // read.
    if (&target == this) return true;
    target.m_channels.clear();
    target.m_nElementCount = m_nElementCount;
    target.m_channels.reserve(m_channels.size());
    for (const auto& p : m_channels) target.m_channels.push_back(CopyChannel(p));
    return true;
}

void GtmEpAdditionalData::Clear()
{
    m_channels.clear();
    m_channels.shrink_to_fit();
    m_nElementCount = 0;
}

// A typed channel must state exactly its type's size, for example 12 for type 5. With two slots,
// id 2 appends a third, id 3 is refused because it would leave a gap, and id 0 works only if that
// slot is free.
bool GtmEpAdditionalData::CreateData(uint32_t nId, uint32_t nType, int32_t iElementSize, uint32_t nCount)
{
    if (nType != GTM_EP_UNTYPED_CHANNEL) {
        if (nType > 8 || GetTypeSize(nType) != iElementSize) return GtxEpFail();
    } else if (iElementSize < 0) {
        return GtxEpFail(); // -1 would make the new channel a free slot
    }
    if (nId == m_channels.size())
        m_channels.push_back(std::make_unique<GtmEpAdditionalDataChannel>());
    else if (nId > m_channels.size())
        return GtxEpFail();
    auto& pChannel = m_channels[nId];
    if (!pChannel) pChannel = std::make_unique<GtmEpAdditionalDataChannel>();
    if (pChannel->iElementSize != -1) return GtxEpFail();
    // The count belongs to the whole table, and the other channels are not resized here. One that
    // is now shorter than the count reads as unset until a write grows it.
    m_nElementCount = nCount;
    pChannel->nType = nType;
    pChannel->iElementSize = iElementSize;
    Release(pChannel->flags);
    Release(pChannel->data);
    return true;
}

bool GtmEpAdditionalData::RemoveData(uint32_t nId)
{
    if (nId >= m_channels.size() || !IsPresent(m_channels[nId].get())) return GtxEpFail();
    GtmEpAdditionalDataChannel& channel = *m_channels[nId];
    // The size -1 lets a later CreateData reuse this id.
    channel.iElementSize = -1;
    Release(channel.flags);
    Release(channel.data);
    return true;
}

bool GtmEpAdditionalData::HasData(uint32_t nId) const
{
    return nId < m_channels.size() && IsPresent(m_channels[nId].get());
}

bool GtmEpAdditionalData::GetDataSize(uint32_t nId, int32_t* pSize) const
{
    // The output gets a defined value before the checks, so a caller that ignores a false result
    // reads 0.
    if (pSize != nullptr) *pSize = 0;
    if (pSize == nullptr || !HasData(nId)) return GtxEpFail();
    *pSize = m_channels[nId]->iElementSize;
    return true;
}

bool GtmEpAdditionalData::GetDataType(uint32_t nId, uint32_t* pType) const
{
    if (pType != nullptr) *pType = GTM_EP_NO_CHANNEL_TYPE;
    if (pType == nullptr || !HasData(nId)) return GtxEpFail();
    *pType = m_channels[nId]->nType;
    return true;
}

// Common gate of the two element readers. The index is tested against the table's count, not the
// channel's length, which may be greater. bAllowSizeZero admits channels that hold only flags,
// which is enough for a tag but not for a data address.
const GtmEpAdditionalDataChannel* GtmEpAdditionalData::CheckedChannel(uint32_t nIndex, uint32_t nId,
                                                                      bool bAllowSizeZero) const
{
    if (nId >= m_channels.size() || !m_channels[nId] || nIndex >= m_nElementCount) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    const GtmEpAdditionalDataChannel& channel = *m_channels[nId];
    if (channel.iElementSize < (bAllowSizeZero ? 0 : 1) || !IsConsistent(channel)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return &channel;
}

const uint8_t* GtmEpAdditionalData::GetDataPtr(uint32_t nIndex, uint32_t nId) const
{
    const GtmEpAdditionalDataChannel* pChannel = CheckedChannel(nIndex, nId, false);
    if (pChannel == nullptr) return nullptr;
    // An unset element is an ordinary answer, so null is returned without calling the hook. The
    // length test also protects the flag access when the channel is still empty.
    if (pChannel->flags.size() < m_nElementCount || (pChannel->flags[nIndex] & 1) == 0) return nullptr;
    // Element 3 of a 12-byte channel starts at byte 36. The address points into the channel's
    // vector, so it must not be kept across growth, rearrangement or removal.
    return pChannel->data.data() + static_cast<size_t>(nIndex) * static_cast<size_t>(pChannel->iElementSize);
}

int32_t GtmEpAdditionalData::GetDataTag(uint32_t nIndex, uint32_t nId) const
{
    const GtmEpAdditionalDataChannel* pChannel = CheckedChannel(nIndex, nId, true);
    if (pChannel == nullptr) return -1;
    if (pChannel->flags.size() < m_nElementCount || (pChannel->flags[nIndex] & 1) == 0) return -1;
    // A flag byte of 11 has bit 0 set and gives tag 5.
    return pChannel->flags[nIndex] >> 1;
}

// Takes no index, unlike CheckedChannel, because the writers may go past the current length and
// let Grow extend the channel. The size test also ensures that Grow never multiplies by a negative
// size.
GtmEpAdditionalDataChannel* GtmEpAdditionalData::WritableChannel(uint32_t nId, bool bAllowSizeZero)
{
    if (nId >= m_channels.size() || !m_channels[nId]) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    GtmEpAdditionalDataChannel& channel = *m_channels[nId];
    if (channel.iElementSize < (bAllowSizeZero ? 0 : 1) || !IsConsistent(channel)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return &channel;
}

void GtmEpAdditionalData::Grow(GtmEpAdditionalDataChannel& channel, uint32_t nIndex) const
{
    // The first write allocates for the whole table: with a count of 100, writing index 5 makes
    // 100 elements, and writing index 120 makes 121. The table's count itself does not change.
    const size_t nTarget = std::max<size_t>(static_cast<size_t>(nIndex) + 1, m_nElementCount);
    if (channel.flags.size() >= nTarget) return;
    // New flags are 0, so the added elements are unset. Both vectors grow to the same element
    // count, which keeps the channel consistent.
    channel.flags.resize(nTarget, 0);
    channel.data.resize(nTarget * static_cast<size_t>(channel.iElementSize), 0);
}

bool GtmEpAdditionalData::SetData(uint32_t nIndex, uint32_t nId, const void* pBytes)
{
    if (pBytes == nullptr) return GtxEpFail();
    GtmEpAdditionalDataChannel* pChannel = WritableChannel(nId, false);
    if (pChannel == nullptr) return false;
    Grow(*pChannel, nIndex);
    // Only bit 0 is set, so a tag given earlier survives a new value.
    pChannel->flags[nIndex] |= 1;
    const size_t nSize = static_cast<size_t>(pChannel->iElementSize);
    std::memcpy(pChannel->data.data() + static_cast<size_t>(nIndex) * nSize, pBytes, nSize);
    return true;
}

bool GtmEpAdditionalData::SetDataTag(uint32_t nIndex, uint32_t nId, int32_t iTag)
{
    if (iTag < 0 || iTag > 127) return GtxEpFail(); // the tag has 7 bits
    GtmEpAdditionalDataChannel* pChannel = WritableChannel(nId, true);
    if (pChannel == nullptr) return false;
    Grow(*pChannel, nIndex);
    // Tag 5 is stored as 11 and tag 127 as 255, the largest byte. Bit 0 is set too, so an element
    // that was never written becomes set with zero bytes as its value.
    pChannel->flags[nIndex] = static_cast<uint8_t>(iTag * 2 + 1);
    return true;
}

bool GtmEpAdditionalData::ClearData(uint32_t nIndex, uint32_t nId)
{
    GtmEpAdditionalDataChannel* pChannel = WritableChannel(nId, true);
    if (pChannel == nullptr) return false;
    const size_t nNeeded = std::max<size_t>(static_cast<size_t>(nIndex) + 1, m_nElementCount);
    // Clearing does not grow a channel; if it is too short, nothing changes and the call still
    // succeeds.
    if (pChannel->flags.size() >= nNeeded) pChannel->flags[nIndex] = 0;
    return true;
}

bool GtmEpAdditionalData::ClearAllData(uint32_t nId)
{
    if (!HasData(nId)) return GtxEpFail();
    // Tags go together with the set bits, but the channel keeps its length and data bytes and
    // stays present, unlike after RemoveData.
    std::fill(m_channels[nId]->flags.begin(), m_channels[nId]->flags.end(), uint8_t{0});
    return true;
}

// With order {2, -1, 0}, new element 0 is old element 2, element 1 is unset and element 2 is old
// element 0. An old index may occur more than once, and elements not named are dropped. Flags move
// with the data, so tags are kept.
bool GtmEpAdditionalData::Rearrange(const std::vector<int32_t>& order)
{
    for (auto& pChannel : m_channels) {
        if (!pChannel) return GtxEpFail();
        GtmEpAdditionalDataChannel& channel = *pChannel;
        if (channel.iElementSize == -1) continue;
        if (!IsConsistent(channel)) return GtxEpFail();
        if (channel.flags.size() != m_nElementCount) {
            // An empty channel has nothing to move and reads as unset under the new count as well.
            if (channel.flags.empty()) continue;
            if (channel.flags.size() < m_nElementCount) return GtxEpFail();
        }
        const size_t nSize = static_cast<size_t>(channel.iElementSize);
        std::vector<uint8_t> flags(order.size(), 0);
        std::vector<uint8_t> data(order.size() * nSize, 0);
        for (size_t j = 0; j < order.size(); ++j) {
            // The bound is the channel's own length, so elements stored beyond the table's count
            // can also be picked.
            if (order[j] < 0 || static_cast<size_t>(order[j]) >= channel.flags.size()) continue;
            const size_t nOld = static_cast<size_t>(order[j]);
            flags[j] = channel.flags[nOld];
            if (nSize != 0) std::memcpy(data.data() + j * nSize, channel.data.data() + nOld * nSize, nSize);
        }
        channel.flags.swap(flags);
        channel.data.swap(data);
    }
    // Set after the loop, because each channel is compared with the old count.
    m_nElementCount = static_cast<uint32_t>(order.size());
    return true;
}

bool GtmEpAdditionalData::IsEqual(const GtmEpAdditionalData& other) const
{
    if (m_channels.size() != other.m_channels.size() || m_nElementCount != other.m_nElementCount) return GtxEpFail();
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const GtmEpAdditionalDataChannel* a = m_channels[i].get();
        const GtmEpAdditionalDataChannel* b = other.m_channels[i].get();
        if (a == nullptr && b == nullptr) {
            // Two null slots call the hook but do not make the tables unequal; a null slot facing
            // a channel does.
            GtxCallEpFailureHook();
            continue;
        }
        if (a == nullptr || b == nullptr) return GtxEpFail();
        if (a->iElementSize != b->iElementSize || a->data != b->data || a->flags != b->flags) return GtxEpFail();
    }
    return true;
}

bool GtmEpAdditionalData::IsValid() const
{
    for (const auto& pChannel : m_channels) {
        if (!pChannel) return GtxEpFail();
        const int64_t d = static_cast<int64_t>(pChannel->data.size());
        // With a count of 10 and size 4, e is 40: data lengths 0, 40 and 48 pass, 36 fails. Signed
        // arithmetic lets a free slot through: e is then not positive, and the flag test below
        // requires both vectors to be empty.
        const int64_t e = static_cast<int64_t>(m_nElementCount) * pChannel->iElementSize;
        if (d != e && d != 0 && d < e) return GtxEpFail();
        if (static_cast<int64_t>(pChannel->flags.size()) * pChannel->iElementSize != d) return GtxEpFail();
    }
    return true;
}

bool GtmEpAdditionalData::HasSameChannelCount(const GtmEpAdditionalData& other) const
{
    if (m_channels.size() == other.m_channels.size()) return true;
    return GtxEpFail();
}

namespace {

void ReadBytes(GtmArchive& ar, std::vector<uint8_t>& bytes)
{
    const uint64_t nCount = ar.ReadCheckedInt64Count(1);
    bytes.assign(static_cast<size_t>(nCount), 0);
    // A short read throws, so zero filling is never taken for stored bytes.
    if (nCount != 0 && ar.Read(bytes.data(), bytes.size()) != bytes.size())
        GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
}

void WriteBytes(GtmArchive& ar, const std::vector<uint8_t>& bytes)
{
    ar << static_cast<int64_t>(bytes.size());
    if (!bytes.empty()) ar.Write(bytes.data(), bytes.size());
}

} // namespace

GtmArchive& operator>>(GtmArchive& ar, GtmEpAdditionalData& data)
{
    data.Clear();
    int64_t iCount = 0;
    ar >> iCount;
    data.m_nElementCount = static_cast<uint32_t>(static_cast<uint64_t>(iCount) & 0xFFFFFFFFu);
    // A slot takes at least two u32 and two i64 values.
    const uint64_t nSlots = ar.ReadCheckedInt64Count(2 * ar.MinIntegerBytes(4) + 2 * ar.MinIntegerBytes(8));
    data.m_channels.reserve(static_cast<size_t>(nSlots));
    for (uint64_t i = 0; i < nSlots; ++i) {
        auto pChannel = std::make_unique<GtmEpAdditionalDataChannel>();
        uint32_t nSize = 0;
        ar >> pChannel->nType >> nSize;
        // The stored 0xFFFFFFFF becomes -1 again, the mark of a free slot.
        pChannel->iElementSize = static_cast<int32_t>(nSize);
        if (pChannel->iElementSize < -1) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, ""); // no such element size
        // Checked: a present typed channel has its type's element size, as CreateData makes it
        // (its readers copy the type's size from each element).
        const bool bTyped = pChannel->iElementSize >= 0 && pChannel->nType != GTM_EP_UNTYPED_CHANNEL;
        // Free slots are exempt because they may keep any old type code. Testing for codes above 8
        // first keeps GetTypeSize from calling the hook.
        if (bTyped
            && (pChannel->nType > 8 || GtmEpAdditionalData::GetTypeSize(pChannel->nType) != pChannel->iElementSize))
            GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
        ReadBytes(ar, pChannel->flags);
        ReadBytes(ar, pChannel->data);
        // A slot joins the table only once it is completely read. Its two lengths are not compared
        // here; CheckedChannel and WritableChannel do that on access.
        data.m_channels.push_back(std::move(pChannel));
    }
    return ar;
}

// Free slots are written too, so ids survive a round trip. A null slot has no stored form and
// throws. The order of fields must match operator>>.
GtmArchive& operator<<(GtmArchive& ar, const GtmEpAdditionalData& data)
{
    ar << static_cast<int64_t>(data.m_nElementCount) << static_cast<int64_t>(data.m_channels.size());
    for (const auto& pChannel : data.m_channels) {
        if (!pChannel) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
        ar << pChannel->nType << static_cast<uint32_t>(pChannel->iElementSize);
        WriteBytes(ar, pChannel->flags);
        WriteBytes(ar, pChannel->data);
    }
    return ar;
}

} // namespace gtl
