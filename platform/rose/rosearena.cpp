// Memory of a design: aligned chunks for small blocks, separate allocations for large ones.
#include "platform/rose/rosearena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Under AddressSanitizer a chunk that is done with goes back to the allocator instead of being
// reused, so that a block read after its instance was written is reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseChunks = false;
#else
constexpr bool kReuseChunks = true;
#endif

}  // namespace

RoseArena::~RoseArena() {
  for (Chunk* c = kept_; c;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  for (Chunk* c : filled_) std::free(c);
  for (Chunk* c : spare_) std::free(c);
  if (cursors_[kTransient].chunk) std::free(cursors_[kTransient].chunk);
  for (void* p : large_) std::free(p);
}

void RoseArena::NewChunk(Pool pool) {
  Chunk* c = nullptr;
  if (!spare_.empty()) {
    c = spare_.back();
    spare_.pop_back();
  } else {
    void* mem = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (!mem) throw std::bad_alloc();
    madvise(mem, kChunkBytes, MADV_HUGEPAGE);  // a hint: without huge pages the chunk works the same
    c = static_cast<Chunk*>(mem);
    reserved_ += kChunkBytes;
  }
  c->owner = owner_;
  c->tag = kUntagged;
  c->pool = pool;
  Cursor& cursor = cursors_[pool];
  if (pool == kKept) {
    c->next = kept_;
    kept_ = c;
  } else {
    c->next = nullptr;
    if (cursor.chunk) filled_.push_back(cursor.chunk);
  }
  cursor.chunk = c;
  cursor.next = reinterpret_cast<char*>(c) + sizeof(Chunk);
  cursor.end = reinterpret_cast<char*>(c) + kChunkBytes;
}

void RoseArena::FreeChunk(Chunk* c) {
  if (kReuseChunks) {
    spare_.push_back(c);
  } else {
    std::free(c);
    reserved_ -= kChunkBytes;
  }
}

void* RoseArena::AllocateLarge(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  large_.insert(p);
  reserved_ += n;
  return p;
}

void RoseArena::Release(void* p, size_t n) {
  n = (n + 7) & ~size_t{7};
  if (p && n > kLargeBytes && large_.erase(p)) {
    std::free(p);
    reserved_ -= n;
  }
}

void* RoseArena::Grow(const void* owner, void* p, size_t oldCapacity, size_t used, size_t newCapacity,
                      size_t elemSize) {
  void* q = AllocateBeside(owner, newCapacity * elemSize);
  if (used) std::memcpy(q, p, used * elemSize);
  Release(p, oldCapacity * elemSize);
  return q;
}

void RoseArena::Recycle(uint64_t count, uint64_t written) {
  // A filled chunk may hold a block made for an instance made after it filled (a select value
  // is made before the instance that takes it); every such instance exists by the next call.
  for (Chunk* c : filled_)
    if (c->tag == kUntagged) c->tag = count;
  auto done =
      std::stable_partition(filled_.begin(), filled_.end(), [written](const Chunk* c) { return c->tag > written; });
  for (auto it = done; it != filled_.end(); ++it) FreeChunk(*it);
  filled_.erase(done, filled_.end());
  // With every instance written, the current chunk holds nothing that is still needed.
  Cursor& cursor = cursors_[kTransient];
  if (written == count && cursor.chunk) {
    if (kReuseChunks) {
      cursor.next = reinterpret_cast<char*>(cursor.chunk) + sizeof(Chunk);
    } else {
      FreeChunk(cursor.chunk);
      cursor = Cursor();
    }
  }
}

RoseDesign* RoseArena::DesignOf(const void* smallBlock) {
  auto base = reinterpret_cast<uintptr_t>(smallBlock) & ~(uintptr_t{kChunkBytes} - 1);
  return reinterpret_cast<const Chunk*>(base)->owner;
}

RoseArena::Pool RoseArena::PoolOf(const void* smallBlock) {
  auto base = reinterpret_cast<uintptr_t>(smallBlock) & ~(uintptr_t{kChunkBytes} - 1);
  return reinterpret_cast<const Chunk*>(base)->pool;
}
