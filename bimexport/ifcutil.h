#pragma once
// Free helpers shared by the IFC document builder and the element conversion: GlobalIds,
// the design's one owner history, the unit assignment, the two relations the builder makes,
// property sets from a property-set table, text conversions, number texts, element kind
// names and three small geometry functions.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vxbase/vxbvector3.h"

class RoseDesign;
class IfcRoot;
class IfcOwnerHistory;
class IfcObjectDefinition;
class IfcSpatialElement;
class IfcProduct;
class IfcUnitAssignment;
class IfcRelAggregates;
class IfcRelContainedInSpatialStructure;
class IfcValue;
class CVIfcValueElementArray;

// ---- Property-set table -------------------------------------------------------------------
// The properties of one set: property name -> value text (UTF-8), keys in byte order, equal
// names in insertion order (a new entry goes after the entries of its name, as std::multimap
// inserts). The entries lie in one sorted array: a set holds a few to a few dozen, made and
// dropped for every element, so the one block costs less than a tree node for each.
class PropertyMultimap {
public:
  using value_type = std::pair<std::string, std::string>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  PropertyMultimap() = default;
  // The texts of the list are copied once each (the list holds views of them: a text made for
  // it lives until the set is made).
  PropertyMultimap(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    m_entries.reserve(entries.size());
    for (const auto& [name, value] : entries) emplace(name, value);
  }

  // Adds the entry after those of the same name.
  template <class Name, class Value>
  iterator emplace(Name&& name, Value&& value) {
    std::string key(std::forward<Name>(name));
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const std::string& k, const value_type& entry) { return k < entry.first; });
    return m_entries.emplace(at, std::move(key), std::forward<Value>(value));
  }
  // The first entry of the name, or end().
  const_iterator find(std::string_view name) const {
    const auto at = LowerBound(name);
    return at != m_entries.end() && at->first == name ? at : m_entries.end();
  }
  // How many entries have the name.
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (auto at = LowerBound(name); at != m_entries.end() && at->first == name; ++at) ++n;
    return n;
  }

  iterator begin() { return m_entries.begin(); }
  iterator end() { return m_entries.end(); }
  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  bool operator==(const PropertyMultimap& other) const = default;

private:
  const_iterator LowerBound(std::string_view name) const {
    return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                            [](const value_type& entry, std::string_view k) { return entry.first < k; });
  }
  std::vector<value_type> m_entries;
};
// Sets by name, in byte order; inserting under a name already present keeps the old set.
using PropertySetTable = std::map<std::string, PropertyMultimap>;

// ---- GlobalId -----------------------------------------------------------------------------
// 16 GUID bytes in big-endian field order (the layout of an RFC 4122 UUID).
using GuidBytes = std::array<uint8_t, 16>;
// Fills one GUID; the default draws from the operating system's random source.
using GuidSource = std::function<GuidBytes()>;

// Installs the source of new GUIDs; an empty function restores the operating system's.
void SetGuidSource(GuidSource source);
// A repeatable source of version-4 GUIDs for tests: the same seed gives the same sequence.
GuidSource MakeSeededGuidSource(uint64_t seed);
// A new version-4 GUID from the installed source.
GuidBytes NewGuid();
// The 22-character compressed text of a GUID (alphabet 0-9 A-Z a-z _ $).
std::string EncodeGlobalId(const GuidBytes& guid);
// The compressed text of a new GUID.
std::string NewGlobalId();

// ---- IFC instances -----------------------------------------------------------------------
// Design name of the one owner history of a design.
inline constexpr char kOwnerHistoryDesignName[] = "__CONSTANT OWNER HISTORY";

// Gives the root a new GlobalId; nothing for a null root.
void SetGlobalId(IfcRoot* root);
// The design's one owner history, created with its person, organisations and application at the
// first call (in the kept pool, so that it stays for the design's life); null for a null design.
IfcOwnerHistory* GetOwnerHistory(RoseDesign* design);
// Gives the root this owner history; nothing for a null root or history. A caller that makes
// many roots looks the history up once (GetOwnerHistory finds it by name).
void AssignOwnerHistory(IfcRoot* root, IfcOwnerHistory* history);
// Gives the root the design's one owner history (GetOwnerHistory); nothing for a null root or design.
void SetOwnerHistory(RoseDesign* design, IfcRoot* root);
// A new unit assignment: millimetre, square millimetre and degree.
IfcUnitAssignment* CreateUnitAssignment(RoseDesign* design);
// A new aggregation of one related object under the relating object.
IfcRelAggregates* CreateRelAggregates(RoseDesign* design, IfcObjectDefinition* relating, IfcObjectDefinition* related);
// A new containment of one product in the spatial structure; callers may add more products.
IfcRelContainedInSpatialStructure* CreateRelContainedInSpatialStructure(RoseDesign* design,
                                                                        IfcSpatialElement* structure,
                                                                        IfcProduct* product);
// Writes every set of the table as an IfcPropertySet related to the object: a name that occurs
// once is the shared single value of the caches, a repeated name one list value. Nothing when
// the table is empty, the caches hold no design or the object is null; a set without
// properties is left out.
void CreatePropertySet(CVIfcValueElementArray* caches, const PropertySetTable& table, IfcObjectDefinition* object);
// A new value holding the text as an identifier (IFCIDENTIFIER('...')).
IfcValue* CreateIdentifierValue(RoseDesign* design, std::string text);

// ---- Names --------------------------------------------------------------------------------
// Display text of a primitive element kind code ("Cylinder", "Duct Elbow" ...; "Other").
std::string ElementTypeName(int code);

// ---- Text conversions ---------------------------------------------------------------------
// UTF-16 up to its first NUL -> UTF-8. Unpaired surrogates become U+FFFD.
std::string ConvertWideToUtf8(const std::u16string& text);
// UTF-8 up to its first NUL -> UTF-16. Ill-formed bytes become U+FFFD.
std::u16string ConvertUtf8ToWide(const std::string& text);
// Narrow text of the ANSI code page (UTF-8 here) -> UTF-8; null gives an empty text.
std::string ConvertAcpToUtf8(const char* text);
// Full-width forms U+FF01..U+FF5D replaced by ASCII U+0021..U+007D; the rest unchanged.
std::u16string ConvertFullWidthToAscii(std::u16string text);

// ---- Number texts -------------------------------------------------------------------------
// Default stream formatting in the C locale: six significant digits, exponent where the
// general format chooses it (1e+08, 1e-05).
std::string ConvertDoubleToString(double value);
std::string ConvertIntToString(int32_t value);
std::string ConvertLongToString(int32_t value);
// The three ConvertDoubleToString texts joined by ",".
std::string ConvertVectorToString(double x, double y, double z);

// ---- Geometry -----------------------------------------------------------------------------
// Angle between a and b in radians, computed in single precision; 0 for a zero vector.
float CalcAngleBetweenVectors(const vxbase::VxbVector3& a, const vxbase::VxbVector3& b);
// 1 / sin^2(angle / 2) in single precision; -1 when cos(angle / 2) is below 1e-12, above 1,
// or so close to 1 that the factor is not finite.
float CalcHalfAngleFactor(float angle);
// Two axes at right angles to d and to each other: u = unit(d x e) with e the coordinate
// axis of d's smallest component, v = d x u (unit length when d has).
struct PerpendicularAxes {
  vxbase::VxbVector3 u;
  vxbase::VxbVector3 v;
};
PerpendicularAxes CalcPerpendicularAxes(double dx, double dy, double dz);
