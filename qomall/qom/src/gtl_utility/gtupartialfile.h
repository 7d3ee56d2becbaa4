// A window [start, end) on another file (not owned) that writes may extend up to a limit.
// The window uses the base file's position, shifted by start.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"

namespace gtl {

constexpr uint32_t GTU_PARTIAL_READABLE = 1;
constexpr uint32_t GTU_PARTIAL_WRITABLE = 2;

class GtuPartialFile : public GtuFile {
public:
    GtuPartialFile(uint32_t nMode, GtuFile* pBase, uint64_t nStart, uint64_t nEnd, uint64_t nLimit);

    bool IsReadable() const { return (m_nMode & GTU_PARTIAL_READABLE) != 0; }
    bool IsWritable() const { return (m_nMode & GTU_PARTIAL_WRITABLE) != 0; }

    uint64_t OnRead(void* pBuffer, uint64_t nCount) override; // GtuRuntimeError "IsReadable()"
    // GtuRuntimeError "IsWritable()", or "Some data cannot be written." past the limit.
    void OnWrite(const void* pBuffer, uint64_t nCount) override;
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override;
    uint64_t OnGetPosition() override;
    void OnFlush() override { m_pBase->OnFlush(); }
    uint64_t OnGetLength() override { return m_nEnd - m_nStart; }
    void* OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize) override;
    void OnReleaseDirectBuffer() override { m_pBase->OnReleaseDirectBuffer(); }

private:
    GtuFile* m_pBase;
    uint32_t m_nMode;
    uint64_t m_nStart;
    uint64_t m_nEnd;
    uint64_t m_nLimit;
};

} // namespace gtl
