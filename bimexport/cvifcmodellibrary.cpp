/*
 * Stores the standard parts of a model library in nested tables keyed by size and finds the row
 * that fits a given element. AddPipeStandard and AddDuctStandard choose the key order, and
 * FindPipeStandard and FindDuctStandard must walk the same order with sizes measured from the
 * element. The nominal size methods build on FindStandard and fall back to the measured size when
 * no row fits. Pointers returned by the look-ups point into the tables, so they must not be used
 * after those tables are cleared.
 */
#include "bimexport/cvifcmodellibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "bimexport/cvifclog.h"
#include "bimexport/ifcutil.h"
#include "platform/vxbase/vxmprimitiveelementcylinder.h"
#include "platform/vxbase/vxmprimitiveelementductelbow.h"
#include "platform/vxbase/vxmprimitiveelementducthopper.h"
#include "platform/vxbase/vxmprimitiveelementductscurve.h"
#include "platform/vxbase/vxmprimitiveelementductstraight.h"
#include "platform/vxbase/vxmprimitiveelementelbow.h"
#include "platform/vxbase/vxmprimitiveelementflange.h"
#include "platform/vxbase/vxmprimitiveelementreducer.h"
#include "platform/vxbase/vxmprimitiveelementtee.h"
#include "platform/vxbase/vxmprimitiveelementvalve.h"

using vxbase::VxmPrimitiveElement;

namespace {

// A diameter as the element gives it: the float radius doubled in single precision.
double Diameter(float radius) { return static_cast<double>(radius * 2.0f); }

// A duct section size: twice the length of its half-size vector.
double SectionSize(const vxbase::VxbVector3& halfSize) { return 2.0 * halfSize.Length(); }

// The angle key of a bend: 45 within a degree of it, else 90.
int32_t AngleKey(const vxbase::VxbVector3& axis1, const vxbase::VxbVector3& axis2) {
  // The factor turns radians into degrees. Both limits are strict: 45.9 gives 45, while 46, 60 and
  // 30 all give 90.
  const double degrees = static_cast<double>(CalcAngleBetweenVectors(axis1, axis2)) * 57.29577951308232;
  if (std::fabs(degrees - 90.0) < 1.0) return 90;
  if (std::fabs(degrees - 45.0) < 1.0) return 45;
  return 90;
}

// The angle level: the equal key, else the smallest key above, else the largest.
template <class List>
const List* FindAngle(const std::map<int32_t, List>& table, int32_t angle) {
  // Stepping back from the end of an empty map would be undefined, so this test has to come first.
  if (table.empty()) return nullptr;
  // With keys 30 and 60, angle 45 takes 60; with keys 22 and 30, angle 90 runs past the end and
  // takes 30.
  auto it = table.lower_bound(angle);
  if (it == table.end()) it = std::prev(it);
  return &it->second;
}

// The record whose centre-to-end differs least from the element's leg; earliest on ties.
template <class Record, class Distance>
const Record* ClosestByCenterToEnd(const std::vector<Record>& list, double leg, Distance centerToEnd) {
  const Record* best = nullptr;
  double bestDifference = 0.0;
  for (const Record& record : list) {
    const double difference = std::fabs(centerToEnd(record) - leg);
    // The strict comparison keeps the earlier record on a tie: for a leg of 100, records of 95 and
    // 105 both differ by 5 and the first in the list stays. An empty list leaves the result null.
    if (best == nullptr || difference < bestDifference) {
      best = &record;
      bestDifference = difference;
    }
  }
  return best;
}

// Null when the element is of another class, which is what lets the look-ups below try one class
// after another.
template <class Element>
const Element* As(const VxmPrimitiveElement& element) {
  return dynamic_cast<const Element*>(&element);
}

// Visits every record of a nested table in table order.
template <class F>
void ForEachRecord(const CVIfcPipeStandard& record, F& visit);
template <class F>
void ForEachRecord(const CVIfcDuctStandard& record, F& visit);
template <class T, class F>
void ForEachRecord(const std::vector<T>& list, F& visit);
template <class K, class V, class C, class F>
void ForEachRecord(const std::map<K, V, C>& table, F& visit);

// The overloads are declared above before any body because the container versions call one another
// for nested types, and those calls must find every overload where the templates are defined.
template <class F>
void ForEachRecord(const CVIfcPipeStandard& record, F& visit) {
  visit(record);
}
template <class F>
void ForEachRecord(const CVIfcDuctStandard& record, F& visit) {
  visit(record);
}
template <class T, class F>
void ForEachRecord(const std::vector<T>& list, F& visit) {
  for (const T& item : list) ForEachRecord(item, visit);
}
template <class K, class V, class C, class F>
void ForEachRecord(const std::map<K, V, C>& table, F& visit) {
  // Recursion peels off one level per call: the elbow table goes from diameter to angle to list to
  // record. Keys are not passed on, so the visitor sees records only.
  for (const auto& entry : table) ForEachRecord(entry.second, visit);
}

template <class Table>
void DumpTable(const Table& table) {
  // Taking the base class lets one function serve pipe and duct records, with the virtual Dump
  // choosing the text. It is a named variable because the visitor is passed by non-const
  // reference. The record text is built even when the log is closed.
  auto write = [](const CVIfcStandard& record) { CVIfcLog::Write(record.Dump(), CVIfcLog::LEVEL_PLAIN); };
  ForEachRecord(table, write);
}

void DumpHeading(const char* heading) {
  CVIfcLog::WriteBlankLine();
  CVIfcLog::Write(heading, CVIfcLog::LEVEL_PLAIN);
}

}  // namespace

