// The out-of-core manager of one key: its resident blocks in least-recently-used order, its
// resident limit and its storage.
//
// Keys, managers, limits, the resident list and the path settings are process-wide and unlocked
// (one thread). The storage alone is reached under the manager's lock, so that stored blocks may
// be read from several threads at once while nothing else of the manager changes (the samples of
// a build in storage).
// Key 0 is reserved: its limit is -1 and its manager, created on first use, is always disabled.
// Keys are handed out from 1, released keys are reused smallest first. A limit of 0 or less
// (the u32 0xFFFFFFFF is -1) disables a manager: its blocks stay in memory and it never makes a
// storage. A manager is destroyed by the release of its last reference (key owner and blocks).
//
// When a storage cannot be made, the failure flag is set: from then on no new storage is made,
// while managers that exist stay reachable. Failures call GtmEpFailureHook and answer false or
// null; exceptions of the storage are caught here and reported the same way.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcorememorystorage.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace gtl {

class GtmEpOutOfCoreData;
class GtmEpOutOfCoreManagerKeyOwner;

class GtmEpOutOfCoreManager {
public:
    virtual ~GtmEpOutOfCoreManager();
    GtmEpOutOfCoreManager(const GtmEpOutOfCoreManager&) = delete;
    GtmEpOutOfCoreManager& operator=(const GtmEpOutOfCoreManager&) = delete;

    // Allocates a key, records its limit (the u32 read as i32) and creates its manager.
    static std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner>
    CreateKeyOwner(uint32_t nLimit, bool bKeepFiles, const char* acName, uint32_t nMode, const GtuString* pDirectory);
    // The key's manager, created on first use; null for an unknown key or when no storage can be made.
    static GtmEpOutOfCoreManager* FindOrCreate(uint32_t nKey, bool bKeepFiles = false, const char* acName = nullptr,
                                               uint32_t nMode = 0, const GtuString* pDirectory = nullptr);
    // The key's manager when it exists (never created).
    static GtmEpOutOfCoreManager* Find(uint32_t nKey);

    bool IsEnabled() const { return m_iLimit > 0; }
    int32_t GetKey() const { return m_iKey; }
    int32_t GetLimit() const { return m_iLimit; }
    int32_t GetResidentCount() const { return m_iResidentCount; }
    uint64_t GetReferenceCount() const { return m_nReferenceCount; }
    bool HasStorage() const { return m_pStorage != nullptr; }
    const GtuString& GetDirectory() const { return m_strDirectory; }
    GtmEpOutOfCoreData* GetOldest() const { return m_pOldest; }
    GtmEpOutOfCoreData* GetNewest() const { return m_pNewest; }

    void AddRef() { ++m_nReferenceCount; }
    // Drops one reference; the last one destroys the manager and frees its key.
    void Release();

    // Makes a block resident as the newest (its resident bit set); unloads the oldest other block
    // when the limit is passed.
    bool Register(GtmEpOutOfCoreData* pData);
    bool Unregister(GtmEpOutOfCoreData* pData);
    // New limit (also in the limit table); unloads the oldest blocks until the count fits.
    bool SetMaxActiveElement(int32_t iLimit);

    // Block operations on the storage; false (hook) when disabled or the storage refuses.
    bool AddBlock(const void* pBuffer, uint64_t nSize, uint64_t nReserve, uint64_t* pId);
    bool ReadBlock(uint64_t nId, void* pBuffer, uint64_t nSize);
    bool ReadBlockPartially(uint64_t nId, uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                            void* const* ppBuffers);
    bool ReplaceBlock(uint64_t nId, const void* pBuffer, uint64_t nSize);
    // True at once while discarding.
    bool RemoveBlock(uint64_t nId);
    // Whether block nId may hold nSize bytes: false when the storage knows the block and it is
    // shorter, or there is no block to read; reads nothing and calls no hook.
    bool BlockCanHold(uint64_t nId, uint64_t nSize) const;

