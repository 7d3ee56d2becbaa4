// Instances and select values: slot access, late-bound stores, type checks.
#include "platform/rose/roseobject.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/rose/rosearena.h"
#include "platform/rose/rosedesign.h"

namespace {

// An object stored where the type t is expected: an entity of t or a subtype for an entity
// attribute, a select value of exactly t for a select attribute.
bool Fits(const RoseObject* value, const RoseType* t) {
  // A select type is matched by the identity of its type table: a value of another select is
  // refused even if both selects could hold the same entity.
  if (t->isSelect) return value->GetType() == t;
  // The isSelect test keeps a select value out of an entity attribute, where the writer would
  // print it as a reference with id 0.
  return !value->GetType()->isSelect && value->IsA(t);
}

// The throwing counterpart of Fits, used by the typed setters. Value must not be null; a null t
// skips the type check and leaves only the design check. Instances of one design may refer only to
// each other, since a reference is written as a bare #id.
void CheckObject(const RoseObject* owner, const RoseObject* value, const RoseType* t, const char* what) {
  if (value->GetDesign() != owner->GetDesign())
    throw std::invalid_argument(std::string(what) + ": instance of another design");
  if (t && !Fits(value, t))
    throw std::invalid_argument(std::string(what) + ": " + value->GetType()->name + " where " + t->name +
                                " is expected");
}

}  // namespace

// Exact, case-sensitive search from the front. The index found is also the slot number and the
// number of the attribute's bit in set_.
int RoseType::FindAttr(const char* attrName) const {
  if (!attrName) return -1;
  for (unsigned i = 0; i < attrCount; ++i)
    if (std::strcmp(attrs[i].name, attrName) == 0) return static_cast<int>(i);
  return -1;
}

// Works as FindAttr does, but for the members of a select; SelectMember stores the result plus one
// in set_.
int RoseType::FindMember(const char* memberName) const {
  if (!memberName) return -1;
  for (unsigned i = 0; i < memberCount; ++i)
    if (std::strcmp(members[i].name, memberName) == 0) return static_cast<int>(i);
  return -1;
}

RoseObject* RoseObject::NewObject(RoseDesign* design, const RoseType* type) {
  if (!design) throw std::invalid_argument("NewInDesign without a design");
  if (!type || type->isAbstract)
    throw std::invalid_argument(std::string("cannot make an instance of the abstract type ") +
                                (type ? type->name : "(null)"));
  return design->Allocate(type);
}

// The instance has no field for its owner; the arena works it out from the instance's pointer.
RoseDesign* RoseObject::GetDesign() const { return RoseArena::DesignOf(this); }

// The kind must match exactly, without conversion: StoreInteger on a Real attribute gives -1,
// because an integer put in the slot would be read back as a double.
int RoseObject::SlotOf(const char* attr, RoseKind kind) const {
  int i = type_->FindAttr(attr);
  if (i < 0 || type_->attrs[i].kind != kind) return -1;
  return i;
}

const char* RoseObject::GetStringSlot(unsigned i) const { return IsSetSlot(i) ? SlotsBegin()[i].text : nullptr; }

void RoseObject::PutStringSlot(unsigned i, const char* utf8) {
  if (!utf8) {
    // Only the bit is cleared and the old pointer stays in the slot, so every reader has to test
    // IsSetSlot first, as the getters here do.
    set_ &= ~(1u << i);
    return;
  }
  // The copy is made before the bit is set; if it throws, the attribute keeps its earlier state.
  SlotsBegin()[i].text = GetDesign()->CopyText(utf8, this);
  set_ |= 1u << i;
}

double RoseObject::GetRealSlot(unsigned i) const { return IsSetSlot(i) ? SlotsBegin()[i].real : 0.0; }

// Takes any double, NaN and infinity included; the writer is what refuses those, when the instance
// is written.
void RoseObject::PutRealSlot(unsigned i, double value) {
  SlotsBegin()[i].real = value;
  set_ |= 1u << i;
}

int64_t RoseObject::GetIntegerSlot(unsigned i) const { return IsSetSlot(i) ? SlotsBegin()[i].integer : 0; }

void RoseObject::PutIntegerSlot(unsigned i, int64_t value) {
  SlotsBegin()[i].integer = value;
  set_ |= 1u << i;
}

bool RoseObject::GetBooleanSlot(unsigned i) const { return IsSetSlot(i) && SlotsBegin()[i].integer != 0; }

void RoseObject::PutBooleanSlot(unsigned i, bool value) { PutIntegerSlot(i, value ? 1 : 0); }

