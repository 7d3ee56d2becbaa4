/*
 * Keeps files of varying length as blocks inside one base file, where a file's index is the offset
 * of its block. A block holds its size, its content length, the content and a trailer repeating
 * the index; a content length equal to the size marks it free. Free blocks are listed by size in a
 * tree of fixed-size records, kept in a second file or in a block of the base file itself. Adding
 * takes the best-fitting free block or appends, and removing merges free neighbours before the
 * result is listed. One-file containers also store their state in a directory near the start.
 */
#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"

#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace gtl {

namespace {

// The directory lies over the first bytes of block 8, so that block's own size and content length
// are overwritten and only its trailer, at 8 + 88 - 8 = 88, can be checked. The first ordinary
// block of a one-file container therefore starts at 96.
constexpr uint64_t st_DirectoryOffset = 8;
constexpr uint64_t st_DirectoryBlock = 8; // the reserved block of one-file containers
constexpr uint64_t st_DirectoryBlockSize = 88; // 64 content bytes
constexpr uint64_t st_FirstBlock = 8;
constexpr uint64_t st_BlockOverhead = 24; // size, content length, trailer
constexpr uint64_t st_SplitSurplus = 50; // a free block this much larger than needed is split
// A record is a 40-byte header followed by entries of 8 bytes (inner node) or 16 bytes (leaf). A
// full leaf of the highest order takes 40 + 20 * 16 = 360 bytes, so the order cannot be raised
// above 20 without a larger record.
constexpr uint64_t st_NodeSize = 360;
constexpr uint64_t st_NodeHeaderSize = 40;
constexpr uint64_t st_NodeStorageStart = 2048; // initial node storage of a one-file container
// Splitting a leaf can allocate two nodes in one operation, which needs 2 * 360 bytes besides the
// 8 bytes in front of the first record.
constexpr uint64_t st_NodeMargin = 1032; // room kept free in the node storage
constexpr uint64_t st_MappingMargin = 1024; // room kept mapped past the end
constexpr uint64_t st_CopyPiece = 1 << 20; // bytes per piece when a file is stored
constexpr size_t st_DirectorySize = 68;
constexpr size_t st_ReadSlackWith = 256; // slack read with a content rather than skipped
constexpr uint64_t st_AllOnes = std::numeric_limits<uint64_t>::max();

// Little-endian fields of N bytes.
template <class T> void st_Put(unsigned char* p, T nValue)
{
    // Byte i takes bits 8i to 8i + 7, so the stored form does not depend on this machine's byte
    // order: the 32-bit value 258 becomes 2, 1, 0, 0.
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(nValue >> (8 * i));
}
template <class T> T st_Get(const unsigned char* p)
{
    T nValue = 0;
    for (size_t i = sizeof(T); i-- > 0;) nValue = static_cast<T>((nValue << 8) | p[i]);
    return nValue;
}
void st_PutU64(unsigned char* p, uint64_t nValue)
{
    st_Put(p, nValue);
}
void st_PutU32(unsigned char* p, uint32_t nValue)
{
    st_Put(p, nValue);
}
uint64_t st_GetU64(const unsigned char* p)
{
    return st_Get<uint64_t>(p);
}
uint32_t st_GetU32(const unsigned char* p)
{
    return st_Get<uint32_t>(p);
}

// Bytes to store as a file: a caller's buffer, or zeros when there is none.
class st_BytesFile : public GtuFile {
public:
    // The buffer is borrowed and must outlive this object. With a null pData the container can
    // reserve a block of zeros without allocating its content.
    st_BytesFile(const uint8_t* pData, uint64_t nLength) : m_pData(pData), m_nLength(nLength) { }
    uint64_t OnRead(void* pBuffer, uint64_t nCount) override
    {
        const uint64_t n = m_nPosition >= m_nLength ? 0 : std::min(nCount, m_nLength - m_nPosition);
        if (n == 0) return 0;
        if (m_pData)
            std::memcpy(pBuffer, m_pData + m_nPosition, static_cast<size_t>(n));
        else
            std::memset(pBuffer, 0, static_cast<size_t>(n));
        m_nPosition += n;
        return n;
    }
    void OnWrite(const void*, uint64_t) override { GTU_REQUIRE(false, "IsWritable()"); }
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override
    {
        const uint64_t nBase = iOrigin == GTU_SEEK_CURRENT ? m_nPosition : iOrigin == GTU_SEEK_END ? m_nLength : 0;
        // Unsigned addition wraps, so a negative offset moves back: base 10 with offset -4 gives
        // 6. A position past the end is accepted, and OnRead then returns 0.
        return m_nPosition = nBase + static_cast<uint64_t>(iOffset);
    }
    uint64_t OnGetPosition() override { return m_nPosition; }
    void OnFlush() override { }
    uint64_t OnGetLength() override { return m_nLength; }

private:
    const uint8_t* m_pData;
    uint64_t m_nLength;
    uint64_t m_nPosition = 0;
};

} // namespace

// ---- contained files -----------------------------------------------------------------------

GtuFastFileContainer::PartialFileImpl::PartialFileImpl(GtuFastFileContainer* pContainer, uint32_t nMode, GtuFile* pBase,
                                                       uint64_t nStart, uint64_t nEnd)
    : GtuPartialFile(nMode, pBase, nStart, nEnd, nEnd), m_pContainer(pContainer)
{
}

GtuFastFileContainer::PartialFileImpl::~PartialFileImpl()
{
    // Frees the container for its next operation, so this object must be destroyed before the
    // container it points to.
    m_pContainer->m_bLocked = false;
}

// ---- construction --------------------------------------------------------------------------

GtuFastFileContainer::GtuFastFileContainer(GtuFile* pzBaseFile, GtuFile* pzRecordFile, uint32_t nOrder, int32_t iMode)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::GtuFastFileContainer")
        GTU_REQUIRE(pzBaseFile != nullptr, "pzBaseFile != NULL");
        GTU_REQUIRE(iMode >= MODE_TWO_FILES && iMode <= MODE_OPEN_READ_ONLY, "invalid mode");
        if (iMode == MODE_TWO_FILES) {
            GTU_REQUIRE(pzRecordFile != nullptr && pzRecordFile != pzBaseFile, "m_pzUnusedRecordFile != NULL");
        } else {
            GTU_REQUIRE(pzRecordFile == nullptr || pzRecordFile == pzBaseFile, "m_pzUnusedRecordFile == m_pzBaseFile");
            pzRecordFile = pzBaseFile;
        }
        m_iMode = iMode;
        m_pBaseFile = pzBaseFile;
        m_pRecordFile = pzRecordFile;
        const bool bOpening = iMode == MODE_OPEN || iMode == MODE_OPEN_READ_ONLY;
        const bool bReadOnly = iMode == MODE_OPEN_READ_ONLY;
        // safety: an opened container is checked before anything is mapped or written.
        if (bOpening) CheckOpenedDirectory();

        auto* pMappedBase = dynamic_cast<GtuWinMappedFile*>(pzBaseFile);
        // Mapping is optional: when the file is no GtuWinMappedFile, or the mapping cannot be
        // prepared, the container works through ordinary seeks, reads and writes.
        if (pMappedBase && (pMappedBase->HasFileMapping() || pMappedBase->PrepareFileMapping(1024, bReadOnly))) {
            m_pMappedBaseFile = pMappedBase;
            m_bBaseUnmapped = false;
        }
        if (iMode == MODE_TWO_FILES) {
            auto* pMappedRecord = dynamic_cast<GtuWinMappedFile*>(pzRecordFile);
            if (pMappedRecord && (pMappedRecord->HasFileMapping() || pMappedRecord->PrepareFileMapping(1024, false))) {
                m_pMappedRecordFile = pMappedRecord;
                m_bRecordUnmapped = false;
            }
        } else {
            // Blocks and tree records lie in the same file here, so they share one mapping and its
            // state.
            m_pMappedRecordFile = m_pMappedBaseFile;
            m_bRecordUnmapped = m_bBaseUnmapped;
        }

        Initialize(pzBaseFile, pzRecordFile, nOrder);
        if (iMode == MODE_NEW) {
            // Both blocks are appended, because there is no tree yet to search for free space, and
            // the storage check is off, because there is no node storage yet. They land at 8 (88
            // bytes, up to 96) and at 96 (2048 + 24 = 2072 bytes), which puts the end at 2168.
            st_BytesFile directory(nullptr, st_DirectoryBlockSize - st_BlockOverhead);
            OnAddFile(&directory, true, false);
            st_BytesFile storage(nullptr, st_NodeStorageStart);
            m_nNodeStorage = OnAddFile(&storage, true, false);
            m_nNodeStorageLength = st_NodeStorageStart;
        }
        if (bOpening) {
            ReadDirectories();
            m_nNodeStorageLength = ReadBlockHeader(m_nNodeStorage).nContent;
            // From here on the opened container counts as a new one, so the MODE_NEW tests in
            // OnAddFile and RemoveBlock make them write its directory too. The local iMode still
            // tells the two cases apart below.
            m_iMode = MODE_NEW;
        } else {
            // Records start at position 8, so position 0 names no node, and CheckStructure expects
            // it as the root's parent. The root begins as an empty leaf over the whole range from
            // 0 to all ones, which lets InsertFreeBlock find a leaf for a block of whatever size.
            WriteU64(m_pRecordFile, RecordOffset(0), 0);
            m_nUsedNodes = m_nNodeSlots = m_nRoot = 0;
            Node root;
            root.nSelf = AllocateNode();
            root.nUsed = 1;
            root.nMax = st_AllOnes;
            WriteNode(root);
            m_nRoot = root.nSelf;
        }
        // An opened container is checked whole before its node storage may grow (the growth writes
        // to the file and walks the free-block tree, which only a checked structure can be trusted
        // to hold), and again only when it grew (the storage then lies in a new block).
        if (bOpening) {
            EnsureCapacity(0, bReadOnly, false);
            if (!CheckStructure()) GtxThrowFileException(GTU_FILE_INVALID_FILE, m_pBaseFile->OnGetFilePath().c_str());
        }
        const uint64_t iStorageBefore = m_nNodeStorage;
        EnsureCapacity(0, bReadOnly, true);
        if (iMode == MODE_NEW) WriteDirectories();
        if (bOpening && m_nNodeStorage != iStorageBefore && !CheckStructure())
            GtxThrowFileException(GTU_FILE_INVALID_FILE, m_pBaseFile->OnGetFilePath().c_str());
    GTU_TRY_END
}

