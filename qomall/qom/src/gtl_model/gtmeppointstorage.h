// GtmEpPointStorage: the memory of the octree's per-point arrays (a leaf's or a sample's
// coordinates, normals, colours, layer numbers, 16-bit values and identifiers).
//
// A build makes thousands of such arrays, each of a few to some hundred kilobytes; taken from the
// general heap they are fresh memory touched one 4 KiB page at a time, and every first touch is a
// page fault. The storage cuts them from large blocks that the system is asked to back with huge
// pages (only advice: where transparent huge pages are off, the pages stay small), one after the
// other. A released array's room is kept for the next array of its size class (every size up to
// 2 KiB, then 16 sizes to each doubling, so at most 1/16 of a chunk is left unused) or, when that
// class has none, of one or two classes below (the chunk then serves the smaller class from then
// on). When the last array is released, every block but the one being cut from is given back,
// and of that one all but its first huge page. An array above 4 MiB gets a mapping of its own,
// given back with it. Safe to use from several threads at once (one lock). Under the address
// sanitizer the arrays come from the general heap, where their bounds are checked.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace gtl {

class GtmEpPointStorage {
public:
    // Room for nBytes bytes aligned to 64; throws std::bad_alloc when the system has none.
    static void* Allocate(size_t nBytes);
    // Releases what Allocate(nBytes) returned as p.
    static void Release(void* p, size_t nBytes) noexcept;
    // Bytes the storage holds from the system now: its blocks and the large arrays (for tests).
    static size_t HeldBytes() noexcept;
};

// The allocator of the per-point arrays: every instance draws from the one storage.
template <class T> struct GtmEpPointAllocator {
    using value_type = T;
    GtmEpPointAllocator() = default;
    template <class U> GtmEpPointAllocator(const GtmEpPointAllocator<U>&) noexcept { }
    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(GtmEpPointStorage::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { GtmEpPointStorage::Release(p, n * sizeof(T)); }
    template <class U> bool operator==(const GtmEpPointAllocator<U>&) const noexcept { return true; }
};

// A per-point array of a leaf or a sample.
template <class T> using GtmEpPointVector = std::vector<T, GtmEpPointAllocator<T>>;

} // namespace gtl
