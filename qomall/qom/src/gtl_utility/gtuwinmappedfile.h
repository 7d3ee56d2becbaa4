// A GtuWinFile that can be memory-mapped. Once PrepareFileMapping has mapped the file, reads,
// writes and direct buffers go through mapped views at a logical position of their own; the file
// pointer is put back at that position when the mapping is closed.
//
// A mapping is never smaller than the allocation granularity (65536 bytes), so files grown by a
// mapping keep the same sizes on every system. Each view slot (reading, writing) maps the whole
// mapping once and keeps it while new preparations of the same kind only grow the mapping (the
// view then grows in place or moves, with the pages it maps). A read-write mapping larger than
// the file first allocates the missing bytes on the device (a full device is a failed
// preparation, never a fault when a view is touched later); a read-only mapping larger than the
// file is refused. Only one direct buffer may be out at a time. Mapped reads and writes of 4096
// bytes or more are copied by the system into the same pages the views show.
#pragma once

#include "qomall/qom/src/gtl_utility/gtuwinfile.h"

#include <string>

struct iovec;

namespace gtl {

class GtuWinMappedFile : public GtuWinFile {
public:
    // One mapped view of the file: bytes [nStart, nEnd) at pBase.
    struct View {
        void* pBase = nullptr;
        uint64_t nStart = 0;
        uint64_t nEnd = 0;
    };

    GtuWinMappedFile(int iHandle, const char* acName); // adopts the descriptor, no mapping yet
    explicit GtuWinMappedFile(const char* acName); // a new temporary file, no mapping yet
    ~GtuWinMappedFile() override; // closes the mapping, then the file

    // Bytes per granule of mappings and views.
    static uint64_t GetAllocationGranularity() { return 65536; }

    // Maps the first max(nSize, granularity) bytes of the file; the logical position becomes the
    // file pointer. False (and no mapping) when the file is closed, nSize is 0, a read-only
    // mapping would pass the end of the file, a read-write one is asked of a file not open for
    // writing, or the device cannot hold the grown file.
    bool PrepareFileMapping(uint64_t nSize, bool bReadOnly);
    // Unmaps the views, drops the mapping and puts the file pointer at the logical position.
    void CloseFileMapping();
    // Pointer to [nOffset, nOffset + nSize) through *pView, mapping a new view when the current
    // one does not cover the range; marks the direct buffer in use. Null without a mapping, for a
    // write on a read-only mapping, beyond the mapping, while a direct buffer is out, or when the
    // system refuses the view.
    void* GetMappedPointer(uint64_t nOffset, uint64_t nSize, View* pView, bool bForReading);

    // Moves nCount bytes between pBuffer and [nOffset, nOffset + nCount) of the mapping by the
    // system's copy into the same pages the views show: no view is made and no page faults, so
    // bulk bytes and block frames go this way. The same refusals as a view ("fail to get view.");
    // the logical position is not moved. Returns nCount.
    uint64_t CopyAt(bool bWrite, void* pBuffer, uint64_t nCount, uint64_t nOffset);

    // Writes pieces (at most 4 {bytes, count}) one after another from nOffset, by the system's
    // copy in as few calls as the system allows; the same refusals as CopyAt. Returns the bytes.
    struct Piece {
        const void* pData;
        uint64_t nCount;
    };
    uint64_t GatherAt(const Piece* pPieces, int nPieces, uint64_t nOffset);
    // Reads into targets (at most 4 {buffer, count}) one after another from nOffset, the same way.
    struct Target {
        void* pData;
        uint64_t nCount;
    };
    uint64_t ScatterAt(const Target* pTargets, int nTargets, uint64_t nOffset);

    bool HasFileMapping() const { return m_bMapped; }
    uint64_t GetMappingSize() const { return m_nMappingSize; }
    bool IsMappingReadOnly() const { return m_bReadOnly; }
    // "<process id>_GtuWinMappedFile_<counter>" of the last preparation; empty before the first.
    const std::string& GetMappingName() const { return m_strMappingName; }

    uint64_t OnRead(void* pBuffer, uint64_t nCount) override; // mapped: "fail to get view." past the mapping
    void OnWrite(const void* pBuffer, uint64_t nCount) override; // mapped: "fail to get view." past the mapping
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override; // mapped: moves the logical position only
    uint64_t OnGetPosition() override;
    void OnFlush() override; // mapped: unmaps the writing view
    void* OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize) override;
    void OnReleaseDirectBuffer() override { m_bDirectBufferInUse = false; }
    void OnClose() override { CloseFileMapping(); }

private:
    static void UnmapView(View& view);
    // A read or write at the logical position while mapped; "fail to get view." outside the mapping.
    uint64_t MappedTransfer(bool bWrite, void* pBuffer, uint64_t nCount);
    uint64_t SystemCopy(bool bWrite, void* pBuffer, uint64_t nCount, uint64_t nOffset); // CopyAt's work
    uint64_t VectorTransfer(bool bWrite, ::iovec* pVectors, int nVectors,
                            uint64_t nOffset); // GatherAt's and ScatterAt's

    bool m_bMapped = false;
    uint64_t m_nMappingSize = 0;
    bool m_bReadOnly = true;
    View m_readView;
    View m_writeView;
    uint64_t m_nLogicalPosition = 0;
    bool m_bDirectBufferInUse = false;
    std::string m_strMappingName;
};

} // namespace gtl