GtuFastFileContainer::~GtuFastFileContainer() = default;

void GtuFastFileContainer::Initialize(GtuFile* pzBaseFile, GtuFile* pzRecordFile, uint32_t nOrder)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::Initialize")
        m_pBaseFile = pzBaseFile;
        m_pRecordFile = pzRecordFile;
        // Rounds down to an even number before limiting it to 2..20: 7 becomes 6, 1 becomes 0 and
        // then 2, and 50 becomes 20. An even order lets SplitLeafAndInsert cut a full leaf into
        // equal halves, and the minimum of 2 keeps both halves non-empty.
        nOrder &= ~1u;
        m_nOrder = std::clamp<uint32_t>(nOrder, 2, 20);
        if (m_iMode == MODE_OPEN_READ_ONLY)
            ReadU64(m_pBaseFile, 0);
        else
            WriteU64(m_pBaseFile, 0, 0);
        // After eight bytes at offset 0 the position is 8, the end of an empty container. For an
        // opened container ReadDirectories later replaces this end and the order.
        m_nEnd = m_pBaseFile->OnGetPosition();
    GTU_TRY_END
}

void GtuFastFileContainer::ReadDirectories()
{
    GTU_TRY_BEGIN("GtuFastFileContainer::ReadDirectories")
        GTU_REQUIRE(m_iMode != MODE_TWO_FILES, "invalid mode");
        // The offsets must match those in WriteDirectories. The order takes only four bytes, so
        // the two fields after it start at 44 and 52. Values are taken over untested;
        // CheckOpenedDirectory tests them when a container is opened.
        unsigned char ab[st_DirectorySize];
        ReadExact(m_pBaseFile, st_DirectoryOffset, ab, sizeof ab);
        m_nEnd = st_GetU64(ab + 0);
        m_nUsedNodes = st_GetU64(ab + 8);
        m_nNodeSlots = st_GetU64(ab + 16);
        m_nRoot = st_GetU64(ab + 24);
        m_nProbe = st_GetU64(ab + 32);
        m_nOrder = st_GetU32(ab + 40);
        m_nNodeStorage = st_GetU64(ab + 44);
        m_nUserData = st_GetU64(ab + 52);
    GTU_TRY_END
}

void GtuFastFileContainer::WriteDirectories()
{
    GTU_TRY_BEGIN("GtuFastFileContainer::WriteDirectories")
        GTU_REQUIRE(m_iMode != MODE_TWO_FILES, "invalid mode");
        // Bytes 60 to 67 follow the last field and are written as zero. The 68 bytes cover file
        // offsets 8 to 75, so the directory block's trailer at 88 is not touched.
        unsigned char ab[st_DirectorySize] = {};
        st_PutU64(ab + 0, m_nEnd);
        st_PutU64(ab + 8, m_nUsedNodes);
        st_PutU64(ab + 16, m_nNodeSlots);
        st_PutU64(ab + 24, m_nRoot);
        st_PutU64(ab + 32, m_nProbe);
        st_PutU32(ab + 40, m_nOrder);
        st_PutU64(ab + 44, m_nNodeStorage);
        st_PutU64(ab + 52, m_nUserData);
        WriteAt(m_pBaseFile, st_DirectoryOffset, ab, sizeof ab);
    GTU_TRY_END
}

// Reads the header and the directory of a container being opened, before anything is mapped or
// written, and refuses one that does not hold together.
void GtuFastFileContainer::CheckOpenedDirectory()
{
    // Becomes true only when the tests pass. An exception on the way, such as one from a short
    // read or from ReadBlockHeader, also ends as false, so these cases reach the caller as the
    // same invalid-file error.
    bool bValid = false;
    GTU_RESULT_BEGIN("GtuFastFileContainer::CheckOpenedDirectory")
    const uint64_t nLength = m_pBaseFile->OnGetLength();
    m_nEnd = st_DirectoryOffset;
    if (nLength >= st_DirectoryBlock + st_DirectoryBlockSize && ReadU64(m_pBaseFile, 0) == 0
        && ReadU64(m_pBaseFile, st_DirectoryBlockSize) == st_DirectoryBlock) {
        ReadDirectories();
        const uint64_t nFirst = st_DirectoryBlock + st_DirectoryBlockSize;
        // The end must lie within the file, because ReadBlockHeader below measures blocks against
        // m_nEnd. The limit on the order keeps ReadNode inside its 360-byte buffer, and the root
        // must be the position of an existing slot: 8, 368, 728 and so on.
        bValid = m_nEnd >= nFirst && m_nEnd <= nLength && m_nOrder >= 2 && m_nOrder <= 20 && m_nOrder % 2 == 0
            && m_nNodeSlots >= 1 && m_nUsedNodes >= 1 && m_nUsedNodes <= m_nNodeSlots && m_nProbe < m_nNodeSlots
            && m_nRoot >= 8 && (m_nRoot - 8) % st_NodeSize == 0 && (m_nRoot - 8) / st_NodeSize < m_nNodeSlots
            && m_nNodeStorage >= nFirst;
        if (bValid) {
            const BlockHeader storage = ReadBlockHeader(m_nNodeStorage);
            // The content is compared with 8 before 8 is subtracted, since the unsigned difference
            // would otherwise wrap. A storage of 2048 bytes holds (2048 - 8) / 360 = 5 slots, so a
            // directory naming 6 is refused.
            bValid = !storage.IsFree() && storage.nContent >= 8 && (storage.nContent - 8) / st_NodeSize >= m_nNodeSlots;
        }
        if (bValid && m_nUserData != NULL_FILE_INDEX)
            bValid = m_nUserData >= nFirst && !ReadBlockHeader(m_nUserData).IsFree();
    }
    GTU_RESULT_END(bValid = false)
    if (!bValid) GtxThrowFileException(GTU_FILE_INVALID_FILE, m_pBaseFile->OnGetFilePath().c_str());
}

// ---- public operations ---------------------------------------------------------------------

void GtuFastFileContainer::CheckUnlocked() const
{
    // OnOpenFile sets the lock and destroying the opened file clears it, so an operation that
    // calls this fails while a contained file is open. That file works on the same base file,
    // whose position other operations would move.
    GTU_REQUIRE(!m_bLocked, "!IsLocked()");
}

GtuFastFileContainer::Parameter GtuFastFileContainer::GetParameter() const
{
    // Gives the same eight values that WriteDirectories stores, straight from memory.
    // WriteDirectories refuses a two-file container, so there these values are in no directory.
    return {m_nEnd, m_nUsedNodes, m_nNodeSlots, m_nRoot, m_nProbe, m_nOrder, m_nNodeStorage, m_nUserData};
}

