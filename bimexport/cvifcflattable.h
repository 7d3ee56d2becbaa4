#pragma once
// CVIfcFlatTable: an open-addressing hash table (linear probing, at most half full) from a key to
// a small value, for the caches and working tables of a conversion that are looked up and added
// to but never erased from. One array of slots: a look-up touches one or two cache lines, an
// insertion allocates only when the table doubles. Hash must agree with Equal.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

template <class Key, class Value, class Hash, class Equal = std::equal_to<Key>>
class CVIfcFlatTable {
public:
  // Room for `entries` keys before the first growth.
  explicit CVIfcFlatTable(std::size_t entries = 0) { Reset(entries); }

  // Empties the table, with room for `entries` keys; memory held already is used again.
  void Reset(std::size_t entries) {
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    m_slots.assign(size, Slot{});
    m_used = 0;
  }

  // The value of the key, or null.
  Value* Find(const Key& key) {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = Hash()(key) & mask;; i = (i + 1) & mask) {
      Slot& slot = m_slots[i];
      if (!slot.used) return nullptr;
      if (Equal()(slot.key, key)) return &slot.value;
    }
  }
  // Adds a key that the table does not hold.
  void Insert(const Key& key, Value value) {
    if (2 * (m_used + 1) > m_slots.size()) Grow();
    Place(key, std::move(value));
    ++m_used;
  }
  std::size_t Size() const { return m_used; }

private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };
  void Place(const Key& key, Value value) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = Hash()(key) & mask;
    while (m_slots[i].used) i = (i + 1) & mask;
    m_slots[i] = {key, std::move(value), true};
  }
  void Grow() {
    std::vector<Slot> old(2 * m_slots.size());
    old.swap(m_slots);
    for (Slot& slot : old)
      if (slot.used) Place(slot.key, std::move(slot.value));
  }
  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
};
