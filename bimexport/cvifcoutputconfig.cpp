/*
 * Fills the settings of an export run and decides from them how elements are written. Read takes
 * the settings one by one: the user configuration first, then an environment variable, whose
 * accepted value replaces the configured one. Input that is not accepted leaves a field at its
 * earlier value; the exceptions are FlowElementType, which turns to -1, and ExportPipeAsDuct,
 * which both sources can only switch on. The decision methods are const and work from the fields
 * and the element or group passed in, so Read has to come first for the overlays to count.
 */
#include "bimexport/cvifcoutputconfig.h"

#include <array>
#include <cstdlib>

#include "bimexport/ifcutil.h"
#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementelbow.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitiveelementsteelangle.h"
#include "platform/vxbase/vxmprimitivegroup.h"

using vxbase::VarnoxBaseEnv;

namespace {

// Lower bound of both size tolerances, so that a zero or negative setting still ends as a positive
// one.
constexpr double kMinimumTolerance = 1e-6;

const char* GetEnv(const char* name) { return std::getenv(name); }

// C strtod reaches the end of the text ("" parses whole, as 0).
bool ParsesWholeAsNumber(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use: for "1.2" that is the terminator, for
  // "1.2.3" it is the second dot, so the latter is refused.
  return *end == '\0';
}

// NaN, which strtod can return, fails this comparison too and so ends as the minimum.
double AtLeastMinimumTolerance(double value) { return value > kMinimumTolerance ? value : kMinimumTolerance; }

// An integer setting accepted in 0..maximum, from the configuration and then from its variable
// given exactly as one of the digits "0".."maximum".
struct RangeSetting {
  const char16_t* key;
  const char* variable;
  int32_t maximum;
  // A member pointer, so that one function can fill whichever field a table row names.
  int32_t CVIfcOutputConfig::*field;
};

// The maximum of 1 matters here: GetShapeKind returns the two facet fields directly as a
// ShapeKind, where 0 is swept and 1 faceted.
constexpr std::array<RangeSetting, 3> kPriorities = {{
    {u"PrioritizeFacetPipe", "CVN_IFC_PRIORITIZE_FACET_PIPE", 1, &CVIfcOutputConfig::m_prioritizeFacetPipe},
    {u"PrioritizeFacetDuct", "CVN_IFC_PRIORITIZE_FACET_DUCT", 1, &CVIfcOutputConfig::m_prioritizeFacetDuct},
    {u"PrioritizeArbitrarySteel", "CVN_IFC_PRIORITIZE_ARBITRARY_STEEL", 1,
     &CVIfcOutputConfig::m_prioritizeArbitrarySteel},
}};

constexpr std::array<RangeSetting, 4> kSwitches = {{
    {u"ConvertVXPset", "CVN_IFC_CONVERT_VX_PSET", 1, &CVIfcOutputConfig::m_convertVXPset},
    {u"ConvertBEBridge", "CVN_IFC_CONVERT_BEBRIDGE", 2, &CVIfcOutputConfig::m_convertBEBridge},
    {u"PipeLayer", "CVN_IFC_PIPE_LAYER", 2, &CVIfcOutputConfig::m_pipeLayer},
    {u"DuctLayer", "CVN_IFC_DUCT_LAYER", 2, &CVIfcOutputConfig::m_ductLayer},
}};

void ReadRangeSetting(CVIfcOutputConfig& config, const RangeSetting& setting) {
  int32_t configured = 0;
  // The unsigned comparison tests both ends of the range at once: -1 becomes 4294967295 and fails
  // against a maximum of 2.
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", setting.key, configured, nullptr, true) &&
      static_cast<uint32_t>(configured) <= static_cast<uint32_t>(setting.maximum)) {
    config.*setting.field = configured;
  }
  const char* env = GetEnv(setting.variable);
  if (env == nullptr) return;
  const std::string text = env;
  // With maximum 1, "1" is taken, while "2" and "01" are ignored and the value found so far stays.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '0' + setting.maximum) config.*setting.field = text[0] - '0';
}

// A version text, taken as written when it parses whole as a number.
void ReadVersion(const char16_t* key, const char* variable, std::string& field) {
  char16_t buffer[1024] = {};
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", key, buffer, nullptr, true)) {
    const std::string text = VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(buffer);
    // The text is kept, not the number, so "6.10" stays distinct from "6.1".
    if (ParsesWholeAsNumber(text)) field = text;
  }
  if (const char* env = GetEnv(variable); env != nullptr && ParsesWholeAsNumber(env)) field = env;
}

void ReadTolerance(const char16_t* key, const char* variable, double& field) {
  double configured = field;
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", key, configured, nullptr, true)) {
    field = AtLeastMinimumTolerance(configured);
  }
  const char* env = GetEnv(variable);
  if (env == nullptr) return;
  char* end = nullptr;
  const double parsed = std::strtod(env, &end);
  // Text left over after the number, as in "0.5mm", makes the variable count for nothing, while
  // "-2" parses and is raised to 1e-6.
  if (*end == '\0') field = AtLeastMinimumTolerance(parsed);
}

