/*
 * Checks how CVIfcOutputConfig takes its settings from the user configuration and the CVN_IFC_*
 * environment variables, and how its query methods turn settings and a model element into a
 * decision. The Read tests write a temporary configuration, pin the environment with
 * ScopedOverrides, call Read on a fresh object and compare the whole Describe map, so a row also
 * fails when a setting it does not name moves. The query tests skip Read: they set the public
 * fields directly and pass in elements of a small model built by the fixture, or plain strings.
 * The configuration and the overrides are scoped objects and must still be alive when Read runs.
 */
#include "bimexport/cvifcoutputconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/scopedenv.h"
#include "fixtures/userconfig.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelementbox.h"
#include "platform/vxbase/vxmprimitiveelementcylinder.h"
#include "platform/vxbase/vxmprimitiveelementductconnection.h"
#include "platform/vxbase/vxmprimitiveelementductelbow.h"
#include "platform/vxbase/vxmprimitiveelementducthopper.h"
#include "platform/vxbase/vxmprimitiveelementductscurve.h"
#include "platform/vxbase/vxmprimitiveelementductstraight.h"
#include "platform/vxbase/vxmprimitiveelementelbow.h"
#include "platform/vxbase/vxmprimitiveelementflange.h"
#include "platform/vxbase/vxmprimitiveelementplane.h"
#include "platform/vxbase/vxmprimitiveelementreducer.h"
#include "platform/vxbase/vxmprimitiveelementsteelangle.h"
#include "platform/vxbase/vxmprimitiveelementsteelchannel.h"
#include "platform/vxbase/vxmprimitiveelementsteelcustom.h"
#include "platform/vxbase/vxmprimitiveelementsteelflat.h"
#include "platform/vxbase/vxmprimitiveelementsteelhsection.h"
#include "platform/vxbase/vxmprimitiveelementsteelisection.h"
#include "platform/vxbase/vxmprimitiveelementtee.h"
#include "platform/vxbase/vxmprimitiveelementvalve.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

using varnox::testing::ScopedEnv;
using varnox::testing::ScopedUserConfig;

// ScopedOverrides unsets exactly these names. A variable that Read consults but that is absent
// here would keep the value of the shell running the tests, and could move a field that a row
// expects at its default.
const char* const kVariables[] = {"CVN_IFC_TARGET_CAD",
                                  "CVN_IFC_PSET_VERSION",
                                  "CVN_IFC_BE_BRIDGE_VERSION",
                                  "CVN_IFC_PRIORITIZE_FACET_PIPE",
                                  "CVN_IFC_PRIORITIZE_FACET_DUCT",
                                  "CVN_IFC_PRIORITIZE_ARBITRARY_STEEL",
                                  "CVN_IFC_FLOW_ELEMENT_TYPE",
                                  "CVN_IFC_EXPORT_PIPE_AS_DUCT",
                                  "CVN_IFC_CONVERT_VX_PSET",
                                  "CVN_IFC_CONVERT_BEBRIDGE",
                                  "CVN_IFC_PIPE_LAYER",
                                  "CVN_IFC_DUCT_LAYER",
                                  "CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE",
                                  "CVN_IFC_DUCT_STANDARD_SIZE_TOLERANCE"};

