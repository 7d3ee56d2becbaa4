#pragma once
// CVIfcFlatTable: an open-addressing hash table (linear probing, at most half full) from a key to
// a small value, for the caches and working tables of a conversion that are looked up and added
// to but never erased from. The entries (key and value) lie in one array in the order they were
// added; the probed array holds 64-bit slots only, each the low half of an entry's hash and its
// number + 1 (0: empty). A look-up touches the slots and the one entry whose hash half matches;
// growing rebuilds the slots from the halves kept in them, without reading a key or hashing
// again. Hash must agree with Equal.

#include <cstddef>
#include <cstdint>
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
    m_slots.assign(size, 0);
    m_entries.clear();
  }

  // The value of the key, or null.
  Value* Find(const Key& key) {
    const std::uint32_t half = HashHalf(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = half & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = m_slots[i];
      if (slot == 0) return nullptr;
      if (static_cast<std::uint32_t>(slot) == half) {
        Entry& entry = m_entries[(slot >> 32) - 1];
        if (Equal()(entry.key, key)) return &entry.value;
      }
    }
  }
  // Adds a key that the table does not hold.
  void Insert(const Key& key, Value value) {
    if (2 * (m_entries.size() + 1) > m_slots.size()) Grow();
    m_entries.push_back({key, std::move(value)});
    Place((std::uint64_t{m_entries.size()} << 32) | HashHalf(key));
  }
  std::size_t Size() const { return m_entries.size(); }

private:
  struct Entry {
    Key key;
    Value value;
  };
  static std::uint32_t HashHalf(const Key& key) { return static_cast<std::uint32_t>(Hash()(key)); }
  void Place(std::uint64_t slot) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = static_cast<std::uint32_t>(slot) & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
  void Grow() {
    std::vector<std::uint64_t> old(2 * m_slots.size(), 0);
    old.swap(m_slots);
    for (const std::uint64_t slot : old)
      if (slot != 0) Place(slot);
  }
  std::vector<std::uint64_t> m_slots;
  std::vector<Entry> m_entries;
};