uint64_t GtuFastFileContainer::OnAddFile(GtuFile* pzFile)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::OnAddFile")
        return OnAddFile(pzFile, false, true);
    GTU_TRY_END
}

// Stores the bytes of pzFile from its present position to its end and returns the offset of the
// new block. bAppend skips the search for a free block. bCheckStorage is false while the node
// storage is being created or moved, when EnsureCapacity must not start another move.
uint64_t GtuFastFileContainer::OnAddFile(GtuFile* pzFile, bool bAppend, bool bCheckStorage)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::OnAddFile")
        CheckUnlocked();
        GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
        const uint64_t nPosition = pzFile->OnGetPosition();
        const uint64_t nFileLength = pzFile->OnGetLength();
        // A source positioned at or past its end gives an empty file, not a wrapped length.
        const uint64_t nLength = nFileLength > nPosition ? nFileLength - nPosition : 0;
        // Keeps the end plus the content within the signed 64-bit offsets that OnSeek takes.
        // Written as a subtraction so that a huge nLength cannot overflow the test itself.
        GTU_REQUIRE(nLength <= st_AllOnes / 2 - m_nEnd, "file too large");
        // Must come before the search, because it may move the node storage and so change both the
        // tree and m_nEnd. Its 1024-byte mapping margin covers the 24 bytes of block overhead that
        // nLength leaves out.
        EnsureCapacity(nLength, false, bCheckStorage);
        const uint64_t nNeed = nLength + st_BlockOverhead;
        uint64_t iFile = NULL_FILE_INDEX;
        uint64_t nSize = nNeed;
        uint64_t nFreeSize = 0;
        uint64_t iFree = 0;
        uint64_t nRemainder = 0; // what a split leaves free after the block
        // With 100 bytes of content nNeed is 124. A free block of 180 is split, since 180 >= 174,
        // and leaves a free block of 56; one of 170 is taken whole, and its 46 spare bytes become
        // slack between content and trailer. The surplus of 50 means a remainder has room for its
        // own 24-byte frame.
        if (!bAppend && FindBestFit(nNeed, &nFreeSize, &iFree)) {
            RemoveFreeBlock(nFreeSize, iFree);
            iFile = iFree;
            nSize = nFreeSize;
            if (nFreeSize >= nNeed + st_SplitSurplus) {
                nRemainder = nFreeSize - nNeed;
                nSize = nNeed;
            }
        }
        const bool bAppended = iFile == NULL_FILE_INDEX;
        if (bAppended) iFile = m_nEnd;
        // A free block taken whole keeps its trailer, which already holds its index.
        StoreBlock(pzFile, iFile, nSize, nLength, bAppended || nSize != nFreeSize, nRemainder);
        // The remainder enters the tree only after StoreBlock has written its frame. In the same
        // way m_nEnd moves only once an appended block is stored, so a failed store leaves the end
        // where it was.
        if (nRemainder) InsertFreeBlock(nRemainder, iFile + nSize);
        if (bAppended) m_nEnd = iFile + nSize;
        if (m_iMode == MODE_NEW) WriteDirectories();
        return iFile;
    GTU_TRY_END
}

// The frame of the block at iFile (the trailer with bTrailer) and its content from pzFile's
// position, and, with nRemainder, the frame of the free block of that size that follows it (a
// split): on a mapped data file, when the source hands out its bytes in place, the frame, the
// content and the next free block's header go in one gathered write (header, content and, when
// it follows the content, the trailer); otherwise the frames are written, then the content copied.
void GtuFastFileContainer::StoreBlock(GtuFile* pzFile, uint64_t iFile, uint64_t nSize, uint64_t nLength, bool bTrailer,
                                      uint64_t nRemainder)
{
    const uint64_t nFrom = pzFile->OnGetPosition();
    // A null pointer covers an unmapped base file, empty content and a source that cannot hand out
    // its bytes; these all take the path of separate writes. A non-null one must be given back
    // with OnReleaseDirectBuffer on every way out.
    const void* p = IsBaseMapped() && nLength > 0 ? pzFile->OnGetDirectBuffer(true, nFrom, nLength) : nullptr;
    const uint64_t iRemainder = iFile + nSize;
    if (p == nullptr) {
        if (nRemainder) WriteBlockFrame(iRemainder, nRemainder, nRemainder);
        WriteBlockFrame(iFile, nSize, nLength, bTrailer);
        CopyContent(pzFile, iFile + 16, nLength);
        return;
    }
    // Bytes 0 to 15 are the header of the block and 16 to 23 its trailer. Bytes 24 to 39 are the
    // header of the free remainder, with its size written twice to mark it free, and 40 to 47 its
    // trailer.
    unsigned char ab[48];
    st_PutU64(ab, nSize);
    st_PutU64(ab + 8, nLength);
    st_PutU64(ab + 16, iFile);
    st_PutU64(ab + 24, nRemainder);
    st_PutU64(ab + 32, nRemainder);
    st_PutU64(ab + 40, iRemainder);
    // The trailer follows the content directly only when the block has no slack: content 100 in a
    // block of 124 ends at offset 116, where the trailer starts. With slack between them a
    // gathered write would put the trailer too early.
    const bool bAdjacent = bTrailer && nSize == nLength + st_BlockOverhead;
    const bool bFollowing = bAdjacent && nRemainder != 0; // the free block's header follows the trailer
    const GtuWinMappedFile::Piece aPieces[4]
        = {{ab, 16}, {p, nLength}, {ab + 16, bAdjacent ? 8u : 0u}, {ab + 24, bFollowing ? 16u : 0u}};
    try {
        if (nRemainder && !bFollowing) WriteBlockBytes(iRemainder, ab + 24, 16);
        if (nRemainder) WriteBlockBytes(iRemainder + nRemainder - 8, ab + 40, 8);
        m_pMappedBaseFile->GatherAt(aPieces, 4, iFile);
    } catch (...) {
        pzFile->OnReleaseDirectBuffer();
        throw;
    }
    pzFile->OnReleaseDirectBuffer();
    // The bytes were taken in place, so the source's position is moved by hand to where reading
    // them would have left it.
    pzFile->OnSeek(static_cast<int64_t>(nFrom + nLength), GTU_SEEK_BEGIN);
    if (bTrailer && !bAdjacent) WriteBlockBytes(iFile + nSize - 8, ab + 16, 8);
    m_pBaseFile->OnSeek(static_cast<int64_t>(iFile + 16 + nLength), GTU_SEEK_BEGIN);
}

// Copies nLength bytes of pzFile from its position into the base file at nOffset: in one write
// when the source hands out its bytes in place, otherwise piece by piece through a window that
// cannot pass the content, whatever the source delivers.
void GtuFastFileContainer::CopyContent(GtuFile* pzFile, uint64_t nOffset, uint64_t nLength)
{
    // Done before the test for empty content, so that the base file ends up behind the header in
    // that case too.
    m_pBaseFile->OnSeek(static_cast<int64_t>(nOffset), GTU_SEEK_BEGIN);
    if (nLength == 0) return;
    const uint64_t nFrom = pzFile->OnGetPosition();
    if (const void* p = pzFile->OnGetDirectBuffer(true, nFrom, nLength)) {
        try {
            WriteBlockBytes(nOffset, p, nLength);
        } catch (...) {
            pzFile->OnReleaseDirectBuffer();
            throw;
        }
        pzFile->OnReleaseDirectBuffer();
        pzFile->OnSeek(static_cast<int64_t>(nFrom + nLength), GTU_SEEK_BEGIN);
        return;
    }
    // The window starts empty at nOffset, so its length afterwards tells how much was copied. A
    // source that delivers fewer bytes than its length promised fails the check that follows.
    GtuPartialFile content(GTU_PARTIAL_WRITABLE, m_pBaseFile, nOffset, nOffset, nOffset + nLength);
    GtxCopyFile(pzFile, &content, std::min(nLength, st_CopyPiece));
    GTU_REQUIRE(content.OnGetLength() == nLength, "nRead == iFileSize");
}

