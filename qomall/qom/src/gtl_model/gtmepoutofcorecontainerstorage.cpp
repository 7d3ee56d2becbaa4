/*
 * Stores data blocks as numbered contents of a container laid over one file or a data and index
 * pair, and reads, replaces and removes them by id. Creation opens the files first and then builds
 * the container on raw pointers to them, so the files must outlive it. Added blocks reach the
 * container through an in-memory file that lends out the caller's bytes. Reads go straight to the
 * container when its base is mapped and otherwise through a file opened for that id. The block
 * calls answer 0 on success, 3 for a refused id, range or size, and 4 for a short read.
 */
#include "qomall/qom/src/gtl_model/gtmepoutofcorecontainerstorage.h"

#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace gtl {

namespace {

// A block handed to the container as a file: the caller's bytes, then `reserve` zero bytes. The
// bytes are handed out in place, so the container writes a block's frame and content in one
// gathered write by the system's copy (a small block copied into the mapping would take a page
// fault of a fresh file page instead).
class st_FixedMemFile : public GtuFile {
public:
    st_FixedMemFile(const void* pData, uint64_t nSize, uint64_t nReserve)
        : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(nSize), m_nReserve(nReserve)
    {
    }
    uint64_t OnRead(void* pBuffer, uint64_t nCount) override
    {
        const uint64_t nTotal = m_nSize + m_nReserve;
        if (pBuffer == nullptr || nCount == 0 || m_nPosition >= nTotal) return 0;
        const uint64_t n = std::min(nCount, nTotal - m_nPosition);
        auto* p = static_cast<uint8_t*>(pBuffer);
        // The part of the request still inside the caller's bytes; the rest of n falls in the
        // reserve. With size 10, reserve 4, position 8 and a count of 5, n is 5, nData is 2 and
        // three zeros follow.
        const uint64_t nData = m_nPosition < m_nSize ? std::min(n, m_nSize - m_nPosition) : 0;
        if (nData) std::memcpy(p, m_pData + m_nPosition, static_cast<size_t>(nData));
        // Mended: the reserve is written as zeros, never as whatever the buffer held before.
        std::memset(p + nData, 0, static_cast<size_t>(n - nData));
        m_nPosition += n;
        return n;
    }
    void OnWrite(const void*, uint64_t) override { }
    // A negative offset becomes a huge unsigned value, but the wrapping addition still moves the
    // position back correctly. A position past the end is accepted, and OnRead then answers 0. An
    // unknown origin leaves the position unchanged.
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override
    {
        if (iOrigin == GTU_SEEK_BEGIN)
            m_nPosition = static_cast<uint64_t>(iOffset);
        else if (iOrigin == GTU_SEEK_CURRENT)
            m_nPosition += static_cast<uint64_t>(iOffset);
        else if (iOrigin == GTU_SEEK_END)
            m_nPosition = m_nSize + m_nReserve + static_cast<uint64_t>(iOffset);
        else
            return ~uint64_t{0};
        return m_nPosition;
    }
    uint64_t OnGetPosition() override { return m_nPosition; }
    void OnFlush() override { }
    uint64_t OnGetLength() override { return m_nSize + m_nReserve; }
    void* OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nCount) override
    {
        // Only ranges wholly within the caller's bytes have memory behind them; one that touches
        // the reserve gets null. The test subtracts instead of adding, so a huge nCount cannot
        // wrap past it.
        if (!bForReading || nOffset > m_nSize || nCount > m_nSize - nOffset) return nullptr;
        return const_cast<uint8_t*>(m_pData + nOffset);
    }

private:
    // Borrowed, not copied: the caller's buffer must stay valid for as long as this object is
    // used.
    const uint8_t* m_pData;
    uint64_t m_nSize;
    uint64_t m_nReserve;
    uint64_t m_nPosition = 0;
};

// A kept file opened in place (created unless read-only, emptied when bEmpty); null when it cannot
// be opened.
std::unique_ptr<GtuWinMappedFile> st_OpenKept(const std::string& strPath, bool bReadOnly, bool bEmpty)
{
    const std::string strAcp = GtuString(strPath, GtxGetDefaultStringCode()).GetAcpString();
    // Read-only wins over bEmpty: such a file is neither created nor truncated, so a missing one
    // gives null.
    const int iFlags = bReadOnly ? O_RDONLY : O_RDWR | O_CREAT | (bEmpty ? O_TRUNC : 0);
    const int fd = ::open(strAcp.c_str(), iFlags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<GtuWinMappedFile>(fd, strPath.c_str());
}

} // namespace

