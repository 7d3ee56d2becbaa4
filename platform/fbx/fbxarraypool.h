// FbxArrayPool: the storage of a scene's per-node arrays (control points, layer element arrays,
// polygon vertices). A scene holds a few arrays for each of up to some hundred thousand nodes,
// each of a few kilobytes, all made once and kept until the scene is destroyed; taken one by one
// from the general heap, each is fresh memory touched a page at a time. The pool cuts them from
// large blocks that the system is asked to back with huge pages, hands the room of an array
// released from the block being cut from out again for the next array of its size (an array grown
// an item at a time releases the room it grew out of at every step), and gives a block back when every array cut from
// it has been released. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace fbxsdk::detail {

class FbxArrayPool {
public:
  // Room for `bytes` bytes aligned to 64; throws std::bad_alloc when the system has none.
  static void* Allocate(std::size_t bytes);
  // Releases what Allocate(`bytes`) returned as `p`.
  static void Release(void* p, std::size_t bytes) noexcept;
  // Blocks the pool holds from the system now (for tests).
  static std::size_t BlocksHeld();
};

// The allocator of the scene's arrays: every instance draws from the one pool.
template <typename T>
struct FbxPoolAllocator {
  using value_type = T;
  FbxPoolAllocator() = default;
  template <typename U>
  FbxPoolAllocator(const FbxPoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(FbxArrayPool::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FbxArrayPool::Release(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const FbxPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace fbxsdk::detail

namespace fbxsdk {

// An array of a scene's nodes, kept in the pool.
template <typename T>
using FbxPoolVector = std::vector<T, detail::FbxPoolAllocator<T>>;

}  // namespace fbxsdk