// Every CVN_IFC_* override unset for the scope, then the row's variables set.
class ScopedOverrides {
public:
  // Clearing comes before setting. In the other order the unset entry for a name would wipe out
  // the value the row has just given it.
  explicit ScopedOverrides(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const char* name : kVariables) scoped_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    for (const auto& [name, value] : values) scoped_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

private:
  // Held through pointers, so when the vector grows only the pointers move and each ScopedEnv
  // stays in place until the scope ends.
  std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

// Default stream formatting keeps six significant digits and drops trailing zeros: 2.5 gives "2.5"
// and 0.000001 gives "1e-06". std::to_string would print "2.500000" and turn 1e-9 into "0.000000",
// so small tolerances could not be told apart.
std::string Text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Every setting read by Read, by its configuration key, as text.
std::map<std::string, std::string> Describe(const CVIfcOutputConfig& c) {
  // A setting left out of this map is not checked by the Read tests, so a new one needs an entry
  // here. Flags go through std::to_string as integers, hence "1" for true. FlowElementType is
  // taken from its getter, not from the field, so rows see the -1 it reports for an unrecognised
  // value. ResultCode and DebugLevel are listed although no row names them, which makes a Read
  // that touches them fail.
  return {{"TargetCAD", std::to_string(c.m_targetCAD)},
          {"PsetVersion", c.m_psetVersion},
          {"BEBridgeVersion", c.m_beBridgeVersion},
          {"PrioritizeFacetPipe", std::to_string(c.m_prioritizeFacetPipe)},
          {"PrioritizeFacetDuct", std::to_string(c.m_prioritizeFacetDuct)},
          {"PrioritizeArbitrarySteel", std::to_string(c.m_prioritizeArbitrarySteel)},
          {"FlowElementType", std::to_string(c.GetFlowElementType())},
          {"ExportPipeAsDuct", std::to_string(c.m_exportPipeAsDuct)},
          {"ConvertVXPset", std::to_string(c.m_convertVXPset)},
          {"ConvertBEBridge", std::to_string(c.m_convertBEBridge)},
          {"PipeLayer", std::to_string(c.m_pipeLayer)},
          {"DuctLayer", std::to_string(c.m_ductLayer)},
          {"PipeStandardSizeTolerance", Text(c.m_pipeStandardSizeTolerance)},
          {"DuctStandardSizeTolerance", Text(c.m_ductStandardSizeTolerance)},
          {"ResultCode", std::to_string(c.m_resultCode)},
          {"DebugLevel", std::to_string(c.m_debugLevel)}};
}

// One setting to try: what the configuration holds, which variables are set on top of it, and the
// single Describe entry that should then differ from the defaults.
struct SettingCase {
  const char* name;
  std::string configLines;  // lines of section "ExportIFC" (or a whole file starting with "[")
  std::vector<std::pair<const char*, std::string>> variables;
  // Must be a key of the Describe map, spelled exactly; the lookup with at throws for an unknown
  // one.
  const char* field;
  std::string expected;
};

// Each row: the field it names takes the expected text and every other field keeps its default.
TEST(CVIfcOutputConfigRead, EverySettingRow) {
  // The rows show where a variable wins and where it does not. "archicad" is not recognised, so
  // the configured Tfas (3) stays, and "01" or "true" leave PrioritizeFacetPipe at its configured
  // 1. PipeLayer=3 in the file gives 2, yet 3 in the variable leaves the configured 0.
  // FlowElementType is different: an unrecognised 2 in the variable gives -1. The ExportPipeAsDuct
  // variable cannot switch a configured 1 off with "0". Tolerances of 0, -3 and 1e-9 come back as
  // 1e-06.
  const SettingCase cases[] = {
      {"TargetCAD configured", "TargetCAD=Revit", {}, "TargetCAD", "1"},
      {"TargetCAD configured in lower case", "TargetCAD=revit", {}, "TargetCAD", "0"},
      {"TargetCAD Rebro", "TargetCAD=Rebro", {}, "TargetCAD", "4"},
      {"TargetCAD variable wins", "TargetCAD=Revit", {{"CVN_IFC_TARGET_CAD", "ArchiCAD"}}, "TargetCAD", "2"},
      {"TargetCAD variable in other case", "TargetCAD=Tfas", {{"CVN_IFC_TARGET_CAD", "archicad"}}, "TargetCAD", "3"},
      {"PsetVersion kept as written", "PsetVersion=1.20", {}, "PsetVersion", "1.20"},
      {"PsetVersion not a number", "PsetVersion=v1", {}, "PsetVersion", "1.2"},
      {"PsetVersion variable", "PsetVersion=1.20", {{"CVN_IFC_PSET_VERSION", "1.3"}}, "PsetVersion", "1.3"},
      {"PsetVersion variable with letter first", "", {{"CVN_IFC_PSET_VERSION", "x1.3"}}, "PsetVersion", "1.2"},
      {"PsetVersion empty variable", "", {{"CVN_IFC_PSET_VERSION", ""}}, "PsetVersion", ""},
      {"BEBridgeVersion configured", "BEBridgeVersion=7.0", {}, "BEBridgeVersion", "7.0"},
      {"BEBridgeVersion variable", "", {{"CVN_IFC_BE_BRIDGE_VERSION", "6.2"}}, "BEBridgeVersion", "6.2"},
      {"PrioritizeFacetPipe configured", "PrioritizeFacetPipe=1", {}, "PrioritizeFacetPipe", "1"},
      {"PrioritizeFacetPipe out of range", "PrioritizeFacetPipe=2", {}, "PrioritizeFacetPipe", "0"},
      {"PrioritizeFacetPipe variable 01 ignored",
       "PrioritizeFacetPipe=1",
       {{"CVN_IFC_PRIORITIZE_FACET_PIPE", "01"}},
       "PrioritizeFacetPipe",
       "1"},
      {"PrioritizeFacetPipe variable true ignored",
       "PrioritizeFacetPipe=1",
       {{"CVN_IFC_PRIORITIZE_FACET_PIPE", "true"}},
       "PrioritizeFacetPipe",
       "1"},
      {"PrioritizeFacetPipe variable 0 wins",
       "PrioritizeFacetPipe=1",
       {{"CVN_IFC_PRIORITIZE_FACET_PIPE", "0"}},
       "PrioritizeFacetPipe",
       "0"},
      {"PrioritizeFacetDuct configured", "PrioritizeFacetDuct=1", {}, "PrioritizeFacetDuct", "1"},
      {"PrioritizeFacetDuct variable", "", {{"CVN_IFC_PRIORITIZE_FACET_DUCT", "1"}}, "PrioritizeFacetDuct", "1"},
      {"PrioritizeArbitrarySteel configured", "PrioritizeArbitrarySteel=1", {}, "PrioritizeArbitrarySteel", "1"},
      {"PrioritizeArbitrarySteel variable",
       "",
       {{"CVN_IFC_PRIORITIZE_ARBITRARY_STEEL", "1"}},
       "PrioritizeArbitrarySteel",
       "1"},
      {"FlowElementType configured 1", "FlowElementType=1", {}, "FlowElementType", "1"},
      {"FlowElementType configured 5", "FlowElementType=5", {}, "FlowElementType", "-1"},
      {"FlowElementType configured text", "FlowElementType=pipe", {}, "FlowElementType", "0"},
      {"FlowElementType variable 2", "", {{"CVN_IFC_FLOW_ELEMENT_TYPE", "2"}}, "FlowElementType", "-1"},
      {"FlowElementType empty variable",
       "FlowElementType=1",
       {{"CVN_IFC_FLOW_ELEMENT_TYPE", ""}},
       "FlowElementType",
       "-1"},
      {"FlowElementType variable 0 wins",
       "FlowElementType=1",
       {{"CVN_IFC_FLOW_ELEMENT_TYPE", "0"}},
       "FlowElementType",
       "0"},
      {"ExportPipeAsDuct configured", "[ExportIfcFile]\nExportPipeAsDuct=true", {}, "ExportPipeAsDuct", "1"},
      {"ExportPipeAsDuct in the wrong section", "ExportPipeAsDuct=true", {}, "ExportPipeAsDuct", "0"},
      {"ExportPipeAsDuct variable 0 keeps configured",
       "[ExportIfcFile]\nExportPipeAsDuct=1",
       {{"CVN_IFC_EXPORT_PIPE_AS_DUCT", "0"}},
       "ExportPipeAsDuct",
       "1"},
      {"ExportPipeAsDuct variable 0 leaves it off",
       "",
       {{"CVN_IFC_EXPORT_PIPE_AS_DUCT", "0"}},
       "ExportPipeAsDuct",
       "0"},
      {"ExportPipeAsDuct empty variable switches on",
       "",
       {{"CVN_IFC_EXPORT_PIPE_AS_DUCT", ""}},
       "ExportPipeAsDuct",
       "1"},
      {"ConvertVXPset configured 0", "ConvertVXPset=0", {}, "ConvertVXPset", "0"},
      {"ConvertVXPset configured -1", "ConvertVXPset=-1", {}, "ConvertVXPset", "1"},
      {"ConvertVXPset variable", "", {{"CVN_IFC_CONVERT_VX_PSET", "0"}}, "ConvertVXPset", "0"},
      {"ConvertBEBridge configured 3", "ConvertBEBridge=3", {}, "ConvertBEBridge", "1"},
      {"ConvertBEBridge configured -1", "ConvertBEBridge=-1", {}, "ConvertBEBridge", "1"},
      {"ConvertBEBridge configured 2", "ConvertBEBridge=2", {}, "ConvertBEBridge", "2"},
      {"ConvertBEBridge variable 2", "ConvertBEBridge=0", {{"CVN_IFC_CONVERT_BEBRIDGE", "2"}}, "ConvertBEBridge", "2"},
      {"ConvertBEBridge variable 3 ignored",
       "ConvertBEBridge=0",
       {{"CVN_IFC_CONVERT_BEBRIDGE", "3"}},
       "ConvertBEBridge",
       "0"},
      {"PipeLayer configured", "PipeLayer=0", {}, "PipeLayer", "0"},
      {"PipeLayer variable", "PipeLayer=0", {{"CVN_IFC_PIPE_LAYER", "1"}}, "PipeLayer", "1"},
      {"PipeLayer configured 3 refused", "PipeLayer=3", {}, "PipeLayer", "2"},
      {"PipeLayer variable 2", "PipeLayer=0", {{"CVN_IFC_PIPE_LAYER", "2"}}, "PipeLayer", "2"},
      {"PipeLayer variable 3 ignored", "PipeLayer=0", {{"CVN_IFC_PIPE_LAYER", "3"}}, "PipeLayer", "0"},
      {"DuctLayer configured 3 refused", "DuctLayer=3", {}, "DuctLayer", "2"},
      {"DuctLayer configured, variable unrecognised", "DuctLayer=1", {{"CVN_IFC_DUCT_LAYER", "x"}}, "DuctLayer", "1"},
      {"pipe tolerance configured", "PipeStandardSizeTolerance=2.5", {}, "PipeStandardSizeTolerance", "2.5"},
      {"pipe tolerance configured 0", "PipeStandardSizeTolerance=0", {}, "PipeStandardSizeTolerance", "1e-06"},
      {"pipe tolerance configured negative", "PipeStandardSizeTolerance=-3", {}, "PipeStandardSizeTolerance", "1e-06"},
      {"pipe tolerance variable with unit ignored",
       "PipeStandardSizeTolerance=3",
       {{"CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE", "2.5mm"}},
       "PipeStandardSizeTolerance",
       "3"},
      {"pipe tolerance variable",
       "PipeStandardSizeTolerance=3",
       {{"CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE", "0.5"}},
       "PipeStandardSizeTolerance",
       "0.5"},
      {"pipe tolerance empty variable",
       "",
       {{"CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE", ""}},
       "PipeStandardSizeTolerance",
       "1e-06"},
      {"pipe tolerance variable nan",
       "",
       {{"CVN_IFC_PIPE_STANDARD_SIZE_TOLERANCE", "nan"}},
       "PipeStandardSizeTolerance",
       "1e-06"},
      {"duct tolerance configured", "DuctStandardSizeTolerance=4", {}, "DuctStandardSizeTolerance", "4"},
      {"duct tolerance variable",
       "",
       {{"CVN_IFC_DUCT_STANDARD_SIZE_TOLERANCE", "1e-9"}},
       "DuctStandardSizeTolerance",
       "1e-06"},
  };
  // The baseline is an object that has not been Read, so a changed default in the class carries
  // over to the fields a row does not name. Rows about refused values spell their result out and
  // would need editing.
  const auto defaults = Describe(CVIfcOutputConfig());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop, as are the overrides below, so both end with the row and the next
    // one starts from its own file and environment.
    ScopedUserConfig config;
    // ExportPipeAsDuct belongs to section ExportIfcFile while the other settings here are in
    // ExportIFC. Its rows therefore bring their own header, recognised by the leading bracket, and
    // get no second one.
    const bool wholeFile = !row.configLines.empty() && row.configLines[0] == '[';
    // "PipeLayer=0" is written as "[ExportIFC]", a line break, "PipeLayer=0" and a line break. A
    // row without lines still writes the section header.
    config.Write((wholeFile ? "" : "[ExportIFC]\n") + row.configLines + "\n");
    ScopedOverrides overrides(row.variables);
    CVIfcOutputConfig read;
    read.Read();
    auto expected = defaults;
    // at throws when the row misspells its field; operator[] would quietly add a new key and leave
    // a confusing mismatch instead.
    expected.at(row.field) = row.expected;
    // Comparing complete maps catches side effects, such as a PipeLayer line that also changed
    // DuctLayer.
    EXPECT_EQ(Describe(read), expected);
  }
}

