/*
 * Keeps managers under small integer keys and, for each enabled one, a least-recently-used list of
 * resident blocks and the storage that unloaded blocks are written to. CreateKeyOwner picks a key
 * and records its limit; the owner it returns has FindOrCreate build the manager and its storage.
 * Loading a block calls Register, which may unload the oldest block; that block, if dirty, writes
 * itself through AddBlock or ReplaceBlock and then calls Unregister. Replaced blocks of a
 * committed state wait in m_superseded until CommitStoredState removes them. The storage lock
 * covers storage calls only: tables, list and id sets change outside it.
 */
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtutemporarydirectory.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace gtl {

namespace {

// The process-wide tables and settings. Single-threaded use only.
struct OutOfCoreTables {
    std::vector<GtmEpOutOfCoreManager*> managers; // by key; null = no manager
    std::vector<int32_t> limits; // by key; -1 for a free or reserved key
    std::set<uint32_t> freeKeys; // released keys, reused smallest first
    // Used for storages that are not kept; empty means the system's temporary folder.
    GtuString temporaryDirectory{"", GtxGetDefaultStringCode()};
    // Used for kept storages whose creator names no directory; there is no fallback when it is
    // empty.
    GtuString workDirectory{"", GtxGetDefaultStringCode()};
    GtuString extraPath{"", GtxGetDefaultStringCode()};
    bool failed = false; // a storage could not be made: no new storage from now on
    bool outOfCoreDefault = false; // switched on by tests only
};

// A function-local static is built on first use, so code that runs during static initialisation
// can already reach the tables.
OutOfCoreTables& Tables()
{
    static OutOfCoreTables tables;
    return tables;
}

// Enters the reserved key 0 (limit -1, no manager) into empty tables.
void EnterReservedKey(OutOfCoreTables& t)
{
    if (t.managers.empty()) t.managers.push_back(nullptr);
    if (t.limits.empty()) t.limits.push_back(-1);
}

// Gives a key back with its limit reset to -1, so a manager looked up under it before it is handed
// out again comes out disabled. Key 0 never enters the free set, and neither does a key beyond the
// table, as can happen after ResetAll has emptied it.
void FreeKey(uint32_t nKey)
{
    OutOfCoreTables& t = Tables();
    if (nKey < t.managers.size()) t.managers[nKey] = nullptr;
    if (nKey < t.limits.size()) t.limits[nKey] = -1;
    if (nKey > 0 && nKey < t.managers.size()) t.freeKeys.insert(nKey);
}

std::string SettingText(GtuString& s)
{
    return s.GetString();
}

// Runs f under the storage's lock; false when it raises. The failure hook is called by the
// caller, after the lock is given back.
template <class F> bool UnderLock(std::shared_mutex& lock, F f)
{
    // The guard ends with this function, so a caller that sees false can call the failure hook
    // without holding the lock.
    const std::lock_guard<std::shared_mutex> guard(lock);
    try {
        return f();
    } catch (...) {
        return false;
    }
}

// A block read: beside other reads when the storage ReadsAtOnce (it cannot change that while the
// lock is shared), else under the lock alone.
template <class F> bool UnderReadLock(std::shared_mutex& lock, const GtmEpOutOfCoreMemoryStorage* pStorage, F f)
{
    {
        // The shared lock must end with this inner block: a shared_mutex cannot be upgraded, and
        // taking it exclusively while this thread still shares it could deadlock.
        const std::shared_lock<std::shared_mutex> guard(lock);
        if (pStorage != nullptr && pStorage->ReadsAtOnce()) {
            try {
                return f();
            } catch (...) {
                return false;
            }
        }
    }
    // Another thread may change the storage between the two locks. That does no harm, since an
    // exclusive lock suits a storage of either kind.
    return UnderLock(lock, f);
}

} // namespace

// ---- key owner ------------------------------------------------------------------------------

GtmEpOutOfCoreManagerKeyOwner::GtmEpOutOfCoreManagerKeyOwner(uint32_t nKey, bool bKeepFiles, const char* acName,
                                                             uint32_t nMode, const GtuString* pDirectory)
    : m_nKey(nKey)
{
    // The result is null when the storage could not be made or an earlier failure set the
    // process-wide flag. Blocks of the key then hold no manager either, their Load answers true at
    // once, and they stay in memory.
    m_pManager = GtmEpOutOfCoreManager::FindOrCreate(nKey, bKeepFiles, acName, nMode, pDirectory);
    if (m_pManager != nullptr) m_pManager->AddRef();
}

// With a manager, only the reference is dropped; the key is freed by the manager's destructor once
// the last block has also let go. Without one, the key is freed here, unless a manager has since
// been made under it, which will then free the key itself.
GtmEpOutOfCoreManagerKeyOwner::~GtmEpOutOfCoreManagerKeyOwner()
{
    if (m_pManager != nullptr)
        m_pManager->Release();
    else if (m_nKey > 0 && GtmEpOutOfCoreManager::Find(m_nKey) == nullptr)
        FreeKey(m_nKey); // a key that never got a manager
}

// ---- manager --------------------------------------------------------------------------------

GtmEpOutOfCoreManager::GtmEpOutOfCoreManager(int32_t iLimit)
    : m_strDirectory("", GtxGetDefaultStringCode()), m_iLimit(iLimit)
{
}

GtmEpOutOfCoreManager::~GtmEpOutOfCoreManager()
{
    // Each block holds a reference on its manager, so none should still be listed when the last
    // reference goes. A leftover is only reported through the hook.
    if (m_iResidentCount != 0) GtxCallEpFailureHook();
    if (m_pOldest != nullptr) GtxCallEpFailureHook();
    if (m_pNewest != nullptr) GtxCallEpFailureHook();
    // An exception leaving a destructor would end the process, so a storage that raises while
    // closing is reported instead.
    try {
        m_pStorage.reset();
    } catch (...) {
        GtxCallEpFailureHook();
    }
    if (m_iKey >= 0) {
        OutOfCoreTables& t = Tables();
        const auto nKey = static_cast<uint32_t>(m_iKey);
        // The key is freed only while the table still points at this manager; otherwise the entry
        // belongs to another manager and must stay.
        if (nKey < t.managers.size() && t.managers[nKey] == this) FreeKey(nKey);
    }
}

bool GtmEpOutOfCoreManager::Fail()
{
    GtxCallEpFailureHook();
    return false;
}

// Released keys are reused smallest first, otherwise the table grows by one. With keys 1, 2 and 3
// handed out and 2 released, the next call gives 2 and the one after it gives 4. The first key
// handed out is 1, because 0 is reserved.
std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> GtmEpOutOfCoreManager::CreateKeyOwner(uint32_t nLimit, bool bKeepFiles,
                                                                                     const char* acName, uint32_t nMode,
                                                                                     const GtuString* pDirectory)
{
    OutOfCoreTables& t = Tables();
    uint32_t nKey = 0;
    if (t.managers.empty() && t.freeKeys.empty()) {
        EnterReservedKey(t);
        nKey = static_cast<uint32_t>(t.managers.size());
        t.managers.push_back(nullptr);
    } else if (!t.freeKeys.empty()) {
        nKey = *t.freeKeys.begin();
        t.freeKeys.erase(t.freeKeys.begin());
        // The free set and the manager table should agree. If a free key lies past the table, the
        // table is stretched to reach it; if the key still has a manager, a new key is appended
        // instead, so two owners never share one by accident.
        if (nKey >= t.managers.size()) {
            GtxCallEpFailureHook();
            t.managers.resize(nKey + 1, nullptr);
        }
        if (t.managers[nKey] != nullptr) {
            GtxCallEpFailureHook();
            nKey = static_cast<uint32_t>(t.managers.size());
            t.managers.push_back(nullptr);
        }
    } else {
        nKey = static_cast<uint32_t>(t.managers.size());
        t.managers.push_back(nullptr);
    }
    // The limit has to be in the table before the owner is made, because the owner's constructor
    // calls FindOrCreate, which reads it there to decide whether the manager needs a storage.
    if (t.limits.size() <= nKey) t.limits.resize(nKey + 1, -1);
    // The limit table holds signed values: 0xFFFFFFFF is -1, a disabled manager.
    t.limits[nKey] = static_cast<int32_t>(nLimit);
    return std::make_unique<GtmEpOutOfCoreManagerKeyOwner>(nKey, bKeepFiles, acName, nMode, pDirectory);
}

GtmEpOutOfCoreManager* GtmEpOutOfCoreManager::Find(uint32_t nKey)
{
    const OutOfCoreTables& t = Tables();
    return nKey < t.managers.size() ? t.managers[nKey] : nullptr;
}

// Returns the key's manager or makes one, entering it in the table only once its storage exists.
// The caller must AddRef the result, since the table itself holds no reference. The naming and
// directory arguments matter only to the call that creates the manager; later calls for the same
// key get the existing one whatever they pass.
GtmEpOutOfCoreManager* GtmEpOutOfCoreManager::FindOrCreate(uint32_t nKey, bool bKeepFiles, const char* acName,
                                                           uint32_t nMode, const GtuString* pDirectory)
{
    OutOfCoreTables& t = Tables();
    if (nKey == 0 && t.managers.empty()) EnterReservedKey(t);
    if (nKey >= t.managers.size()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    // A manager that exists stays reachable, also after the failure flag was set.
    if (t.managers[nKey] != nullptr) return t.managers[nKey];
    const int32_t iLimit = nKey < t.limits.size() ? t.limits[nKey] : -1;
    std::unique_ptr<GtmEpOutOfCoreManager> pManager(new GtmEpOutOfCoreManager(nKey == 0 ? -1 : iLimit));
    // A disabled manager needs no storage, so it can still be made after the failure flag was set.
    if (pManager->IsEnabled()) {
        if (t.failed) return nullptr;
        if (!pManager->CreateStorage(bKeepFiles, acName, nMode, pDirectory)) {
            t.failed = true;
            return nullptr;
        }
    }
    // A key asked for by number may still be in the free set; it is taken out so that
    // CreateKeyOwner does not hand it out as well.
    t.freeKeys.erase(nKey);
    t.managers[nKey] = pManager.get();
    pManager->m_iKey = static_cast<int32_t>(nKey);
    return pManager.release();
}

bool GtmEpOutOfCoreManager::CreateStorage(bool bKeepFiles, const char* acName, uint32_t nMode,
                                          const GtuString* pDirectory)
{
    OutOfCoreTables& t = Tables();
    // The caller's directory comes first, then the work directory for kept files, then the
    // temporary directory. An empty result fails here, and FindOrCreate then sets the flag that
    // stops new storages for the whole process.
    GtuString strDirectory = pDirectory != nullptr ? *pDirectory
        : bKeepFiles                               ? t.workDirectory
                     : GtuString(GetTemporaryStorageDirectory(), GtxGetDefaultStringCode());
    const std::string strDirectoryText = strDirectory.GetString();
    if (strDirectoryText.empty()) return Fail();
    // A storage that raises is one failed attempt: reported, never passed on.
    auto attempt = [&](const std::string& strName) {
        try {
            if (st_CreateOutOfCoreMemoryStorage(strDirectoryText, bKeepFiles, strName, nMode, m_pStorage) == 0)
                return true;
        } catch (...) {
        }
        m_pStorage.reset();
        GtxCallEpFailureHook();
        return false;
    };
    // A name given by the caller is tried once, since another name would mean other files. Without
    // one, up to ten names are tried that differ in their last number, such as GTMEP1200_77_41_0
    // and then GTMEP1200_77_41_1. Each failed try calls the hook, even when a later one succeeds.
    if (acName != nullptr) {
        if (!attempt(acName)) return false;
    } else {
        char acBase[64];
        std::snprintf(acBase, sizeof acBase, "%d_%d_%d", static_cast<int>(std::clock()), static_cast<int>(getpid()),
                      std::rand());
        bool bMade = false;
        for (int i = 0; i < 10 && !bMade; ++i) {
            char acName10[96];
            std::snprintf(acName10, sizeof acName10, "GTMEP%s_%d", acBase, i);
            bMade = attempt(acName10);
        }
        if (!bMade) return false;
    }
    m_strDirectory = strDirectory;
    return true;
}

// Deletes the manager when the last reference goes, so the caller must not touch it afterwards.
// Releasing at a count of zero is reported and also deletes.
void GtmEpOutOfCoreManager::Release()
{
    if (m_nReferenceCount == 0)
        GtxCallEpFailureHook();
    else if (--m_nReferenceCount > 0)
        return;
    delete this;
}

// Makes pData the newest resident block and unloads the oldest if that exceeds the limit. With a
// limit of 2 and A, B resident, registering C raises the count to 3 and unloads A, whose
// Unregister brings it back to 2. If A cannot be written it stays, the count remains 3, and the
// next Register of a block other than the newest tries again. The storage lock must not be held
// here, because unloading takes it.
bool GtmEpOutOfCoreManager::Register(GtmEpOutOfCoreData* pData)
{
    if (!IsEnabled() || pData == nullptr) return Fail();
    if (pData == m_pNewest) return true;
    if (m_iResidentCount > m_iLimit) {
        // Over the limit since a write failed. Mended: the block being made resident is never the
        // one unloaded here, so that it is not dropped and added again behind its caller's back.
        GtxCallEpFailureHook();
        if (m_pOldest == nullptr) return Fail();
        // GetNext leads towards newer blocks, so when pData is itself the oldest, the second
        // oldest is unloaded.
        GtmEpOutOfCoreData* pVictim = m_pOldest != pData ? m_pOldest : m_pOldest->GetNext();
        if (pVictim != nullptr && !pVictim->Unload()) GtxCallEpFailureHook();
    }
    if (m_resident.count(pData) != 0) {
        // pData was not the newest on entry, so a list of one block means that the unload above
        // removed the only other one. pData is then already both oldest and newest.
        if (m_pOldest == m_pNewest) return true;
        // The oldest pointer moves on before Unlink clears the links it is read from. Unlink must
        // in turn come before LinkAfter, which refuses a block that is still linked.
        if (pData == m_pOldest) m_pOldest = pData->GetNext();
        pData->Unlink();
        if (!pData->LinkAfter(m_pNewest)) return Fail();
        m_pNewest = pData;
        return true;
    }
    if (m_pNewest == nullptr) {
        m_pOldest = m_pNewest = pData;
    } else {
        if (!pData->LinkAfter(m_pNewest)) return Fail();
        m_pNewest = pData;
    }
    m_resident.insert(pData);
    pData->m_nState |= GTM_EP_BLOCK_RESIDENT; // the count and the blocks' resident bits agree
    ++m_iResidentCount;
    if (m_iResidentCount > m_iLimit) {
        // Happens with a limit of 0: the new block is alone in the list and stays resident over
        // the limit, because its caller is about to use it.
        if (m_pOldest == pData) {
            GtxCallEpFailureHook(); // never evict the block being made resident
        } else if (!m_pOldest->Unload()) {
            GtxCallEpFailureHook();
        }
    }
    return true;
}

// Takes a block out of the list, whether it was unloaded or is being destroyed. Both ends are
// corrected from the block's links before Unlink clears them; for the only block, GetNext gives
// null, so both ends become null.
bool GtmEpOutOfCoreManager::Unregister(GtmEpOutOfCoreData* pData)
{
    if (!IsEnabled() || pData == nullptr || m_resident.count(pData) == 0) return Fail();
    m_resident.erase(pData);
    if (pData == m_pOldest) {
        m_pOldest = pData->GetNext();
        if (pData == m_pNewest) m_pNewest = nullptr;
    } else if (pData == m_pNewest) {
        m_pNewest = pData->GetPrev();
    }
    pData->Unlink();
    pData->m_nState &= static_cast<uint8_t>(~GTM_EP_BLOCK_RESIDENT);
    --m_iResidentCount;
    return true;
}

// Changes the limit here and in the key's table entry, then unloads oldest blocks until the rest
// fit. A block that cannot be written ends the loop with true: the new limit stands, and Register
// goes on trying to get below it.
bool GtmEpOutOfCoreManager::SetMaxActiveElement(int32_t iLimit)
{
    m_iLimit = iLimit;
    OutOfCoreTables& t = Tables();
    if (m_iKey >= 0 && static_cast<size_t>(m_iKey) < t.limits.size()) t.limits[static_cast<size_t>(m_iKey)] = iLimit;
    while (m_iResidentCount > m_iLimit) {
        if (m_pOldest == nullptr) return Fail();
        const int32_t iBefore = m_iResidentCount;
        if (!m_pOldest->Unload()) {
            GtxCallEpFailureHook();
            return true;
        }
        // Unload also answers true without unregistering when the manager is disabled. The count
        // would then never fall, and without this check the loop would not end.
        if (m_iResidentCount >= iBefore) return false;
    }
    return true;
}

// Runs one storage operation (a block read with bRead): a disabled manager, a non-zero result or an
// exception is a failure.
#define GTM_EP_STORAGE_RUN(bRead, call)                                                                                \
    do {                                                                                                               \
        if (!IsEnabled()) return Fail();                                                                               \
        const auto run = [&] { return (call) == 0; };                                                                  \
        return ((bRead) ? UnderReadLock(m_storageLock, m_pStorage.get(), run) : UnderLock(m_storageLock, run))         \
            ? true                                                                                                     \
            : Fail();                                                                                                  \
    } while (0)
// These macros return from the enclosing function, so nothing after them runs. Any bookkeeping has
// to come before, and a function with work to do after a successful call uses UnderLock directly,
// as AddBlock does.
#define GTM_EP_STORAGE_CALL(call) GTM_EP_STORAGE_RUN(false, call)
#define GTM_EP_READ_CALL(call) GTM_EP_STORAGE_RUN(true, call)

bool GtmEpOutOfCoreManager::AddBlock(const void* pBuffer, uint64_t nSize, uint64_t nReserve, uint64_t* pId)
{
    if (!IsEnabled()) return Fail();
    if (!UnderLock(m_storageLock, [&] {
            return st_AddOutOfCoreMemoryStorageData(m_pStorage.get(), pBuffer, nSize, nReserve, pId) == 0;
        }))
        return Fail();
    // Ids added since the last commit are not part of the committed state. They are remembered so
    // that WriteStorageFileContent can tell them from committed ones.
    if (m_bKeepStoredState) m_fresh.insert(*pId);
    return true;
}

bool GtmEpOutOfCoreManager::ReadBlock(uint64_t nId, void* pBuffer, uint64_t nSize)
{
    uint64_t nRead = 0;
    GTM_EP_READ_CALL(st_ReadOutOfCoreMemoryStorageData(m_pStorage.get(), nId, 0, nSize, pBuffer, &nRead));
}

bool GtmEpOutOfCoreManager::ReadBlockPartially(uint64_t nId, uint64_t nCount, const uint64_t* pOffsets,
                                               const uint64_t* pSizes, void* const* ppBuffers)
{
    GTM_EP_READ_CALL(
        st_ReadOutOfCoreMemoryStorageDataPartially(m_pStorage.get(), nId, nCount, pOffsets, pSizes, ppBuffers));
}

bool GtmEpOutOfCoreManager::ReplaceBlock(uint64_t nId, const void* pBuffer, uint64_t nSize)
{
    if (!MayRewriteInPlace(nId)) return Fail(); // a block of the committed state stays as it is
    GTM_EP_STORAGE_CALL(st_ReplaceOutOfCoreMemoryStorageData(m_pStorage.get(), nId, pBuffer, nSize));
}

// Removes a block now, later or not at all. While discarding, nothing is removed one by one; a
// block of the committed state is only queued for CommitStoredState; any other is removed at once.
// The first two cases answer true, so a block's destructor or WriteToStorage sees no failure.
bool GtmEpOutOfCoreManager::RemoveBlock(uint64_t nId)
{
    if (IsEnabled() && m_bDiscarding) return true;
    if (IsEnabled() && !MayRewriteInPlace(nId)) {
        m_superseded.push_back(nId); // still part of the committed state
        return true;
    }
    m_fresh.erase(nId);
    GTM_EP_STORAGE_CALL(st_RemoveOutOfCoreMemoryStorageData(m_pStorage.get(), nId));
}

// Makes the present blocks the committed state and removes those they replaced. If block 5 was
// committed and then rewritten as 9, m_superseded holds 5 and m_fresh holds 9; afterwards 5 is
// removed and 9 is no longer fresh, so it counts as committed. One failed removal makes the result
// false but does not stop the others.
bool GtmEpOutOfCoreManager::CommitStoredState()
{
    if (!IsEnabled() || !m_pStorage) return Fail();
    bool bAll = true;
    const std::vector<uint64_t> superseded = std::move(m_superseded);
    m_superseded.clear();
    m_fresh.clear();
    if (m_bDiscarding) return true;
    for (uint64_t nId : superseded) {
        if (!UnderLock(m_storageLock, [&] { return st_RemoveOutOfCoreMemoryStorageData(m_pStorage.get(), nId) == 0; }))
            bAll = Fail();
    }
    return bAll;
}

#undef GTM_EP_READ_CALL
#undef GTM_EP_STORAGE_CALL
#undef GTM_EP_STORAGE_RUN

// Lets a block check a recorded size before allocating memory for it. With 100 bytes held, a size
// of 100 passes and 101 does not. False is an answer here, not a failure, so the hook is not
// called.
bool GtmEpOutOfCoreManager::BlockCanHold(uint64_t nId, uint64_t nSize) const
{
    if (nSize == 0) return true;
    if (!IsEnabled() || m_pStorage == nullptr || nId == 0) return false;
    uint64_t nLength = 0;
    int32_t iResult = 0;
    // an exception: no such block
    if (!UnderLock(m_storageLock, [&] {
            iResult = m_pStorage->GetDataLength(nId, nLength);
            return true;
        }))
        return false;
    if (iResult == 3 && nLength == 0) return true; // the storage cannot tell; its read checks the range
    return iResult == 0 && nSize <= nLength;
}

// From here on RemoveBlock answers true without touching the storage, and CommitStoredState only
// clears its lists. Find is used so that a key without a manager is not given one.
void GtmEpOutOfCoreManager::SetDiscarding(uint32_t nKey)
{
    if (GtmEpOutOfCoreManager* pManager = Find(nKey)) pManager->m_bDiscarding = true;
}

// Runs one container operation of the storage: no storage or an exception is a failure.
#define GTM_EP_CONTAINER_CALL(statement)                                                                               \
    do {                                                                                                               \
        if (!m_pStorage) return Fail();                                                                                \
        return UnderLock(m_storageLock,                                                                                \
                         [&] {                                                                                         \
                             statement;                                                                                \
                             return true;                                                                              \
                         })                                                                                            \
            ? true                                                                                                     \
            : Fail();                                                                                                  \
    } while (0)

// The container calls ask only whether there is a storage, not whether the manager is enabled.
bool GtmEpOutOfCoreManager::FlushStorage()
{
    GTM_EP_CONTAINER_CALL(m_pStorage->Flush());
}

bool GtmEpOutOfCoreManager::ReadStorageFileContent(uint64_t nIndex, std::vector<uint8_t>& data)
{
    GTM_EP_CONTAINER_CALL(m_pStorage->ReadFileContent(nIndex, data));
}

// Writes a contained file and hands its index back through nIndex, which the caller must record
// because it can change. Index 0 asks for a new file. A file of the committed state is left as it
// is: rewriting 5 may give 9, with 5 kept until CommitStoredState.
bool GtmEpOutOfCoreManager::WriteStorageFileContent(uint64_t& nIndex, const std::vector<uint8_t>& data)
{
    if (!m_bKeepStoredState || nIndex == 0 || m_fresh.count(nIndex) != 0) {
        const uint64_t nOld = nIndex;
        if (!m_pStorage) return Fail();
        if (!UnderLock(m_storageLock, [&] {
                m_pStorage->WriteFileContent(nIndex, data);
                return true;
            }))
            return Fail();
        // For a new file nOld is 0, which is never in the set, so the erase does nothing and only
        // the new index is entered.
        if (m_bKeepStoredState && nIndex != nOld) {
            m_fresh.erase(nOld); // replaced by the container (a fresh one only)
            m_fresh.insert(nIndex);
        }
        return true;
    }
    // A contained file of the committed state: the new contents go to a new file.
    uint64_t nNew = 0;
    if (!m_pStorage) return Fail();
    // nIndex is assigned only after this write succeeded, so on failure the caller still holds the
    // index of the intact old file.
    if (!UnderLock(m_storageLock, [&] {
            m_pStorage->WriteFileContent(nNew, data);
            return true;
        }))
        return Fail();
    m_fresh.insert(nNew);
    m_superseded.push_back(nIndex);
    nIndex = nNew;
    return true;
}

bool GtmEpOutOfCoreManager::ReadStorageUserData(std::vector<uint8_t>& data)
{
    GTM_EP_CONTAINER_CALL(m_pStorage->ReadUserData(data));
}

bool GtmEpOutOfCoreManager::WriteStorageUserData(const std::vector<uint8_t>& data)
{
    GTM_EP_CONTAINER_CALL(m_pStorage->WriteUserData(data));
}

#undef GTM_EP_CONTAINER_CALL

std::string GtmEpOutOfCoreManager::GetStorageName()
{
    std::string strName;
    if (m_pStorage && UnderLock(m_storageLock, [&] {
            strName = m_pStorage->GetName();
            return true;
        }))
        return strName;
    GtxCallEpFailureHook();
    return "";
}

// On failure the caller still gets a record, all zeros except the order, and learns of the failure
// only through the hook.
std::array<uint8_t, 64> GtmEpOutOfCoreManager::GetStorageParameter()
{
    std::array<uint8_t, 64> parameter{};
    if (m_pStorage && UnderLock(m_storageLock, [&] {
            parameter = m_pStorage->GetParameter();
            return true;
        }))
        return parameter;
    GtxCallEpFailureHook();
    std::array<uint8_t, 64> record{};
    record[40] = 20; // u32 20, little-endian, at byte 40
    return record;
}

std::string GtmEpOutOfCoreManager::GetWorkDirectory()
{
    return SettingText(Tables().workDirectory);
}

// Null clears the setting. It is read when a storage is created, so managers that already have one
// keep their directory.
bool GtmEpOutOfCoreManager::SetWorkDirectory(const char* acPath)
{
    Tables().workDirectory = GtuString(acPath != nullptr ? acPath : "", GtxGetDefaultStringCode());
    return true;
}

std::string GtmEpOutOfCoreManager::GetTemporaryStorageDirectory()
{
    // Mended: an empty setting would turn temporary storage off for good; it means the system's
    // temporary folder.
    const std::string strSetting = SettingText(Tables().temporaryDirectory);
    if (!strSetting.empty()) return strSetting;
    return GtxGetTemporaryPath();
}

bool GtmEpOutOfCoreManager::SetTemporaryStorageDirectory(const char* acPath)
{
    Tables().temporaryDirectory = GtuString(acPath != nullptr ? acPath : "", GtxGetDefaultStringCode());
    return true;
}

bool GtmEpOutOfCoreManager::IsOutOfCoreDefault()
{
    return Tables().outOfCoreDefault;
}

void GtmEpOutOfCoreManager::SetOutOfCoreDefault(bool bOn)
{
    Tables().outOfCoreDefault = bOn;
}

std::string GtmEpOutOfCoreManager::GetExtraPathSetting()
{
    return SettingText(Tables().extraPath);
}

bool GtmEpOutOfCoreManager::SetExtraPathSetting(const char* acPath)
{
    Tables().extraPath = GtuString(acPath != nullptr ? acPath : "", GtxGetDefaultStringCode());
    return true;
}

int32_t GtmEpOutOfCoreManager::GetKeyLimit(uint32_t nKey)
{
    const OutOfCoreTables& t = Tables();
    return nKey < t.limits.size() ? t.limits[nKey] : -1;
}

// Once set, the flag stays until ResetAll; meanwhile FindOrCreate still returns existing managers
// but makes no new enabled one.
bool GtmEpOutOfCoreManager::IsFailureFlagSet()
{
    return Tables().failed;
}

// Empties the tables without deleting the managers, since owners and blocks still hold references
// on them. Each goes away at its last Release. Its key of -1 also keeps SetMaxActiveElement from
// writing into a limit entry that a new manager may be using by then.
void GtmEpOutOfCoreManager::ResetAll()
{
    OutOfCoreTables& t = Tables();
    for (GtmEpOutOfCoreManager* pManager : t.managers)
        if (pManager != nullptr) pManager->m_iKey = -1; // forgotten: its destructor leaves the new tables alone
    t.managers.clear();
    t.limits.clear();
    t.freeKeys.clear();
    t.temporaryDirectory = GtuString("", GtxGetDefaultStringCode());
    t.workDirectory = GtuString("", GtxGetDefaultStringCode());
    t.extraPath = GtuString("", GtxGetDefaultStringCode());
    t.failed = false;
    t.outOfCoreDefault = false;
}

} // namespace gtl
