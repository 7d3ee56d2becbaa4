// Instances of a design: RoseObject (entity instances and header entities) and RoseUnion
// (select values). Attribute values live in slots laid out as the type's IFC4 attribute list.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/rose/rosetypes.h"

class RoseDesign;

// One attribute value; which member is live follows from the attribute's RoseKind.
union RoseSlot {
  double real;
  int64_t integer;
  const char* text;  // UTF-8, owned by the design
  class RoseObject* object;
  void* aggregate;  // ListOfDouble, ListOfString, RosePtrList or RosePtrSet
};

// An instance owned by a design. Made only by NewInDesign; never copied or deleted on its own.
class RoseObject {
public:
  RoseObject(const RoseObject&) = delete;
  RoseObject& operator=(const RoseObject&) = delete;

  // Makes a new instance of T in the design, every attribute unset; throws
  // std::invalid_argument for a null design or an abstract type.
  template <class T>
  static T* NewInDesign(RoseDesign* design) {
    static_assert(std::is_base_of_v<RoseObject, T> && sizeof(T) == sizeof(RoseObject),
                  "early-bound classes hold no data of their own");
    return static_cast<T*>(NewObject(design, T::Type()));
  }
  // Makes a new instance of the given type (entity or select) in the design.
  static RoseObject* NewObject(RoseDesign* design, const RoseType* type);

  // The type this instance was made as.
  const RoseType* GetType() const { return type_; }
  // The instance number written as #id (1 upwards in creation order); 0 for select values
  // and header entities.
  uint32_t GetId() const { return id_; }
  // The design that owns this instance.
  RoseDesign* GetDesign() const;
  // True when this instance is of type t or a subtype.
  bool IsA(const RoseType* t) const { return type_->IsA(t); }
  // This instance viewed as T, or null when it is not a T.
  template <class T>
  T* TypeCast() {
    return IsA(T::Type()) ? static_cast<T*>(this) : nullptr;
  }
  // The instance a stored reference names; references are always resolved here.
  RoseObject* ResolveReference() { return this; }
  // Tells the design that attributes changed; kept for callers that follow each store with it.
  void MarkModified() {}

  // Late-bound stores by attribute name. Each returns false (and changes nothing) for an
  // unknown attribute or one of another kind. A null text or object unsets the attribute.
  bool StoreString(const char* attr, const char* utf8);
  bool StoreDouble(const char* attr, double value);
  bool StoreInteger(const char* attr, int64_t value);
  bool StoreBoolean(const char* attr, bool value);
  bool StoreLogical(const char* attr, RoseLogical value);
  bool StoreEnum(const char* attr, const char* literal);  // literal without dots: "ELEMENT"
  bool StoreObject(const char* attr, RoseObject* value);  // entity, or select value for a select
  // True when the attribute holds a value (an aggregate counts once it was accessed).
  bool IsSet(const char* attr) const;
  bool IsSetSlot(unsigned i) const { return (set_ >> i) & 1u; }
  // Clears the attribute.
  void Unset(const char* attr);

  // Raw slot of attribute i, for the writer.
  const RoseSlot& Slot(unsigned i) const { return SlotsBegin()[i]; }

protected:
  RoseObject() = default;
  ~RoseObject() = default;

  const char* GetStringSlot(unsigned i) const;
  void PutStringSlot(unsigned i, const char* utf8);
  double GetRealSlot(unsigned i) const;
  void PutRealSlot(unsigned i, double value);
  int64_t GetIntegerSlot(unsigned i) const;
  void PutIntegerSlot(unsigned i, int64_t value);
  bool GetBooleanSlot(unsigned i) const;
  void PutBooleanSlot(unsigned i, bool value);
  RoseLogical GetLogicalSlot(unsigned i) const;
  void PutLogicalSlot(unsigned i, RoseLogical value);
  int GetEnumSlot(unsigned i) const;
  void PutEnumSlot(unsigned i, int value);
  RoseObject* GetObjectSlot(unsigned i) const;
  // Throws std::invalid_argument for an instance of another design or of a wrong type.
  void PutObjectSlot(unsigned i, RoseObject* value);
  // The aggregate of slot i, created empty on first access.
  template <class A>
  A* AggregateSlot(unsigned i) {
    if (!IsSetSlot(i)) {
      SlotsBegin()[i].aggregate = A::NewIn(GetDesign(), this);
      set_ |= 1u << i;
    }
    return static_cast<A*>(SlotsBegin()[i].aggregate);
  }

