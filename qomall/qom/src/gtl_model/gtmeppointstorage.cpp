#include "qomall/qom/src/gtl_model/gtmeppointstorage.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>

namespace gtl {

namespace {

constexpr size_t kUnit = 64; // chunks are whole units, aligned to one
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kBlockBytes = size_t{32} << 20;
constexpr size_t kLargest = size_t{4} << 20; // larger arrays get a mapping of their own
constexpr size_t kSmallPage = 4096;
// Every size up to 32 units, then 16 sizes to each doubling up to kLargest (2^16 units).
constexpr unsigned kExactUnits = 32;
constexpr unsigned kClasses = kExactUnits + 11 * 16;
// A class without released chunks takes one of the next classes up to this many above (at most
// an eighth larger): out of core the blocks loaded next seldom ask for the exact classes that the
// blocks swapped out released.
constexpr unsigned kClassesAbove = 2;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFromHeap = true;
#else
constexpr bool kFromHeap = false;
#endif

// A block's first unit: the link to the block mapped before it.
struct st_Block {
    st_Block* pOlder;
};
static_assert(sizeof(st_Block) <= kUnit);

// A released chunk: the link to the chunk of its class released before it.
struct st_Free {
    st_Free* pNext;
};

// All of it trivially destroyed: arrays released at the end of the process still find it whole.
std::mutex g_mutex;
st_Free* g_free[kClasses] = {}; // by class, the last released first
st_Block* g_pBlocks = nullptr; // the block being cut from, then the older ones
char* g_pCut = nullptr; // where the next chunk of that block starts
char* g_pEnd = nullptr;
size_t g_nLive = 0; // chunks handed out and not released
std::atomic<size_t> g_nHeld{0};

// The class of a chunk of nUnits units (1 to 2^16) and its size in units.
unsigned st_ClassOf(size_t nUnits, size_t& nClassUnits)
{
    if (nUnits <= kExactUnits) {
        nClassUnits = nUnits;
        return static_cast<unsigned>(nUnits - 1);
    }
    const unsigned nShift = static_cast<unsigned>(std::bit_width(nUnits - 1)) - 5; // (nUnits - 1) >> nShift: 16 to 31
    const size_t nTop = ((nUnits - 1) >> nShift) + 1; // 17 to 32
    nClassUnits = nTop << nShift;
    return kExactUnits + (nShift - 1) * 16 + static_cast<unsigned>(nTop - 17);
}

size_t st_Rounded(size_t n, size_t nUnitBytes)
{
    return (n + nUnitBytes - 1) / nUnitBytes * nUnitBytes;
}

// A mapping of nBytes (whole small pages) that starts on a huge page and is advised to huge
// pages; null when the system has none.
void* st_Map(size_t nBytes)
{
    const size_t nSpan = nBytes + kHugePage;
    void* pRaw = mmap(nullptr, nSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pRaw == MAP_FAILED) return nullptr;
    const auto nRaw = reinterpret_cast<uintptr_t>(pRaw);
    const uintptr_t nStart = st_Rounded(nRaw, kHugePage);
    if (nStart > nRaw) munmap(pRaw, nStart - nRaw);
    const uintptr_t nTail = nRaw + nSpan - (nStart + nBytes);
    if (nTail != 0) munmap(reinterpret_cast<void*>(nStart + nBytes), nTail);
    void* p = reinterpret_cast<void*>(nStart);
    madvise(p, nBytes, MADV_HUGEPAGE); // only advice
    g_nHeld += nBytes;
    return p;
}

void st_Unmap(void* p, size_t nBytes)
{
    munmap(p, nBytes);
    g_nHeld -= nBytes;
}

// The last chunk was released (g_mutex held): the free lists are emptied, every block but the
// current one is given back, and the current one is cut again from its start with its pages
// past the first huge page given back.
void st_GiveBack()
{
    for (st_Free*& pFirst : g_free) pFirst = nullptr;
    if (g_pBlocks == nullptr) return;
    for (st_Block* pBlock = g_pBlocks->pOlder; pBlock != nullptr;) {
        st_Block* pOlder = pBlock->pOlder;
        st_Unmap(pBlock, kBlockBytes);
        pBlock = pOlder;
    }
    g_pBlocks->pOlder = nullptr;
    char* pBase = reinterpret_cast<char*>(g_pBlocks);
    if (g_pCut > pBase + kHugePage)
        madvise(pBase + kHugePage, static_cast<size_t>(g_pCut - pBase) - kHugePage, MADV_DONTNEED);
    g_pCut = pBase + kUnit;
}

} // namespace

void* GtmEpPointStorage::Allocate(size_t nBytes)
{
    if (nBytes == 0) nBytes = 1;
    if constexpr (kFromHeap) return ::operator new (nBytes, std::align_val_t{kUnit});
    if (nBytes > kLargest) {
        if (nBytes > static_cast<size_t>(-1) - 2 * kHugePage) throw std::bad_alloc();
        void* p = st_Map(st_Rounded(nBytes, kSmallPage));
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    size_t nUnits = 0;
    const unsigned nClass = st_ClassOf(st_Rounded(nBytes, kUnit) / kUnit, nUnits);
    const size_t nChunk = nUnits * kUnit;
    const std::lock_guard<std::mutex> lock(g_mutex);
    unsigned nFrom = nClass;
    while (g_free[nFrom] == nullptr && nFrom < nClass + kClassesAbove && nFrom + 1 < kClasses) ++nFrom;
    void* p = g_free[nFrom];
    if (p != nullptr) {
        g_free[nFrom] = g_free[nFrom]->pNext; // released again as a chunk of nClass
    } else {
        if (g_pBlocks == nullptr || static_cast<size_t>(g_pEnd - g_pCut) < nChunk) {
            // what is left of the current block stays unused until the storage is empty again
            auto* pBlock = static_cast<st_Block*>(st_Map(kBlockBytes));
            if (pBlock == nullptr) throw std::bad_alloc();
            pBlock->pOlder = g_pBlocks;
            g_pBlocks = pBlock;
            g_pCut = reinterpret_cast<char*>(pBlock) + kUnit;
            g_pEnd = reinterpret_cast<char*>(pBlock) + kBlockBytes;
        }
        p = g_pCut;
        g_pCut += nChunk;
    }
    ++g_nLive;
    return p;
}

void GtmEpPointStorage::Release(void* p, size_t nBytes) noexcept
{
    if (p == nullptr) return;
    if (nBytes == 0) nBytes = 1;
    if constexpr (kFromHeap) return ::operator delete (p, std::align_val_t{kUnit});
    if (nBytes > kLargest) return st_Unmap(p, st_Rounded(nBytes, kSmallPage));
    size_t nUnits = 0;
    const unsigned nClass = st_ClassOf(st_Rounded(nBytes, kUnit) / kUnit, nUnits);
    const std::lock_guard<std::mutex> lock(g_mutex);
    auto* pFree = static_cast<st_Free*>(p);
    pFree->pNext = g_free[nClass];
    g_free[nClass] = pFree;
    if (--g_nLive == 0) st_GiveBack();
}

size_t GtmEpPointStorage::HeldBytes() noexcept
{
    return g_nHeld;
}

} // namespace gtl
