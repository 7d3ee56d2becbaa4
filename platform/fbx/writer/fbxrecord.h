// The neutral record tree that both writers write: a record has a name, typed values
// and child records. Each value constructor takes the exact C++ type of one FBX type
// code, so that a value of another type does not compile into a wrong code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/common/utf8text.h"

namespace fbxsdk::detail {

// An array of `count` items of T, produced piece by piece when it is written:
// fill(first, n, out) writes items first .. first + n - 1 to out.
template <typename T>
struct ArrayOf {
  std::uint64_t count = 0;
  std::function<void(std::uint64_t first, std::size_t n, T* out)> fill;
  // Set for an array stored ahead (a packed mesh's): the bytes the binary form stores after the
  // type code and count, which the binary writer copies as they are (fill still gives the items).
  // They belong to the scene, like the items that fill reads.
  const unsigned char* stored = nullptr;
  std::size_t storedSize = 0;

  // An array holding a copy of `items`.
  static ArrayOf Copy(std::vector<T> items) {
    auto held = std::make_shared<std::vector<T>>(std::move(items));
    return {held->size(), [held](std::uint64_t first, std::size_t n, T* out) {
              std::copy_n(held->begin() + static_cast<std::ptrdiff_t>(first), n, out);
            }};
  }
};

// A string written as an object name: "Name\x00\x01Class" in binary, "Class::Name" in ASCII.
struct ObjectName {
  std::string name;
  std::string className;
};

// Raw bytes (type code R), loaded when written (embedded media).
struct RawBytes {
  std::function<std::vector<unsigned char>()> load;
};

class RecordValue {
public:
  explicit RecordValue(std::int16_t v) : value_(v) {}  // Y
  explicit RecordValue(bool v) : value_(v) {}          // C
  explicit RecordValue(std::int32_t v) : value_(v) {}  // I
  explicit RecordValue(float v) : value_(v) {}         // F
  explicit RecordValue(double v) : value_(v) {}        // D
  explicit RecordValue(std::int64_t v) : value_(v) {}  // L
  // Strings are texts: bytes that are not UTF-8 (a path from outside) are written as U+FFFD.
  explicit RecordValue(std::string v) : value_(platform::MakeValidUtf8(v)) {}  // S
  explicit RecordValue(const char* v) : value_(platform::MakeValidUtf8(v)) {}  // S
  explicit RecordValue(ObjectName v)
      : value_(ObjectName{platform::MakeValidUtf8(v.name), platform::MakeValidUtf8(v.className)}) {}  // S
  explicit RecordValue(RawBytes v) : value_(std::move(v)) {}                                          // R
  explicit RecordValue(ArrayOf<float> v) : value_(std::move(v)) {}                                    // f
  explicit RecordValue(ArrayOf<double> v) : value_(std::move(v)) {}                                   // d
  explicit RecordValue(ArrayOf<std::int64_t> v) : value_(std::move(v)) {}                             // l
  explicit RecordValue(ArrayOf<std::int32_t> v) : value_(std::move(v)) {}                             // i
  explicit RecordValue(ArrayOf<bool> v) : value_(std::move(v)) {}                                     // b
  explicit RecordValue(ArrayOf<std::uint8_t> v) : value_(std::move(v)) {}                             // c
  // Any other type (unsigned, size_t, long double ...) has no type code.
  template <typename T>
  RecordValue(T) = delete;

  using Variant = std::variant<std::int16_t, bool, std::int32_t, float, double, std::int64_t, std::string, ObjectName,
                               RawBytes, ArrayOf<float>, ArrayOf<double>, ArrayOf<std::int64_t>, ArrayOf<std::int32_t>,
                               ArrayOf<bool>, ArrayOf<std::uint8_t>>;
  // The FBX type code of the value.
  char TypeCode() const;
  bool IsArray() const { return value_.index() >= 9; }
  const Variant& Get() const { return value_; }

private:
  Variant value_;
};

struct Record;

// Children of a record that are made while the record is written, a batch at a time, after its
// own `children`: for a record with very many children (the objects and connections of a large
// scene), so that the whole tree is never held in memory at once. make(item, out) appends the
// children of item 0 .. items - 1 to out, in file order. Made children hold no made children.
struct MadeChildren {
  std::size_t items = 0;
  std::function<void(std::size_t item, std::vector<Record>& out)> make;
};

struct Record {
  std::string name;
  std::vector<RecordValue> values;
  std::vector<Record> children;
  bool block = false;                        // ends with a null record (binary) or braces (ASCII) even without children
  bool binaryOnly = false;                   // left out of ASCII files
  std::shared_ptr<const MadeChildren> made;  // written after `children`; null for none

  // Appends a child and returns it.
  Record& Add(Record child) {
    children.push_back(std::move(child));
    return children.back();
  }
  // True when the record ends with a null record / is written as a block.
  bool HasBlock() const { return block || !children.empty() || made || values.empty(); }
};

// A record with values; each value goes through the exact-type constructors.
template <typename... V>
Record MakeRecord(std::string name, V&&... values) {
  Record record{std::move(name), {}, {}, false, false, nullptr};
  record.values.reserve(sizeof...(V));
  (record.values.emplace_back(std::forward<V>(values)), ...);
  return record;
}

// Makes the made children of `made` from `item` on into `batch` (cleared first) until it holds
// about `batchRecords` records; returns the item after the last one made.
inline std::size_t MakeBatch(const MadeChildren& made, std::size_t item, std::size_t batchRecords,
                             std::vector<Record>& batch) {
  batch.clear();
  while (item < made.items && batch.size() < batchRecords) made.make(item++, batch);
  return item;
}

// Calls write(batch) for the made children of `record` (none without), about `batchRecords` at a time.
template <typename Write>
void ForMadeChildren(const Record& record, std::size_t batchRecords, Write write) {
  if (!record.made) return;
  std::vector<Record> batch;
  for (std::size_t item = 0; item < record.made->items;) {
    item = MakeBatch(*record.made, item, batchRecords, batch);
    write(batch);
  }
}

}  // namespace fbxsdk::detail