TEST(CVIfcOutputConfigRead, MissingOrBrokenConfigurationGivesDefaults) {
  // std::nullopt means that no file is written. The byte strings are built with an explicit
  // length, because a zero byte would otherwise end them early: the "binary bytes" row is six
  // bytes including two zeros, after the UTF-16LE mark FF FE. The malformed row mixes an unclosed
  // header, a line without an equals sign, a value without a key and a key without a value.
  const struct {
    const char* name;
    std::optional<std::string> file;
  } cases[] = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"no sections", "TargetCAD=Revit\nPipeLayer=0\n"},
      {"malformed lines", "[ExportIFC\nTargetCAD Revit\n=1\n[ExportIFC]\nPipeLayer\n"},
      {"binary bytes", std::string("\xFF\xFE\x00\xD8[\x00", 6)},
      {"UTF-16LE with odd length", std::string("\xFF\xFE[\x00E\x00x", 7)},
  };
  const auto defaults = Describe(CVIfcOutputConfig());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScopedUserConfig config;
    if (row.file) config.Write(*row.file);
    // An empty list still has an effect: the constructor unsets the names in kVariables, so only
    // the file can influence Read.
    ScopedOverrides overrides({});
    CVIfcOutputConfig read;
    read.m_targetCAD = CVIfcOutputConfig::TARGET_TFAS;  // preset from the input stays
    read.Read();
    auto expected = defaults;
    // 3 is TARGET_TFAS. The "no sections" row has TargetCAD=Revit outside a section; were such a
    // line accepted, this would read 1, and PipeLayer would read 0 instead of its default.
    expected.at("TargetCAD") = "3";
    EXPECT_EQ(Describe(read), expected);
  }
}

