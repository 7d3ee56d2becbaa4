// RoseArena: the memory of one design. Small blocks come from 2 MiB chunks aligned to their
// size (one transparent huge page each where the system gives them, so that a large design
// does not take a page fault per 4 KiB), so the design of any instance or aggregate is found from its address; large
// blocks are allocated on their own.
//
// Two pools: kept chunks live as long as the design; transient chunks hold instances that
// nothing refers to once they are written, and are reused for new blocks after that (see
// Recycle). A block made for an instance (its texts, aggregates and their growth) comes from
// the pool of the instance itself, whichever pool is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

class RoseDesign;

class RoseArena {
public:
  static constexpr size_t kChunkBytes = size_t{2} << 20;
  static constexpr size_t kLargeBytes = kChunkBytes / 8;  // larger blocks are allocated alone

  enum Pool : uint8_t { kKept = 0, kTransient = 1 };

  explicit RoseArena(RoseDesign* owner) : owner_(owner) {}
  ~RoseArena();
  RoseArena(const RoseArena&) = delete;
  RoseArena& operator=(const RoseArena&) = delete;

  // A block of n bytes aligned to 8 from the current pool; small blocks lie in a chunk (see DesignOf).
  void* Allocate(size_t n) { return AllocateIn(pool_, n); }
  // A block of n bytes from the pool of the chunk that the small block `owner` lies in.
  void* AllocateBeside(const void* owner, size_t n) { return AllocateIn(PoolOf(owner), n); }
  // Gives back a block from Allocate of n bytes; only large blocks are really freed.
  void Release(void* p, size_t n);
  // Moves an array of oldCapacity elements of elemSize bytes, the first used of them in use,
  // into a new block of newCapacity elements beside the small block `owner`.
  void* Grow(const void* owner, void* p, size_t oldCapacity, size_t used, size_t newCapacity, size_t elemSize);
  // Bytes taken from the system.
  size_t BytesReserved() const { return reserved_; }

  // The pool that Allocate takes blocks from (kKept at first).
  Pool CurrentPool() const { return pool_; }
  void SetPool(Pool pool) { pool_ = pool; }

  // Called when `count` instances exist and the first `written` of them are in the file, at a
  // point where every block made so far belongs to one of the `count` instances: transient
  // chunks whose blocks all belong to written instances are reused from then on.
  void Recycle(uint64_t count, uint64_t written);

  // The design owning a small block (an instance or an aggregate header).
  static RoseDesign* DesignOf(const void* smallBlock);

private:
  struct Chunk {
    RoseDesign* owner;
    Chunk* next;
    uint64_t tag;  // transient, filled: instances that existed at the first Recycle after it filled
    Pool pool;
  };
  struct Cursor {
    Chunk* chunk = nullptr;
    char* next = nullptr;
    char* end = nullptr;
  };
  static constexpr uint64_t kUntagged = ~uint64_t{0};

  void* AllocateIn(Pool pool, size_t n) {
    n = (n + 7) & ~size_t{7};
    Cursor& c = cursors_[pool];
    if (n > kLargeBytes) return AllocateLarge(n);
    if (static_cast<size_t>(c.end - c.next) < n) NewChunk(pool);
    void* p = c.next;
    c.next += n;
    return p;
  }
  void* AllocateLarge(size_t n);
  void NewChunk(Pool pool);
  void FreeChunk(Chunk* c);
  static Pool PoolOf(const void* smallBlock);

  RoseDesign* owner_;
  Pool pool_ = kKept;
  Cursor cursors_[2];
  Chunk* kept_ = nullptr;       // kept chunks, the current one first
  std::vector<Chunk*> filled_;  // transient chunks no longer current, oldest first
  std::vector<Chunk*> spare_;   // transient chunks free for reuse
  std::unordered_set<void*> large_;
  size_t reserved_ = 0;
};