// --- Filling ------------------------------------------------------------------------------

void CVIfcModelLibrary::AddPipeStandard(const CVIfcPipeStandard& record, int kindIndex) {
  // The index counts from the cylinder, so 0 is a cylinder. In the tables that assign, a later row
  // with the same keys replaces the earlier one.
  switch (kindIndex + vxbase::PRIMITIVE_CYLINDER) {
    case vxbase::PRIMITIVE_CYLINDER: m_cylinders[record.m_outsideDiameter1] = record; break;
    case vxbase::PRIMITIVE_FLANGE: m_flanges[record.m_outsideDiameter1][record.m_thickness] = record; break;
    // Elbows are appended instead of replaced, because rows of equal diameter and angle can differ
    // in centre-to-end length; the look-up picks among them by that length.
    case vxbase::PRIMITIVE_ELBOW: m_elbows[record.m_outsideDiameter1][record.m_angle].push_back(record); break;
    case vxbase::PRIMITIVE_TEE: m_tees[record.m_outsideDiameter1][record.m_outsideDiameter2] = record; break;
    case vxbase::PRIMITIVE_REDUCER:
      // Only the exact text "CONCENTRIC" gives the true key; any other name files the reducer
      // under false. The look-up asks the element for the same flag.
      m_reducers[record.m_standardName == "CONCENTRIC"][record.m_outsideDiameter1][record.m_outsideDiameter2] = record;
      break;
    case vxbase::PRIMITIVE_VALVE:
      // The IFC code must be spelled as the look-up joins it, three parts with hyphens between
      // them, since that level is matched exactly.
      m_valves[record.m_standardName == "ANGLE"][record.m_equipmentIfcCode][record.m_outsideDiameter1] = record;
      break;
    default:  // boxes have no table
      break;
  }
}

void CVIfcModelLibrary::AddDuctStandard(const CVIfcDuctStandard& record) {
  // The kind comes from the record itself here, not from a separate index as for pipes, so it must
  // be set before the call. Other kinds are dropped.
  switch (record.m_elementKind) {
    case vxbase::PRIMITIVE_DUCT_STRAIGHT: m_ductStraights[record.m_outsideW1][record.m_outsideH1] = record; break;
    case vxbase::PRIMITIVE_DUCT_ELBOW:
      m_ductElbows[record.m_outsideW1][record.m_outsideH1][record.m_angle].push_back(record);
      break;
    case vxbase::PRIMITIVE_DUCT_HOPPER:
      // The key order is width then height of end 1, then the same for end 2. A change here has to
      // be repeated in FindDuctStandard.
      m_hoppers[record.m_outsideW1][record.m_outsideH1][record.m_outsideW2][record.m_outsideH2] = record;
      break;
    case vxbase::PRIMITIVE_DUCT_SCURVE:
      m_scurves[record.m_outsideW1][record.m_outsideH1][record.m_straightLength] = record;
      break;
    default: break;
  }
}

bool CVIfcModelLibrary::IsEmpty() const {
  // Materials count too: a library holding only material names or codes is not empty, even with
  // every size table cleared.
  return m_materials.empty() && m_materialCodes.empty() && m_cylinders.empty() && m_flanges.empty() &&
         m_elbows.empty() && m_tees.empty() && m_reducers.empty() && m_valves.empty() && m_ductStraights.empty() &&
         m_ductElbows.empty() && m_hoppers.empty() && m_scurves.empty();
}