    // Sets the discarding flag of the key's manager, when there is one.
    static void SetDiscarding(uint32_t nKey);
    bool IsDiscarding() const { return m_bDiscarding; }

    // Keeping the stored state (a kept storage that a caller commits, as a cloud's Save does):
    // a block or contained file stored before the last commit is never rewritten in place and
    // never removed; its new contents go to a new one and the old one is removed only by
    // CommitStoredState. The storage therefore holds what the last commit wrote until the next
    // commit has written its own, whatever fails in between.
    void KeepStoredState() { m_bKeepStoredState = true; }
    bool KeepsStoredState() const { return m_bKeepStoredState; }
    // True when block nId may be overwritten where it is.
    bool MayRewriteInPlace(uint64_t nId) const { return !m_bKeepStoredState || m_fresh.count(nId) != 0; }
    // Called once the caller's record of the state (the user data) was written: removes the
    // blocks the state no longer uses; every block stored now belongs to the committed state.
    bool CommitStoredState();

    // Forwards to the storage's container; false (hook) without storage or when it fails.
    bool FlushStorage();
    bool ReadStorageFileContent(uint64_t nIndex, std::vector<uint8_t>& data);
    bool WriteStorageFileContent(uint64_t& nIndex, const std::vector<uint8_t>& data);
    bool ReadStorageUserData(std::vector<uint8_t>& data);
    bool WriteStorageUserData(const std::vector<uint8_t>& data);
    // The storage's name; "" (and the hook) without storage.
    std::string GetStorageName();
    // The container's 64-byte parameter record; without storage all zero but the u32 20 at byte 40 (and the hook).
    std::array<uint8_t, 64> GetStorageParameter();

    // The work directory in the process-wide default code.
    static std::string GetWorkDirectory();
    // Sets the work directory (null: ""); true.
    static bool SetWorkDirectory(const char* acPath);
    // The directory of temporary storages: the setting, or $TMPDIR (else /tmp) while it is empty.
    static std::string GetTemporaryStorageDirectory();
    // Switches for tests only (nothing in the programs sets them): the temporary-storage
    // directory (null: ""), and the process-wide out-of-core default that point clouds copy into
    // their out-of-core flag (false at start), since the system's fixed settings never reach storage.
    static bool SetTemporaryStorageDirectory(const char* acPath);
    static bool IsOutOfCoreDefault();
    static void SetOutOfCoreDefault(bool bOn);
    static std::string GetExtraPathSetting();
    // The third path setting (null: ""); for tests only, like the two switches above.
    static bool SetExtraPathSetting(const char* acPath);
    // The limit recorded for a key (-1 for a free, reserved or unknown key).
    static int32_t GetKeyLimit(uint32_t nKey);
    static bool IsFailureFlagSet();
    // Empties the free-key set and both tables, clears the failure flag, the out-of-core default
    // and the three path settings. For tests; managers still alive are forgotten, not destroyed.
    static void ResetAll();

private:
    explicit GtmEpOutOfCoreManager(int32_t iLimit);
    bool Fail();
    bool CreateStorage(bool bKeepFiles, const char* acName, uint32_t nMode, const GtuString* pDirectory);

    int32_t m_iKey = -1;
    GtuString m_strDirectory;
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> m_pStorage;
    // held for every call of the storage (its files keep a position); shared by block reads of a
    // storage that ReadsAtOnce
    mutable std::shared_mutex m_storageLock;
    bool m_bDiscarding = false;
    bool m_bKeepStoredState = false;
    std::set<uint64_t> m_fresh; // stored since the last commit: free to rewrite or remove
    std::vector<uint64_t> m_superseded; // of the committed state, to be removed at the next commit
    int32_t m_iLimit;
    uint64_t m_nReferenceCount = 0;
    int32_t m_iResidentCount = 0;
    std::set<GtmEpOutOfCoreData*> m_resident;
    GtmEpOutOfCoreData* m_pOldest = nullptr;
    GtmEpOutOfCoreData* m_pNewest = nullptr;
};

} // namespace gtl
