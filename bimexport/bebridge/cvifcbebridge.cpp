/*
 * Turns a primitive element into a table of property sets for export by handing it to the builder
 * class for its kind. BuildForElement picks the builder from the element's kind code, constructs
 * it with pointers to the configuration, the library and the element, and returns what its Build
 * gives. The other methods are shared pieces working on those three pointers: header entries,
 * connection texts, material codes, lookups of standard records and vector helpers. Material codes
 * come from the start of the parent group's name, checked against two tables that are built on
 * first use and then kept for the rest of the process.
 */
#include "bimexport/bebridge/cvifcbebridge.h"

#include <cmath>
#include <cstdint>
#include <cwctype>
#include <iomanip>
#include <sstream>

#include "bimexport/bebridge/cvifcbebridgebox.h"
#include "bimexport/bebridge/cvifcbebridgecylinder.h"
#include "bimexport/bebridge/cvifcbebridgeductconnection.h"
#include "bimexport/bebridge/cvifcbebridgeductelbow.h"
#include "bimexport/bebridge/cvifcbebridgeducthopper.h"
#include "bimexport/bebridge/cvifcbebridgeductscurve.h"
#include "bimexport/bebridge/cvifcbebridgeductstraight.h"
#include "bimexport/bebridge/cvifcbebridgeelbow.h"
#include "bimexport/bebridge/cvifcbebridgeflange.h"
#include "bimexport/bebridge/cvifcbebridgereducer.h"
#include "bimexport/bebridge/cvifcbebridgetee.h"
#include "bimexport/bebridge/cvifcbebridgevalve.h"
#include "bimexport/cvifclog.h"
#include "bimexport/cvifcmodellibrary.h"
#include "bimexport/cvifcoutputconfig.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivegroup.h"

using vxbase::VxbCoord3;
using vxbase::VxbVector3;
using vxbase::VxmPrimitiveElement;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Pairs one builder class with one element class. The builder lives just for this call and holds
// pointers, so the configuration, library and element must outlive it; the table is returned by
// value and does not depend on it.
template <class Builder, class Element>
PropertySetTable BuildAs(const CVIfcOutputConfig& config, const CVIfcModelLibrary& library,
                         const VxmPrimitiveElement& element) {
  // Cast by reference: a class that does not match the kind code throws std::bad_cast.
  const Element& typed = dynamic_cast<const Element&>(element);
  Builder builder(&config, &library, &typed);
  return builder.Build();
}

// Covers ends 1 and 2 for element classes that have both getters; any other index gives -1, the
// value GetConnectionText takes as "no connection".
template <class Element>
int32_t ConnectionOf(const VxmPrimitiveElement& element, int index) {
  const Element& typed = dynamic_cast<const Element&>(element);
  if (index == 1) return typed.GetConnection1();
  if (index == 2) return typed.GetConnection2();
  return -1;
}

// The connection number of end 1, 2 or 3 by kind; -1 for ends the kind does not have.
int32_t ConnectionNumber(const VxmPrimitiveElement& element, int index) {
  using namespace vxbase;
  // Kinds not listed here, such as flange, box and duct connection, fall to the default, so their
  // ends are written as unconnected. A new kind with connections needs a case here as well as in
  // BuildForElement.
  switch (element.GetElementType()) {
    case PRIMITIVE_CYLINDER: return ConnectionOf<VxmPrimitiveElementCylinder>(element, index);
    case PRIMITIVE_ELBOW: return ConnectionOf<VxmPrimitiveElementElbow>(element, index);
    case PRIMITIVE_REDUCER: return ConnectionOf<VxmPrimitiveElementReducer>(element, index);
    case PRIMITIVE_VALVE: return ConnectionOf<VxmPrimitiveElementValve>(element, index);
    case PRIMITIVE_DUCT_STRAIGHT: return ConnectionOf<VxmPrimitiveElementDuctStraight>(element, index);
    case PRIMITIVE_DUCT_ELBOW: return ConnectionOf<VxmPrimitiveElementDuctElbow>(element, index);
    case PRIMITIVE_DUCT_HOPPER: return ConnectionOf<VxmPrimitiveElementDuctHopper>(element, index);
    case PRIMITIVE_DUCT_SCURVE: return ConnectionOf<VxmPrimitiveElementDuctScurve>(element, index);
    case PRIMITIVE_TEE: {
      // The tee is the one kind here with a third end, which ConnectionOf cannot reach, so index 3
      // is handled before passing the rest on.
      const auto& tee = dynamic_cast<const VxmPrimitiveElementTee&>(element);
      if (index == 3) return tee.GetConnection3();
      return ConnectionOf<VxmPrimitiveElementTee>(element, index);
    }
    default: return -1;
  }
}