void CVIfcModelLibrary::ClearPipeTables() {
  // Clears the piping size tables only; materials and duct tables stay. Records found earlier in
  // these tables are gone afterwards.
  m_cylinders.clear();
  m_flanges.clear();
  m_elbows.clear();
  m_tees.clear();
  m_reducers.clear();
  m_valves.clear();
}

void CVIfcModelLibrary::ClearDuctTables() {
  m_ductStraights.clear();
  m_ductElbows.clear();
  m_hoppers.clear();
  m_scurves.clear();
}

// --- Standard look-up ---------------------------------------------------------------------

const CVIfcStandard* CVIfcModelLibrary::FindStandard(const VxmPrimitiveElement* element) const {
  // A null element and a kind that is neither piping nor duct both give null, the same answer as a
  // part without a matching row.
  if (element == nullptr) return nullptr;
  const int32_t kind = element->GetElementType();
  if (VxmPrimitiveElement::IsPipingType(kind)) return FindPipeStandard(*element);
  if (VxmPrimitiveElement::IsDuctType(kind)) return FindDuctStandard(*element);
  return nullptr;
}

// Each level settles on one key and is not revisited: if the inner size then misses, the result is
// null and no neighbouring outer key is tried.
const CVIfcPipeStandard* CVIfcModelLibrary::FindPipeStandard(const VxmPrimitiveElement& element) const {
  const double* tolerance = &m_pipeSizeTolerance;
  if (const auto* cylinder = As<vxbase::VxmPrimitiveElementCylinder>(element)) {
    return FindSizeKey(m_cylinders, Diameter(cylinder->GetRadius()), tolerance);
  }
  if (const auto* flange = As<vxbase::VxmPrimitiveElementFlange>(element)) {
    const auto* byThickness = FindSizeKey(m_flanges, Diameter(flange->GetRadius()), tolerance);
    // The element's width plays the part of the record's thickness, the inner key of the flange
    // table.
    return byThickness ? FindSizeKey(*byThickness, static_cast<double>(flange->GetWidth()), tolerance) : nullptr;
  }
  if (const auto* elbow = As<vxbase::VxmPrimitiveElementElbow>(element)) {
    const auto* byAngle = FindSizeKey(m_elbows, Diameter(elbow->GetRadius()), tolerance);
    // Diameter and angle narrow the rows to a list, then the length of the first axis, taken as
    // the leg, chooses the row with the nearest centre-to-end. That last step has no tolerance, so
    // a non-empty list always yields a record.
    const auto* list = byAngle ? FindAngle(*byAngle, AngleKey(elbow->GetAxis1(), elbow->GetAxis2())) : nullptr;
    return list ? ClosestByCenterToEnd(*list, elbow->GetAxis1().Length(),
                                       [](const CVIfcPipeStandard& r) { return r.m_centerToEnd1; })
                : nullptr;
  }
  if (const auto* tee = As<vxbase::VxmPrimitiveElementTee>(element)) {
    const auto* byBranch = FindSizeKey(m_tees, Diameter(tee->GetRadius1()), tolerance);
    // The second key is taken from radius 3, the same radius GetPipeOuterDiameterText reports at
    // index 1. Radius 2 plays no part in the match.
    return byBranch ? FindSizeKey(*byBranch, Diameter(tee->GetRadius3()), tolerance) : nullptr;
  }
  if (const auto* reducer = As<vxbase::VxmPrimitiveElementReducer>(element)) {
    // The flag is matched exactly: a concentric reducer never falls back to the rows stored under
    // false, however well the sizes fit.
    const auto flag = m_reducers.find(reducer->IsConcentric());
    if (flag == m_reducers.end()) return nullptr;
    const auto* byEnd2 = FindSizeKey(flag->second, Diameter(reducer->GetRadius1()), tolerance);
    return byEnd2 ? FindSizeKey(*byEnd2, Diameter(reducer->GetRadius2()), tolerance) : nullptr;
  }
  if (const auto* valve = As<vxbase::VxmPrimitiveElementValve>(element)) {
    const auto flag = m_valves.find(valve->IsAngle());
    if (flag == m_valves.end()) return nullptr;
    std::u16string large, middle, small;
    // Without the three name parts no key can be formed, so such a valve has no standard row.
    if (!valve->GetValveIfcStandardName(large, middle, small)) return nullptr;
    const auto code =
        flag->second.find(ConvertWideToUtf8(large) + "-" + ConvertWideToUtf8(middle) + "-" + ConvertWideToUtf8(small));
    if (code == flag->second.end()) return nullptr;
    return FindSizeKey(code->second, Diameter(valve->GetRadius()), tolerance);
  }
  return nullptr;  // boxes
}