TEST(CVIfcOutputConfigRead, Utf16ConfigurationIsRead) {
  ScopedUserConfig config;
  // FF FE is the byte order mark of UTF-16LE. The loop then writes each character as its byte
  // followed by a zero high byte, so T becomes 54 00. That encoding holds for ASCII text alone, so
  // a non-ASCII value could not be added to the string this way.
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("[ExportIFC]\r\nTargetCAD=Rebro\r\nPsetVersion=2.0\r\n")) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  config.Write(bytes);
  ScopedOverrides overrides({});
  CVIfcOutputConfig read;
  read.Read();
  EXPECT_EQ(read.m_targetCAD, CVIfcOutputConfig::TARGET_REBRO);
  // The text has CR LF line ends, so a carriage return left on the value would give "2.0\r" and
  // fail here.
  EXPECT_EQ(read.m_psetVersion, "2.0");
}

// A small model holding one element of every kind the decisions look at.
class CVIfcOutputConfigQueries : public ::testing::Test {
protected:
  // model_ and root_ are references made from files_ and model_ in turn, so the members must stay
  // declared in that order. The root group's name, Plant, carries no duct word, which the name
  // tests rely on.
  CVIfcOutputConfigQueries()
      : model_(files_.AddPrimitiveModel(0, 0)), root_(model_.AddRootPrimitiveGroup(1, u"Plant")) {}