std::unique_ptr<GtuFile> GtuFastFileContainer::OnOpenFile(uint64_t iFile, int32_t iModeFlag)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::OnOpenFile")
        CheckUnlocked();
        GTU_REQUIRE(iModeFlag >= 0 && iModeFlag <= 2, "invalid mode flag");
        // Mended: writing over the node storage would corrupt the tree.
        GTU_REQUIRE(iModeFlag == 0 || iFile != m_nNodeStorage, "invalid file index");
        const BlockHeader header = ReadBlockHeader(iFile);
        // A removed file gives null and a trace entry, whereas an index whose block does not hold
        // together has already thrown in ReadBlockHeader.
        if (header.IsFree()) {
            GtxTraceError("GtuFastFileContainer::OnOpenFile", 0, "removed file poitner", __FILE__, __LINE__);
            return nullptr;
        }
        // The window leaves out the 16-byte header, the slack and the trailer: index 300 with 100
        // content bytes gives 316 to 416. The end is passed as the limit too, so the contained
        // file is not meant to grow.
        auto pzFile = std::make_unique<PartialFileImpl>(this, static_cast<uint32_t>(iModeFlag + 1), m_pBaseFile,
                                                        iFile + 16, iFile + 16 + header.nContent);
        m_pBaseFile->OnSeek(static_cast<int64_t>(iFile + 16), GTU_SEEK_BEGIN);
        // Set last, so a failure while the file object is being made leaves the container
        // unlocked.
        m_bLocked = true;
        return pzFile;
    GTU_TRY_END
}

void GtuFastFileContainer::OnRemoveFile(uint64_t iFile)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::OnRemoveFile")
        CheckUnlocked();
        // Mended: freeing the user data would leave the directory naming a free block; only its own
        // rewrite (WriteUserData) frees it.
        GTU_REQUIRE(m_nUserData == NULL_FILE_INDEX || iFile != m_nUserData, "invalid file index");
        RemoveBlock(iFile);
    GTU_TRY_END
}

void GtuFastFileContainer::RemoveBlock(uint64_t iFile)
{
    // Comes before the block and its neighbours are read, because moving the node storage can
    // change which neighbours are free. It also makes room for the records that InsertFreeBlock
    // may need further down.
    GTU_TRY_BEGIN("GtuFastFileContainer::RemoveBlock")
        EnsureCapacity(0, false, true);
        uint64_t iPrevious = NULL_FILE_INDEX;
        BlockHeader next;
        const BlockHeader header = ReadBlockHeader(iFile, &iPrevious, &next);
        // Mended: freeing a free block, or the node storage, would corrupt the tree.
        GTU_REQUIRE(!header.IsFree() && iFile != m_nNodeStorage, "invalid file index");
        uint64_t iStart = iFile;
        uint64_t nSize = header.nSize;
        // The eight bytes before a block are the trailer of its predecessor and give that block's
        // index. The range test drops NULL_FILE_INDEX, which ReadBlockHeader gives when nothing
        // lies before. Equal size and content length mean the predecessor is free; a block in use
        // cannot look so, as its content is at least 24 bytes shorter than its size.
        if (iPrevious >= st_FirstBlock && iPrevious < iFile) {
            unsigned char ab[16];
            ReadExact(m_pBaseFile, iPrevious, ab, sizeof ab);
            const uint64_t nPreviousSize = st_GetU64(ab);
            if (nPreviousSize == st_GetU64(ab + 8)) {
                GTU_REQUIRE(iPrevious + nPreviousSize == iFile, "invalid free block tree");
                RemoveFreeBlock(nPreviousSize, iPrevious);
                iStart = iPrevious;
                nSize += nPreviousSize;
            }
        }
        // A free successor is checked whole before it is merged; one in use is not touched.
        const uint64_t iNext = iFile + header.nSize;
        if (iNext < m_nEnd && next.IsFree()) {
            CheckBlockHeader(iNext, next);
            unsigned char ab[8];
            ReadExact(m_pBaseFile, iNext + next.nSize - 8, ab, sizeof ab);
            GTU_REQUIRE(st_GetU64(ab) == iNext, "invalid file index");
            RemoveFreeBlock(next.nSize, iNext);
            nSize += next.nSize;
        }
        // Without a merge the block keeps its trailer.
        WriteBlockFrame(iStart, nSize, nSize, iStart != iFile || nSize != header.nSize);
        // Both neighbours have left the tree by now, so the merged block gets a single entry.
        // Removing 300 (size 100) between free blocks 200 (size 100) and 400 (size 60) lists one
        // free block at 200 of size 260.
        InsertFreeBlock(nSize, iStart);
        if (m_iMode == MODE_NEW) WriteDirectories();
    GTU_TRY_END
}

void GtuFastFileContainer::Flush()
{
    GTU_TRY_BEGIN("GtuFastFileContainer::Flush")
        CheckUnlocked();
        m_pBaseFile->OnFlush();
        if (m_pRecordFile != m_pBaseFile) m_pRecordFile->OnFlush();
    GTU_TRY_END
}

uint64_t GtuFastFileContainer::ReadFileContent(uint64_t iFile, std::vector<uint8_t>& vecData)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::ReadFileContent")
        CheckUnlocked();
        if (iFile == NULL_FILE_INDEX) {
            // Emptied before the failure is raised, so a caller that catches it does not go on
            // with old data.
            vecData.clear();
            GTU_REQUIRE(false, "no user data");
        }
        if (IsBaseMapped()) return ReadMappedContent(iFile, vecData);
        const BlockHeader header = ReadBlockHeader(iFile);
        GTU_REQUIRE(!header.IsFree(), "invalid file index");
        vecData.resize(static_cast<size_t>(header.nContent));
        m_pBaseFile->OnSeek(static_cast<int64_t>(iFile + 16), GTU_SEEK_BEGIN);
        // An empty file skips the read, since data() of an empty vector may be null.
        const uint64_t nRead = header.nContent == 0 ? 0 : m_pBaseFile->OnRead(vecData.data(), header.nContent);
        GTU_REQUIRE(nRead == header.nContent, "nRead == iFileSize");
        return header.nContent;
    GTU_TRY_END
}

// The content of the block at iFile on a mapped data file: its header, then the content, the
// slack after it and the trailer in one read (the trailer alone first when the slack is large).
// A trailer that does not point back leaves vecData empty.
uint64_t GtuFastFileContainer::ReadMappedContent(uint64_t iFile, std::vector<uint8_t>& vecData)
{
    GTU_REQUIRE(iFile >= st_FirstBlock && iFile <= m_nEnd && m_nEnd - iFile >= st_BlockOverhead, "invalid file index");
    unsigned char ab[16];
    ReadExact(m_pBaseFile, iFile, ab, sizeof ab);
    const BlockHeader header{st_GetU64(ab), st_GetU64(ab + 8)};
    CheckBlockHeader(iFile, header);
    GTU_REQUIRE(!header.IsFree(), "invalid file index");
    unsigned char abSlack[st_ReadSlackWith];
    // CheckBlockHeader has made sure this cannot wrap. A block of 200 with 100 content bytes has
    // 200 - 24 - 100 = 76 bytes of slack, so content, slack and trailer come in one read of 184
    // bytes.
    const uint64_t nSlack = header.nSize - st_BlockOverhead - header.nContent;
    const bool bTogether = nSlack <= sizeof abSlack;
    if (!bTogether) {
        ReadExact(m_pBaseFile, iFile + header.nSize - 8, ab, 8);
        GTU_REQUIRE(st_GetU64(ab) == iFile, "invalid file index");
    }
    vecData.resize(static_cast<size_t>(header.nContent));
    const GtuWinMappedFile::Target aTargets[3]
        = {{vecData.data(), header.nContent}, {abSlack, bTogether ? nSlack : 0}, {ab, bTogether ? 8u : 0u}};
    m_pMappedBaseFile->ScatterAt(aTargets, 3, iFile + 16);
    if (bTogether && st_GetU64(ab) != iFile) {
        vecData.clear();
        GTU_REQUIRE(false, "invalid file index");
    }
    m_pBaseFile->OnSeek(static_cast<int64_t>(iFile + 16 + header.nContent), GTU_SEEK_BEGIN);
    return header.nContent;
}

