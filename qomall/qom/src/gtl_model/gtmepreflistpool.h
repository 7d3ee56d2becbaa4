// Pools of pre-reserved reference lists (vectors of 64-bit global indexes) for the mesh
// sections' edge and vertex records whose references do not fit in the record itself.
//
// A pool holds a fixed table of slot lists, created on first use with their capacity reserved.
// Acquire looks at no more than 100 slots from its next-slot index on; when all are in use it
// makes a list outside the slots. Release empties a slot list (capacity kept) and makes its slot
// the next one handed out; any other list is destroyed. The two pools are process-wide and
// unlocked (one thread) and live until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtl {

using GtmEpRefList = std::vector<int64_t>;

class GtmEpRefListPool {
public:
    GtmEpRefListPool(size_t nSlots, size_t nSlotCapacity, size_t nOutsideCapacity);
    ~GtmEpRefListPool();
    GtmEpRefListPool(const GtmEpRefListPool&) = delete;
    GtmEpRefListPool& operator=(const GtmEpRefListPool&) = delete;

    // Stores an empty list in the holder (a list the holder had is released first).
    void Acquire(GtmEpRefList*& pHolder);
    // Gives the holder's list back and sets the holder to null; a null holder stays null.
    void Release(GtmEpRefList*& pHolder);
    // Frees every slot list and the slot table (the next Acquire makes them again).
    void ReleaseAll();

    // Whether the list is one of the slot lists.
    bool IsSlotList(const GtmEpRefList* pList) const;
    size_t GetNextSlotIndex() const { return m_nNext; }
    size_t GetUsedSlotCount() const;
    size_t GetSlotCount() const { return m_nSlots; }

    // The pools of vertex records (5000 slots, capacity 10, outside 10) and edge records
    // (15000 slots, capacity 10, outside 4).
    static GtmEpRefListPool& VertexPool();
    static GtmEpRefListPool& EdgePool();

private:
    void Create();

    size_t m_nSlots;
    size_t m_nSlotCapacity;
    size_t m_nOutsideCapacity;
    std::vector<GtmEpRefList> m_slots;
    std::vector<uint32_t> m_used;
    size_t m_nNext = 0;
};

} // namespace gtl