// The first three characters of the group name, full-width forms folded to ASCII and
// upper-cased, as UTF-8; empty when the name is shorter.
std::string GroupCodePrefix(const vxbase::VxmPrimitiveGroup& group) {
  // The length is counted in UTF-16 units before folding. For example "b05 water" gives "B05",
  // while "b0" gives an empty string, which matches no code and so leads to the callers' fallback
  // code.
  const std::u16string& name = group.GetName();
  if (name.size() < 3) return std::string();
  std::u16string prefix = ConvertFullWidthToAscii(name.substr(0, 3));
  // towupper follows the current C locale and works on one UTF-16 unit at a time, which is enough
  // for the letter-and-digits codes looked up with the result.
  for (char16_t& c : prefix) c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
  return ConvertWideToUtf8(prefix);
}

// Pipes that the configuration exports as ducts count as ducts here, so this is wider than a test
// of the kind code alone.
bool IsWrittenAsDuct(const CVIfcOutputConfig& config, const VxmPrimitiveElement& element) {
  return VxmPrimitiveElement::IsDuctType(element.GetElementType()) || config.IsPipeExportedAsDuct(&element);
}

}  // namespace

// ---- Code tables ----------------------------------------------------------------------------

void AddMaterialCodes(PipeMaterialCodeSet& codes, char letter, int last) {
  // The upper bound is included: 'E' with last 3 adds E00, E01, E02 and E03.
  for (int i = 0; i <= last; ++i) {
    std::ostringstream text;
    // The width of 2 with zero fill turns 3 into "03", matching the three characters
    // GroupCodePrefix cuts out. setw applies just to the next value written, so it has to stand
    // right before the number.
    text << letter << std::setw(2) << std::setfill('0') << i;
    codes.insert(text.str());
  }
}

PipeMaterialCodeSet CreatePipeMaterialCodeSet() {
  PipeMaterialCodeSet codes;
  try {
    AddMaterialCodes(codes, 'A', 32);
    AddMaterialCodes(codes, 'B', 23);
    AddMaterialCodes(codes, 'C', 16);
    AddMaterialCodes(codes, 'D', 16);
    AddMaterialCodes(codes, 'E', 3);
    AddMaterialCodes(codes, 'F', 9);
  } catch (...) {
    // A failure part way drops the codes gathered so far and returns an empty set.
    // GetPipeMaterialCodeSet then keeps that empty set, so each later group lookup ends in the
    // fallback "A00".
    CVIFC_LOG_SOURCE_POSITION();
    return PipeMaterialCodeSet();
  }
  return codes;
}

// The local static is initialised once, on the first call, and C++ makes that initialisation
// thread-safe; callers share the one set by const reference.
const PipeMaterialCodeSet& GetPipeMaterialCodeSet() {
  static const PipeMaterialCodeSet codes = CreatePipeMaterialCodeSet();
  return codes;
}

// Maps the group prefix to the number without its leading zero: "X00" to "0", "X07" to "7", up to
// "X32" to "32". Unlike the pipe set, exceptions are not caught here and reach the caller.
DuctMaterialCodeMap CreateDuctMaterialCodeMap() {
  DuctMaterialCodeMap codes;
  for (int i = 0; i <= 32; ++i) {
    std::ostringstream code;
    code << 'X' << std::setw(2) << std::setfill('0') << i;
    codes.emplace(code.str(), std::to_string(i));
  }
  return codes;
}

const DuctMaterialCodeMap& GetDuctMaterialCodeMap() {
  static const DuctMaterialCodeMap codes = CreateDuctMaterialCodeMap();
  return codes;
}

// ---- Dispatcher -----------------------------------------------------------------------------

