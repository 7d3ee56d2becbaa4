// A data block that its out-of-core manager may swap out of memory.
//
// A block belongs to the manager of its 32-bit key (0: the reserved key, whose manager is always
// disabled, so its blocks never leave memory). The manager keeps at most its limit of blocks
// resident, in least-recently-used order, and unloads the oldest when one more becomes resident:
// a dirty block is written to the manager's storage first. Derived blocks supply how their
// contents are read, written and freed.
//
// State bits: 1 resident (registered with the manager), 2 loaded (contents in memory), 4 dirty.
// Ownership: the block holds one reference on its manager for its whole life; the manager only
// points at its resident blocks through the least-recently-used list (previous = older).
// Failures call GtmEpFailureHook and answer false; nothing here throws.
#pragma once

#include <cstdint>
#include <vector>

namespace gtl {

class GtmEpOutOfCoreManager;

constexpr uint8_t GTM_EP_BLOCK_RESIDENT = 1;
constexpr uint8_t GTM_EP_BLOCK_LOADED = 2;
constexpr uint8_t GTM_EP_BLOCK_DIRTY = 4;

class GtmEpOutOfCoreData {
public:
    // Looks the key's manager up (creating it when the key is known but has none) and holds it.
    explicit GtmEpOutOfCoreData(uint32_t nKey);
    // Removes the stored block (unless the manager is discarding), unregisters a resident block and
    // releases the manager.
    virtual ~GtmEpOutOfCoreData();
    GtmEpOutOfCoreData(const GtmEpOutOfCoreData&) = delete;
    GtmEpOutOfCoreData& operator=(const GtmEpOutOfCoreData&) = delete;

    // Rebuilds the contents from the stored block (implementations call ReadFromStorage).
    virtual bool OnReadFromStorage() = 0;
    // Rebuilds the contents from a caller's buffer (may be null); the base answers false.
    virtual bool OnReadFromBuffer(const std::vector<uint8_t>* pBuffer);
    // Serialises the contents and stores them (implementations call WriteToStorage).
    virtual bool OnWriteToStorage() = 0;
    // Drops the in-memory contents.
    virtual bool OnFreeContents() = 0;
    // Bytes to reserve in the storage for a block of nSize bytes; the base reserves nothing extra.
    virtual uint64_t GetStorageCapacity(uint64_t nSize);

    // Makes the block resident with its contents loaded; true at once under a missing or disabled
    // manager. A resident block whose contents are not loaded is read again.
    bool Load();
    // Loaded: true. Otherwise reads from the buffer, else from storage, and sets the loaded bit.
    bool LoadContents(const std::vector<uint8_t>* pBuffer);
    // Writes a dirty block, frees its contents and unregisters it; true under a disabled manager.
    bool Unload();
    bool IsLoaded() const { return (m_nState & GTM_EP_BLOCK_LOADED) != 0; }
    void SetLoaded(bool bLoaded);
    bool IsResident() const { return (m_nState & GTM_EP_BLOCK_RESIDENT) != 0; }
    bool IsDirty() const { return (m_nState & GTM_EP_BLOCK_DIRTY) != 0; }
    void SetDirty() { m_nState |= GTM_EP_BLOCK_DIRTY; }

    // Reads nSize bytes of the stored block; clears the dirty bit on success.
    bool ReadFromStorage(void* pBuffer, uint64_t nSize);
    // Reads the whole stored block into bytes (empty when nothing is stored), after checking
    // that the stored size fits the block (StoredPlaceFits): a lying size is refused (hook,
    // false) before anything is allocated for it.
    bool ReadWholeStoredBlock(std::vector<uint8_t>& bytes);
    // Whether a place recorded for this block may be true: its size no more than its capacity
    // and no more than the storage's block holds (where the storage can tell).
    bool StoredPlaceFits(uint64_t nId, uint64_t nSize, uint64_t nCapacity) const;
    // Reads nCount pieces of the stored block (piece i: sizes[i] bytes at offsets[i] into buffers[i]).
    bool ReadFromStoragePartially(uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                                  void* const* ppBuffers);
    // Stores nSize bytes: in place when the stored capacity c holds s <= c <= 2s, else as a new
    // block (the old one is removed only after the new one was added).
    bool WriteToStorage(const void* pBuffer, uint64_t nSize);
    // Base part of copying into another block: refuses a target whose key is not 0, else clears
    // the target's storage id, sizes, state and links.
    bool CopyTo(GtmEpOutOfCoreData& target);

    // The manager of the key (looked up, never created); null when there is none.
    GtmEpOutOfCoreManager* GetManager() const;
    uint32_t GetManagerKey() const { return m_nKey; }
    uint64_t GetStorageId() const { return m_nStorageId; }
    uint64_t GetStoredSize() const { return m_nStoredSize; }
    uint64_t GetStoredCapacity() const { return m_nStorageCapacity; }
    uint8_t GetState() const { return m_nState; }
    // Takes the storage place of a block recorded by its owner (the owner's record holds it).
    void SetStoragePlace(uint64_t nId, uint64_t nSize, uint64_t nCapacity)
    {
        m_nStorageId = nId;
        m_nStoredSize = nSize;
        m_nStorageCapacity = nCapacity;
        m_bReadFailed = false;
    }

    // The manager's least-recently-used list.
    GtmEpOutOfCoreData* GetNext() const { return m_pNext; }
    GtmEpOutOfCoreData* GetPrev() const { return m_pPrev; }
    // Links this block after pPrevious; refused (hook, false) while it is still linked.
    bool LinkAfter(GtmEpOutOfCoreData* pPrevious);
    void Unlink();

private:
    friend class GtmEpOutOfCoreManager;
    bool ReadContents(const std::vector<uint8_t>* pBuffer);

    uint32_t m_nKey;
    uint64_t m_nStorageId = 0;
    uint64_t m_nStoredSize = 0;
    uint64_t m_nStorageCapacity = 0;
    uint8_t m_nState = 0;
    bool m_bReadFailed = false; // the stored bytes were refused: not read again until they change
    bool m_bStorageFailed = false; // a storage call of the current read failed (worth another try)
    GtmEpOutOfCoreData* m_pPrev = nullptr;
    GtmEpOutOfCoreData* m_pNext = nullptr;
    GtmEpOutOfCoreManager* m_pHeldManager = nullptr; // the manager this block holds a reference on
};

} // namespace gtl
