/*
 * Serves lists from a slot table and falls back to the heap. A list's address alone decides how
 * Release treats it, so the table must keep its place while slot lists are out.
 */
#include "qomall/qom/src/gtl_model/gtmepreflistpool.h"

namespace gtl {

namespace {

constexpr size_t GTM_EP_POOL_PROBES = 100;

} // namespace

GtmEpRefListPool::GtmEpRefListPool(size_t nSlots, size_t nSlotCapacity, size_t nOutsideCapacity)
    : m_nSlots(nSlots), m_nSlotCapacity(nSlotCapacity), m_nOutsideCapacity(nOutsideCapacity)
{
}

GtmEpRefListPool::~GtmEpRefListPool() = default;

void GtmEpRefListPool::Create()
{
    m_slots.assign(m_nSlots, GtmEpRefList{});
    // Reserved one by one after the assign, because copying a vector does not carry its capacity
    // over.
    for (GtmEpRefList& list : m_slots) list.reserve(m_nSlotCapacity);
    m_used.assign(m_nSlots, 0);
    m_nNext = 0;
}

bool GtmEpRefListPool::IsSlotList(const GtmEpRefList* pList) const
{
    if (pList == nullptr || m_slots.empty()) return false;
    // Compared as addresses inside the slot table (first to last slot list).
    const auto p = reinterpret_cast<uintptr_t>(pList);
    const auto pFirst = reinterpret_cast<uintptr_t>(&m_slots.front());
    const auto pLast = reinterpret_cast<uintptr_t>(&m_slots.back());
    return p >= pFirst && p <= pLast;
}

void GtmEpRefListPool::Acquire(GtmEpRefList*& pHolder)
{
    if (pHolder != nullptr) Release(pHolder);
    if (m_slots.empty()) Create();
    // The index stays on a slot just taken, so with slots 0 and 1 in use and the index at 0, this
    // probes 0 and 1 and takes 2. After 100 failed probes the index has moved on, and the next
    // call continues from there.
    for (size_t n = 0; n < GTM_EP_POOL_PROBES && m_nSlots != 0; ++n) {
        if (m_used[m_nNext] == 0) {
            m_used[m_nNext] = 1;
            pHolder = &m_slots[m_nNext];
            return;
        }
        m_nNext = m_nNext + 1 == m_nSlots ? 0 : m_nNext + 1;
    }
    pHolder = new GtmEpRefList();
    pHolder->reserve(m_nOutsideCapacity);
}

void GtmEpRefListPool::Release(GtmEpRefList*& pHolder)
{
    if (pHolder == nullptr) return;
    if (IsSlotList(pHolder)) {
        const size_t nSlot = static_cast<size_t>(pHolder - m_slots.data());
        pHolder->clear();
        m_used[nSlot] = 0;
        m_nNext = nSlot;
    } else {
        delete pHolder;
    }
    pHolder = nullptr;
}

void GtmEpRefListPool::ReleaseAll()
{
    // Swapping with a temporary frees the memory, which clear would keep. Holders must have
    // released their slot lists before this.
    std::vector<GtmEpRefList>().swap(m_slots);
    std::vector<uint32_t>().swap(m_used);
    m_nNext = 0;
}

size_t GtmEpRefListPool::GetUsedSlotCount() const
{
    size_t n = 0;
    for (uint32_t u : m_used) n += u != 0 ? 1 : 0;
    return n;
}

GtmEpRefListPool& GtmEpRefListPool::VertexPool()
{
    static GtmEpRefListPool pool(5000, 10, 10);
    return pool;
}

GtmEpRefListPool& GtmEpRefListPool::EdgePool()
{
    static GtmEpRefListPool pool(15000, 10, 4);
    return pool;
}

} // namespace gtl
