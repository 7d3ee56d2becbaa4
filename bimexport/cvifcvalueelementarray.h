#pragma once
// CVIfcValueElementArray: the run's caches that make equal small values one shared IFC
// instance: Cartesian points and directions by their exact coordinates, surface styles by
// colour, single-valued properties by name and value. The caches keep only the number of each
// instance: a value made before the design's last Settle is handed out as a reference to it
// (RoseDesign::InstanceOrReference), so the instance is made in the current pool and its memory
// goes back once it is written, as that of any instance of its pool. What the caches hand out
// is stored, like a new instance, before the next Settle.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bimexport/cvifcflattable.h"
#include "platform/rose/rose.h"

// A list of up to three doubles compared exactly, value by value (-0.0 equals 0.0).
struct CVIfcValueKey {
  int32_t count = 0;
  std::array<double, 3> values{};
};

// Strict order of value keys; a count mismatch is logged as a source-position record.
struct CVIfcValueKeyLess {
  bool operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const;
};

// Equality of value keys for the caches: the equivalence of CVIfcValueKeyLess (-0.0 equals
// 0.0, a NaN equals a NaN); a count mismatch is logged as a source-position record.
struct CVIfcValueKeyEqual {
  bool operator()(const CVIfcValueKey& a, const CVIfcValueKey& b) const;
};

// Hash of a value key that agrees with CVIfcValueKeyEqual.
struct CVIfcValueKeyHash {
  std::size_t operator()(const CVIfcValueKey& key) const;
};

class CVIfcValueElementArray {
public:
  // Prepares the inner maps: directions of dimension 2 and 3, points of dimension 1, 2, 3.
  void Initialize();
  // Design in which new instances are made (not owned); null until the builder sets it.
  void SetDesign(RoseDesign* design) { m_design = design; }
  RoseDesign* GetDesign() const { return m_design; }

  // The shared direction with these ratios: GetDirection(3, x, y, z), GetDirection(2, x, y).
  template <class... Values>
  IfcDirection* GetDirection(int dimension, Values... ratios) {
    static_assert(sizeof...(ratios) >= 1 && sizeof...(ratios) <= 3, "one to three ratios");
    return GetDirectionOf(dimension, MakeKey(static_cast<double>(ratios)...));
  }
  // The shared Cartesian point with these coordinates: GetCartesianPoint(3, x, y, z).
  template <class... Values>
  IfcCartesianPoint* GetCartesianPoint(int dimension, Values... coordinates) {
    static_assert(sizeof...(coordinates) >= 1 && sizeof...(coordinates) <= 3, "one to three coordinates");
    return GetCartesianPointOf(dimension, MakeKey(static_cast<double>(coordinates)...));
  }
  // The shared style assignment of a colour (components 0..1).
  IfcPresentationStyleAssignment* GetSurfaceStyle(double red, double green, double blue);
  // A new style assignment of the colour: colour, shading, surface style (both sides).
  IfcPresentationStyleAssignment* CreateSurfaceStyle(const CVIfcValueKey& colour);
  // The shared single value of this property name and value (UTF-8), as an identifier.
  IfcPropertySingleValue* GetPropertySingleValue(const std::string& name, const std::string& value);

  // Forgets every cached instance (the design's instances are not touched).
  void Clear();

private:
  template <class... Values>
  static CVIfcValueKey MakeKey(Values... values) {
    return CVIfcValueKey{static_cast<int32_t>(sizeof...(values)), {values...}};
  }
  IfcDirection* GetDirectionOf(int dimension, const CVIfcValueKey& key);
  IfcPropertySingleValue* NewPropertySingleValue(const std::string& name, const std::string& value);
  IfcCartesianPoint* GetCartesianPointOf(int dimension, const CVIfcValueKey& key);

  // Instance numbers by value.
  using KeyMap = CVIfcFlatTable<CVIfcValueKey, std::uint32_t, CVIfcValueKeyHash, CVIfcValueKeyEqual>;

  RoseDesign* m_design = nullptr;
  std::map<int32_t, KeyMap> m_directions;
  std::map<int32_t, KeyMap> m_points;
  KeyMap m_styles;

  // Single values by name and value: an open-addressing table (at most half full) of 64-bit
  // slots, each the upper half of the key's hash and the entry number + 1 (0: empty), over
  // entries whose name and value texts, one after the other, lie in blocks that never move.
  struct SingleValueEntry {
    const char* text = nullptr;
    std::uint32_t nameLength = 0;
    std::uint32_t valueLength = 0;
    std::uint32_t single = 0;  // instance number
  };
  const char* KeepSingleValueText(const std::string& name, const std::string& value);
  void GrowSingleValues();
  std::vector<std::uint64_t> m_singleValueSlots;
  std::deque<SingleValueEntry> m_singleValueEntries;  // never moved as it grows
  std::vector<std::unique_ptr<char[]>> m_singleValueBlocks;
  char* m_singleValueFree = nullptr;  // the free end of the block in use
  std::size_t m_singleValueBlockLeft = 0;
};
