// Aggregates: arrays in the design's arena that grow 3, 6, 12 ...; sets index themselves once large.
#include "platform/rose/roseaggregate.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/rose/rosearena.h"
#include "platform/rose/rosedesign.h"
#include "platform/rose/roseobject.h"

namespace {

// Capacities run 3, 6, 12, 24. The limit is tested before doubling, so the result always fits in
// 32 bits.
uint32_t NextCapacity(uint32_t capacity) {
  if (capacity >= 0x7fffffffu) throw std::length_error("aggregate too large");
  return capacity == 0 ? 3 : capacity * 2;
}

// `self` must be the aggregate itself, because DesignOf finds the design by rounding that address
// down to the start of its chunk. The members change only after Grow has returned, so a failed
// allocation leaves the aggregate as it was.
template <class T>
void GrowArray(const void* self, T*& data, uint32_t size, uint32_t& capacity) {
  uint32_t next = NextCapacity(capacity);
  RoseArena& arena = RoseArena::DesignOf(self)->Arena();
  data = static_cast<T*>(arena.Grow(self, data, capacity, size, next, sizeof(T)));
  capacity = next;
}

void* AggregateMemory(RoseDesign* design, size_t bytes, const void* beside) {
  if (!design) throw std::invalid_argument("aggregate without a design");
  // Without a neighbour to sit beside, the block comes from the design's general allocation.
  return beside ? design->Arena().AllocateBeside(beside, bytes) : design->Arena().Allocate(bytes);
}

// Refuses what cannot be an element: null, or an instance of another design.
void CheckElement(const void* aggregate, RoseObject* value) {
  if (!value) throw std::invalid_argument("null element for an aggregate");
  if (RoseArena::DesignOf(aggregate) != value->GetDesign())
    throw std::invalid_argument("aggregate element of another design");
}

// What makes two set elements the same: the number of the instance (a reference is the instance
// it names), or for a select value holding an instance, that instance's number (a set holds one
// select type). 0 for what is compared otherwise: simple values by value, an instance without a
// number by its address.
uint64_t ElementKey(RoseObject* v) {
  // A select value inside a select value is followed down to the instance, so two separate select
  // objects that both hold instance 12 get key 12 and count as one element. The index places
  // elements by this key, so it must not change while the element is in an indexed set.
  if (v->GetType()->isSelect) {
    auto* u = static_cast<RoseUnion*>(v);
    int m = u->SelectedIndex();
    if (u->HasValue() && m >= 0) {
      RoseKind k = u->GetType()->members[m].kind;
      if (k == RoseKind::Entity || k == RoseKind::Select) {
        RoseObject* inner = u->Value().object;
        return k == RoseKind::Entity ? inner->GetId() : ElementKey(inner);
      }
    }
    return 0;
  }
  return v->GetId();
}

bool SameSimpleValue(RoseUnion* a, RoseUnion* b) {
  if (a->GetType() != b->GetType() || a->SelectedIndex() != b->SelectedIndex() || a->HasValue() != b->HasValue())
    return false;
  // Two select values with the same member chosen and nothing stored are equal; returning here
  // also keeps the switch from reading an unset value.
  if (!a->HasValue()) return true;
  switch (a->GetType()->members[a->SelectedIndex()].kind) {
    case RoseKind::String: return std::strcmp(a->Value().text, b->Value().text) == 0;
    // Plain floating-point equality: 0.0 matches -0.0, and a NaN matches nothing, so two select
    // objects holding NaN stay separate elements.
    case RoseKind::Real: return a->Value().real == b->Value().real;
    default: return a->Value().integer == b->Value().integer;
  }
}

bool SameElement(RoseObject* a, RoseObject* b) {
  if (a == b) return true;
  const uint64_t ka = ElementKey(a);
  const uint64_t kb = ElementKey(b);
  // One nonzero key is enough to decide: an element with a number never equals one without.
  if (ka || kb) return ka == kb;
  return a->GetType()->isSelect && b->GetType()->isSelect &&
         SameSimpleValue(static_cast<RoseUnion*>(a), static_cast<RoseUnion*>(b));
}

// Callers keep only the low bits of the result, so the high bits of the key are folded down into
// them.
uint32_t HashKey(uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 29;
  return static_cast<uint32_t>(key);
}

constexpr uint32_t kIndexFrom = 16;  // sets up to this size are searched linearly

}  // namespace

ListOfDouble* ListOfDouble::NewIn(RoseDesign* design, const void* beside) {
  // Placement new into arena memory, which is later freed without running destructors; the
  // aggregate may therefore own nothing outside the arena.
  return new (AggregateMemory(design, sizeof(ListOfDouble), beside)) ListOfDouble();
}

void ListOfDouble::Append(double value) {
  if (size_ == capacity_) GrowArray(this, data_, size_, capacity_);
  data_[size_++] = value;
}

ListOfString* ListOfString::NewIn(RoseDesign* design, const void* beside) {
  return new (AggregateMemory(design, sizeof(ListOfString), beside)) ListOfString();
}