// An unset attribute and a stored Unknown read alike here; only IsSet tells them apart.
RoseLogical RoseObject::GetLogicalSlot(unsigned i) const {
  return IsSetSlot(i) ? static_cast<RoseLogical>(SlotsBegin()[i].integer) : RoseLogical::Unknown;
}

void RoseObject::PutLogicalSlot(unsigned i, RoseLogical value) { PutIntegerSlot(i, static_cast<int64_t>(value)); }

// Returns 0 when unset, which is also the index of the first literal.
int RoseObject::GetEnumSlot(unsigned i) const { return IsSetSlot(i) ? static_cast<int>(SlotsBegin()[i].integer) : 0; }

void RoseObject::PutEnumSlot(unsigned i, int value) {
  const RoseEnumDesc* e = type_->attrs[i].enumeration;
  // With three literals, 0 to 2 pass and 3 throws. Without an enumeration table only negative
  // values are refused.
  if (value < 0 || (e && static_cast<unsigned>(value) >= e->count))
    throw std::invalid_argument(std::string("enumeration value out of range for ") + type_->attrs[i].name);
  PutIntegerSlot(i, value);
}

RoseObject* RoseObject::GetObjectSlot(unsigned i) const { return IsSetSlot(i) ? SlotsBegin()[i].object : nullptr; }

void RoseObject::PutObjectSlot(unsigned i, RoseObject* value) {
  if (!value) {
    set_ &= ~(1u << i);
    return;
  }
  // Checked before the slot is touched, so a refused value leaves the old reference in place.
  CheckObject(this, value, type_->attrs[i].type, type_->attrs[i].name);
  SlotsBegin()[i].object = value;
  set_ |= 1u << i;
}

// A null text still returns true: the attribute was found and is now unset.
bool RoseObject::StoreString(const char* attr, const char* utf8) {
  int i = SlotOf(attr, RoseKind::String);
  if (i < 0) return false;
  PutStringSlot(i, utf8);
  return true;
}

bool RoseObject::StoreDouble(const char* attr, double value) {
  int i = SlotOf(attr, RoseKind::Real);
  if (i < 0) return false;
  PutRealSlot(i, value);
  return true;
}

bool RoseObject::StoreInteger(const char* attr, int64_t value) {
  int i = SlotOf(attr, RoseKind::Integer);
  if (i < 0) return false;
  PutIntegerSlot(i, value);
  return true;
}

bool RoseObject::StoreBoolean(const char* attr, bool value) {
  int i = SlotOf(attr, RoseKind::Boolean);
  if (i < 0) return false;
  PutBooleanSlot(i, value);
  return true;
}

bool RoseObject::StoreLogical(const char* attr, RoseLogical value) {
  int i = SlotOf(attr, RoseKind::Logical);
  if (i < 0) return false;
  PutLogicalSlot(i, value);
  return true;
}

bool RoseObject::StoreEnum(const char* attr, const char* literal) {
  int i = SlotOf(attr, RoseKind::Enum);
  // A null literal is a failure here and leaves the value alone, unlike the null text of
  // StoreString.
  if (i < 0 || !literal) return false;
  const RoseEnumDesc* e = type_->attrs[i].enumeration;
  for (unsigned k = 0; k < e->count; ++k) {
    if (std::strcmp(e->literals[k], literal) == 0) {
      // The index comes from the table itself, so the range check of PutEnumSlot is not needed.
      PutIntegerSlot(i, k);
      return true;
    }
  }
  return false;
}

bool RoseObject::StoreObject(const char* attr, RoseObject* value) {
  // Uses FindAttr and not SlotOf because two kinds, Entity and Select, are accepted.
  int i = type_->FindAttr(attr);
  if (i < 0) return false;
  const RoseAttrDesc& a = type_->attrs[i];
  if (a.kind != RoseKind::Entity && a.kind != RoseKind::Select) return false;
  // Makes the tests of CheckObject beforehand, so that a wrong value gives false and not the
  // exception of PutObjectSlot.
  if (value && (value->GetDesign() != GetDesign() || !Fits(value, a.type))) return false;
  PutObjectSlot(i, value);
  return true;
}

bool RoseObject::IsSet(const char* attr) const {
  int i = type_->FindAttr(attr);
  return i >= 0 && IsSetSlot(i);
}

void RoseObject::Unset(const char* attr) {
  int i = type_->FindAttr(attr);
  if (i >= 0) set_ &= ~(1u << i);
}

bool RoseUnion::SelectMember(const char* memberName) {
  int m = type_->FindMember(memberName);
  if (m < 0) return false;
  // Overwriting all of set_ also drops kValueSet, so a value stored under the former member cannot
  // be read as this one. Choosing member 2 gives set_ = 3, and SelectedIndex returns 3 - 1 = 2.
  set_ = static_cast<uint32_t>(m) + 1;
  return true;
}