const CVIfcDuctStandard* CVIfcModelLibrary::FindDuctStandard(const VxmPrimitiveElement& element) const {
  const double* tolerance = &m_ductSizeTolerance;
  if (const auto* straight = As<vxbase::VxmPrimitiveElementDuctStraight>(element)) {
    // The library's W1 of a straight duct is matched against the smaller side.
    const double w = SectionSize(straight->GetVecW());
    const double h = SectionSize(straight->GetVecH());
    // Sorting the sides makes the match independent of orientation: 400 by 200 and 200 by 400 both
    // look for 200 first and then 400. A row is therefore found by its W1 as the smaller side.
    const auto* byH = FindSizeKey(m_ductStraights, std::min(w, h), tolerance);
    return byH ? FindSizeKey(*byH, std::max(w, h), tolerance) : nullptr;
  }
  if (const auto* elbow = As<vxbase::VxmPrimitiveElementDuctElbow>(element)) {
    // Sides are not sorted for elbows, so 300 by 200 and 200 by 300 are different keys, unlike for
    // straight ducts.
    const auto* byH = FindSizeKey(m_ductElbows, SectionSize(elbow->GetVecW()), tolerance);
    const auto* byAngle = byH ? FindSizeKey(*byH, SectionSize(elbow->GetVecH()), tolerance) : nullptr;
    const auto* list = byAngle ? FindAngle(*byAngle, AngleKey(elbow->GetAxis1(), elbow->GetAxis2())) : nullptr;
    return list ? ClosestByCenterToEnd(*list, elbow->GetAxis1().Length(),
                                       [](const CVIfcDuctStandard& r) { return r.m_centerToEnd; })
                : nullptr;
  }
  if (const auto* hopper = As<vxbase::VxmPrimitiveElementDuctHopper>(element)) {
    const auto* byH1 = FindSizeKey(m_hoppers, SectionSize(hopper->GetVecW1()), tolerance);
    const auto* byW2 = byH1 ? FindSizeKey(*byH1, SectionSize(hopper->GetVecH1()), tolerance) : nullptr;
    // A miss at any of the four levels passes null down the chain, so all four sizes must fit for
    // a hopper to be found.
    const auto* byH2 = byW2 ? FindSizeKey(*byW2, SectionSize(hopper->GetVecW2()), tolerance) : nullptr;
    return byH2 ? FindSizeKey(*byH2, SectionSize(hopper->GetVecH2()), tolerance) : nullptr;
  }
  if (const auto* scurve = As<vxbase::VxmPrimitiveElementDuctScurve>(element)) {
    const auto* byH = FindSizeKey(m_scurves, SectionSize(scurve->GetVecW()), tolerance);
    const auto* byStraight = byH ? FindSizeKey(*byH, SectionSize(scurve->GetVecH()), tolerance) : nullptr;
    // The length of the first axis is compared with the record's straight length, here within the
    // duct tolerance and not by nearest value as for elbows.
    return byStraight ? FindSizeKey(*byStraight, scurve->GetAxis1().Length(), tolerance) : nullptr;
  }
  return nullptr;  // duct connections
}

// --- Size texts ---------------------------------------------------------------------------

