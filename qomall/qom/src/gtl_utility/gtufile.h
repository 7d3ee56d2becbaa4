// The kernel's abstract file: every binary input and output goes through it.
// Positions, lengths and counts are 64-bit byte counts.
#pragma once

#include <cstdint>
#include <string>

namespace gtl {

// Seek origins of GtuFile::OnSeek.
enum GtuSeekOrigin : int32_t { GTU_SEEK_BEGIN = 0, GTU_SEEK_CURRENT = 1, GTU_SEEK_END = 2 };

class GtuFile {
public:
    GtuFile() = default;
    virtual ~GtuFile() = default;
    GtuFile(const GtuFile&) = delete;
    GtuFile& operator=(const GtuFile&) = delete;

    // The file's path in the process-wide string code; empty by default.
    virtual std::string OnGetFilePath();
    // Reads up to nCount bytes; returns the count read (short only at the end of the file).
    virtual uint64_t OnRead(void* pBuffer, uint64_t nCount) = 0;
    // Writes every byte or throws.
    virtual void OnWrite(const void* pBuffer, uint64_t nCount) = 0;
    // Moves to iOffset from origin 0 (start), 1 (current) or 2 (end); returns the new position.
    virtual uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) = 0;
    virtual uint64_t OnGetPosition() = 0;
    virtual void OnFlush() = 0;
    virtual uint64_t OnGetLength() = 0;
    // nSize bytes of the file at nOffset to use in place, or null when the file offers none.
    virtual void* OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize);
    // Ends the use of the pointer last given by OnGetDirectBuffer.
    virtual void OnReleaseDirectBuffer();

    // The length found by seeking to the end; the position is unchanged afterwards.
    // Throws GtuRuntimeError ("iCur == iNewPos") when the position does not come back.
    uint64_t GetLengthBySeek();
};

} // namespace gtl