bool GtuFastFileContainer::ReadContentPieces(uint64_t iFile, uint64_t nCount, const uint64_t* pOffsets,
                                             const uint64_t* pSizes, void* const* ppBuffers)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::ReadContentPieces")
        CheckUnlocked();
        GTU_REQUIRE(IsBaseMapped(), "invalid mode");
        GTU_REQUIRE(iFile >= st_FirstBlock && iFile <= m_nEnd && m_nEnd - iFile >= st_BlockOverhead,
                    "invalid file index");
        unsigned char ab[16];
        // Header and trailer are tested as in ReadBlockHeader, but fetched with ScatterAt instead
        // of the seek and read of ReadExact.
        const GtuWinMappedFile::Target frame[1] = {{ab, 16}};
        GTU_REQUIRE(m_pMappedBaseFile->ScatterAt(frame, 1, iFile) == 16, "invalid file index");
        const BlockHeader header{st_GetU64(ab), st_GetU64(ab + 8)};
        CheckBlockHeader(iFile, header);
        GTU_REQUIRE(!header.IsFree(), "invalid file index");
        const GtuWinMappedFile::Target trailer[1] = {{ab, 8}};
        GTU_REQUIRE(m_pMappedBaseFile->ScatterAt(trailer, 1, iFile + header.nSize - 8) == 8, "invalid file index");
        GTU_REQUIRE(st_GetU64(ab) == iFile, "invalid file index");
        // All pieces are tested before the first is read, so a false result leaves the buffers
        // untouched. The size is compared with what remains after the offset, because offset plus
        // size could wrap: with 100 content bytes, offset 90 and size 20 fail since 20 > 10.
        for (uint64_t i = 0; i < nCount; ++i) {
            if (pOffsets[i] > header.nContent || pSizes[i] > header.nContent - pOffsets[i]) return false;
        }
        for (uint64_t i = 0; i < nCount; ++i) {
            if (pSizes[i] == 0) continue;
            const GtuWinMappedFile::Target piece[1] = {{ppBuffers[i], pSizes[i]}};
            GTU_REQUIRE(m_pMappedBaseFile->ScatterAt(piece, 1, iFile + 16 + pOffsets[i]) == pSizes[i],
                        "nRead == iFileSize");
        }
        return true;
    GTU_TRY_END
}

void GtuFastFileContainer::WriteFileContent(uint64_t* piFile, const std::vector<uint8_t>& vecData)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::WriteFileContent")
        CheckUnlocked();
        GTU_REQUIRE(piFile != nullptr, "piFile != NULL");
        if (*piFile != NULL_FILE_INDEX) {
            const BlockHeader header = ReadBlockHeader(*piFile);
            // Mended: a free block, or the node storage, is no file to write.
            GTU_REQUIRE(!header.IsFree() && *piFile != m_nNodeStorage, "invalid file index");
            // Content that is no longer than before is written in place, so the index stays the
            // same and neither tree nor directory changes. The measure is the stored content
            // length, not the block's size: a file cut from 100 to 40 bytes goes through removal
            // and adding when 60 bytes are written next.
            if (header.nContent >= vecData.size()) {
                unsigned char ab[8];
                st_PutU64(ab, vecData.size());
                WriteBlockBytes(*piFile + 8, ab, sizeof ab);
                if (!vecData.empty()) WriteBlockBytes(*piFile + 16, vecData.data(), vecData.size());
                return;
            }
            // RemoveBlock is called directly because OnRemoveFile refuses the user data, which is
            // also rewritten through here. The index is cleared at once, so a failing OnAddFile
            // does not leave the caller with the index of a freed block.
            RemoveBlock(*piFile);
            *piFile = NULL_FILE_INDEX;
        }
        st_BytesFile data(vecData.data(), vecData.size());
        *piFile = OnAddFile(&data, false, true);
    GTU_TRY_END
}

uint64_t GtuFastFileContainer::ReadUserData(std::vector<uint8_t>& vecData)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::ReadUserData")
        CheckUnlocked();
        GTU_REQUIRE(m_iMode != MODE_TWO_FILES, "invalid mode");
        return ReadFileContent(m_nUserData, vecData);
    GTU_TRY_END
}

void GtuFastFileContainer::WriteUserData(const std::vector<uint8_t>& vecData)
{
    GTU_TRY_BEGIN("GtuFastFileContainer::WriteUserData")
        CheckUnlocked();
        GTU_REQUIRE(m_iMode != MODE_TWO_FILES, "invalid mode");
        const uint64_t iOld = m_nUserData;
        WriteFileContent(&m_nUserData, vecData);
        if (m_nUserData != iOld) WriteDirectories();
    GTU_TRY_END
}

// ---- field and block access ----------------------------------------------------------------

void GtuFastFileContainer::ReadExact(GtuFile* pzFile, uint64_t nOffset, void* pBuffer, uint64_t nCount)
{
    pzFile->OnSeek(static_cast<int64_t>(nOffset), GTU_SEEK_BEGIN);
    // A short read counts as a failure, so callers can decode the buffer without testing a length.
    GTU_REQUIRE(pzFile->OnRead(pBuffer, nCount) == nCount, "nRead == sizeof(Position)");
}

void GtuFastFileContainer::WriteAt(GtuFile* pzFile, uint64_t nOffset, const void* pBuffer, uint64_t nCount)
{
    pzFile->OnSeek(static_cast<int64_t>(nOffset), GTU_SEEK_BEGIN);
    pzFile->OnWrite(pBuffer, nCount);
}

// Block frames and contents written to a mapped data file go by the system's copy (no view, no
// page fault on fresh or cleaned pages); tree records stay on the mapping, where their many small
// reads and writes cost no system call, and so do frame reads, whose pages stay mapped once
// read. The file position ends after the bytes, as WriteAt's.
void GtuFastFileContainer::WriteBlockBytes(uint64_t nOffset, const void* pBuffer, uint64_t nCount)
{
    if (!IsBaseMapped()) return WriteAt(m_pBaseFile, nOffset, pBuffer, nCount);
    m_pMappedBaseFile->CopyAt(true, const_cast<void*>(pBuffer), nCount, nOffset);
    m_pBaseFile->OnSeek(static_cast<int64_t>(nOffset + nCount), GTU_SEEK_BEGIN);
}

uint64_t GtuFastFileContainer::ReadU64(GtuFile* pzFile, uint64_t nOffset)
{
    unsigned char ab[8];
    ReadExact(pzFile, nOffset, ab, sizeof ab);
    return st_GetU64(ab);
}

void GtuFastFileContainer::WriteU64(GtuFile* pzFile, uint64_t nOffset, uint64_t nValue)
{
    unsigned char ab[8];
    st_PutU64(ab, nValue);
    WriteAt(pzFile, nOffset, ab, sizeof ab);
}

GtuFastFileContainer::BlockHeader GtuFastFileContainer::ReadBlockHeader(uint64_t iFile, uint64_t* piPrevious,
                                                                        BlockHeader* pNext)
{
    // safety: an index from a caller or from the file is trusted only once its block holds together.
    GTU_REQUIRE(iFile >= st_FirstBlock && iFile <= m_nEnd && m_nEnd - iFile >= st_BlockOverhead, "invalid file index");
    // The trailer before the block and the header after it are read with the block's own fields.
    unsigned char ab[24];
    // The first possible block starts at 8 and has no trailer before it, only the eight bytes at
    // the start of the file; a later block starts at 8 + 24 = 32 at the earliest.
    const uint64_t nBefore = piPrevious && iFile > st_BlockOverhead ? 8 : 0;
    ReadExact(m_pBaseFile, iFile - nBefore, ab, nBefore + 16);
    if (piPrevious) *piPrevious = nBefore ? st_GetU64(ab) : NULL_FILE_INDEX;
    const BlockHeader header{st_GetU64(ab + nBefore), st_GetU64(ab + nBefore + 8)};
    CheckBlockHeader(iFile, header);
    const uint64_t iNext = iFile + header.nSize;
    // A block that ends at m_nEnd has no successor, and *pNext then gets a default header. When
    // there is one, only its header is read; the caller must check that header before relying on
    // it, as RemoveBlock does.
    const uint64_t nAfter = pNext && iNext < m_nEnd ? 16 : 0;
    GTU_REQUIRE(nAfter == 0 || m_nEnd - iNext >= st_BlockOverhead, "invalid file index");
    // For index 300 and size 100 this reads from 392: the trailer at 392 to 399, then the next
    // header at 400 to 415. Comparing the trailer with iFile refuses an offset that merely points
    // into some block's content.
    ReadExact(m_pBaseFile, iNext - 8, ab, 8 + nAfter);
    GTU_REQUIRE(st_GetU64(ab) == iFile, "invalid file index");
    if (pNext) *pNext = nAfter ? BlockHeader{st_GetU64(ab + 8), st_GetU64(ab + 16)} : BlockHeader{};
    return header;
}

void GtuFastFileContainer::CheckBlockHeader(uint64_t iFile, const BlockHeader& header) const
{
    // Needs iFile <= m_nEnd, which the callers test first; the subtraction then cannot wrap, while
    // iFile plus a damaged size could.
    GTU_REQUIRE(header.nSize >= st_BlockOverhead && header.nSize <= m_nEnd - iFile, "invalid file index");
    GTU_REQUIRE(header.IsFree() || header.nContent <= header.nSize - st_BlockOverhead, "invalid file index");
}