PropertySetTable CVIfcBEBridge::BuildForElement(const CVIfcOutputConfig& config, const CVIfcModelLibrary& library,
                                                const VxmPrimitiveElement& element) {
  using namespace vxbase;
  // The builder and element class in each case must belong to the same kind code, since a mismatch
  // throws out of this function. Kinds without a builder give an empty table rather than an error.
  switch (element.GetElementType()) {
    case PRIMITIVE_CYLINDER:
      return BuildAs<CVIfcBEBridgeCylinder, VxmPrimitiveElementCylinder>(config, library, element);
    case PRIMITIVE_FLANGE: return BuildAs<CVIfcBEBridgeFlange, VxmPrimitiveElementFlange>(config, library, element);
    case PRIMITIVE_ELBOW: return BuildAs<CVIfcBEBridgeElbow, VxmPrimitiveElementElbow>(config, library, element);
    case PRIMITIVE_TEE: return BuildAs<CVIfcBEBridgeTee, VxmPrimitiveElementTee>(config, library, element);
    case PRIMITIVE_BOX: return BuildAs<CVIfcBEBridgeBox, VxmPrimitiveElementBox>(config, library, element);
    case PRIMITIVE_REDUCER: return BuildAs<CVIfcBEBridgeReducer, VxmPrimitiveElementReducer>(config, library, element);
    case PRIMITIVE_VALVE: return BuildAs<CVIfcBEBridgeValve, VxmPrimitiveElementValve>(config, library, element);
    case PRIMITIVE_DUCT_STRAIGHT:
      return BuildAs<CVIfcBEBridgeDuctStraight, VxmPrimitiveElementDuctStraight>(config, library, element);
    case PRIMITIVE_DUCT_ELBOW:
      return BuildAs<CVIfcBEBridgeDuctElbow, VxmPrimitiveElementDuctElbow>(config, library, element);
    case PRIMITIVE_DUCT_HOPPER:
      return BuildAs<CVIfcBEBridgeDuctHopper, VxmPrimitiveElementDuctHopper>(config, library, element);
    case PRIMITIVE_DUCT_SCURVE:
      return BuildAs<CVIfcBEBridgeDuctScurve, VxmPrimitiveElementDuctScurve>(config, library, element);
    case PRIMITIVE_DUCT_CONNECTION:
      return BuildAs<CVIfcBEBridgeDuctConnection, VxmPrimitiveElementDuctConnection>(config, library, element);
    default: return PropertySetTable();
  }
}

// ---- Shared entries -------------------------------------------------------------------------

PropertyMultimap CVIfcBEBridge::CreateHeaderProperties(int32_t sequenceNumber) const {
  PropertyMultimap header;
  header.emplace("pset_version", m_config->m_psetVersion);
  header.emplace("version", m_config->m_beBridgeVersion);
  header.emplace("sequence_number", L(sequenceNumber));
  // Without an element the header ends with the two versions and the sequence number, because the
  // system name needs both a kind and a parent group.
  if (m_element == nullptr) return header;
  const int32_t kind = m_element->GetElementType();
  const vxbase::VxmPrimitiveGroup* group = m_element->GetParentPrimitiveGroup();
  // Elements of other kinds, such as those that are neither piping nor duct, and elements without
  // a group get no system_name entry at all, not an empty one.
  if ((VxmPrimitiveElement::IsPipingType(kind) || VxmPrimitiveElement::IsDuctType(kind)) && group != nullptr) {
    header.emplace("system_name", ConvertWideToUtf8(group->GetName()) + " : " + L(group->GetGroupNumber()));
  }
  return header;
}

std::string CVIfcBEBridge::GetDataClass() const {
  // All four conditions must hold for "P": an element exists, its kind is not a duct, it is not
  // exported as a duct, and the flow element type is 0. Everything else, a null element included,
  // is "D".
  const bool pipe = m_element != nullptr && !VxmPrimitiveElement::IsDuctType(m_element->GetElementType()) &&
                    !m_config->IsPipeExportedAsDuct(m_element) && m_config->GetFlowElementType() == 0;
  return pipe ? "P" : "D";
}

// Has three outcomes: an empty string without an element, a bare "0" without the prefix for an
// unconnected or nonexistent end, and otherwise the prefix followed by the connection number.
std::string CVIfcBEBridge::GetConnectionText(int index, const std::string& prefix) const {
  if (m_element == nullptr) return std::string();
  const int32_t number = ConnectionNumber(*m_element, index);
  if (number == -1) return "0";
  return prefix + L(number);
}

std::string CVIfcBEBridge::GetMaterialCode() const {
  if (m_element == nullptr) return std::string();
  // The duct test has to come first: a pipe exported as a duct can still be of a piping kind and
  // would otherwise get a pipe code.
  if (IsWrittenAsDuct(*m_config, *m_element)) return GetDuctMaterialCode();
  if (VxmPrimitiveElement::IsPipingType(m_element->GetElementType())) return GetPipeMaterialCode();
  return std::string();
}