std::string GetPipeOuterDiameterText(const VxmPrimitiveElement* element, uint32_t index) {
  // The sizes come from the element's own geometry, so this works without a library. An empty text
  // means there is no such size: a null or non-piping element, or an index above 1.
  if (element == nullptr || !VxmPrimitiveElement::IsPipingType(element->GetElementType()) || index > 1) return {};
  const auto text = [](float radius) { return ConvertDoubleToString(Diameter(radius)); };
  if (const auto* cylinder = As<vxbase::VxmPrimitiveElementCylinder>(*element)) {
    return index == 0 ? text(cylinder->GetRadius()) : std::string();
  }
  if (const auto* flange = As<vxbase::VxmPrimitiveElementFlange>(*element)) {
    return index == 0 ? text(flange->GetRadius()) : std::string();
  }
  if (const auto* elbow = As<vxbase::VxmPrimitiveElementElbow>(*element)) {
    return index == 0 ? text(elbow->GetRadius()) : std::string();
  }
  if (const auto* tee = As<vxbase::VxmPrimitiveElementTee>(*element)) {
    // The order of the two ends must agree with the nominal numbers of the record, since
    // GetPipeNominalOuterSizeAt pairs them by index.
    return text(index == 0 ? tee->GetRadius1() : tee->GetRadius3());
  }
  if (const auto* reducer = As<vxbase::VxmPrimitiveElementReducer>(*element)) {
    return text(index == 0 ? reducer->GetRadius1() : reducer->GetRadius2());
  }
  // A valve has one radius and returns it for index 0 and 1 alike, whereas a cylinder, flange or
  // elbow leaves index 1 empty.
  if (const auto* valve = As<vxbase::VxmPrimitiveElementValve>(*element)) return text(valve->GetRadius());
  return {};  // boxes
}

std::string GetDuctOuterSizeText(const VxmPrimitiveElement* element, const std::string& side, uint32_t index) {
  if (element == nullptr || !VxmPrimitiveElement::IsDuctType(element->GetElementType()) || index > 1 ||
      (side != "W" && side != "H")) {
    return {};
  }
  // The guard above admits exactly "W" and "H", so false can only mean height; a lower-case "w"
  // has already returned empty.
  const bool width = side == "W";
  const auto text = [](const vxbase::VxbVector3& halfSize) { return ConvertDoubleToString(SectionSize(halfSize)); };
  if (const auto* straight = As<vxbase::VxmPrimitiveElementDuctStraight>(*element)) {
    return index == 0 ? text(width ? straight->GetVecW() : straight->GetVecH()) : std::string();
  }
  if (const auto* elbow = As<vxbase::VxmPrimitiveElementDuctElbow>(*element)) {
    return index == 0 ? text(width ? elbow->GetVecW() : elbow->GetVecH()) : std::string();
  }
  if (const auto* hopper = As<vxbase::VxmPrimitiveElementDuctHopper>(*element)) {
    if (index == 0) return text(width ? hopper->GetVecW1() : hopper->GetVecH1());
    return text(width ? hopper->GetVecW2() : hopper->GetVecH2());
  }
  if (const auto* scurve = As<vxbase::VxmPrimitiveElementDuctScurve>(*element)) {
    // The section is the same for both indexes, so index 1 repeats the size instead of being empty
    // as for a straight or elbow.
    return text(width ? scurve->GetVecW() : scurve->GetVecH());
  }
  return {};  // duct connections
}

std::string CVIfcModelLibrary::GetPipeNominalOuterSize(const VxmPrimitiveElement* element) const {
  return GetPipeNominalOuterSizeAt(element, 0);
}

std::string CVIfcModelLibrary::GetPipeNominalOuterSizeAt(const VxmPrimitiveElement* element, uint32_t index) const {
  if (element == nullptr || !VxmPrimitiveElement::IsPipingType(element->GetElementType())) return {};
  const CVIfcStandard* found = FindStandard(element);
  // The record type is tested before the static cast, which checks nothing itself.
  if (found != nullptr && found->m_recordType == CVIfcStandard::RECORD_PIPE) {
    const auto& record = static_cast<const CVIfcPipeStandard&>(*found);
    // Each text joins nominal number and measured diameter: nominal 80 gives "80," followed by the
    // element's own diameter, not the one in the library row.
    std::vector<std::string> texts{std::to_string(record.m_nominalNumber1) + "," +
                                   GetPipeOuterDiameterText(element, 0)};
    if (record.m_nominalNumber2 != 0) {
      texts.push_back(std::to_string(record.m_nominalNumber2) + "," + GetPipeOuterDiameterText(element, 1));
    }
    // When index 1 is asked for and the record has no second nominal number, control falls through
    // to the plain measured diameter, without a nominal part or comma.
    if (index < texts.size()) return texts[index];
  }
  return GetPipeOuterDiameterText(element, index);
}

std::string CVIfcModelLibrary::GetDuctNominalOuterSize(const VxmPrimitiveElement* element,
                                                       const std::string& side) const {
  return GetDuctNominalOuterSizeAt(element, side, 0);
}

