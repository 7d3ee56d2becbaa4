// A file held in memory in fixed-size blocks that grows while it is written.
//
// Block i holds the bytes [i * block size, (i + 1) * block size). A first block supplied by the
// caller serves as block 0 and is never released by the file. Derived files may change how blocks
// are obtained, copied and released.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"

#include <vector>

namespace gtl {

class GtuMemFile : public GtuFile {
public:
    GtuMemFile(uint64_t nBlockSize, void* pFirstBlock);
    ~GtuMemFile() override;

    // Releases the file's own blocks; afterwards reads give 0 and growing throws.
    void Close();

    uint64_t OnRead(void* pBuffer, uint64_t nCount) override;
    // Grows first when needed; GtuMemoryException when it cannot (nothing changed then).
    void OnWrite(const void* pBuffer, uint64_t nCount) override;
    // Unknown origins change nothing and give UINT64_MAX; no bound is checked.
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override;
    uint64_t OnGetPosition() override { return m_nPosition; }
    void OnFlush() override { }
    uint64_t OnGetLength() override { return m_nLength; }

    virtual void* Alloc(uint64_t nSize); // null when no block can be had
    virtual void* Realloc(void* pBlock, uint64_t nSize);
    virtual void* Memcpy(void* pTarget, const void* pSource, uint64_t nCount);
    virtual void Free(void* pBlock);
    // Makes the blocks hold at least nNewCapacity bytes; all or nothing.
    virtual void GrowFile(uint64_t nNewCapacity);

    uint64_t GetCapacity() const { return m_nCapacity; }
    size_t GetAllocatedBlockCount() const { return m_blocks.size(); }

private:
    unsigned char* Block(uint64_t nIndex) const;

    uint64_t m_nBlockSize;
    uint64_t m_nPosition = 0;
    uint64_t m_nCapacity = 0;
    uint64_t m_nLength = 0;
    bool m_bOwnsBlocks = true;
    std::vector<void*> m_blocks;
    void* m_pFirstBlock;
};

} // namespace gtl
