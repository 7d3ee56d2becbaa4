#include "platform/fbx/fbxarraypool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace fbxsdk::detail {

namespace {

// Blocks are aligned to their size, so the block of an array is found from its address.
constexpr std::size_t kBlockBytes = std::size_t{32} << 20;
// The first 64 bytes of a block hold its header.
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kAlign = 64;
// Larger arrays get a mapping of their own.
constexpr std::size_t kLargeBytes = kBlockBytes / 8;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct FreeChunk;

struct BlockHeader {
  std::size_t used;       // bytes cut from the block, header included
  std::size_t live;       // arrays cut from it and not yet released
  FreeChunk* freeChunks;  // released arrays of the block, there to be cut again
};

// A released array while its block holds others: kept in the list of its size (to be handed out
// again for an array of that size, as a growing array releases the room it grew out of) and in
// the list of its block (taken out of both when the block goes). Every array is 64 bytes or more.
struct FreeChunk {
  FreeChunk* sizePrev;
  FreeChunk* sizeNext;
  FreeChunk* blockNext;
  FreeChunk* blockPrev;
  std::size_t size;
};
static_assert(sizeof(FreeChunk) <= 64);

std::mutex poolMutex;
BlockHeader* current = nullptr;  // the block arrays are cut from now
std::size_t blocksHeld = 0;
std::unordered_map<std::size_t, FreeChunk*> freeBySize;  // the first released array of each size

#if defined(__SANITIZE_ADDRESS__)
// Under the address checker the arrays come from the general heap, where it watches their bounds.
constexpr bool kFromHeap = true;
#else
constexpr bool kFromHeap = false;
#endif

std::size_t Rounded(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapping of `bytes` (a multiple of the huge page) aligned to `align`; null when there is none.
void* MapAligned(std::size_t bytes, std::size_t align) {
  const std::size_t span = bytes + align;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + align - 1) / align * align;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* p = reinterpret_cast<void*>(aligned);
  // Only advice: where huge pages are not to be had, the pages stay small.
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

BlockHeader* BlockOf(void* p) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) / kBlockBytes * kBlockBytes);
}

// Takes `chunk` out of the list of its size and of its block's list; poolMutex held.
void Unlink(FreeChunk* chunk) {
  if (chunk->sizePrev != nullptr) {
    chunk->sizePrev->sizeNext = chunk->sizeNext;
  } else if (chunk->sizeNext != nullptr) {
    freeBySize[chunk->size] = chunk->sizeNext;
  } else {
    freeBySize.erase(chunk->size);
  }
  if (chunk->sizeNext != nullptr) chunk->sizeNext->sizePrev = chunk->sizePrev;
  BlockHeader* block = BlockOf(chunk);
  if (chunk->blockPrev != nullptr)
    chunk->blockPrev->blockNext = chunk->blockNext;
  else
    block->freeChunks = chunk->blockNext;
  if (chunk->blockNext != nullptr) chunk->blockNext->blockPrev = chunk->blockPrev;
}

// Keeps the released array `p` of `size` bytes for another array of that size; poolMutex held.
void KeepReleased(void* p, std::size_t size) {
  auto* chunk = static_cast<FreeChunk*>(p);
  BlockHeader* block = BlockOf(p);
  FreeChunk*& first = freeBySize[size];
  *chunk = FreeChunk{nullptr, first, block->freeChunks, nullptr, size};
  if (first != nullptr) first->sizePrev = chunk;
  first = chunk;
  if (chunk->blockNext != nullptr) chunk->blockNext->blockPrev = chunk;
  block->freeChunks = chunk;
}

}  // namespace

void* FbxArrayPool::Allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if constexpr (kFromHeap) return ::operator new (bytes, std::align_val_t{kAlign});
  if (bytes > kLargeBytes) {
    if (bytes > static_cast<std::size_t>(-1) - kBlockBytes) throw std::bad_alloc();
    void* p = MapAligned(Rounded(bytes, kHugePage), kHugePage);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  const std::size_t size = Rounded(bytes, kAlign);
  const std::lock_guard<std::mutex> lock(poolMutex);
  if (const auto reusable = freeBySize.find(size); reusable != freeBySize.end()) {
    FreeChunk* chunk = reusable->second;
    Unlink(chunk);
    ++BlockOf(chunk)->live;
    return chunk;
  }
  if (current == nullptr || current->used + size > kBlockBytes) {
    void* block = MapAligned(kBlockBytes, kBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    ++blocksHeld;
    // The block left behind is given back when its last array is released.
    if (current != nullptr && current->live == 0) {
      munmap(current, kBlockBytes);
      --blocksHeld;
    }
    current = static_cast<BlockHeader*>(block);
    current->used = kHeaderBytes;
    current->live = 0;
    current->freeChunks = nullptr;
  }
  void* p = reinterpret_cast<char*>(current) + current->used;
  current->used += size;
  ++current->live;
  return p;
}

void FbxArrayPool::Release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes == 0) bytes = 1;
  if constexpr (kFromHeap) {
    ::operator delete (p, std::align_val_t{kAlign});
    return;
  }
  if (bytes > kLargeBytes) {
    munmap(p, Rounded(bytes, kHugePage));
    return;
  }
  const std::size_t size = Rounded(bytes, kAlign);
  const std::lock_guard<std::mutex> lock(poolMutex);
  BlockHeader* block = BlockOf(p);
  if (--block->live != 0) {
    // Only the room of the block being cut from: that of an array grown just now, not that of
    // arrays released in bulk with their scene (which would only be listed to be unlisted again).
    if (block != current) return;
    try {
      KeepReleased(p, size);
    } catch (const std::bad_alloc&) {
      // No room for the list entry: the room stays unused until its block goes.
    }
    return;
  }
  while (block->freeChunks != nullptr) Unlink(block->freeChunks);
  if (block == current) {
    // Cut again from the start; the pages stay with the process.
    block->used = kHeaderBytes;
    return;
  }
  munmap(block, kBlockBytes);
  --blocksHeld;
}

std::size_t FbxArrayPool::BlocksHeld() {
  const std::lock_guard<std::mutex> lock(poolMutex);
  return blocksHeld;
}

}  // namespace fbxsdk::detail