const char* RoseUnion::GetSelectedMember() const {
  int m = SelectedIndex();
  return m >= 0 ? type_->members[m].name : nullptr;
}

int RoseUnion::ChosenOfKind(RoseKind kind) const {
  int m = SelectedIndex();
  if (m < 0) return -1;
  RoseKind k = type_->members[m].kind;
  bool object = kind == RoseKind::Entity;
  // Entity and Select members both hold an object pointer, so asking for Entity finds either;
  // other kinds must match exactly.
  if (object ? (k == RoseKind::Entity || k == RoseKind::Select) : k == kind) return m;
  return -1;
}

bool RoseUnion::StoreString(const char* utf8) {
  int m = ChosenOfKind(RoseKind::String);
  // Null is turned away here because PutMemberString throws on it.
  if (m < 0 || !utf8) return false;
  PutMemberString(m, utf8);
  return true;
}

bool RoseUnion::StoreDouble(double value) {
  int m = ChosenOfKind(RoseKind::Real);
  if (m < 0) return false;
  PutMemberReal(m, value);
  return true;
}

bool RoseUnion::StoreInteger(int64_t value) {
  int m = ChosenOfKind(RoseKind::Integer);
  if (m < 0) return false;
  PutMemberInteger(m, value);
  return true;
}

bool RoseUnion::StoreBoolean(bool value) {
  int m = ChosenOfKind(RoseKind::Boolean);
  if (m < 0) return false;
  PutMemberBoolean(m, value);
  return true;
}

bool RoseUnion::StoreLogical(RoseLogical value) {
  int m = ChosenOfKind(RoseKind::Logical);
  if (m < 0) return false;
  PutMemberLogical(m, value);
  return true;
}

bool RoseUnion::StoreObject(RoseObject* value) {
  int m = ChosenOfKind(RoseKind::Entity);
  if (m < 0 || !value) return false;
  if (value->GetDesign() != GetDesign() || !Fits(value, type_->members[m].type)) return false;
  PutMemberObject(m, value);
  return true;
}

// Asking for a member other than the chosen one gives null, as does a chosen member without a
// value. The other getters follow the same rule with 0, false or Unknown.
const char* RoseUnion::GetMemberString(unsigned m) const { return Chosen(m) && HasValue() ? Value().text : nullptr; }

void RoseUnion::PutMemberString(unsigned m, const char* utf8) {
  if (!utf8) throw std::invalid_argument("null text for a select value");
  // All members share slot 0. Hold comes after the copy, so a failed copy leaves the earlier
  // choice and value standing.
  SlotsBegin()[0].text = GetDesign()->CopyText(utf8, this);
  Hold(m);
}

double RoseUnion::GetMemberReal(unsigned m) const { return Chosen(m) && HasValue() ? Value().real : 0.0; }

void RoseUnion::PutMemberReal(unsigned m, double value) {
  SlotsBegin()[0].real = value;
  // Hold also chooses the member, so no SelectMember call is needed first: m = 1 gives set_ =
  // 0x80000002.
  Hold(m);
}

int64_t RoseUnion::GetMemberInteger(unsigned m) const { return Chosen(m) && HasValue() ? Value().integer : 0; }

void RoseUnion::PutMemberInteger(unsigned m, int64_t value) {
  SlotsBegin()[0].integer = value;
  Hold(m);
}

bool RoseUnion::GetMemberBoolean(unsigned m) const { return GetMemberInteger(m) != 0; }

void RoseUnion::PutMemberBoolean(unsigned m, bool value) { PutMemberInteger(m, value ? 1 : 0); }

RoseLogical RoseUnion::GetMemberLogical(unsigned m) const {
  return Chosen(m) && HasValue() ? static_cast<RoseLogical>(Value().integer) : RoseLogical::Unknown;
}

void RoseUnion::PutMemberLogical(unsigned m, RoseLogical value) { PutMemberInteger(m, static_cast<int64_t>(value)); }

RoseObject* RoseUnion::GetMemberObject(unsigned m) const { return Chosen(m) && HasValue() ? Value().object : nullptr; }

void RoseUnion::PutMemberObject(unsigned m, RoseObject* value) {
  if (!value) throw std::invalid_argument("null instance for a select value");
  // Must run before the slot is written, since the old value lives in the same slot and would be
  // lost on a throw.
  CheckObject(this, value, type_->members[m].type, type_->members[m].name);
  SlotsBegin()[0].object = value;
  Hold(m);
}
