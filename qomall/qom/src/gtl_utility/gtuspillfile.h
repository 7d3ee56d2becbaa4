// A growing file that keeps its bytes in memory up to a limit and moves them, once they would
// pass it, to a private temporary file below ${TMPDIR:-/tmp} (mode 0600, unlinked as soon as it
// is made, so nothing is left after it is closed or the process dies), where it goes on.
// Buffers of bytes that must be complete before they can be written, such as archive size
// chunks around large attached files: any size is buffered without holding it in memory.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"

#include <memory>

namespace gtl {

class GtuMemFile;
class GtuWinFile;

class GtuSpillFile : public GtuFile {
public:
    // nMemoryLimit: the most bytes kept in memory.
    explicit GtuSpillFile(uint64_t nMemoryLimit);
    ~GtuSpillFile() override;

    // Whether the bytes have moved to the temporary file.
    bool IsSpilled() const { return m_pDiskFile != nullptr; }

    uint64_t OnRead(void* pBuffer, uint64_t nCount) override;
    // Moves to the temporary file first when the end would pass the limit; GtuFileException when
    // it cannot be made, GtuRuntimeError when a write fails (nothing lost in memory then).
    void OnWrite(const void* pBuffer, uint64_t nCount) override;
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override;
    uint64_t OnGetPosition() override;
    void OnFlush() override { }
    uint64_t OnGetLength() override;

private:
    void Spill();
    GtuFile* Current() const;

    uint64_t m_nMemoryLimit;
    std::unique_ptr<GtuMemFile> m_pMemFile;
    std::unique_ptr<GtuWinFile> m_pDiskFile;
};

} // namespace gtl