  // Adds an element directly under the root group with the next free number, starting at 1, and
  // returns it in its own type so that a test can set dimensions. Tests that add elements by hand
  // use numbers from 100 up to stay clear of these.
  template <class Element>
  Element& Add(std::u16string name = u"E") {
    return root_.AddChildPrimitiveElement<Element>(++id_, std::move(name));
  }

  vxbase::VxmFiles files_;
  vxbase::VxmPrimitiveModel& model_;
  vxbase::VxmPrimitiveGroup& root_;
  int32_t id_ = 0;
};

TEST_F(CVIfcOutputConfigQueries, ShapeKindTable) {
  // The pair sits on both sides of the limit. 150 / 100 is exactly 1.5 and counts as tight, while
  // 151 / 100 = 1.51 is above it. In the table this changes the ArchiCAD column alone, from 1 to
  // the pipe priority.
  auto& tightElbow = Add<vxbase::VxmPrimitiveElementElbow>();
  tightElbow.SetRadius(100.0f);
  tightElbow.SetMajorRadius(150.0f);
  auto& wideElbow = Add<vxbase::VxmPrimitiveElementElbow>();
  wideElbow.SetRadius(100.0f);
  wideElbow.SetMajorRadius(151.0f);
  // The position in expected is the target CAD number, 0 to 4. A digit is a fixed result that
  // neither priority may change, and a letter names the priority that decides. For "P1P1P", target
  // 1 gives 1 whatever the priorities are, and target 2 gives the pipe priority.
  const struct {
    const char* name;
    const vxbase::VxmPrimitiveElement* element;
    // expected for General, Revit, ArchiCAD, Tfas, Rebro; P / D = the pipe / duct priority
    const char* expected;
  } cases[] = {
      {"cylinder", &Add<vxbase::VxmPrimitiveElementCylinder>(), "PPPPP"},
      {"flange", &Add<vxbase::VxmPrimitiveElementFlange>(), "PPPPP"},
      {"tee", &Add<vxbase::VxmPrimitiveElementTee>(), "PPPPP"},
      {"box", &Add<vxbase::VxmPrimitiveElementBox>(), "PPPPP"},
      {"elbow, bend 1.5 radii", &tightElbow, "P111P"},
      {"elbow, bend above 1.5 radii", &wideElbow, "P1P1P"},
      {"reducer", &Add<vxbase::VxmPrimitiveElementReducer>(), "11111"},
      {"valve", &Add<vxbase::VxmPrimitiveElementValve>(), "11111"},
      {"duct elbow", &Add<vxbase::VxmPrimitiveElementDuctElbow>(), "11111"},
      {"duct hopper", &Add<vxbase::VxmPrimitiveElementDuctHopper>(), "11111"},
      {"duct s-curve", &Add<vxbase::VxmPrimitiveElementDuctScurve>(), "11111"},
      {"duct straight", &Add<vxbase::VxmPrimitiveElementDuctStraight>(), "DDDDD"},
      {"duct connection", &Add<vxbase::VxmPrimitiveElementDuctConnection>(), "DDDDD"},
      {"steel H section", &Add<vxbase::VxmPrimitiveElementSteelHSection>(), "00000"},
      {"plane", &Add<vxbase::VxmPrimitiveElementPlane>(), "00000"},
      {"no element", nullptr, "00000"},
  };
  for (const auto& row : cases) {
    for (int target = 0; target < 5; ++target) {
      for (int pipe : {0, 1}) {
        // The two priorities are kept opposite, so an element that follows the wrong one gives the
        // wrong number in both passes.
        const int duct = 1 - pipe;
        SCOPED_TRACE(std::string(row.name) + ", target " + std::to_string(target) + ", pipe priority " +
                     std::to_string(pipe));
        CVIfcOutputConfig config;
        config.m_targetCAD = target;
        config.m_prioritizeFacetPipe = pipe;
        config.m_prioritizeFacetDuct = duct;
        const char code = row.expected[target];
        // With pipe priority 0 the code P yields 0, D yields 1 and the digit 1 yields 1.
        const int expected = code == 'P' ? pipe : code == 'D' ? duct : code - '0';
        EXPECT_EQ(config.GetShapeKind(row.element), expected);
      }
    }
  }
  // 9 lies outside the five target CADs. The tight elbow then follows the pipe priority as under
  // General and gives 0, where Revit, ArchiCAD and Tfas would give 1.
  CVIfcOutputConfig unknownTarget;
  unknownTarget.m_targetCAD = 9;
  unknownTarget.m_prioritizeFacetPipe = 0;
  EXPECT_EQ(unknownTarget.GetShapeKind(&tightElbow), 0);
}

