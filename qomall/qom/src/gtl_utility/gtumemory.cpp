/*
 * Allocates, enlarges and releases zero-filled heap blocks. Sizes are a count times an element
 * size, and a product that does not fit size_t is treated like a failed allocation. Releasing goes
 * through the address of the caller's pointer, so that it can be set to null.
 */
#include "qomall/qom/src/gtl_utility/gtumemory.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace gtl {

namespace {
bool st_ByteCount(uint64_t nCount, uint64_t nSize, size_t& nBytes)
{
    // Dividing the maximum tests the product without forming it; a zero size is let through first
    // and gives 0 bytes.
    if (nSize != 0 && nCount > std::numeric_limits<size_t>::max() / nSize) return false; // overflow check
    nBytes = static_cast<size_t>(nCount * nSize);
    return true;
}
} // namespace

void* GtxCallocMemory(uint64_t nCount, uint64_t nSize)
{
    GTU_TRY_BEGIN("GtxCallocMemory")
        if (nCount == 0 || nSize == 0) return nullptr;
        size_t nBytes = 0;
        void* pAllocated = st_ByteCount(nCount, nSize, nBytes) ? std::calloc(1, nBytes) : nullptr;
        GTU_REQUIRE(pAllocated != nullptr, "pAllocated != NULL");
        return pAllocated;
    GTU_TRY_END
}

void GtxFreeMemory(void** ppBlock)
{
    if (ppBlock && *ppBlock) {
        std::free(*ppBlock);
        *ppBlock = nullptr;
    }
}

void GtxFreeMemoryArray(int32_t nCount, void*** pppArray)
{
    if (!pppArray || !*pppArray) return;
    // Elements go first, while the array holding their pointers still exists.
    for (int32_t i = 0; i < nCount; ++i) GtxFreeMemory(&(*pppArray)[i]);
    void* pArray = *pppArray;
    GtxFreeMemory(&pArray);
    *pppArray = nullptr;
}

void GtxReallocMemory(uint64_t nOldCount, uint64_t nSize, uint64_t nNewCount, void** ppBlock)
{
    GTU_TRY_BEGIN("GtxReallocMemory")
        GTU_REQUIRE(ppBlock != nullptr, "ppMemory != NULL");
        if (nNewCount < nOldCount) return;
        size_t nNewBytes = 0;
        size_t nOldBytes = 0;
        void* pNewMemory = nullptr;
        // At least one byte is requested, since calloc may answer null for zero bytes and that
        // would count as failure.
        if (st_ByteCount(nNewCount, nSize, nNewBytes)) pNewMemory = std::calloc(1, nNewBytes ? nNewBytes : 1);
        GTU_REQUIRE(pNewMemory != nullptr, "pNewMemory != NULL");
        // Cannot overflow: nOldCount is at most nNewCount, whose product has just been accepted.
        st_ByteCount(nOldCount, nSize, nOldBytes);
        if (*ppBlock && nOldBytes) std::memcpy(pNewMemory, *ppBlock, nOldBytes);
        GtxFreeMemory(ppBlock);
        *ppBlock = pNewMemory;
    GTU_TRY_END
}

} // namespace gtl