std::string CVIfcBEBridge::GetPipeMaterialCode() const {
  if (m_element == nullptr || !VxmPrimitiveElement::IsPipingType(m_element->GetElementType())) return std::string();
  // The target is tested before the group, so for other targets a pipe gets "A00" even without a
  // group, while for this target a missing group gives an empty string.
  if (m_config->m_targetCAD != CVIfcOutputConfig::TARGET_TFAS) return "A00";
  const vxbase::VxmPrimitiveGroup* group = m_element->GetParentPrimitiveGroup();
  if (group == nullptr) return std::string();
  const std::string code = GroupCodePrefix(*group);
  // A prefix outside the set falls back to "A00": a group named "b23 drain" yields "B23", but "b24
  // drain" yields "A00" because the B codes end at 23.
  return GetPipeMaterialCodeSet().count(code) != 0 ? code : "A00";
}

std::string CVIfcBEBridge::GetDuctMaterialCode() const {
  if (m_element == nullptr || !IsWrittenAsDuct(*m_config, *m_element)) return std::string();
  if (m_config->m_targetCAD != CVIfcOutputConfig::TARGET_TFAS) return "0";
  const vxbase::VxmPrimitiveGroup* group = m_element->GetParentPrimitiveGroup();
  if (group == nullptr) return std::string();
  const DuctMaterialCodeMap& codes = GetDuctMaterialCodeMap();
  const auto found = codes.find(GroupCodePrefix(*group));
  // The fallback "0" equals the value for "X00". A pipe written as a duct whose group starts with
  // "A05" also ends here, as this table holds only X codes.
  return found != codes.end() ? found->second : "0";
}

// Splits at the first two hyphens, so "10-20-30-4" gives "10", "20" and "30-4". With fewer than
// two hyphens it returns false before assigning anything, and the caller's values stay as they
// were; ResolveMaterialCodes relies on this.
bool CVIfcBEBridge::SplitMaterialCode(const std::string& code, std::string& large, std::string& middle,
                                      std::string& small) {
  if (code.empty()) return false;
  const size_t first = code.find('-');
  if (first == std::string::npos) return false;
  const size_t second = code.find('-', first + 1);
  if (second == std::string::npos) return false;
  large = code.substr(0, first);
  middle = code.substr(first + 1, second - first - 1);
  small = code.substr(second + 1);
  return true;
}

// ---- Sets shared by the kind builders -------------------------------------------------------

PropertyMultimap CVIfcBEBridge::CreateCommonSet(const CommonEntries& entries) const {
  // The element is dereferenced without a null check, so this may be called only on a bridge that
  // has one. Its ID serves as the sequence number.
  PropertyMultimap set = CreateHeaderProperties(m_element->GetElementID());
  set.emplace("data_class", GetDataClass());
  // The array counts from 0 and the property names from 1, so connectingPoint[0] becomes
  // connecting_point_1 and all four entries are written even when a text is empty.
  for (int i = 0; i < 4; ++i) set.emplace("connecting_point_" + std::to_string(i + 1), entries.connectingPoint[i]);
  set.emplace("main_vecter", entries.mainVector);
  set.emplace("sub_vecter", entries.subVector);
  set.emplace("setting_basis_point", entries.settingBasisPoint);
  return set;
}

PropertyMultimap CVIfcBEBridge::CreateDuctCommonSet(const char* largePattern, const char* smallPattern,
                                                    const char* connectingMethod) const {
  // The "use" entry goes through GetMaterialCode, so it follows how the element is exported and
  // not which of the two common sets is being made.
  return PropertyMultimap{{"large_pattern_number", largePattern},
                          {"small_pattern_number", smallPattern},
                          {"use", GetMaterialCode()},
                          {"connecting_method", connectingMethod}};
}

// Taking the sizes as a reference to an array of four makes the compiler reject an array of
// another length, which the fixed loop below depends on.
PropertyMultimap CVIfcBEBridge::CreatePipeCommonSet(const MaterialCodes& codes, const std::string (&sizes)[4],
                                                    const char* connectingMethod) const {
  PropertyMultimap set{{"large_material_code", codes.large},
                       {"middle_material_code", codes.middle},
                       {"small_material_code", codes.small},
                       {"use", GetMaterialCode()},
                       {"connecting_method", connectingMethod}};
  for (int i = 0; i < 4; ++i) set.emplace("nominal_outer_size_" + std::to_string(i + 1), sizes[i]);
  return set;
}

