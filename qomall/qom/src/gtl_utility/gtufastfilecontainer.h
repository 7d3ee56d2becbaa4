// The file container: every contained file is one block of the data file (its index is the
// block's offset); freed blocks are kept in a tree keyed by size and reused best fit, and free
// neighbours are merged. A directory record at offset 8 lets a one-file container be reopened.
//
// Data file layout, all integers little-endian:
//   0   u64 0
//   8   blocks up to `end`. A block: u64 block size, u64 content length (equal to the block size
//       for a free block), the content, slack, and a u64 trailer holding the block's own index.
//   One-file containers reserve the first block (8..96) for the directory record:
//   8 end, 16 used nodes, 24 node slots, 32 root, 40 probe (u64 each), 48 order (u32),
//   52 node storage, 60 user data, 68 reserved (u64 each).
// Tree node records are 360 bytes: 0 used (u8), 1 inner (u8), 2 count (u8), 3..7 reserved,
// 8 range minimum, 16 range maximum, 24 parent, 32 own position (u64 each), 40 up to 20 leaf
// entries {u64 size, u64 index} or up to 20 u64 child positions. The record of slot s is at
// 8 + 360 s in the node storage: the record file from offset 0 (mode 0), otherwise the content
// of the node-storage block.
//
// Modes: 0 a new container over a data file and a separate record file; 1 a new one-file
// container; 2 a one-file container opened for reading and writing; 3 the same opened read-only
// (its mapping is read-only). After opening, the mode is 1.
//
// While a contained file from OnOpenFile is alive every operation throws "!IsLocked()".
// Opening a damaged or truncated container throws GtuFileException (cause invalidFile, the
// data file's path); an index that holds no block of the container throws "invalid file index".
// Files are not owned. When they are GtuWinMappedFiles, the container keeps their mappings
// ahead of its writes and falls back to unmapped access when a mapping cannot be made.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtupartialfile.h"

#include <array>
#include <functional>
#include <vector>

namespace gtl {

class GtuWinMappedFile;

class GtuFastFileContainer : public GtuFileContainer {
public:
    enum Mode : int32_t { MODE_TWO_FILES = 0, MODE_NEW = 1, MODE_OPEN = 2, MODE_OPEN_READ_ONLY = 3 };

    // The directory record's values.
    struct Parameter {
        uint64_t nEnd = 0;
        uint64_t nUsedNodes = 0;
        uint64_t nNodeSlots = 0;
        uint64_t nRoot = 0;
        uint64_t nProbe = 0;
        uint32_t nOrder = 0;
        uint64_t nNodeStorage = 0;
        uint64_t nUserData = 0;
    };

    // A contained file: a window on the data file that unlocks the container when destroyed.
    class PartialFileImpl : public GtuPartialFile {
    public:
        PartialFileImpl(GtuFastFileContainer* pContainer, uint32_t nMode, GtuFile* pBase, uint64_t nStart,
                        uint64_t nEnd);
        ~PartialFileImpl() override;

    private:
        GtuFastFileContainer* m_pContainer;
    };

    // Creates (modes 0, 1) or opens (modes 2, 3) a container; nOrder (entries per tree node) is
    // made even and kept within 2..20. pzRecordFile is used in mode 0 only and must otherwise be
    // pzBaseFile or null.
    GtuFastFileContainer(GtuFile* pzBaseFile, GtuFile* pzRecordFile, uint32_t nOrder, int32_t iMode);
    ~GtuFastFileContainer() override; // writes nothing: every change is already on file

    uint64_t OnAddFile(GtuFile* pzFile) override;
    // Stores pzFile from its position to its end: at the end of the data file when bAppend,
    // otherwise in the best-fitting free block; bCheckStorage lets the node storage grow first.
    virtual uint64_t OnAddFile(GtuFile* pzFile, bool bAppend, bool bCheckStorage);
    // A free block is traced ("removed file poitner") and gives null; GtuRuntimeError
    // "invalid mode flag" outside 0..2.
    std::unique_ptr<GtuFile> OnOpenFile(uint64_t iFile, int32_t iModeFlag) override;
    // Frees the block and merges it with free neighbours. A free block, or an index that is not
    // a block handed out, is refused with "invalid file index" and changes nothing.
    void OnRemoveFile(uint64_t iFile) override;
    // Checks every block from offset 8 to the end and every node of the free-block tree against
    // each other; false (traced) on any inconsistency or failed read.
    bool OnIsValidStructure() override;

    void Flush();
    // The content of file iFile; "no user data" for index 0, "nRead == iFileSize" on a short read.
    uint64_t ReadFileContent(uint64_t iFile, std::vector<uint8_t>& vecData);
    // Stores vecData in file *piFile: in place when it fits, otherwise in a new file (the old one
    // is removed); a new file when *piFile is 0. *piFile becomes the file that holds the data.
    void WriteFileContent(uint64_t* piFile, const std::vector<uint8_t>& vecData);
    // Reads nCount pieces of file iFile's content (piece i: pSizes[i] bytes at pOffsets[i] of the
    // content into ppBuffers[i]) by the system's copy at their offsets, with no view and no file
    // position, so that several threads may read at once while no other operation runs. The block
    // is checked as when it is opened ("invalid file index", also for a free block); false, and
    // nothing read, when a piece passes the content. Only on a mapped data file ("invalid mode").
    bool ReadContentPieces(uint64_t iFile, uint64_t nCount, const uint64_t* pOffsets, const uint64_t* pSizes,
                           void* const* ppBuffers);
    // The container's own user data (one-file modes; "invalid mode" in mode 0).
    uint64_t ReadUserData(std::vector<uint8_t>& vecData);
    void WriteUserData(const std::vector<uint8_t>& vecData);

