/*
 * Hands out IFC entities by value, so that equal directions, points, colours and properties share
 * one instance in the design. Each getter looks its value up, creates and records the entity on a
 * miss, and keeps only the entity's id, which the design resolves on later hits. Directions,
 * points and styles use maps keyed by exact numbers; properties use a hash table of their own over
 * packed texts. Initialize prepares the maps per dimension before the first look-up, and Clear
 * forgets everything recorded here.
 */
#include "bimexport/cvifcvalueelementarray.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "bimexport/cvifclog.h"
#include "bimexport/ifcutil.h"

namespace {

// -1, 0 or 1 for a before, equal to or after b; exact, -0.0 equal to 0.0. A NaN equals a NaN
// and comes after every number, so a NaN value cannot break the map's order.
int CompareExactly(double a, double b) {
  const bool aNan = std::isnan(a), bNan = std::isnan(b);
  // With a NaN only in a this is 1 - 0 = 1, so a comes after; with NaNs in both it is 0, so they
  // are equal.
  if (aNan || bNan) return static_cast<int>(aNan) - static_cast<int>(bNan);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Picks the map for one dimension. A mismatch is logged but does not stop the export: an
// unprepared dimension gets a new map, and a key with another count is used as it is.
template <class Map>
Map& InnerMapOf(std::map<int32_t, Map>& outer, int dimension, const CVIfcValueKey& key) {
  auto found = outer.find(dimension);
  if (found == outer.end() || key.count != dimension) {
    // A dimension that Initialize did not prepare, or values of another number.
    CVIFC_LOG_SOURCE_POSITION();
  }
  return found != outer.end() ? found->second : outer[dimension];
}

// Hash of a property name and value, the two texts kept apart (("ab", "c") is not ("a", "bc")).
std::uint64_t SingleValueHash(std::string_view name, std::string_view value) {
  // Multiplying only the name's hash makes the order count; a plain XOR would hash ("a", "b") like
  // ("b", "a") and any pair of equal texts to 0.
  std::uint64_t hash = std::hash<std::string_view>()(name) * 0x9e3779b97f4a7c15ull;
  hash ^= std::hash<std::string_view>()(value);
  return hash ^ (hash >> 29);
}

}  // namespace

bool CVIfcValueKeyLess::operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const {
  if (a.count != b.count) CVIFC_LOG_SOURCE_POSITION();
  // The first differing value decides, so (1, 2) comes before (1, 3). The second bound keeps a
  // count that is too large inside the array.
  for (int32_t i = 0; i < a.count && i < static_cast<int32_t>(a.values.size()); ++i) {
    const int order = CompareExactly(a.values[i], b.values[i]);
    if (order != 0) return order < 0;
  }
  return a.count < b.count;  // keeps the order strict should counts ever differ
}

// Must agree with CVIfcValueKeyHash: whatever counts as equal here, such as 0.0 and -0.0, has to
// hash alike, or a look-up would miss an existing entity.
bool CVIfcValueKeyEqual::operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const {
  if (a.count != b.count) {
    CVIFC_LOG_SOURCE_POSITION();
    return false;
  }
  for (int32_t i = 0; i < a.count && i < static_cast<int32_t>(a.values.size()); ++i) {
    if (CompareExactly(a.values[i], b.values[i]) != 0) return false;
  }
  return true;
}

std::size_t CVIfcValueKeyHash::operator()(const CVIfcValueKey& key) const {
  std::uint64_t hash = static_cast<std::uint64_t>(key.count);
  for (int32_t i = 0; i < key.count && i < static_cast<int32_t>(key.values.size()); ++i) {
    const double v = key.values[i];
    // Equal keys hash alike: every NaN as one value, -0.0 as 0.0.
    const std::uint64_t bits = std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v + 0.0);
    // The product carries changes only towards the high bits; the shift brings them back down, so
    // that the low bits depend on the whole value too.
    hash = (hash ^ bits) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 31;
  }
  return static_cast<std::size_t>(hash);
}

// Indexing a map creates the empty inner map as a side effect. Clear removes these again, so call
// this once more before reusing the object, or InnerMapOf logs the first use of each dimension.
void CVIfcValueElementArray::Initialize() {
  m_directions[2];
  m_directions[3];
  m_points[1];
  m_points[2];
  m_points[3];
}

