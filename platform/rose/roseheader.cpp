// Header entities: two small hand-made types in the same slot layout as the IFC classes.
#include "platform/rose/roseheader.h"

namespace {
// The design's Allocate tests for this index: an instance of a type carrying it gets no id and
// stays out of the instance list, so header entities do not shift the numbering of the data
// instances.
constexpr unsigned kNotIfc = ~0u;  // header types have no write plan

// An entry's position is the slot number that the accessors below pass as a literal, and its kind
// decides between AggregateSlot and GetStringSlot. Reordering entries means renumbering the
// accessors.
const RoseAttrDesc kDescriptionAttrs[] = {
    {"description", RoseKind::ListOfString, false, nullptr, nullptr},
    {"implementation_level", RoseKind::String, false, nullptr, nullptr},
};
const RoseAttrDesc kNameAttrs[] = {
    {"name", RoseKind::String, false, nullptr, nullptr},
    {"time_stamp", RoseKind::String, false, nullptr, nullptr},
    {"author", RoseKind::ListOfString, false, nullptr, nullptr},
    {"organization", RoseKind::ListOfString, false, nullptr, nullptr},
    {"preprocessor_version", RoseKind::String, false, nullptr, nullptr},
    {"originating_system", RoseKind::String, false, nullptr, nullptr},
    {"authorization", RoseKind::String, false, nullptr, nullptr},
};
// The count before the attribute array must equal its length, because Allocate sizes and zeroes
// the block by it: 2 here gives one RoseObject followed by two slots.
const RoseType kDescriptionType = {
    "file_description", "FILE_DESCRIPTION", nullptr, false, false, 2, kDescriptionAttrs, 0, nullptr, kNotIfc};
const RoseType kNameType = {"file_name", "FILE_NAME", nullptr, false, false, 7, kNameAttrs, 0, nullptr, kNotIfc};
}  // namespace

const RoseType* file_description::Type() { return &kDescriptionType; }
ListOfString* file_description::description() { return AggregateSlot<ListOfString>(0); }
const char* file_description::implementation_level() const { return GetStringSlot(1); }
void file_description::implementation_level(const char* value) { PutStringSlot(1, value); }

const RoseType* file_name::Type() { return &kNameType; }
const char* file_name::name() const { return GetStringSlot(0); }
void file_name::name(const char* value) { PutStringSlot(0, value); }
const char* file_name::time_stamp() const { return GetStringSlot(1); }
void file_name::time_stamp(const char* value) { PutStringSlot(1, value); }
// Lists have no setter; callers fill the returned aggregate in place. Slots 2 and 3 are the two
// lists among the seven attributes, so the text accessors skip from 1 to 4.
ListOfString* file_name::author() { return AggregateSlot<ListOfString>(2); }
ListOfString* file_name::organization() { return AggregateSlot<ListOfString>(3); }
const char* file_name::preprocessor_version() const { return GetStringSlot(4); }
void file_name::preprocessor_version(const char* value) { PutStringSlot(4, value); }
const char* file_name::originating_system() const { return GetStringSlot(5); }
void file_name::originating_system(const char* value) { PutStringSlot(5, value); }
const char* file_name::authorization() const { return GetStringSlot(6); }
void file_name::authorization(const char* value) { PutStringSlot(6, value); }