TEST_F(CVIfcOutputConfigQueries, ArbitrarySteelTable) {
  // The two angles differ only in whether their thicknesses match: 9 and 9, then 9 and 12. Unequal
  // thicknesses alone make the angle arbitrary, even with the priority off.
  auto& evenAngle = Add<vxbase::VxmPrimitiveElementSteelAngle>();
  evenAngle.SetT1(9.0f);
  evenAngle.SetT2(9.0f);
  auto& unevenAngle = Add<vxbase::VxmPrimitiveElementSteelAngle>();
  unevenAngle.SetT1(9.0f);
  unevenAngle.SetT2(12.0f);
  // Two groups of five digits with a blank between them, the first for priority 0. The channel's
  // "00011" makes it arbitrary for Tfas and Rebro without the priority. A null member stays 0 even
  // when the priority is on.
  const struct {
    const char* name;
    const vxbase::VxmPrimitiveElementSteel* member;
    // expected for General, Revit, ArchiCAD, Tfas, Rebro with PrioritizeArbitrarySteel 0, then 1
    const char* expected;
  } cases[] = {
      {"custom", &Add<vxbase::VxmPrimitiveElementSteelCustom>(), "11111 11111"},
      {"I section", &Add<vxbase::VxmPrimitiveElementSteelISection>(), "11111 11111"},
      {"channel", &Add<vxbase::VxmPrimitiveElementSteelChannel>(), "00011 11111"},
      {"angle T1 = T2", &evenAngle, "00000 11111"},
      {"angle T1 != T2", &unevenAngle, "11111 11111"},
      {"H section", &Add<vxbase::VxmPrimitiveElementSteelHSection>(), "00000 11111"},
      {"flat", &Add<vxbase::VxmPrimitiveElementSteelFlat>(), "00000 11111"},
      {"no member", nullptr, "00000 00000"},
  };
  for (const auto& row : cases) {
    for (int priority : {0, 1}) {
      for (int target = 0; target < 5; ++target) {
        SCOPED_TRACE(std::string(row.name) + ", target " + std::to_string(target) + ", priority " +
                     std::to_string(priority));
        CVIfcOutputConfig config;
        config.m_targetCAD = target;
        config.m_prioritizeArbitrarySteel = priority;
        // The step of 6 covers five digits and the blank: priority 1 with target 3 reads position
        // 9, the fourth digit of the second group.
        EXPECT_EQ(config.IsArbitrarySteel(row.member), row.expected[priority * 6 + target] - '0');
      }
    }
  }
}

