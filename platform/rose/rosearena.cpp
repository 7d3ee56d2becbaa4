// Memory of a design: aligned chunks for small blocks, separate allocations for large ones.
#include "platform/rose/rosearena.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

RoseArena::~RoseArena() {
  for (Chunk* c = chunks_; c;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  for (void* p : large_) std::free(p);
}

void RoseArena::NewChunk() {
  void* mem = std::aligned_alloc(kChunkBytes, kChunkBytes);
  if (!mem) throw std::bad_alloc();
  madvise(mem, kChunkBytes, MADV_HUGEPAGE);  // a hint: without huge pages the chunk works the same
  Chunk* c = static_cast<Chunk*>(mem);
  c->owner = owner_;
  c->next = chunks_;
  chunks_ = c;
  cursor_ = static_cast<char*>(mem) + sizeof(Chunk);
  end_ = static_cast<char*>(mem) + kChunkBytes;
  reserved_ += kChunkBytes;
}

void* RoseArena::Allocate(size_t n) {
  n = (n + 7) & ~size_t{7};
  if (n > kLargeBytes) {
    void* p = std::malloc(n);
    if (!p) throw std::bad_alloc();
    large_.insert(p);
    reserved_ += n;
    return p;
  }
  if (static_cast<size_t>(end_ - cursor_) < n) NewChunk();
  void* p = cursor_;
  cursor_ += n;
  return p;
}

void RoseArena::Release(void* p, size_t n) {
  n = (n + 7) & ~size_t{7};
  if (p && n > kLargeBytes && large_.erase(p)) {
    std::free(p);
    reserved_ -= n;
  }
}

void* RoseArena::Grow(void* p, size_t oldCapacity, size_t used, size_t newCapacity, size_t elemSize) {
  void* q = Allocate(newCapacity * elemSize);
  if (used) std::memcpy(q, p, used * elemSize);
  Release(p, oldCapacity * elemSize);
  return q;
}

RoseDesign* RoseArena::DesignOf(const void* smallBlock) {
  auto base = reinterpret_cast<uintptr_t>(smallBlock) & ~(uintptr_t{kChunkBytes} - 1);
  return reinterpret_cast<const Chunk*>(base)->owner;
}
