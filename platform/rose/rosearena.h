// RoseArena: the memory of one design. Small blocks come from 2 MiB chunks aligned to their
// size (one transparent huge page each where the system gives them, so that a large design
// does not take a page fault per 4 KiB), so the design of any instance or aggregate is found from its address; large blocks
// are allocated on their own. Nothing is freed before the design is deleted, except large
// blocks that a growing aggregate gives back.
#pragma once

#include <cstddef>
#include <unordered_set>

class RoseDesign;

class RoseArena {
 public:
  static constexpr size_t kChunkBytes = size_t{2} << 20;
  static constexpr size_t kLargeBytes = kChunkBytes / 8;  // larger blocks are allocated alone

  explicit RoseArena(RoseDesign* owner) : owner_(owner) {}
  ~RoseArena();
  RoseArena(const RoseArena&) = delete;
  RoseArena& operator=(const RoseArena&) = delete;

  // A block of n bytes aligned to 8; small blocks lie in a chunk (see DesignOf).
  void* Allocate(size_t n);
  // Gives back a block from Allocate of n bytes; only large blocks are really freed.
  void Release(void* p, size_t n);
  // Moves an array of oldCapacity elements of elemSize bytes, the first used of them in use,
  // into a new block of newCapacity elements.
  void* Grow(void* p, size_t oldCapacity, size_t used, size_t newCapacity, size_t elemSize);
  // Bytes taken from the system.
  size_t BytesReserved() const { return reserved_; }

  // The design owning a small block (an instance or an aggregate header).
  static RoseDesign* DesignOf(const void* smallBlock);

 private:
  struct Chunk {
    RoseDesign* owner;
    Chunk* next;
  };
  void NewChunk();

  RoseDesign* owner_;
  Chunk* chunks_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::unordered_set<void*> large_;
  size_t reserved_ = 0;
};
