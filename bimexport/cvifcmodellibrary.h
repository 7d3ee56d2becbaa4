#pragma once
// CVIfcModelLibrary: the pipe and duct standard tables of a run, one table per element kind,
// keyed by the sizes by which an element is matched, with the material tables and the two
// size tolerances. Filled once by CVIfcModelLibraryReader, then only read: the pointers the
// look-ups hand out point into the tables and stay valid while the library is not changed.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bimexport/cvifcductstandard.h"
#include "bimexport/cvifcpipestandard.h"

namespace vxbase {
class VxmPrimitiveElement;
}

// Order of every size key: sizes closer than 1e-6 are one key.
struct SizeLess {
  bool operator()(double a, double b) const { return a + 1e-6 < b; }
};

class CVIfcModelLibrary {
public:
  template <class Value>
  using SizeMap = std::map<double, Value, SizeLess>;
  using PipeList = std::vector<CVIfcPipeStandard>;
  using DuctList = std::vector<CVIfcDuctStandard>;

  using MaterialTable = std::map<std::string, std::string>;
  using MaterialCodeTable = std::map<std::string, std::map<std::string, std::string>>;
  using CylinderTable = SizeMap<CVIfcPipeStandard>;                                      // OD1
  using FlangeTable = SizeMap<SizeMap<CVIfcPipeStandard>>;                               // OD1, thickness
  using ElbowTable = SizeMap<std::map<int32_t, PipeList>>;                               // OD1, angle
  using TeeTable = SizeMap<SizeMap<CVIfcPipeStandard>>;                                  // OD1, OD2
  using ReducerTable = std::map<bool, SizeMap<SizeMap<CVIfcPipeStandard>>>;              // concentric, OD1, OD2
  using ValveTable = std::map<bool, std::map<std::string, SizeMap<CVIfcPipeStandard>>>;  // angle, code, OD1
  using DuctStraightTable = SizeMap<SizeMap<CVIfcDuctStandard>>;                         // W1, H1
  using DuctElbowTable = SizeMap<SizeMap<std::map<int32_t, DuctList>>>;                  // W1, H1, angle
  using HopperTable = SizeMap<SizeMap<SizeMap<SizeMap<CVIfcDuctStandard>>>>;             // W1, H1, W2, H2
  using ScurveTable = SizeMap<SizeMap<SizeMap<CVIfcDuctStandard>>>;                      // W1, H1, straight length

  CVIfcModelLibrary() = default;
  CVIfcModelLibrary(const CVIfcModelLibrary&) = default;
  CVIfcModelLibrary& operator=(const CVIfcModelLibrary&) = default;
  virtual ~CVIfcModelLibrary() = default;

  // Enters a copy of a pipe record under its kind (kindIndex = element kind - 2); of two rows
  // with equal keys the later wins, except in the elbow lists, which keep every row.
  void AddPipeStandard(const CVIfcPipeStandard& record, int kindIndex);
  // Enters a copy of a duct record under its element kind.
  void AddDuctStandard(const CVIfcDuctStandard& record);
  // True when none of the twelve tables holds an entry.
  bool IsEmpty() const;
  void ClearPipeTables();
  void ClearDuctTables();

  // --- Look-ups (pointers into the tables; null when nothing fits) -----------------------
  // The record that fits the element: a CVIfcPipeStandard for piping kinds, a
  // CVIfcDuctStandard for duct kinds (test m_recordType before casting).
  const CVIfcStandard* FindStandard(const vxbase::VxmPrimitiveElement* element) const;
  // The value under the key chosen for size: the smallest key within 1e-6; else the largest
  // key when all lie below; else the next key above, or the largest key below when that lies
  // within the tolerance.
  template <class Map>
  static const typename Map::mapped_type* FindSizeKey(const Map& table, double size, const double* tolerance);

  // "<nominal number>,<outside diameter>" of the pipe element's end (index 0 or 1).
  std::string GetPipeNominalOuterSize(const vxbase::VxmPrimitiveElement* element) const;
  std::string GetPipeNominalOuterSizeAt(const vxbase::VxmPrimitiveElement* element, uint32_t index) const;
  // The nominal width ("W") or height ("H") of the duct element's end (index 0 or 1).
  std::string GetDuctNominalOuterSize(const vxbase::VxmPrimitiveElement* element, const std::string& side) const;
  std::string GetDuctNominalOuterSizeAt(const vxbase::VxmPrimitiveElement* element, const std::string& side,
                                        uint32_t index) const;
  // The name of the first material for piping elements; empty otherwise.
  std::string GetPipeMaterialName(const vxbase::VxmPrimitiveElement* element) const;
  std::string GetFirstMaterialName() const;
  std::string GetMaterialCode(const std::string& materialName, const std::string& key) const;
  std::string LookupMaterialCode(const std::string& materialName, const std::string& key) const;

  // Writes every record to the conversion log at level 0, table by table.
  void Dump() const;

  double m_pipeSizeTolerance = 1.0;
  double m_ductSizeTolerance = 1.0;
  MaterialTable m_materials;          // "[MATERIAL]": at most one entry
  MaterialCodeTable m_materialCodes;  // "[MATERIAL_CODE]": material -> key -> code
  CylinderTable m_cylinders;
  FlangeTable m_flanges;
  ElbowTable m_elbows;
  TeeTable m_tees;
  ReducerTable m_reducers;
  ValveTable m_valves;
  DuctStraightTable m_ductStraights;
  DuctElbowTable m_ductElbows;
  HopperTable m_hoppers;
  ScurveTable m_scurves;

private:
  const CVIfcPipeStandard* FindPipeStandard(const vxbase::VxmPrimitiveElement& element) const;
  const CVIfcDuctStandard* FindDuctStandard(const vxbase::VxmPrimitiveElement& element) const;
};

// The element's own diameter text (piping kinds, index 0 or 1); empty otherwise.
std::string GetPipeOuterDiameterText(const vxbase::VxmPrimitiveElement* element, uint32_t index);
// The element's own width ("W") or height ("H") text (duct kinds, index 0 or 1); empty otherwise.
std::string GetDuctOuterSizeText(const vxbase::VxmPrimitiveElement* element, const std::string& side, uint32_t index);

template <class Map>
const typename Map::mapped_type* CVIfcModelLibrary::FindSizeKey(const Map& table, double size,
                                                                const double* tolerance) {
  constexpr double kBand = 1e-6;
  if (table.empty()) return nullptr;
  auto above = table.end();  // the smallest key greater than size + band
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->first >= size - kBand && it->first <= size + kBand) return &it->second;
    if (it->first > size + kBand) {
      above = it;
      break;
    }
  }
  if (above == table.end()) return &std::prev(table.end())->second;
  if (tolerance != nullptr && above != table.begin()) {
    const auto below = std::prev(above);
    if (below->first > size - *tolerance + kBand) return &below->second;
  }
  return &above->second;
}
