// The buffered byte stream of an archive over a GtuFile (not owned).
//
// Mode bits: 1 store, 2 load, 4 raw, 8 the destructor does not close (unwritten bytes are dropped).
// The archive's file is a GtuBufferFile around the caller's file; size chunks and memory-file
// scopes put a memory file in its place for a while. The value buffer is read ahead (loading) or
// collects bytes (storing); value readers take bytes from it with one bounds test.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_utility/gtubufferfile.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace gtl {

constexpr uint32_t GTM_ARCHIVE_STORE = 1;
constexpr uint32_t GTM_ARCHIVE_LOAD = 2;
constexpr uint32_t GTM_ARCHIVE_RAW = 4;
constexpr uint32_t GTM_ARCHIVE_NO_CLOSE = 8;

class GtmArchiveBase {
public:
    GtmArchiveBase(GtuFile* pFile, uint32_t nMode, int32_t nBufferSize);
    virtual ~GtmArchiveBase();
    GtmArchiveBase(const GtmArchiveBase&) = delete;
    GtmArchiveBase& operator=(const GtmArchiveBase&) = delete;

    bool IsLoading() const { return (m_nMode & GTM_ARCHIVE_LOAD) != 0; }
    bool IsStoring() const { return !IsLoading(); }
    uint32_t GetMode() const { return m_nMode; }
    const std::string& GetFilePath() const { return m_strFilePath; }

    // Appends n bytes; whole buffers of a large block go straight to the file.
    void Write(const void* pData, size_t n);
    // Delivers up to n bytes; fewer only at the end of the data. Raises nothing for a short read.
    size_t Read(void* pData, size_t n);
    // Makes nMissing more bytes available at the current position; endOfFile when the data ends first.
    void FillBuffer(uint32_t nMissing);
    // Storing: writes the buffered bytes. Loading: gives the read-ahead back to the file.
    void Flush();
    // Flush, then releases the buffer file and detaches the caller's file (which stays open).
    void Close();
    // Drops the buffered bytes and releases everything without writing.
    void Abort();

    // Where the next stored byte lands / the next read byte comes from, in the archive's file.
    uint64_t GetStoringPositionInFile();
    uint64_t GetReadingPositionInFile();
    // Bytes between the reading position and the end of the data (checks of announced lengths).
    uint64_t GetRemainingBytes();

    // The file the archive currently reads and writes (scopes swap it).
    GtuFile* GetFile() const { return m_pFile; }
    void SetFile(GtuFile* pFile) { m_pFile = pFile; }

protected:
    // Reserves n contiguous bytes in the value buffer for a value being stored.
    unsigned char* ReserveForWrite(size_t n)
    {
        if (IsLoading() || static_cast<size_t>(m_pBufferEnd - m_pCurrent) < n) MakeRoomForWrite(n);
        unsigned char* p = m_pCurrent;
        m_pCurrent += n;
        return p;
    }
    // Takes n bytes of the read-ahead for a value being loaded. While storing, m_pEnd stays at
    // the buffer start, so every read goes to FillBuffer, which refuses it (writeOnly); after
    // Close or Abort both pointers stand at the buffer end, so reads and writes find the
    // archive closed.
    const unsigned char* TakeForRead(size_t n)
    {
        if (m_pEnd - m_pCurrent < static_cast<ptrdiff_t>(n))
            FillBuffer(static_cast<uint32_t>(static_cast<ptrdiff_t>(n) - (m_pEnd - m_pCurrent)));
        const unsigned char* p = m_pCurrent;
        m_pCurrent += n;
        return p;
    }

private:
    void MakeRoomForWrite(size_t n);
    // Leaves no room in the buffer, so the next value read or written reaches the mode checks.
    void ParkPointers() { m_pCurrent = m_pEnd = m_pBufferEnd; }
    void RequireFile(int32_t iCauseForWrongMode, bool bForLoading);

    std::string m_strFilePath;
    uint32_t m_nMode;
    int32_t m_nBufferSize;
    GtuFile* m_pFile = nullptr;
    std::unique_ptr<GtuBufferFile> m_pOwnedBufferFile;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    unsigned char* m_pBufferStart = nullptr;
    unsigned char* m_pBufferEnd = nullptr;
    unsigned char* m_pCurrent = nullptr;
    unsigned char* m_pEnd = nullptr; // loading: end of the read-ahead
    uint64_t m_nKnownFileLength = 0;
    GtuFile* m_pLengthOf = nullptr; // the file m_nKnownFileLength belongs to
};

} // namespace gtl