// The position of a name is its TargetCad code, so the order must match the enum: "Tfas" stands at
// index 3, which is TARGET_TFAS.
constexpr std::array<const char16_t*, 5> kTargetCadNames = {u"General", u"Revit", u"ArchiCAD", u"Tfas", u"Rebro"};

void ReadTargetCad(int32_t& field) {
  char16_t buffer[261] = {};
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"TargetCAD", buffer, nullptr, true)) {
    for (std::size_t code = 0; code < kTargetCadNames.size(); ++code) {
      // Names match exactly, case included: "revit" leaves the field as it was.
      if (std::u16string_view(buffer) == kTargetCadNames[code]) field = static_cast<int32_t>(code);
    }
  }
  if (const char* env = GetEnv("CVN_IFC_TARGET_CAD")) {
    const std::u16string text = VarnoxBaseEnv::ConvertStringAcpIntoUCS2(env);
    for (std::size_t code = 0; code < kTargetCadNames.size(); ++code) {
      if (text == kTargetCadNames[code]) field = static_cast<int32_t>(code);
    }
  }
}

void ReadFlowElementType(int32_t& field) {
  // A code other than 0 and 1 is stored as -1 instead of being dropped, so an unrecognised
  // variable also overrides the configuration: 0 configured and "2" in the environment give -1.
  const auto fromCode = [](int32_t code) { return code == 0 || code == 1 ? code : -1; };
  int32_t configured = 0;
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"FlowElementType", configured, nullptr, true)) {
    field = fromCode(configured);
  }
  if (const char* env = GetEnv("CVN_IFC_FLOW_ELEMENT_TYPE")) {
    const std::string text = env;
    field = text == "0" ? 0 : text == "1" ? 1 : -1;
  }
}

void ReadExportPipeAsDuct(bool& field) {
  bool configured = false;
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIfcFile", u"ExportPipeAsDuct", configured, nullptr, true) && configured) {
    // Only a true value is copied; a configured false does not clear a field that is already true.
    field = true;
  }
  if (const char* env = GetEnv("CVN_IFC_EXPORT_PIPE_AS_DUCT"); env != nullptr && std::string(env) != "0") {
    field = true;
  }
}

// How GetShapeKind decides for an element kind.
enum class ShapeRule { Swept, Faceted, PipeSetting, DuctSetting, Elbow };

// Separates the kinds with a fixed shape from those a setting decides. Elbows get a rule of their
// own because their answer also depends on the target CAD and the bend; kinds not listed, steel
// members among them, are swept.
ShapeRule ShapeRuleOf(int32_t kind) {
  switch (kind) {
    case vxbase::PRIMITIVE_CYLINDER:
    case vxbase::PRIMITIVE_FLANGE:
    case vxbase::PRIMITIVE_TEE:
    case vxbase::PRIMITIVE_BOX: return ShapeRule::PipeSetting;
    case vxbase::PRIMITIVE_ELBOW: return ShapeRule::Elbow;
    case vxbase::PRIMITIVE_REDUCER:
    case vxbase::PRIMITIVE_VALVE:
    case vxbase::PRIMITIVE_DUCT_ELBOW:
    case vxbase::PRIMITIVE_DUCT_HOPPER:
    case vxbase::PRIMITIVE_DUCT_SCURVE: return ShapeRule::Faceted;
    case vxbase::PRIMITIVE_DUCT_STRAIGHT:
    case vxbase::PRIMITIVE_DUCT_CONNECTION: return ShapeRule::DuctSetting;
    default: return ShapeRule::Swept;
  }
}

}  // namespace

// No reader uses a field that another one fills, so their order is free. A second call starts from
// the values of the first, not from the defaults.
void CVIfcOutputConfig::Read() {
  ReadTargetCad(m_targetCAD);
  ReadPsetVersion();
  ReadBEBridgeVersion();
  for (const RangeSetting& setting : kPriorities) ReadRangeSetting(*this, setting);
  ReadFlowElementType(m_flowElementType);
  ReadExportPipeAsDuct(m_exportPipeAsDuct);
  for (const RangeSetting& setting : kSwitches) ReadRangeSetting(*this, setting);
  ReadTolerance(u"PipeStandardSizeTolerance", "CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE", m_pipeStandardSizeTolerance);
  ReadTolerance(u"DuctStandardSizeTolerance", "CVN_IFC_DUCT_STANDARD_SIZE_TOLERANCE", m_ductStandardSizeTolerance);
}

void CVIfcOutputConfig::ReadPsetVersion() { ReadVersion(u"PsetVersion", "CVN_IFC_PSET_VERSION", m_psetVersion); }