std::string CVIfcModelLibrary::GetDuctNominalOuterSizeAt(const VxmPrimitiveElement* element, const std::string& side,
                                                         uint32_t index) const {
  if (element == nullptr || !VxmPrimitiveElement::IsDuctType(element->GetElementType())) return {};
  const CVIfcStandard* found = FindStandard(element);
  if (found != nullptr && found->m_recordType == CVIfcStandard::RECORD_DUCT) {
    const auto& record = static_cast<const CVIfcDuctStandard&>(*found);
    std::vector<int32_t> widths{record.m_nominalW1};
    std::vector<int32_t> heights{record.m_nominalH1};
    const auto* straight = As<vxbase::VxmPrimitiveElementDuctStraight>(*element);
    // Comparing half-size vectors orders the sides as their full sizes would. For a row with
    // nominal 200 by 400 and an element whose width is the longer side, the swap reports width 400
    // and height 200.
    if (straight != nullptr && straight->GetVecW().Length() > straight->GetVecH().Length()) {
      std::swap(widths[0], heights[0]);  // the straight was matched with its smaller side first
    }
    // A second nominal of 0 means none was read, so it is left out and index 1 falls back to the
    // measured size below.
    if (record.m_nominalW2 != 0) widths.push_back(record.m_nominalW2);
    if (record.m_nominalH2 != 0) heights.push_back(record.m_nominalH2);
    if (side == "W" && index < widths.size()) return std::to_string(widths[index]);
    if (side == "H" && index < heights.size()) return std::to_string(heights[index]);
  }
  // Also reached for a side other than "W" or "H", which then gives an empty text.
  return GetDuctOuterSizeText(element, side, index);
}

// --- Materials ----------------------------------------------------------------------------

std::string CVIfcModelLibrary::GetPipeMaterialName(const VxmPrimitiveElement* element) const {
  // The element is checked for its kind only; the name returned is the library's first material,
  // the same for every piping element.
  if (element == nullptr || !VxmPrimitiveElement::IsPipingType(element->GetElementType())) return {};
  return GetFirstMaterialName();
}

std::string CVIfcModelLibrary::GetFirstMaterialName() const {
  return m_materials.empty() ? std::string() : m_materials.begin()->first;
}

std::string CVIfcModelLibrary::GetMaterialCode(const std::string& materialName, const std::string& key) const {
  return LookupMaterialCode(materialName, key);
}

std::string CVIfcModelLibrary::LookupMaterialCode(const std::string& materialName, const std::string& key) const {
  // Uses find so that a look-up adds no entry. An unknown material and an unknown key both give an
  // empty text, which the caller cannot tell from a stored empty code.
  const auto material = m_materialCodes.find(materialName);
  if (material == m_materialCodes.end()) return {};
  const auto code = material->second.find(key);
  return code == material->second.end() ? std::string() : code->second;
}

// --- Dump ---------------------------------------------------------------------------------

void CVIfcModelLibrary::Dump() const {
  DumpHeading("### Read ModelLibrary ###");
  CVIfcLog::WriteBlankLine();
  CVIfcLog::Write("### Piping ###", CVIfcLog::LEVEL_PLAIN);
  // The first table title of each section is written directly, as DumpHeading would put a blank
  // line between it and the section title.
  CVIfcLog::Write("# Cylinder #", CVIfcLog::LEVEL_PLAIN);
  DumpTable(m_cylinders);
  DumpHeading("# Flange #");
  DumpTable(m_flanges);
  DumpHeading("# Elbow #");
  DumpTable(m_elbows);
  DumpHeading("# Tee #");
  DumpTable(m_tees);
  DumpHeading("# Reducer #");
  DumpTable(m_reducers);
  DumpHeading("# Valve #");
  DumpTable(m_valves);
  // Together with the blank line DumpHeading writes, this leaves two blank lines between the
  // piping and duct sections.
  CVIfcLog::WriteBlankLine();
  DumpHeading("### Duct ###");
  CVIfcLog::Write("# Straight #", CVIfcLog::LEVEL_PLAIN);
  DumpTable(m_ductStraights);
  DumpHeading("# Elbow #");
  DumpTable(m_ductElbows);
  DumpHeading("# Hopper #");
  DumpTable(m_hoppers);
  DumpHeading("# S Curve #");
  DumpTable(m_scurves);
  DumpHeading("### Read ModelLibrary End ###");
  CVIfcLog::WriteBlankLine();
}