void ListOfString::Append(const char* utf8) {
  // A null text is stored as an empty one, so Get returns a usable pointer for every element.
  const char* copy = RoseArena::DesignOf(this)->CopyText(utf8 ? utf8 : "", this);
  if (size_ == capacity_) GrowArray(this, data_, size_, capacity_);
  data_[size_++] = copy;
}

RosePtrList* RosePtrList::NewIn(RoseDesign* design, const void* beside) {
  return new (AggregateMemory(design, sizeof(RosePtrList), beside)) RosePtrList();
}

void RosePtrList::Append(RoseObject* value) {
  CheckElement(this, value);
  if (size_ == capacity_) GrowArray(this, data_, size_, capacity_);
  data_[size_++] = value;
}

RosePtrSet* RosePtrSet::NewIn(RoseDesign* design, const void* beside) {
  return new (AggregateMemory(design, sizeof(RosePtrSet), beside)) RosePtrSet();
}

bool RosePtrSet::Contains(RoseObject* value) const {
  if (!value) return false;
  const uint64_t key = ElementKey(value);
  // Elements with key 0 are never entered in the index, so a value without a key has to take the
  // linear search below even in a large set.
  if (index_ && key) {
    uint32_t mask = indexSize_ - 1;
    for (uint32_t h = HashKey(key) & mask;; h = (h + 1) & mask) {
      uint32_t slot = index_[h];
      // An empty slot proves the key absent, since insertion takes the first free slot on the same
      // path. The index is kept at most half full, so the probe always meets one.
      if (slot == 0) return false;
      if (ElementKey(data_[slot - 1]) == key) return true;
    }
  }
  for (uint32_t i = 0; i < size_; ++i)
    if (SameElement(data_[i], value)) return true;
  return false;
}

bool RosePtrSet::AddUnique(RoseObject* value) {
  CheckElement(this, value);
  // One search finds an equal element or, in the index, the free slot for the new one.
  const uint64_t key = ElementKey(value);
  uint32_t freeSlot = 0;
  bool indexed = false;
  if (index_ && key) {
    uint32_t mask = indexSize_ - 1;
    for (uint32_t h = HashKey(key) & mask;; h = (h + 1) & mask) {
      uint32_t slot = index_[h];
      if (slot == 0) {
        freeSlot = h;
        // Stays false for a key of 0, so such an element is stored in the array but gets no index
        // slot.
        indexed = true;
        break;
      }
      if (ElementKey(data_[slot - 1]) == key) return false;
    }
  } else {
    for (uint32_t i = 0; i < size_; ++i)
      if (SameElement(data_[i], value)) return false;
  }
  if (size_ == capacity_) GrowArray(this, data_, size_, capacity_);
  data_[size_++] = value;
  if (index_ || size_ > kIndexFrom) {  // a reserved set may have its index early
    // The 17th element builds the first index with 64 slots; the 33rd makes 66 > 64 and doubles it
    // to 128. Rehash enters the new element too, so the free slot found above is then not used.
    if (size_ * 2 > indexSize_) {
      Rehash(size_);
    } else if (indexed) {
      // size_ has already been raised, so it equals the new element's position + 1, the form the
      // index stores.
      index_[freeSlot] = size_;
    }
  }
  return true;
}

void RosePtrSet::Reserve(size_t n) {
  if (n <= capacity_) return;
  // Keeps room * 2 below within 32 bits.
  if (n >= 0x7fffffffu) throw std::length_error("aggregate too large");
  const auto room = static_cast<uint32_t>(n);
  RoseArena& arena = RoseArena::DesignOf(this)->Arena();
  data_ = static_cast<RoseObject**>(arena.Grow(this, data_, capacity_, size_, room, sizeof(RoseObject*)));
  capacity_ = room;
  // Reserve(100) builds 256 slots at once; 100 elements need 200, so filling the set up to that
  // number triggers no rebuild.
  if (room > kIndexFrom && room * 2 > indexSize_) Rehash(room);
}

void RosePtrSet::Rehash(uint32_t room) {
  RoseArena& arena = RoseArena::DesignOf(this)->Arena();
  // Doubling from 64 keeps the size a power of two, which the masks used for probing depend on.
  uint32_t next = indexSize_ ? indexSize_ * 2 : 64;
  while (next < room * 2) next *= 2;
  arena.Release(index_, size_t{indexSize_} * sizeof(uint32_t));
  index_ = static_cast<uint32_t*>(arena.AllocateBeside(this, size_t{next} * sizeof(uint32_t)));
  // Zero marks a free slot, and arena memory may still hold bytes from earlier use.
  std::memset(index_, 0, size_t{next} * sizeof(uint32_t));
  indexSize_ = next;
  uint32_t mask = next - 1;
  for (uint32_t i = 0; i < size_; ++i) {
    const uint64_t key = ElementKey(data_[i]);
    if (!key) continue;
    // The elements are already distinct, so it is enough to look for a free slot without comparing
    // keys.
    uint32_t h = HashKey(key) & mask;
    while (index_[h]) h = (h + 1) & mask;
    index_[h] = i + 1;
  }
}
