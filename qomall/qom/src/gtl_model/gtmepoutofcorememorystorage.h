// The storage of an out-of-core manager: where its blocks go while they are not resident.
//
// A storage is one file container (a data file and, for mode 0, an index file "<name>.urf") in a
// directory; each block is one contained file whose index is the block's storage id (never 0).
// The manager reaches a storage only through the st_ functions below, which answer
//   0 success, 1 a null argument, 2 no container (on creation: opening failed),
//   3 the range does not fit or the container refused, 4 a short read.
//
// The built-in storage is a file container (GtmEpOutOfCoreContainerStorage); tests may install
// another factory (an in-memory one). A manager whose limit is not positive never asks for a
// storage, so a disabled key never reaches these functions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gtl {

// The operations a storage offers. Each answers a result code as above; the container-facing
// operations (Flush to WriteUserData) raise the container's exceptions.
class GtmEpOutOfCoreMemoryStorage {
public:
    virtual ~GtmEpOutOfCoreMemoryStorage() = default;

    // Stores size bytes followed by reserve bytes of room; id receives the new index.
    virtual int32_t AddData(const void* pBuffer, uint64_t nSize, uint64_t nReserve, uint64_t& nId) = 0;
    // Reads size bytes at offset of block id; nRead receives the count read (3: beyond the block, 4: short).
    virtual int32_t ReadData(uint64_t nId, uint64_t nOffset, uint64_t nSize, void* pBuffer, uint64_t& nRead) = 0;
    // Reads count pieces of block id: piece i of sizes[i] bytes at offsets[i] into buffers[i].
    virtual int32_t ReadDataPartially(uint64_t nId, uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                                      void* const* ppBuffers)
        = 0;
    // Whether ReadData and ReadDataPartially may be called from several threads at once (while no
    // other call runs); false unless the storage says so.
    virtual bool ReadsAtOnce() const { return false; }
    // Overwrites block id from its start with size bytes (3: longer than the block's room).
    virtual int32_t ReplaceData(uint64_t nId, const void* pBuffer, uint64_t nSize) = 0;
    virtual int32_t RemoveData(uint64_t nId) = 0;
    // The length of block id (its bytes and reserve), so that a size recorded elsewhere can be
    // checked before anything is allocated for it; 3 when the storage cannot tell.
    virtual int32_t GetDataLength(uint64_t nId, uint64_t& nLength)
    {
        (void)nId;
        nLength = 0;
        return 3;
    }

    virtual void Flush() = 0;
    virtual std::string GetName() const = 0;
    // The container's 64-byte parameter record.
    virtual std::array<uint8_t, 64> GetParameter() const = 0;
    // One whole contained file (index 0: "no user data"); its length.
    virtual uint64_t ReadFileContent(uint64_t nIndex, std::vector<uint8_t>& data) = 0;
    // Writes a whole contained file, in place when it fits; nIndex 0 adds one; nIndex receives the index.
    virtual void WriteFileContent(uint64_t& nIndex, const std::vector<uint8_t>& data) = 0;
    virtual uint64_t ReadUserData(std::vector<uint8_t>& data) = 0;
    virtual void WriteUserData(const std::vector<uint8_t>& data) = 0;
};

// Makes a storage: result code as above, the storage in pStorage on 0.
using GtmEpOutOfCoreStorageFactory
    = int32_t (*)(const std::string& strDirectory, bool bKeepFiles, const std::string& strName, uint32_t nMode,
                  std::unique_ptr<GtmEpOutOfCoreMemoryStorage>& pStorage);

// Installs the factory that st_CreateOutOfCoreMemoryStorage uses; null restores the built-in one
// (file containers). For tests.
void GtxSetOutOfCoreStorageFactory(GtmEpOutOfCoreStorageFactory pFactory);

// The storage functions. Exceptions raised inside follow the kernel's trace convention under their
// names and are re-thrown; the manager turns them into failures.
int32_t st_CreateOutOfCoreMemoryStorage(const std::string& strDirectory, bool bKeepFiles, const std::string& strName,
                                        uint32_t nMode, std::unique_ptr<GtmEpOutOfCoreMemoryStorage>& pStorage);
int32_t st_AddOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, const void* pBuffer, uint64_t nSize,
                                         uint64_t nReserve, uint64_t* pId);
int32_t st_ReadOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, uint64_t nOffset,
                                          uint64_t nSize, void* pBuffer, uint64_t* pRead);
int32_t st_ReadOutOfCoreMemoryStorageDataPartially(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, uint64_t nCount,
                                                   const uint64_t* pOffsets, const uint64_t* pSizes,
                                                   void* const* ppBuffers);
int32_t st_ReplaceOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId, const void* pBuffer,
                                             uint64_t nSize);
int32_t st_RemoveOutOfCoreMemoryStorageData(GtmEpOutOfCoreMemoryStorage* pStorage, uint64_t nId);

} // namespace gtl