// Writes header and trailer but not the content. Passing the size as nContent marks the block
// free. Without bTrailer the caller vouches that the trailer in place already names iFile.
void GtuFastFileContainer::WriteBlockFrame(uint64_t iFile, uint64_t nSize, uint64_t nContent, bool bTrailer)
{
    unsigned char ab[24];
    st_PutU64(ab, nSize);
    st_PutU64(ab + 8, nContent);
    st_PutU64(ab + 16, iFile);
    WriteBlockBytes(iFile, ab, 16);
    if (bTrailer) WriteBlockBytes(iFile + nSize - 8, ab + 16, 8);
}

// ---- node records --------------------------------------------------------------------------

uint64_t GtuFastFileContainer::RecordOffset(uint64_t nPosition) const
{
    // In a two-file container a node position is an offset in the record file. Otherwise it counts
    // from the content of the storage block, behind its 16-byte header: storage at 96 puts
    // position 8 at 96 + 16 + 8 = 120. Positions thus stay valid when the storage moves.
    return m_iMode == MODE_TWO_FILES ? nPosition : m_nNodeStorage + 16 + nPosition;
}

GtuFastFileContainer::Node GtuFastFileContainer::ReadNode(uint64_t nPosition)
{
    // Positions come from the file itself, so only the start of an existing slot is accepted: with
    // 3 slots these are 8, 368 and 728.
    GTU_REQUIRE(nPosition >= 8 && (nPosition - 8) % st_NodeSize == 0 && (nPosition - 8) / st_NodeSize < m_nNodeSlots,
                "invalid free block tree");
    unsigned char ab[st_NodeSize];
    ReadExact(m_pRecordFile, RecordOffset(nPosition), ab, st_NodeHeaderSize);
    Node node;
    node.nUsed = ab[0];
    node.nInner = ab[1];
    node.nCount = ab[2];
    node.nMin = st_GetU64(ab + 8);
    node.nMax = st_GetU64(ab + 16);
    node.nParent = st_GetU64(ab + 24);
    node.nSelf = st_GetU64(ab + 32);
    if (!node.nUsed) return node; // a free slot: skipped by every walk
    // Must precede the reading of entries, because nCount sets how many bytes go into ab and how
    // many elements of the key and value arrays are filled. The stored position must also be the
    // one asked for, which catches a link to the wrong record.
    GTU_REQUIRE(node.nInner <= 1 && node.nCount <= m_nOrder && node.nSelf == nPosition && node.nMin <= node.nMax,
                "invalid free block tree");
    // An inner node stores only child positions, in aKeys; a leaf stores pairs of block size in
    // aKeys and block index in aValues.
    const uint64_t nEntrySize = node.nInner ? 8 : 16;
    if (node.nCount)
        ReadExact(m_pRecordFile, RecordOffset(nPosition) + st_NodeHeaderSize, ab + st_NodeHeaderSize,
                  node.nCount * nEntrySize);
    for (uint32_t i = 0; i < node.nCount; ++i) {
        const unsigned char* p = ab + st_NodeHeaderSize + i * nEntrySize;
        node.aKeys[i] = st_GetU64(p);
        if (!node.nInner) node.aValues[i] = st_GetU64(p + 8);
    }
    return node;
}

void GtuFastFileContainer::WriteNode(const Node& node)
{
    // safety: a record never reaches past the node storage into the blocks after it.
    GTU_REQUIRE(m_iMode == MODE_TWO_FILES || node.nSelf + st_NodeSize <= m_nNodeStorageLength,
                "invalid free block tree");
    // The whole record is written with zeros behind the last entry, so entries of an earlier,
    // fuller state do not stay in the file.
    unsigned char ab[st_NodeSize] = {};
    ab[0] = node.nUsed;
    ab[1] = node.nInner;
    ab[2] = node.nCount;
    st_PutU64(ab + 8, node.nMin);
    st_PutU64(ab + 16, node.nMax);
    st_PutU64(ab + 24, node.nParent);
    st_PutU64(ab + 32, node.nSelf);
    const uint64_t nEntrySize = node.nInner ? 8 : 16;
    for (uint32_t i = 0; i < node.nCount; ++i) {
        unsigned char* p = ab + st_NodeHeaderSize + i * nEntrySize;
        st_PutU64(p, node.aKeys[i]);
        if (!node.nInner) st_PutU64(p + 8, node.aValues[i]);
    }
    WriteAt(m_pRecordFile, RecordOffset(node.nSelf), ab, sizeof ab);
}

uint64_t GtuFastFileContainer::AllocateNode()
{
    // Unequal counts mean some slot is free, and also that there is at least one slot, so the
    // modulo below is never by zero. Ten tries limit the cost; when they all meet used slots a new
    // one is appended.
    if (m_nNodeSlots != m_nUsedNodes) {
        for (int iTry = 0; iTry < 10; ++iTry) {
            // The step grows with the probe, and the added 1 moves it on even from 0. With 100
            // slots a probe of 10 gives step 3 and goes to 14.
            const auto nStep = static_cast<uint64_t>(static_cast<double>(m_nProbe) * 0.31415926);
            m_nProbe = (nStep + m_nProbe + 1) % m_nNodeSlots;
            unsigned char ab[8];
            ReadExact(m_pRecordFile, RecordOffset(8 + st_NodeSize * m_nProbe), ab, sizeof ab);
            if (ab[0] == 0) {
                ++m_nUsedNodes;
                // The slot is still marked unused in the file, so the caller must write its node
                // before it allocates again.
                return 8 + st_NodeSize * m_nProbe;
            }
        }
    }
    // Writing the empty record first makes WriteNode test the room in the node storage before
    // either counter is raised.
    Node slot;
    slot.nSelf = 8 + st_NodeSize * m_nNodeSlots;
    WriteNode(slot);
    ++m_nNodeSlots;
    ++m_nUsedNodes;
    return slot.nSelf;
}

void GtuFastFileContainer::FreeNode(uint64_t nPosition)
{
    const unsigned char cUnused = 0;
    // Only the first byte, the used mark, is cleared. ReadNode stops at that mark, so the stale
    // rest of the record is not interpreted.
    WriteAt(m_pRecordFile, RecordOffset(nPosition), &cUnused, 1);
    if (m_nUsedNodes > 0) --m_nUsedNodes;
}

// ---- free-block tree -----------------------------------------------------------------------

bool GtuFastFileContainer::WalkTree(const std::function<bool(const Node&)>& enter,
                                    const std::function<bool(Node&)>& leaf)
{
    // Walks depth first and in child order with a stack of its own. enter decides whether a node
    // is worth visiting; leaf returns true to end the walk, which then gives true. Nodes are
    // copies, so a callback changes the tree only through WriteNode.
    struct Frame {
        Node node;
        uint32_t nNext;
    };
    std::vector<Frame> stack;
    Node root = ReadNode(m_nRoot);
    if (!root.nUsed || !enter(root)) return false;
    stack.push_back({root, 0});
    uint64_t nVisited = 1;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.node.nInner) {
            if (leaf(top.node)) return true;
            stack.pop_back();
            continue;
        }
        if (top.nNext >= top.node.nCount) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before the push below, since push_back may move the frames and
        // leave top dangling.
        const uint64_t nChild = top.node.aKeys[top.nNext++];
        // safety: a damaged tree with a cycle would otherwise be walked for ever.
        GTU_REQUIRE(++nVisited <= m_nNodeSlots, "invalid free block tree");
        Node child = ReadNode(nChild);
        // A child that enter turns down costs one read and is passed over, and the walk goes on
        // with its next sibling.
        if (child.nUsed && enter(child)) stack.push_back({child, 0});
    }
    return false;
}

bool GtuFastFileContainer::FindBestFit(uint64_t nNeed, uint64_t* pnSize, uint64_t* piFile)
{
    // Children lie in rising ranges and leaf keys are sorted, so the first key that is large
    // enough is also the smallest one. A leaf whose range reaches nNeed may still hold only
    // smaller keys; it then returns false and the walk goes on to the next leaf.
    return WalkTree([&](const Node& node) { return node.nMax >= nNeed; },
                    [&](Node& node) {
                        for (uint32_t i = 0; i < node.nCount; ++i) {
                            if (node.aKeys[i] < nNeed) continue;
                            *pnSize = node.aKeys[i];
                            *piFile = node.aValues[i];
                            return true;
                        }
                        return false;
                    });
}

