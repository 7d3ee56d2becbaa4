/*
 * Stands between the out-of-core manager and a storage: each call checks its pointers first,
 * answering 1 before the storage is touched, then forwards to the storage's virtual method and
 * hands back its result code. Creation goes through one process-wide factory pointer, so
 * installing another factory changes only storages made afterwards. No lock is taken here, so
 * callers must serialise what the storage cannot run at once.
 */
#include "qomall/qom/src/gtl_model/gtmepoutofcorememorystorage.h"

#include "qomall/qom/src/gtl_model/gtmepoutofcorecontainerstorage.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

// The built-in storages: file containers (gtmepoutofcorecontainerstorage.h).
GtmEpOutOfCoreStorageFactory st_pFactory = &GtmEpOutOfCoreContainerStorage::Create;

} // namespace

void GtxSetOutOfCoreStorageFactory(GtmEpOutOfCoreStorageFactory pFactory)
{
    st_pFactory = pFactory != nullptr ? pFactory : &GtmEpOutOfCoreContainerStorage::Create;
}

int32_t st_CreateOutOfCoreMemoryStorage(const std::string& strDirectory, bool bKeepFiles, const std::string& strName,
                                        uint32_t nMode, std::unique_ptr<GtmEpOutOfCoreMemoryStorage>& pStorage)
{
    GTU_TRY_BEGIN("st_CreateOutOfCoreMemoryStorage")
        pStorage.reset();
        const int32_t iResult = st_pFactory(strDirectory, bKeepFiles, strName, nMode, pStorage);
        // A refusing factory may still have filled the pointer, so it is dropped; success without
        // a storage becomes 2. A returned 0 therefore guarantees a non-null pStorage.
        if (iResult != 0)
            pStorage.reset();
        else if (!pStorage)
            return 2;
        return iResult;
    GTU_TRY_END
}

int32_t st_AddOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, const void* pBuffer, uint64_t nSize,
                                         uint64_t nReserve, uint64_t* pId)
{
    GTU_TRY_BEGIN("st_AddOutOfCoreMemoryStorageData")
        if (pStorage == nullptr || pId == nullptr || (pBuffer == nullptr && nSize != 0)) return 1;
        uint64_t nId = 0;
        // The id goes to a local first, so the caller's *pId keeps its old value on every failure.
        const int32_t iResult = pStorage->AddData(pBuffer, nSize, nReserve, nId);
        if (iResult != 0) return iResult;
        // Index 0 never names a block, so a storage that reports success with it is answered as 3.
        if (nId == 0) return 3;
        *pId = nId;
        return 0;
    GTU_TRY_END
}

int32_t st_ReadOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, uint64_t nOffset,
                                          uint64_t nSize, void* pBuffer, uint64_t* pRead)
{
    GTU_TRY_BEGIN("st_ReadOutOfCoreMemoryStorageData")
        if (pStorage == nullptr || pRead == nullptr || (pBuffer == nullptr && nSize != 0)) return 1;
        *pRead = 0;
        // The count was zeroed beforehand, so a read that fails early leaves 0 there; only a null
        // argument leaves *pRead untouched.
        return pStorage->ReadData(nId, nOffset, nSize, pBuffer, *pRead);
    GTU_TRY_END
}

int32_t st_ReadOutOfCoreMemoryStorageDataPartially(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, uint64_t nCount,
                                                   const uint64_t* pOffsets, const uint64_t* pSizes,
                                                   void* const* ppBuffers)
{
    GTU_TRY_BEGIN("st_ReadOutOfCoreMemoryStorageDataPartially")
        if (pStorage == nullptr || (nCount != 0 && (pOffsets == nullptr || pSizes == nullptr || ppBuffers == nullptr)))
            return 1;
        // With nCount 0 the three arrays may be null. Otherwise only the arrays themselves were
        // checked, not the single entries of ppBuffers.
        return pStorage->ReadDataPartially(nId, nCount, pOffsets, pSizes, ppBuffers);
    GTU_TRY_END
}

int32_t st_ReplaceOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, const void* pBuffer,
                                             uint64_t nSize)
{
    GTU_TRY_BEGIN("st_ReplaceOutOfCoreMemoryStorageData")
        if (pStorage == nullptr || (pBuffer == nullptr && nSize != 0)) return 1;
        return pStorage->ReplaceData(nId, pBuffer, nSize);
    GTU_TRY_END
}

int32_t st_RemoveOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId)
{
    GTU_TRY_BEGIN("st_RemoveOutOfCoreMemoryStorageData")
        if (pStorage == nullptr) return 1;
        return pStorage->RemoveData(nId);
    GTU_TRY_END
}

} // namespace gtl
