// Aggregate attribute values: lists of reals and texts, lists and sets of instances or select
// values. An aggregate belongs to the design of the instance whose attribute it is and is
// created empty the first time the attribute is accessed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RoseDesign;
class RoseObject;

// LIST OF REAL.
class ListOfDouble {
public:
  // An empty aggregate in the design, beside the small block `beside` when one is given.
  static ListOfDouble* NewIn(RoseDesign* design, const void* beside = nullptr);
  void Append(double value);
  size_t Size() const { return size_; }
  double Get(size_t i) const { return data_[i]; }
  const double* Data() const { return data_; }

private:
  ListOfDouble() = default;
  double* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// LIST OF STRING (UTF-8 texts, copied into the design).
class ListOfString {
public:
  // An empty aggregate in the design, beside the small block `beside` when one is given.
  static ListOfString* NewIn(RoseDesign* design, const void* beside = nullptr);
  void Append(const char* utf8);
  void Append(const std::string& utf8) { Append(utf8.c_str()); }
  size_t Size() const { return size_; }
  const char* Get(size_t i) const { return data_[i]; }

private:
  ListOfString() = default;
  const char** data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// LIST OF entity or select value: keeps order and duplicates.
class RosePtrList {
public:
  // An empty aggregate in the design, beside the small block `beside` when one is given.
  static RosePtrList* NewIn(RoseDesign* design, const void* beside = nullptr);
  // Appends an instance of the same design; throws std::invalid_argument for null or another design.
  void Append(RoseObject* value);
  size_t Size() const { return size_; }
  RoseObject* Get(size_t i) const { return data_[i]; }

protected:
  RosePtrList() = default;
  RoseObject** data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// SET OF entity or select value: no duplicates. Two select values are the same element when
// they hold the same member with the same value.
class RosePtrSet {
public:
  // An empty aggregate in the design, beside the small block `beside` when one is given.
  static RosePtrSet* NewIn(RoseDesign* design, const void* beside = nullptr);
  // Adds the value unless the set holds it already; returns true when it was added. Throws
  // std::invalid_argument for null or an instance of another design.
  bool AddUnique(RoseObject* value);
  bool Contains(RoseObject* value) const;
  // Room for n elements in all, so that adding up to them neither moves the elements nor
  // rebuilds the index.
  void Reserve(size_t n);
  size_t Size() const { return size_; }
  RoseObject* Get(size_t i) const { return data_[i]; }

protected:
  RosePtrSet() = default;
  // Builds the index anew, large enough for `room` elements.
  void Rehash(uint32_t room);
  RoseObject** data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t* index_ = nullptr;  // open-addressing table of positions + 1, built once the set grows
  uint32_t indexSize_ = 0;     // slots in index_ (a power of two), 0 while there is none
};

// Typed views that the early-bound accessors hand out: only T can be added.
template <class T>
class RosePtrListOf : public RosePtrList {
public:
  void Append(T* value) { RosePtrList::Append(value); }
  T* Get(size_t i) const { return static_cast<T*>(RosePtrList::Get(i)); }
};

template <class T>
class RosePtrSetOf : public RosePtrSet {
public:
  bool AddUnique(T* value) { return RosePtrSet::AddUnique(value); }
  bool Contains(T* value) const { return RosePtrSet::Contains(value); }
  T* Get(size_t i) const { return static_cast<T*>(RosePtrSet::Get(i)); }
};