TEST(CVIfcOutputConfigDuctWord, NameTable) {
  // Matching ignores case for ASCII and full-width letters and also accepts the three-character
  // katakana word, wherever they stand in the name. Two katakana characters are too few, and a
  // blank inside the word breaks it. U+0130 and U+0422 resemble Latin letters but must not count
  // as such, and units above 255 beside a real word must not disturb the match.
  const struct {
    const char* name;
    std::u16string text;
    bool expected;
  } cases[] = {
      {"ASCII word", u"Supply duct 1", true},
      {"capitals", u"DUCT-A", true},
      {"full-width capitals", u"\uFF24\uFF35\uFF23\uFF34", true},
      {"full-width lower case in a name", u"\u7A7A\u8ABF\uFF44\uFF55\uFF43\uFF54", true},
      {"katakana word", u"\u30C0\u30AF\u30C8", true},
      {"katakana within a name", u"\u7A7A\u8ABF\u30C0\u30AF\u30C8\u7CFB", true},
      {"too short for anything", u"\u30C0\u30AF", false},
      {"word split", u"du ct", false},
      {"no word", u"Pipe 50A", false},
      {"capitals above Latin-1 are not folded", u"\u0130DUC\u0422", false},
      {"code units above 255 next to the word", u"\uFFFF\u0100duct\U0001F600", true},
      {"empty", u"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CVIfcOutputConfig::ContainsDuctWord(row.text), row.expected);
  }
}

TEST_F(CVIfcOutputConfigQueries, PipeExportedAsDuctByNameOrAncestorGroup) {
  // The word stands on the outermost of three nested groups, and the element sits in the
  // innermost. The search therefore has to climb past Run and Branch to find it; looking at the
  // direct parent alone would fail.
  auto& system = root_.AddChildPrimitiveGroup(2, u"Duct system");
  auto& branch = system.AddChildPrimitiveGroup(3, u"Branch");
  auto& leaf = branch.AddChildPrimitiveGroup(4, u"Run");
  auto& inDuctSystem = leaf.AddChildPrimitiveElement<vxbase::VxmPrimitiveElementCylinder>(100, u"P-1");
  // The full-width spelling in the element's own name is enough, although its group, Plant, has no
  // such word.
  auto& namedDuct = Add<vxbase::VxmPrimitiveElementCylinder>(u"\uFF24\uFF35\uFF23\uFF34-1");
  auto& plainPipe = Add<vxbase::VxmPrimitiveElementCylinder>(u"P-2");
  // Its name and its outer group both carry the word, so the result can be false only because of
  // its kind.
  auto& realDuct = leaf.AddChildPrimitiveElement<vxbase::VxmPrimitiveElementDuctStraight>(101, u"duct");
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "ExportPipeAsDuct on" : "ExportPipeAsDuct off");
    CVIfcOutputConfig config;
    config.m_exportPipeAsDuct = on;
    EXPECT_EQ(config.IsPipeExportedAsDuct(&inDuctSystem), on);
    EXPECT_EQ(config.IsPipeExportedAsDuct(&namedDuct), on);
    EXPECT_FALSE(config.IsPipeExportedAsDuct(&plainPipe));
    EXPECT_FALSE(config.IsPipeExportedAsDuct(&realDuct));  // not a piping kind
    EXPECT_FALSE(config.IsPipeExportedAsDuct(nullptr));
    // A group takes the word from its ancestors too, as Run does here. It does not work downwards:
    // the root stays false although it contains "Duct system".
    EXPECT_EQ(config.IsGroupExportedAsDuct(&leaf), on);
    EXPECT_FALSE(config.IsGroupExportedAsDuct(&root_));
  }
}

}  // namespace