void CVIfcValueElementArray::Clear() {
  // Swapped with empty ones, so that the memory of the buckets goes back too.
  decltype(m_directions)().swap(m_directions);
  decltype(m_points)().swap(m_points);
  m_styles = decltype(m_styles)();
  decltype(m_singleValueSlots)().swap(m_singleValueSlots);
  decltype(m_singleValueEntries)().swap(m_singleValueEntries);
  decltype(m_singleValueBlocks)().swap(m_singleValueBlocks);
  // The block this pointed into has just been freed. Zero bytes left makes KeepSingleValueText
  // take a new block for the next text that is not empty.
  m_singleValueFree = nullptr;
  m_singleValueBlockLeft = 0;
}

// The dimension and the key's count should match: the dimension picks the map, while the count
// decides how many ratios are written.
IfcDirection* CVIfcValueElementArray::GetDirectionOf(int dimension, const CVIfcValueKey& key) {
  KeyMap& directions = InnerMapOf(m_directions, dimension, key);
  if (const std::uint32_t* found = directions.Find(key)) return m_design->InstanceOrReference<IfcDirection>(*found);
  IfcDirection* direction = IfcDirection::NewInDesign(m_design);
  for (int32_t i = 0; i < key.count; ++i) direction->DirectionRatios()->Append(key.values[i]);
  direction->MarkModified();
  directions.Insert(key, direction->GetId());
  return direction;
}

// Works like GetDirectionOf but on maps of its own, since a point and a direction with equal
// numbers are different entities.
IfcCartesianPoint* CVIfcValueElementArray::GetCartesianPointOf(int dimension, const CVIfcValueKey& key) {
  KeyMap& points = InnerMapOf(m_points, dimension, key);
  if (const std::uint32_t* found = points.Find(key)) return m_design->InstanceOrReference<IfcCartesianPoint>(*found);
  IfcCartesianPoint* point = IfcCartesianPoint::NewInDesign(m_design);
  for (int32_t i = 0; i < key.count; ++i) point->Coordinates()->Append(key.values[i]);
  point->MarkModified();
  points.Insert(key, point->GetId());
  return point;
}

// Colours are compared exactly, so components that differ only by rounding get separate styles.
IfcPresentationStyleAssignment* CVIfcValueElementArray::GetSurfaceStyle(double red, double green, double blue) {
  const CVIfcValueKey colour = MakeKey(red, green, blue);
  if (const std::uint32_t* found = m_styles.Find(colour))
    return m_design->InstanceOrReference<IfcPresentationStyleAssignment>(*found);
  IfcPresentationStyleAssignment* style = CreateSurfaceStyle(colour);
  m_styles.Insert(colour, style->GetId());
  return style;
}

// Builds the chain from the inside out, because each entity needs the one it refers to: colour,
// shading, element select, surface style, style select, assignment. It makes a new chain on every
// call; sharing is up to GetSurfaceStyle.
IfcPresentationStyleAssignment* CVIfcValueElementArray::CreateSurfaceStyle(const CVIfcValueKey& colour) {
  IfcColourRgb* rgb = IfcColourRgb::NewInDesign(m_design);
  rgb->Red(colour.values[0]);
  rgb->Green(colour.values[1]);
  rgb->Blue(colour.values[2]);

  IfcSurfaceStyleShading* shading = IfcSurfaceStyleShading::NewInDesign(m_design);
  shading->SurfaceColour(rgb);

  IfcSurfaceStyleElementSelect* element = IfcSurfaceStyleElementSelect::NewInDesign(m_design);
  element->_IfcSurfaceStyleShading(shading);

  IfcSurfaceStyle* surface = IfcSurfaceStyle::NewInDesign(m_design);
  surface->Side(IfcSurfaceSide::BOTH);
  surface->Name("");
  surface->Styles()->AddUnique(element);

  IfcPresentationStyleSelect* select = IfcPresentationStyleSelect::NewInDesign(m_design);
  select->_IfcSurfaceStyle(surface);

  IfcPresentationStyleAssignment* assignment = IfcPresentationStyleAssignment::NewInDesign(m_design);
  assignment->Styles()->AddUnique(select);
  assignment->MarkModified();
  return assignment;
}