// The defaults arrive by value and double as the result. They survive when the library has no
// material name for the element, or when the code found for it does not split into three parts;
// the ignored return value of SplitMaterialCode is covered by that.
CVIfcBEBridge::MaterialCodes CVIfcBEBridge::ResolveMaterialCodes(MaterialCodes defaults, const std::string& key) const {
  const std::string material = m_library->GetPipeMaterialName(m_element);
  if (!material.empty()) {
    SplitMaterialCode(m_library->GetMaterialCode(material, key), defaults.large, defaults.middle, defaults.small);
  }
  return defaults;
}

// Logs a warning and returns, so the caller decides how to go on without a standard. It needs a
// non-null element for the ID and name.
void CVIfcBEBridge::WriteStandardNotFound(const char* typeName) const {
  std::string text = "Standard data is not found in standard library.\n";
  text += "          : - Not found element information -> ";
  text += "( ID : " + std::to_string(m_element->GetElementID());
  text += ", Name : \"" + ConvertWideToUtf8(m_element->GetName());
  text += "\", Type : ";
  text += typeName;
  text += " )";
  CVIfcLog::Write(text, CVIfcLog::LEVEL_WARNING);
}

const CVIfcPipeStandard* CVIfcBEBridge::FindPipeStandard() const {
  const CVIfcStandard* record = m_library->FindStandard(m_element);
  // A null result covers both "no record" and "a record of another type", so callers must check it
  // before reading sizes from it.
  if (record == nullptr || record->m_recordType != CVIfcStandard::RECORD_PIPE) return nullptr;
  return dynamic_cast<const CVIfcPipeStandard*>(record);
}

const CVIfcDuctStandard* CVIfcBEBridge::FindDuctStandard() const {
  const CVIfcStandard* record = m_library->FindStandard(m_element);
  if (record == nullptr || record->m_recordType != CVIfcStandard::RECORD_DUCT) return nullptr;
  return dynamic_cast<const CVIfcDuctStandard*>(record);
}

// Joins the coordinates and the connection with a comma, using the data class as prefix; an end
// without a connection therefore finishes in ",0".
std::string CVIfcBEBridge::ConnectingPoint(const VxbCoord3& point, int end) const {
  return V(point) + "," + GetConnectionText(end, GetDataClass());
}

// ---- Notation -------------------------------------------------------------------------------

std::string CVIfcBEBridge::V(const VxbCoord3& p) { return ConvertVectorToString(p.x, p.y, p.z); }

std::string CVIfcBEBridge::V(const VxbVector3& v) { return ConvertVectorToString(v.x, v.y, v.z); }

std::string CVIfcBEBridge::LTrunc(double x) {
  // Bounds check: a size beyond 32 bits (or not a number) from a hostile file must not
  // make the conversion undefined.
  if (!(std::fabs(x) < 2147483648.0)) return L(std::isnan(x) ? 0 : (x > 0 ? INT32_MAX : INT32_MIN));
  // Rounds toward zero: 57.9 becomes 57 and -57.9 becomes -57. The largest values let through,
  // such as 2147483647.5, truncate to 2147483647 and still fit.
  return L(static_cast<int32_t>(std::trunc(x)));
}

// Works on its own copy, so the caller's vector keeps its length.
VxbVector3 CVIfcBEBridge::Unit(VxbVector3 v) {
  v.Normalize(1.0);
  return v;
}

// The axis is scaled to unit length before the perpendicular axes are computed, and u, one of the
// directions perpendicular to it, is scaled again for the result.
VxbVector3 CVIfcBEBridge::PerpendicularUnit(const VxbVector3& axis) {
  const VxbVector3 d = Unit(axis);
  return Unit(CalcPerpendicularAxes(d.x, d.y, d.z).u);
}

double CVIfcBEBridge::AngleDegrees(const VxbVector3& a, const VxbVector3& b) {
  return CalcAngleBetweenVectors(a, b) * kDegreesPerRadian;
}

// Gives the width axis as a unit vector turned to the side of axis2. With vecW (0, 200, 0) and
// axis2 (0, -400, 0) the angle is 180 degrees and the result is (0, -1, 0). At exactly 90 degrees
// the direction of vecW is kept.
VxbVector3 CVIfcBEBridge::WidthDirection(const VxbVector3& vecW, const VxbVector3& axis2) {
  VxbVector3 w = Unit(vecW);
  if (AngleDegrees(vecW, axis2) > 90.0) w *= -1.0;
  return w;
}