  RoseSlot* SlotsBegin() { return reinterpret_cast<RoseSlot*>(reinterpret_cast<char*>(this) + sizeof(RoseObject)); }
  const RoseSlot* SlotsBegin() const {
    return reinterpret_cast<const RoseSlot*>(reinterpret_cast<const char*>(this) + sizeof(RoseObject));
  }
  int SlotOf(const char* attr, RoseKind kind) const;

  friend class RoseDesign;
  friend class RoseUnion;
  const RoseType* type_ = nullptr;
  uint32_t id_ = 0;
  uint32_t set_ = 0;  // bit i: attribute i set; for a select value: chosen member index + 1
};

// A select value: one chosen member (an entity, a nested select value or a typed simple value).
// Select values are not instances of the file: the writer writes the member they hold.
class RoseUnion : public RoseObject {
public:
  // Chooses the member by name ("_IfcAxis2Placement3D"); its value starts unset. False for a
  // name that is not a member of this select.
  bool SelectMember(const char* memberName);
  // Name of the chosen member, or null.
  const char* GetSelectedMember() const;
  // Index of the chosen member into the type's members, or -1.
  int SelectedIndex() const { return static_cast<int>(set_ & kMemberMask) - 1; }
  // True when a member is chosen and holds a value.
  bool HasValue() const { return (set_ & kValueSet) != 0; }

  // Stores into the chosen member; false when no member of that kind is chosen.
  using RoseObject::StoreBoolean;
  using RoseObject::StoreDouble;
  using RoseObject::StoreInteger;
  using RoseObject::StoreLogical;
  using RoseObject::StoreObject;
  using RoseObject::StoreString;
  bool StoreString(const char* utf8);
  bool StoreDouble(double value);
  bool StoreInteger(int64_t value);
  bool StoreBoolean(bool value);
  bool StoreLogical(RoseLogical value);
  bool StoreObject(RoseObject* value);

  // The member's value slot, for the writer.
  const RoseSlot& Value() const { return SlotsBegin()[0]; }

protected:
  RoseUnion() = default;
  const char* GetMemberString(unsigned m) const;
  void PutMemberString(unsigned m, const char* utf8);
  double GetMemberReal(unsigned m) const;
  void PutMemberReal(unsigned m, double value);
  int64_t GetMemberInteger(unsigned m) const;
  void PutMemberInteger(unsigned m, int64_t value);
  bool GetMemberBoolean(unsigned m) const;
  void PutMemberBoolean(unsigned m, bool value);
  RoseLogical GetMemberLogical(unsigned m) const;
  void PutMemberLogical(unsigned m, RoseLogical value);
  RoseObject* GetMemberObject(unsigned m) const;
  // Throws std::invalid_argument for an instance of another design or of a wrong type.
  void PutMemberObject(unsigned m, RoseObject* value);

private:
  // set_ of a select value: chosen member index + 1 in the low bits, kValueSet once it holds a value.
  static constexpr uint32_t kMemberMask = 0xffffu;
  static constexpr uint32_t kValueSet = 0x80000000u;
  bool Chosen(unsigned m) const { return SelectedIndex() == static_cast<int>(m); }
  // Chooses member m and marks its value set.
  void Hold(unsigned m) { set_ = (m + 1) | kValueSet; }
  int ChosenOfKind(RoseKind kind) const;
};