void GtuFastFileContainer::InsertIntoLeaf(Node& leaf, uint64_t nSize, uint64_t iFile)
{
    // The caller makes sure there is room for one more entry. Larger keys move up from the end so
    // that none is overwritten: 90 put into 40, 120 gives 40, 90, 120. A key equal to existing
    // ones goes in front of them.
    uint32_t i = 0;
    while (i < leaf.nCount && leaf.aKeys[i] < nSize) ++i;
    for (uint32_t j = leaf.nCount; j > i; --j) {
        leaf.aKeys[j] = leaf.aKeys[j - 1];
        leaf.aValues[j] = leaf.aValues[j - 1];
    }
    leaf.aKeys[i] = nSize;
    leaf.aValues[i] = iFile;
    ++leaf.nCount;
    WriteNode(leaf);
}

void GtuFastFileContainer::SplitLeafAndInsert(Node& leaf, uint64_t nSize, uint64_t iFile)
{
    // With order 4 and keys 10, 20, 30, 40 the split key is 20: the first half takes 10 and 20 and
    // ends at 20, the second takes 30 and 40 and starts at 20. The shared bound leaves no gap
    // between the ranges, but equal sizes may come to lie on both sides of it.
    const uint32_t nHalf = m_nOrder / 2;
    const uint64_t nSplitKey = leaf.aKeys[nHalf - 1];
    Node halves[2];
    for (int h = 0; h < 2; ++h) {
        Node& half = halves[h];
        half.nUsed = 1;
        half.nMin = h == 0 ? leaf.nMin : nSplitKey;
        half.nMax = h == 0 ? nSplitKey : leaf.nMax;
        half.nParent = leaf.nSelf;
        const uint32_t nFrom = h == 0 ? 0 : nHalf;
        const uint32_t nTo = h == 0 ? nHalf : leaf.nCount;
        for (uint32_t i = nFrom; i < nTo; ++i) {
            half.aKeys[half.nCount] = leaf.aKeys[i];
            half.aValues[half.nCount++] = leaf.aValues[i];
        }
        half.nSelf = AllocateNode();
        WriteNode(half); // written at once, so the next allocation cannot pick the same slot
    }
    Node parent;
    // For the root, parent stays a default node and is not used, because the first branch below is
    // then taken.
    if (leaf.nSelf != m_nRoot) parent = ReadNode(leaf.nParent);
    if (leaf.nSelf == m_nRoot || parent.nCount >= m_nOrder) {
        // With no room in the parent, or no parent at all, the leaf's own record becomes an inner
        // node over the two halves. Its position and range stay, so the link from above needs no
        // change, but this branch becomes one level deeper than its siblings.
        leaf.nInner = 1;
        leaf.nCount = 2;
        leaf.aKeys[0] = halves[0].nSelf;
        leaf.aKeys[1] = halves[1].nSelf;
        WriteNode(leaf);
    } else {
        uint32_t i = 0;
        while (i < parent.nCount && parent.aKeys[i] != leaf.nSelf) ++i;
        GTU_REQUIRE(parent.nUsed && parent.nInner && i < parent.nCount, "invalid free block tree");
        // One child entry becomes two, so the entries after it move up by one place. The old
        // leaf's record is then freed, and the halves, first written with that leaf as parent, are
        // written again with the new one.
        for (uint32_t j = parent.nCount; j > i + 1; --j) parent.aKeys[j] = parent.aKeys[j - 1];
        parent.aKeys[i] = halves[0].nSelf;
        parent.aKeys[i + 1] = halves[1].nSelf;
        ++parent.nCount;
        WriteNode(parent);
        FreeNode(leaf.nSelf);
        for (Node& half : halves) {
            half.nParent = parent.nSelf;
            WriteNode(half);
        }
    }
    // A size equal to the split key goes to the first half. Each half holds at most half the
    // order, so the entry fits without another split.
    Node& target = nSize <= halves[0].nMax ? halves[0] : halves[1];
    InsertIntoLeaf(target, nSize, iFile);
}

void GtuFastFileContainer::InsertFreeBlock(uint64_t nSize, uint64_t iFile)
{
    // Both bounds are inclusive, so a size on a shared bound matches two leaves; the walk ends at
    // the first, and the block is listed once.
    const bool bKept = WalkTree([&](const Node& node) { return node.nMin <= nSize && nSize <= node.nMax; },
                                [&](Node& node) {
                                    if (node.nCount < m_nOrder)
                                        InsertIntoLeaf(node, nSize, iFile);
                                    else
                                        SplitLeafAndInsert(node, nSize, iFile);
                                    return true;
                                });
    // The leaves are meant to cover all sizes without a gap; a size for which none is found means
    // the tree is damaged.
    GTU_REQUIRE(bKept, "invalid free block tree");
}

void GtuFastFileContainer::RemoveFreeBlock(uint64_t nSize, uint64_t iFile)
{
    // Several leaves may hold the same size, so the range only narrows the walk. The entry itself
    // is recognised by its block index, and a leaf without it returns false to let the walk try
    // the next.
    const bool bFound = WalkTree([&](const Node& node) { return node.nMin <= nSize && nSize <= node.nMax; },
                                 [&](Node& node) {
                                     uint32_t i = 0;
                                     while (i < node.nCount && node.aValues[i] != iFile) ++i;
                                     if (i == node.nCount) return false;
                                     for (uint32_t j = i + 1; j < node.nCount; ++j) {
                                         node.aKeys[j - 1] = node.aKeys[j];
                                         node.aValues[j - 1] = node.aValues[j];
                                     }
                                     --node.nCount;
                                     if (node.nCount)
                                         WriteNode(node);
                                     else
                                         DetachEmptyNode(node);
                                     return true;
                                 });
    GTU_REQUIRE(bFound, "invalid free block tree");
}

// Takes an emptied node out of the tree: the root becomes an empty leaf; another node is freed,
// and its neighbour takes over its range (passed down its first or last children), or, when it
// was its parent's only child, the parent goes the same way.
void GtuFastFileContainer::DetachEmptyNode(Node node)
{
    for (uint64_t nSteps = 0;; ++nSteps) {
        GTU_REQUIRE(nSteps <= m_nNodeSlots, "invalid free block tree");
        // The root record is kept even when empty, and as a leaf it still covers its whole range,
        // so the next free block can be inserted.
        if (node.nSelf == m_nRoot) {
            node.nInner = 0;
            node.nCount = 0;
            WriteNode(node);
            return;
        }
        FreeNode(node.nSelf);
        Node parent = ReadNode(node.nParent);
        GTU_REQUIRE(parent.nUsed && parent.nInner && parent.nCount > 0, "invalid free block tree");
        // Without its only child the parent would be an empty inner node, which CheckStructure
        // refuses, so it is removed in the next round, or becomes an empty leaf when it is the
        // root.
        if (parent.nCount < 2) {
            node = parent;
            continue;
        }
        uint32_t i = 0;
        while (i < parent.nCount && parent.aKeys[i] != node.nSelf) ++i;
        GTU_REQUIRE(i < parent.nCount, "invalid free block tree");
        for (uint32_t j = i + 1; j < parent.nCount; ++j) parent.aKeys[j - 1] = parent.aKeys[j];
        --parent.nCount;
        // The entry has already been closed up, so index 0 now names the former second child. With
        // leaves 0..20, 20..50 and 50..max, emptying the middle one widens the first to 0..50;
        // otherwise a size of 30 would find no leaf.
        Node neighbour = ReadNode(parent.aKeys[i > 0 ? i - 1 : 0]);
        neighbour.nMin = std::min(neighbour.nMin, node.nMin);
        neighbour.nMax = std::max(neighbour.nMax, node.nMax);
        WriteNode(neighbour);
        // When the neighbour is an inner node, its outermost child on the widened side must take
        // the new bound too, and so on down to a leaf. The walk stops at the first level whose
        // outer children already reach the bounds.
        for (Node widened = neighbour; widened.nInner && widened.nCount > 0;) {
            GTU_REQUIRE(++nSteps <= 2 * m_nNodeSlots, "invalid free block tree");
            Node first = ReadNode(widened.aKeys[0]);
            if (first.nMin > widened.nMin) {
                first.nMin = widened.nMin;
                WriteNode(first);
                widened = first;
                continue;
            }
            Node last = ReadNode(widened.aKeys[widened.nCount - 1]);
            if (last.nMax < widened.nMax) {
                last.nMax = widened.nMax;
                WriteNode(last);
                widened = last;
                continue;
            }
            break;
        }
        WriteNode(parent);
        return;
    }
}

// ---- capacity ------------------------------------------------------------------------------