// Builds the storage in a local pointer and hands it over last, so each early return of 2 leaves
// pStorage null. Code 2 stands for a mode above 3 or a file that could not be opened.
int32_t GtmEpOutOfCoreContainerStorage::Create(const std::string& strDirectory, bool bKeepFiles,
                                               const std::string& strName, uint32_t nMode,
                                               std::unique_ptr<GtmEpOutOfCoreMemoryStorage>& pStorage)
{
    GTU_TRY_BEGIN("GtmEpOutOfCoreMemoryStorage::GtmEpOutOfCoreMemoryStorage")
        pStorage.reset();
        if (nMode > 3) return 2;
        std::unique_ptr<GtmEpOutOfCoreContainerStorage> p(new GtmEpOutOfCoreContainerStorage());
        p->m_strDirectory = strDirectory;
        p->m_strName = strName;
        p->m_strDataPath = strDirectory + "/" + strName;
        p->m_strIndexPath = p->m_strDataPath + ".urf";
        const bool bTwoFiles = nMode == GtuFastFileContainer::MODE_TWO_FILES;
        const bool bReadOnly = nMode == GtuFastFileContainer::MODE_OPEN_READ_ONLY;
        // Mended: the caller's mode is honoured. A new container (modes 0 and 1) starts from empty
        // files, so it neither inherits an old container's blocks and user data nor grows run
        // after run; only modes 2 and 3 open what is there.
        const bool bNew = nMode == GtuFastFileContainer::MODE_TWO_FILES || nMode == GtuFastFileContainer::MODE_NEW;
        if (bKeepFiles) {
            p->m_pDataFile = st_OpenKept(p->m_strDataPath, bReadOnly, bNew);
            // The two-file mode is one of the new modes, so the index file is always opened
            // writable and emptied here.
            if (bTwoFiles) p->m_pIndexFile = st_OpenKept(p->m_strIndexPath, false, bNew);
        } else {
            p->m_pDataFile = std::make_unique<GtuWinMappedFile>(p->m_strDataPath.c_str());
            if (bTwoFiles) p->m_pIndexFile = std::make_unique<GtuWinMappedFile>(p->m_strIndexPath.c_str());
        }
        if (!p->m_pDataFile || (bTwoFiles && !p->m_pIndexFile)) return 2;
        // Opening a kept file that is still empty (just created) makes a new container in it.
        int32_t iMode = static_cast<int32_t>(nMode);
        // Only the writable open mode is switched; a read-only open of an empty file keeps its
        // mode.
        if (iMode == GtuFastFileContainer::MODE_OPEN && p->m_pDataFile->OnGetLength() == 0)
            iMode = GtuFastFileContainer::MODE_NEW;
        p->m_pContainer
            = std::make_unique<GtuFastFileContainer>(p->m_pDataFile.get(), p->m_pIndexFile.get(), 20, iMode);
        pStorage = std::move(p);
        return 0;
    GTU_TRY_END
}

GtmEpOutOfCoreContainerStorage::~GtmEpOutOfCoreContainerStorage()
{
    // The container goes first because it holds raw pointers to both files.
    m_pContainer.reset();
    m_pDataFile.reset();
    m_pIndexFile.reset();
}

// Stores a block and returns its id. The reserve becomes part of the stored content, so 100 bytes
// with a reserve of 5 give a length of 105, and ReplaceData can later write up to 105 bytes.
int32_t GtmEpOutOfCoreContainerStorage::AddData(const void* pBuffer, uint64_t nSize, uint64_t nReserve, uint64_t& nId)
{
    if (nReserve != 0) {
        // The bytes and their zero reserve are laid out side by side, so that the container can
        // take them in place as one content.
        m_staging.assign(static_cast<size_t>(nSize + nReserve), 0);
        // The buffer may be null when nSize is 0, since memcpy is then skipped. The staging vector
        // is a member shared by calls, so two adds must not overlap.
        if (nSize != 0) std::memcpy(m_staging.data(), pBuffer, static_cast<size_t>(nSize));
        pBuffer = m_staging.data();
        nSize += nReserve;
        nReserve = 0;
    }
    st_FixedMemFile file(pBuffer, nSize, nReserve);
    nId = m_pContainer->AddFile(&file);
    return nId == NULL_FILE_INDEX ? 3 : 0;
}

// After code 3 nRead is 0; after code 4 it holds the bytes that did arrive.
int32_t GtmEpOutOfCoreContainerStorage::ReadData(uint64_t nId, uint64_t nOffset, uint64_t nSize, void* pBuffer,
                                                 uint64_t& nRead)
{
    nRead = 0;
    if (ReadsAtOnce()) {
        void* const ppBuffers[1] = {pBuffer};
        if (!m_pContainer->ReadContentPieces(nId, 1, &nOffset, &nSize, ppBuffers)) return 3;
        nRead = nSize;
        return 0;
    }
    const std::unique_ptr<GtuFile> pFile = m_pContainer->OpenFileToRead(nId);
    const uint64_t nLength = pFile->OnGetLength();
    // Subtracting keeps a large offset plus size from wrapping. With length 100, offset 90 and
    // size 20, 20 exceeds the remaining 10 and the read is refused.
    if (nOffset > nLength || nSize > nLength - nOffset) return 3;
    if (nOffset != 0) pFile->OnSeek(static_cast<int64_t>(nOffset), GTU_SEEK_BEGIN);
    nRead = nSize == 0 ? 0 : pFile->OnRead(pBuffer, nSize);
    return nRead < nSize ? 4 : 0;
}

