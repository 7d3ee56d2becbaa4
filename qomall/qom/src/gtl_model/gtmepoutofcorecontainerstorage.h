// The out-of-core storage over a file container: a data file "<directory>/<name>" and, in mode 0,
// an index file "<directory>/<name>.urf", both memory-mapped files organised by one
// GtuFastFileContainer of order 20. Each block is one contained file: the block's bytes followed
// by its reserve (written as zeros); the block's storage id is the file's index.
//
// Kept files (keepFiles) are opened or created in place and stay after the process. The mode is
// the caller's: modes 0 and 1 make a new container in emptied files; mode 2 opens the container
// that is there (a file still empty becomes a new one); mode 3 opens an existing container
// read-only and creates nothing. Temporary files are new, private and
// unlinked at once, so they leave nothing behind, also when the process is killed.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepoutofcorememorystorage.h"

#include <memory>
#include <string>
#include <vector>

namespace gtl {

class GtuFastFileContainer;
class GtuWinMappedFile;

class GtmEpOutOfCoreContainerStorage : public GtmEpOutOfCoreMemoryStorage {
public:
    // Opens or creates the storage: 0 with the storage, 2 when a kept file cannot be opened or the
    // container refuses it. A temporary file that cannot be created raises GtuFileException
    // (cause generic, its path); a damaged container raises GtuFileException (cause invalidFile).
    static int32_t Create(const std::string& strDirectory, bool bKeepFiles, const std::string& strName, uint32_t nMode,
                          std::unique_ptr<GtmEpOutOfCoreMemoryStorage>& pStorage);
    ~GtmEpOutOfCoreContainerStorage() override; // the container, then the data file, then the index file

    int32_t AddData(const void* pBuffer, uint64_t nSize, uint64_t nReserve, uint64_t& nId) override;
    int32_t ReadData(uint64_t nId, uint64_t nOffset, uint64_t nSize, void* pBuffer, uint64_t& nRead) override;
    int32_t ReadDataPartially(uint64_t nId, uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                              void* const* ppBuffers) override;
    // Over a mapped data file, block reads go by the system's copy at their offsets (see
    // GtuFastFileContainer::ReadContentPieces) and several may run at once.
    bool ReadsAtOnce() const override;
    int32_t ReplaceData(uint64_t nId, const void* pBuffer, uint64_t nSize) override;
    int32_t RemoveData(uint64_t nId) override;
    int32_t GetDataLength(uint64_t nId, uint64_t& nLength) override;

    void Flush() override;
    std::string GetName() const override { return m_strName; }
    // end, used nodes, node slots, root, probe (u64 at 0..39), order (u32 at 40), node storage
    // (u64 at 48) and user data (u64 at 56), little-endian.
    std::array<uint8_t, 64> GetParameter() const override;
    uint64_t ReadFileContent(uint64_t nIndex, std::vector<uint8_t>& data) override;
    void WriteFileContent(uint64_t& nIndex, const std::vector<uint8_t>& data) override;
    uint64_t ReadUserData(std::vector<uint8_t>& data) override;
    void WriteUserData(const std::vector<uint8_t>& data) override;

    const std::string& GetDataPath() const { return m_strDataPath; }
    const std::string& GetIndexPath() const { return m_strIndexPath; }

private:
    GtmEpOutOfCoreContainerStorage() = default;

    std::unique_ptr<GtuWinMappedFile> m_pDataFile;
    std::unique_ptr<GtuWinMappedFile> m_pIndexFile; // mode 0 only
    std::unique_ptr<GtuFastFileContainer> m_pContainer;
    std::string m_strDirectory;
    std::string m_strName;
    std::string m_strDataPath;
    std::string m_strIndexPath;
    std::vector<uint8_t> m_staging; // a block with a reserve, laid out for the container
};

} // namespace gtl