// Open addressing with linear probing. A slot holds the upper half of the hash as a tag above the
// entry's number, which counts from 1 so that 0 can mean an empty slot.
IfcPropertySingleValue* CVIfcValueElementArray::GetPropertySingleValue(const std::string& name,
                                                                       const std::string& value) {
  // Keeps at least half of the slots empty, which also guarantees that the probe loop ends. With
  // 1024 slots and 512 entries, 2 * 513 exceeds 1024 and the table doubles. The first call grows
  // it from nothing.
  if (2 * (m_singleValueEntries.size() + 1) > m_singleValueSlots.size()) GrowSingleValues();
  const std::uint64_t tag = SingleValueHash(name, value) >> 32;
  // The slot count is a power of two, so the mask replaces a division and wraps the probe at the
  // end of the table.
  const std::size_t mask = m_singleValueSlots.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(tag) & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = m_singleValueSlots[i];
    // Entries are never removed singly, so an empty slot proves that the pair is not stored
    // further along.
    if (slot == 0) {
      if (m_singleValueEntries.size() >= UINT32_MAX) throw std::length_error("too many property single values");
      if (name.size() > UINT32_MAX - value.size()) throw std::length_error("property name and value too long");
      IfcPropertySingleValue* single = NewPropertySingleValue(name, value);
      m_singleValueEntries.push_back({KeepSingleValueText(name, value), static_cast<std::uint32_t>(name.size()),
                                      static_cast<std::uint32_t>(value.size()), single->GetId()});
      // Written after the entry is added, so the size is the new entry's number: the third entry
      // with tag 0x12 is stored as 0x1200000003.
      m_singleValueSlots[i] = tag << 32 | m_singleValueEntries.size();
      return single;
    }
    // Differing tags rule out equal texts without touching the entry; equal tags still need the
    // full comparison.
    if (slot >> 32 != tag) continue;
    const SingleValueEntry& entry = m_singleValueEntries[(slot & UINT32_MAX) - 1];
    // The lengths come first: they keep memcmp inside the stored text and tell ("ab", "c") from
    // ("a", "bc"), which are stored as the same bytes.
    if (entry.nameLength == name.size() && entry.valueLength == value.size() &&
        std::memcmp(entry.text, name.data(), name.size()) == 0 &&
        std::memcmp(entry.text + name.size(), value.data(), value.size()) == 0)
      return m_design->InstanceOrReference<IfcPropertySingleValue>(entry.single);
  }
}

// Packs name and value back to back without terminators, so only the lengths in the entry can
// separate them. The blocks never move when their vector grows, so the returned pointer holds
// until Clear.
const char* CVIfcValueElementArray::KeepSingleValueText(const std::string& name, const std::string& value) {
  constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
  const std::size_t bytes = name.size() + value.size();
  if (bytes == 0) return "";
  char* text = nullptr;
  if (bytes > kBlockBytes) {  // a block of its own; the block in use stays in use
    m_singleValueBlocks.push_back(std::unique_ptr<char[]>(new char[bytes]));
    text = m_singleValueBlocks.back().get();
  } else {
    // The rest of the old block is given up. With 100 bytes left and 300 wanted, a new block of
    // 65536 is taken and 65236 remain.
    if (bytes > m_singleValueBlockLeft) {
      m_singleValueBlocks.push_back(std::unique_ptr<char[]>(new char[kBlockBytes]));
      m_singleValueFree = m_singleValueBlocks.back().get();
      m_singleValueBlockLeft = kBlockBytes;
    }
    text = m_singleValueFree;
    m_singleValueFree += bytes;
    m_singleValueBlockLeft -= bytes;
  }
  std::memcpy(text, name.data(), name.size());
  std::memcpy(text + name.size(), value.data(), value.size());
  return text;
}

void CVIfcValueElementArray::GrowSingleValues() {
  // The new slots start as zeros, that is empty, and after the swap this vector holds the former
  // ones.
  std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * m_singleValueSlots.size()));
  old.swap(m_singleValueSlots);
  const std::size_t mask = m_singleValueSlots.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    // The tag alone gives the new place, so no text is hashed again: tag 1024 starts at slot 0 of
    // 1024 but at slot 1024 of 2048. Stored pairs are distinct, so no comparison is needed.
    std::size_t i = static_cast<std::size_t>(slot >> 32) & mask;
    while (m_singleValueSlots[i] != 0) i = (i + 1) & mask;
    m_singleValueSlots[i] = slot;
  }
}

// Creates without looking up, so it belongs behind the miss in GetPropertySingleValue. The value
// goes in as an identifier even when its text is a number.
IfcPropertySingleValue* CVIfcValueElementArray::NewPropertySingleValue(const std::string& name,
                                                                       const std::string& value) {
  IfcPropertySingleValue* single = IfcPropertySingleValue::NewInDesign(m_design);
  single->Name(name);
  single->Description("");
  single->NominalValue(CreateIdentifierValue(m_design, value));
  single->MarkModified();
  return single;
}