// The length includes any zero reserve given to AddData.
int32_t GtmEpOutOfCoreContainerStorage::GetDataLength(uint64_t nId, uint64_t& nLength)
{
    nLength = m_pContainer->OpenFileToRead(nId)->OnGetLength();
    return 0;
}

int32_t GtmEpOutOfCoreContainerStorage::ReadDataPartially(uint64_t nId, uint64_t nCount, const uint64_t* pOffsets,
                                                          const uint64_t* pSizes, void* const* ppBuffers)
{
    if (ReadsAtOnce()) return m_pContainer->ReadContentPieces(nId, nCount, pOffsets, pSizes, ppBuffers) ? 0 : 3;
    const std::unique_ptr<GtuFile> pFile = m_pContainer->OpenFileToRead(nId);
    const uint64_t nLength = pFile->OnGetLength();
    // Pieces are checked and read one at a time, so on code 3 or 4 the earlier buffers are already
    // filled. An empty piece still has its offset checked, but its buffer is not touched.
    for (uint64_t i = 0; i < nCount; ++i) {
        if (pOffsets[i] > nLength || pSizes[i] > nLength - pOffsets[i]) return 3;
        if (pSizes[i] == 0) continue;
        pFile->OnSeek(static_cast<int64_t>(pOffsets[i]), GTU_SEEK_BEGIN);
        if (pFile->OnRead(ppBuffers[i], pSizes[i]) < pSizes[i]) return 4;
    }
    return 0;
}

bool GtmEpOutOfCoreContainerStorage::ReadsAtOnce() const
{
    return m_pContainer->IsBaseMapped();
}

// Overwrites from the start and never grows the content. When nSize is smaller than the length,
// the bytes behind it are not rewritten here, so the caller must know where its data ends.
int32_t GtmEpOutOfCoreContainerStorage::ReplaceData(uint64_t nId, const void* pBuffer, uint64_t nSize)
{
    const std::unique_ptr<GtuFile> pFile = m_pContainer->OpenFileToWrite(nId);
    if (nSize > pFile->OnGetLength()) return 3;
    pFile->OnSeek(0, GTU_SEEK_BEGIN);
    pFile->OnWrite(pBuffer, nSize);
    return 0;
}

int32_t GtmEpOutOfCoreContainerStorage::RemoveData(uint64_t nId)
{
    m_pContainer->RemoveFile(nId);
    return 0;
}

void GtmEpOutOfCoreContainerStorage::Flush()
{
    m_pContainer->Flush();
}

// Packs the container's parameters at fixed offsets, lowest byte first whatever the host's byte
// order: 0x0102 is stored as 02 01.
std::array<uint8_t, 64> GtmEpOutOfCoreContainerStorage::GetParameter() const
{
    const GtuFastFileContainer::Parameter parameter = m_pContainer->GetParameter();
    std::array<uint8_t, 64> record{};
    auto put = [&](size_t nAt, uint64_t nValue, size_t nBytes) {
        for (size_t i = 0; i < nBytes; ++i) record[nAt + i] = static_cast<uint8_t>(nValue >> (8 * i));
    };
    put(0, parameter.nEnd, 8);
    put(8, parameter.nUsedNodes, 8);
    put(16, parameter.nNodeSlots, 8);
    put(24, parameter.nRoot, 8);
    put(32, parameter.nProbe, 8);
    // Four bytes only, so bytes 44 to 47 stay zero and the next value starts at 48.
    put(40, parameter.nOrder, 4);
    put(48, parameter.nNodeStorage, 8);
    put(56, parameter.nUserData, 8);
    return record;
}

uint64_t GtmEpOutOfCoreContainerStorage::ReadFileContent(uint64_t nIndex, std::vector<uint8_t>& data)
{
    return m_pContainer->ReadFileContent(nIndex, data);
}

void GtmEpOutOfCoreContainerStorage::WriteFileContent(uint64_t& nIndex, const std::vector<uint8_t>& data)
{
    // The index goes by address, so the container can change it in the caller's variable.
    m_pContainer->WriteFileContent(&nIndex, data);
}

uint64_t GtmEpOutOfCoreContainerStorage::ReadUserData(std::vector<uint8_t>& data)
{
    return m_pContainer->ReadUserData(data);
}

void GtmEpOutOfCoreContainerStorage::WriteUserData(const std::vector<uint8_t>& data)
{
    m_pContainer->WriteUserData(data);
}

} // namespace gtl