    bool IsLocked() const { return m_bLocked; }
    Parameter GetParameter() const;
    int32_t GetMode() const { return m_iMode; }
    // Whether the data file is accessed through its mapping.
    bool IsBaseMapped() const { return m_pMappedBaseFile != nullptr && !m_bBaseUnmapped; }

protected:
    void Initialize(GtuFile* pzBaseFile, GtuFile* pzRecordFile, uint32_t nOrder);
    void ReadDirectories();
    void WriteDirectories();

private:
    struct Node {
        uint8_t nUsed = 0;
        uint8_t nInner = 0;
        uint8_t nCount = 0;
        uint64_t nMin = 0;
        uint64_t nMax = 0;
        uint64_t nParent = 0;
        uint64_t nSelf = 0;
        std::array<uint64_t, 20> aKeys{}; // leaf: free block sizes; inner: child positions
        std::array<uint64_t, 20> aValues{}; // leaf: free block indexes
    };
    struct BlockHeader {
        uint64_t nSize = 0;
        uint64_t nContent = 0;
        bool IsFree() const { return nSize == nContent; }
    };

    void CheckUnlocked() const;
    // Frees the block of a contained file (merged with free neighbours); OnRemoveFile without the
    // refusal of the user data.
    void RemoveBlock(uint64_t iFile);
    uint64_t ReadU64(GtuFile* pzFile, uint64_t nOffset);
    void WriteU64(GtuFile* pzFile, uint64_t nOffset, uint64_t nValue);
    void ReadExact(GtuFile* pzFile, uint64_t nOffset, void* pBuffer, uint64_t nCount);
    void WriteAt(GtuFile* pzFile, uint64_t nOffset, const void* pBuffer, uint64_t nCount);
    // Bytes of block frames and contents written to the data file (by the system's copy when mapped).
    void WriteBlockBytes(uint64_t nOffset, const void* pBuffer, uint64_t nCount);
    // The two header fields of the block at iFile, checked against its trailer and `end`; with
    // piPrevious also the trailer before the block (NULL_FILE_INDEX at the first blocks), with
    // pNext also the next block's header fields, unchecked (zeros when the block ends at `end`).
    BlockHeader ReadBlockHeader(uint64_t iFile, uint64_t* piPrevious = nullptr, BlockHeader* pNext = nullptr);
    // The header fields of the block at iFile against `end`.
    void CheckBlockHeader(uint64_t iFile, const BlockHeader& header) const;
    // Size and content length at iFile and, with bTrailer, the trailer (iFile) at its end.
    void WriteBlockFrame(uint64_t iFile, uint64_t nSize, uint64_t nContent, bool bTrailer = true);
    uint64_t ReadMappedContent(uint64_t iFile, std::vector<uint8_t>& vecData);
    void CopyContent(GtuFile* pzFile, uint64_t nOffset, uint64_t nLength);
    void StoreBlock(GtuFile* pzFile, uint64_t iFile, uint64_t nSize, uint64_t nLength, bool bTrailer,
                    uint64_t nRemainder = 0);

    uint64_t RecordOffset(uint64_t nPosition) const;
    Node ReadNode(uint64_t nPosition);
    void WriteNode(const Node& node);
    uint64_t AllocateNode();
    void FreeNode(uint64_t nPosition);
    // Depth-first from the root through the nodes `enter` accepts, children in order, until `leaf`
    // answers true for a leaf; returns whether one did.
    bool WalkTree(const std::function<bool(const Node&)>& enter, const std::function<bool(Node&)>& leaf);
    bool FindBestFit(uint64_t nNeed, uint64_t* pnSize, uint64_t* piFile);
    void InsertFreeBlock(uint64_t nSize, uint64_t iFile);
    void InsertIntoLeaf(Node& leaf, uint64_t nSize, uint64_t iFile);
    void SplitLeafAndInsert(Node& leaf, uint64_t nSize, uint64_t iFile);
    void RemoveFreeBlock(uint64_t nSize, uint64_t iFile);
    void DetachEmptyNode(Node node);

    void EnsureCapacity(uint64_t nExtra, bool bReadOnly, bool bCheckStorage);
    void CheckOpenedDirectory();
    bool CheckStructure();

    GtuFile* m_pBaseFile = nullptr;
    GtuFile* m_pRecordFile = nullptr;
    bool m_bLocked = false;
    uint64_t m_nEnd = 0;
    uint64_t m_nUsedNodes = 0;
    uint64_t m_nNodeSlots = 0;
    uint64_t m_nRoot = 0;
    uint64_t m_nProbe = 0;
    uint32_t m_nOrder = 20;
    uint64_t m_nNodeStorage = 0;
    uint64_t m_nUserData = 0;
    int32_t m_iMode = MODE_NEW;
    GtuWinMappedFile* m_pMappedBaseFile = nullptr;
    bool m_bBaseUnmapped = true;
    GtuWinMappedFile* m_pMappedRecordFile = nullptr;
    bool m_bRecordUnmapped = true;
    uint64_t m_nNodeStorageLength = 0; // content length of the node-storage block
};

} // namespace gtl
