// Zero-filled C-heap blocks that report failure by exception.
#pragma once

#include <cstdint>

namespace gtl {

// A zero-filled block of nCount * nSize bytes; null when either is 0. Throws GtuRuntimeError
// ("pAllocated != NULL") when no block can be had or the size overflows 64 bits.
void* GtxCallocMemory(uint64_t nCount, uint64_t nSize);
// Frees *ppBlock (when both are not null) and nulls it.
void GtxFreeMemory(void** ppBlock);
// Frees the first nCount elements of *pppArray, then the array, nulling each.
void GtxFreeMemoryArray(int32_t nCount, void*** pppArray);
// Grows *ppBlock from nOldCount to nNewCount elements of nSize bytes, the new ones zero;
// a smaller nNewCount changes nothing. Throws GtuRuntimeError on a null ppBlock or no memory.
void GtxReallocMemory(uint64_t nOldCount, uint64_t nSize, uint64_t nNewCount, void** ppBlock);

// Scoped owner of one block from GtxCallocMemory.
class GtuAutoPtr {
public:
    explicit GtuAutoPtr(void* pBlock = nullptr) : m_pBlock(pBlock) { }
    ~GtuAutoPtr() { GtxFreeMemory(&m_pBlock); }
    GtuAutoPtr(const GtuAutoPtr&) = delete;
    GtuAutoPtr& operator=(const GtuAutoPtr&) = delete;
    void* Get() const { return m_pBlock; }
    void* Release()
    {
        void* p = m_pBlock;
        m_pBlock = nullptr;
        return p;
    }

private:
    void* m_pBlock;
};

} // namespace gtl