void GtuFastFileContainer::EnsureCapacity(uint64_t nExtra, bool bReadOnly, bool bCheckStorage)
{
    // Makes room before a change: in the mappings for nExtra more bytes, and in the node storage
    // for new records. Moving the storage raises the end and may add slots, so the loop tests
    // everything again until nothing is short.
    for (;;) {
        if (m_pMappedBaseFile && !m_bBaseUnmapped) {
            const uint64_t nWanted = m_nEnd + nExtra + st_MappingMargin;
            if (m_pMappedBaseFile->GetMappingSize() < nWanted) {
                // Maps about 3 percent ahead, so that many small additions do not each need a new
                // mapping: an end of 1000000 with 100 extra bytes wants 1001124 but maps 1031250.
                // A read-only mapping does not pass the end of the container.
                const uint64_t nSize = bReadOnly ? m_nEnd : std::max(m_nEnd + m_nEnd / 32, nWanted);
                if (!m_pMappedBaseFile->PrepareFileMapping(nSize, bReadOnly)) {
                    // A failed mapping is no error: access falls back to ordinary reads and
                    // writes. Records of a one-file container lie in the same file, so they fall
                    // back with it.
                    m_bBaseUnmapped = true;
                    if (m_iMode != MODE_TWO_FILES) m_bRecordUnmapped = true;
                }
            }
        }
        if (m_iMode == MODE_TWO_FILES && m_pMappedRecordFile && !m_bRecordUnmapped) {
            const uint64_t nRecords = m_nNodeSlots * st_NodeSize;
            if (m_pMappedRecordFile->GetMappingSize() < nRecords + st_NodeMargin) {
                const uint64_t nSize = bReadOnly ? nRecords + 8 : nRecords + st_NodeMargin + (nRecords + 8) / 32;
                if (!m_pMappedRecordFile->PrepareFileMapping(nSize, bReadOnly)) m_bRecordUnmapped = true;
            }
        }
        if (m_iMode == MODE_TWO_FILES || !bCheckStorage || bReadOnly
            || m_nNodeStorageLength >= m_nNodeSlots * st_NodeSize + st_NodeMargin)
            return;
        // The node storage moves into a larger block. Mended: the new block is taken from the free
        // space only while the old storage still has room for the two records that taking it may
        // need; otherwise it goes at the end, so no record is written past the old storage.
        const uint64_t nLength = m_nNodeStorageLength;
        // Starting from 2048 bytes, three slots need 3 * 360 + 1032 = 2112, so the storage grows
        // to 4096. At that point 8 + 5 * 360 = 1808 bytes still fit in the old storage, and free
        // space may be used; with four slots it would be 2168, and the new block is appended.
        const uint64_t nNewLength = std::max(nLength + 1024, 2 * nLength);
        const bool bRoomForTwo = 8 + (m_nNodeSlots + 2) * st_NodeSize <= nLength;
        st_BytesFile zeros(nullptr, nNewLength);
        const uint64_t iNew = OnAddFile(&zeros, !bRoomForTwo, false);
        // The records are copied only after OnAddFile, because taking the new block may itself
        // change the tree, and those changes still go to the old storage.
        std::vector<uint8_t> vecRecords(static_cast<size_t>(nLength));
        m_pBaseFile->OnSeek(static_cast<int64_t>(m_nNodeStorage + 16), GTU_SEEK_BEGIN);
        GTU_REQUIRE(m_pBaseFile->OnRead(vecRecords.data(), nLength) == nLength, "nRead == iFileSize");
        WriteAt(m_pBaseFile, iNew + 16, vecRecords.data(), nLength);
        const uint64_t iOld = m_nNodeStorage;
        // Must be switched before the old block is removed: RemoveBlock refuses the current node
        // storage, and the tree entry for the freed block has to go into the new copy.
        m_nNodeStorage = iNew;
        m_nNodeStorageLength = nNewLength;
        OnRemoveFile(iOld);
        WriteDirectories();
    }
}

// ---- structure check -----------------------------------------------------------------------

bool GtuFastFileContainer::OnIsValidStructure()
{
    GTU_TRY_BEGIN("GtuFastFileContainer::OnIsValidStructure")
        CheckUnlocked();
        return CheckStructure();
    GTU_TRY_END
}

bool GtuFastFileContainer::CheckStructure()
{
    // A failed requirement or read below ends as false, so the texts name the broken rule for the
    // trace, and the caller gets only the result.
    GTU_RESULT_BEGIN("GtuFastFileContainer::OnIsValidStructure")
    // Every block from the first to `end`: sound frames, no two free neighbours.
    std::unordered_map<uint64_t, uint64_t> freeBlocks;
    std::unordered_set<uint64_t> usedBlocks;
    // In a two-file container ordinary blocks start at 8. Otherwise the walk starts at 96, because
    // the header of block 8 lies under the directory and cannot be read as one.
    uint64_t iBlock = st_FirstBlock;
    if (m_iMode != MODE_TWO_FILES) {
        GTU_REQUIRE(ReadU64(m_pBaseFile, st_DirectoryBlock + st_DirectoryBlockSize - 8) == st_DirectoryBlock,
                    "directory block");
        iBlock = st_DirectoryBlock + st_DirectoryBlockSize;
    }
    bool bPreviousFree = false;
    // ReadBlockHeader accepts no size below 24, so the walk moves forward with each block and
    // ends. Two free neighbours are an error because RemoveBlock would have merged them.
    while (iBlock < m_nEnd) {
        const BlockHeader header = ReadBlockHeader(iBlock);
        GTU_REQUIRE(!(header.IsFree() && bPreviousFree), "free neighbours");
        if (header.IsFree())
            freeBlocks[iBlock] = header.nSize;
        else
            usedBlocks.insert(iBlock);
        bPreviousFree = header.IsFree();
        iBlock += header.nSize;
    }
    GTU_REQUIRE(iBlock == m_nEnd, "end");
    if (m_iMode != MODE_TWO_FILES) {
        GTU_REQUIRE(usedBlocks.count(m_nNodeStorage)
                        && ReadBlockHeader(m_nNodeStorage).nContent == m_nNodeStorageLength,
                    "node storage");
        GTU_REQUIRE(m_nUserData == NULL_FILE_INDEX || usedBlocks.count(m_nUserData), "user data");
    }
    // Every node from the root: ranges nested and in order, leaf entries sorted and naming
    // exactly the free blocks.
    struct Pending {
        uint64_t nPosition;
        uint64_t nParent;
    };
    // A plain stack is enough, since the order of visits does not matter here. Each entry carries
    // the parent it was reached from, so the link stored in the node can be compared with the real
    // one.
    std::vector<Pending> pending{{m_nRoot, 0}};
    uint64_t nNodes = 0;
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        // A cycle or a node reached twice raises the count above m_nUsedNodes, so the walk ends
        // even in a damaged tree.
        GTU_REQUIRE(++nNodes <= m_nUsedNodes, "node count");
        const Node node = ReadNode(item.nPosition);
        GTU_REQUIRE(node.nUsed && node.nParent == item.nParent, "node link");
        if (item.nPosition == m_nRoot) GTU_REQUIRE(node.nMin == 0 && node.nMax == st_AllOnes, "root range");
        if (node.nInner) {
            GTU_REQUIRE(node.nCount > 0, "empty inner node");
            // Each child must start no lower than the previous one ended and end within its
            // parent, which is what makes the first match in FindBestFit the smallest. Equal
            // bounds are allowed, as SplitLeafAndInsert produces them.
            uint64_t nPreviousMax = node.nMin;
            for (uint32_t i = 0; i < node.nCount; ++i) {
                const Node child = ReadNode(node.aKeys[i]);
                GTU_REQUIRE(child.nUsed && child.nMin >= nPreviousMax && child.nMax <= node.nMax, "child range");
                nPreviousMax = child.nMax;
                pending.push_back({node.aKeys[i], node.nSelf});
            }
            continue;
        }
        for (uint32_t i = 0; i < node.nCount; ++i) {
            GTU_REQUIRE(node.aKeys[i] >= node.nMin && node.aKeys[i] <= node.nMax, "key range");
            GTU_REQUIRE(i == 0 || node.aKeys[i - 1] <= node.aKeys[i], "key order");
            const auto it = freeBlocks.find(node.aValues[i]);
            GTU_REQUIRE(it != freeBlocks.end() && it->second == node.aKeys[i], "free block entry");
            // Erased once matched, so a second entry for the same block fails the search above.
            freeBlocks.erase(it);
        }
    }
    // A lower count means nodes marked used that the root does not reach, and a block left in the
    // map is free but listed nowhere.
    GTU_REQUIRE(nNodes == m_nUsedNodes && freeBlocks.empty(), "free blocks outside the tree");
    return true;
    GTU_RESULT_END(return false)
}

} // namespace gtl