void CVIfcOutputConfig::ReadBEBridgeVersion() {
  ReadVersion(u"BEBridgeVersion", "CVN_IFC_BE_BRIDGE_VERSION", m_beBridgeVersion);
}

int CVIfcOutputConfig::GetShapeKind(const vxbase::VxmPrimitiveElement* element) const {
  if (element == nullptr) return SHAPE_SWEPT_SOLID;
  switch (ShapeRuleOf(element->GetElementType())) {
    case ShapeRule::Swept: return SHAPE_SWEPT_SOLID;
    case ShapeRule::Faceted: return SHAPE_FACETED_BREP;
    case ShapeRule::PipeSetting: return m_prioritizeFacetPipe;
    case ShapeRule::DuctSetting: return m_prioritizeFacetDuct;
    case ShapeRule::Elbow: break;
  }
  // Elbows for these two targets are faceted whatever the priority setting says.
  if (m_targetCAD == TARGET_REVIT || m_targetCAD == TARGET_TFAS) return SHAPE_FACETED_BREP;
  if (m_targetCAD == TARGET_ARCHICAD) {
    // A tight bend (bend radius at most 1.5 pipe radii) cannot be swept cleanly in ArchiCAD.
    const auto* elbow = dynamic_cast<const vxbase::VxmPrimitiveElementElbow*>(element);
    // With a pipe radius of 50, a bend radius of 75 still counts as tight (50 * 1.5 = 75), while
    // 76 falls through to the pipe setting below.
    if (elbow != nullptr &&
        static_cast<double>(elbow->GetRadius()) * 1.5 >= static_cast<double>(elbow->GetMajorRadius())) {
      return SHAPE_FACETED_BREP;
    }
  }
  return m_prioritizeFacetPipe;
}

int CVIfcOutputConfig::IsArbitrarySteel(const vxbase::VxmPrimitiveElementSteel* member) const {
  if (member == nullptr) return 0;
  switch (member->GetElementType()) {
    case vxbase::PRIMITIVE_STEEL_CUSTOM:
    case vxbase::PRIMITIVE_STEEL_I_SECTION: return 1;
    case vxbase::PRIMITIVE_STEEL_CHANNEL:
      // For Tfas and Rebro a channel gets an arbitrary profile even with the setting off.
      return m_targetCAD == TARGET_TFAS || m_targetCAD == TARGET_REBRO ? 1 : m_prioritizeArbitrarySteel;
    case vxbase::PRIMITIVE_STEEL_ANGLE: {
      if (m_prioritizeArbitrarySteel) return 1;
      const auto* angle = dynamic_cast<const vxbase::VxmPrimitiveElementSteelAngle*>(member);
      // With the setting off, an angle is arbitrary only when T1 and T2 differ, say 9 and 12; the
      // comparison is exact, without a tolerance.
      return angle != nullptr && angle->GetT1() != angle->GetT2() ? 1 : 0;
    }
    default: return m_prioritizeArbitrarySteel;
  }
}

bool CVIfcOutputConfig::IsPipeExportedAsDuct(const vxbase::VxmPrimitiveElement* element) const {
  // The switch and the kind come before the names, so an element that is not piping gives false
  // even when its name holds the duct word.
  if (element == nullptr || !m_exportPipeAsDuct ||
      !vxbase::VxmPrimitiveElement::IsPipingType(element->GetElementType())) {
    return false;
  }
  if (ContainsDuctWord(element->GetName())) return true;
  const vxbase::VxmPrimitiveGroup* group = element->GetParentPrimitiveGroup();
  return group != nullptr && IsGroupExportedAsDuct(group);
}

bool CVIfcOutputConfig::IsGroupExportedAsDuct(const vxbase::VxmPrimitiveGroup* group) const {
  if (!m_exportPipeAsDuct) return false;
  // Starts at the group itself and climbs to the outermost one, so the word on an outer group
  // covers all that is nested below it. A null group gives false.
  for (; group != nullptr; group = group->GetParentPrimitiveGroup()) {
    if (ContainsDuctWord(group->GetName())) return true;
  }
  return false;
}

bool CVIfcOutputConfig::ContainsDuctWord(const std::u16string& name) {
  // The katakana word has three characters and "duct" four, so a shorter name can hold neither.
  if (name.size() < 3) return false;
  std::u16string folded = ConvertFullWidthToAscii(name);
  // Lower-cases ASCII capitals only: C tolower on UTF-16 code units above 255 is undefined.
  for (char16_t& c : folded) {
    // A full-width capital is ASCII by now, so it is lowered as well: 'D' is 68, and 68 - 65 + 97
    // gives 100, 'd'.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (folded.find(u"\u30C0\u30AF\u30C8") != std::u16string::npos) return true;
  return folded.size() >= 4 && folded.find(u"duct") != std::u16string::npos;
}
