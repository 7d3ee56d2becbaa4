// The key tables of the fittings (elbow SHORT/LONG, flange classes and the blank flange,
// duct elbow corners), the end order and eccentric offset of the reducer, and the warnings
// and fallback sizes of the duct hopper and S-curve.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/bimexport/bebridgeplant.h"
#include "fixtures/bimexport/logcapture.h"

namespace {

using namespace vxbase;
using bebridgetest::LibraryFrom;
using bebridgetest::Plant;
using bebridgetest::ValueOf;
using varnox::testing::LogCapture;

constexpr char kPipeCommon[] = "Pset_BE-Bridge_PipeCommon";
constexpr char kCommon[] = "Pset_BE-Bridge_Common";

CVIfcOutputConfig TfasConfig(int32_t flowElementType = 0) {
  CVIfcOutputConfig config;
  config.m_targetCAD = CVIfcOutputConfig::TARGET_TFAS;
  config.m_flowElementType = flowElementType;
  return config;
}

// Every material key of the fittings with the code "L-M-<key>", so that the small code
// names the key that was looked up.
std::vector<std::string> KeyNamingCodes() {
  std::vector<std::string> lines = {"[MATERIAL]", "SGP steel", "[MATERIAL_CODE]"};
  for (const char* key : {"ELBOW_90_SHORT", "ELBOW_90_LONG", "ELBOW_45_SHORT", "ELBOW_45_LONG", "ELBOW_OTHER",
                          "FLANGE_JIS5K", "FLANGE_JIS10K", "FLANGE_JIS16K", "FLANGE_JIS20K", "FLANGE_JIS30K",
                          "FLANGE_JIS40K", "FLANGE_JIS63K", "FLANGE_OTHER", "FLANGE_BLANK_JIS5K", "FLANGE_BLANK_JIS10K",
                          "FLANGE_BLANK_JIS16K", "FLANGE_BLANK_JIS20K", "FLANGE_BLANK_OTHER"}) {
    // The split at the first two dashes puts L in the large part, M in the middle one and the
    // whole key in the small one, so FLANGE_JIS5K comes back unchanged.
    lines.push_back(std::string("SGP ") + key + " L-M-" + key);
  }
  return lines;
}

// Each row builds one elbow against two libraries. The one with codes shows which key was looked
// up, the one without shows the default codes. Both are needed, since ELBOW_OTHER defaults to 01
// just as ELBOW_90_SHORT does. The name is matched with its case, so "long" falls to ELBOW_OTHER,
// and so does the 60-degree row although its name is LONG.
TEST(CVIfcBEBridgeElbow, KeyFromAngleAndStandardName) {
  const struct {
    const char* standardName;
    int angle;  // of the record and of the element
    const char* key;
    const char* smallCode;
  } cases[] = {
      {"SHORT", 90, "ELBOW_90_SHORT", "01"}, {"LONG", 90, "ELBOW_90_LONG", "02"}, {"SHORT", 45, "ELBOW_45_SHORT", "05"},
      {"LONG", 45, "ELBOW_45_LONG", "06"},   {"long", 90, "ELBOW_OTHER", "01"},   {"LONG", 60, "ELBOW_OTHER", "01"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.standardName) + " " + std::to_string(row.angle));
    // The last two numbers match the element below: 38.1 is the length of its axes and 34 is twice
    // its radius of 17.
    const std::string record = std::string(row.standardName) + " " + std::to_string(row.angle) + " 25A 38.1 34";
    std::vector<std::string> lines = KeyNamingCodes();
    lines.insert(lines.end(), {"[ELBOW]", record});
    const CVIfcModelLibrary withCodes = LibraryFrom(lines);
    const CVIfcModelLibrary withoutCodes = LibraryFrom({"[ELBOW]", record});
    Plant plant;
    auto& elbow = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(1, u"E-1");
    const double radians = row.angle * 3.14159265358979 / 180.0;
    elbow.SetAxis1({38.1, 0, 0});
    // The first axis turned by the row's angle at equal length: about (0, 38.1, 0) for 90 degrees
    // and (26.9, 26.9, 0) for 45.
    elbow.SetAxis2({38.1 * std::cos(radians), 38.1 * std::sin(radians), 0});
    elbow.SetRadius(17.0f);
    const CVIfcOutputConfig config = TfasConfig();
    EXPECT_EQ(ValueOf(CVIfcBEBridge::BuildForElement(config, withCodes, elbow), kPipeCommon, "small_material_code"),
              std::string(row.key));
    const PropertySetTable defaults = CVIfcBEBridge::BuildForElement(config, withoutCodes, elbow);
    EXPECT_EQ(ValueOf(defaults, kPipeCommon, "large_material_code"), "B01");
    EXPECT_EQ(ValueOf(defaults, kPipeCommon, "middle_material_code"), "06");
    EXPECT_EQ(ValueOf(defaults, kPipeCommon, "small_material_code"), row.smallCode);
  }
}

// JIS30K, JIS40K and JIS63K have a class key but no blank key of their own, so their blank form
// uses FLANGE_BLANK_OTHER. The lower-case jis10k matches no class and takes the OTHER key in both
// forms; its default code 12 equals that of JIS10K, so only the key-naming library tells the two
// apart.
TEST(CVIfcBEBridgeFlange, ClassKeysAndBlankFlange) {
  const struct {
    const char* standardName;
    const char* classKey;
    const char* classSmall;
    const char* blankKey;
    const char* blankSmall;
  } cases[] = {
      {"JIS5K", "FLANGE_JIS5K", "11", "FLANGE_BLANK_JIS5K", "11"},
      {"JIS10K", "FLANGE_JIS10K", "12", "FLANGE_BLANK_JIS10K", "12"},
      {"JIS16K", "FLANGE_JIS16K", "13", "FLANGE_BLANK_JIS16K", "13"},
      {"JIS20K", "FLANGE_JIS20K", "14", "FLANGE_BLANK_JIS20K", "14"},
      {"JIS30K", "FLANGE_JIS30K", "15", "FLANGE_BLANK_OTHER", "12"},
      {"JIS40K", "FLANGE_JIS40K", "16", "FLANGE_BLANK_OTHER", "12"},
      {"JIS63K", "FLANGE_JIS63K", "17", "FLANGE_BLANK_OTHER", "12"},
      {"jis10k", "FLANGE_OTHER", "12", "FLANGE_BLANK_OTHER", "12"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.standardName);
    const std::string record = std::string(row.standardName) + " 25A 34 14 34";
    std::vector<std::string> lines = KeyNamingCodes();
    lines.insert(lines.end(), {"[FLANGE]", record});
    const CVIfcModelLibrary withCodes = LibraryFrom(lines);
    const CVIfcModelLibrary withoutCodes = LibraryFrom({"[FLANGE]", record});
    for (const bool blank : {false, true}) {
      SCOPED_TRACE(blank ? "blank" : "not blank");
      Plant plant;
      auto& flange = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(1, u"F-1");
      flange.SetAxis({0, 0, 14});
      flange.SetRadius(17.0f);
      flange.SetWidth(14.0f);
      flange.SetConnection1(3);
      // The connection that decides the case: with it the flange is an ordinary one, without it a
      // blank one.
      if (!blank) flange.SetConnection2(4);
      const CVIfcOutputConfig config = TfasConfig();
      EXPECT_EQ(ValueOf(CVIfcBEBridge::BuildForElement(config, withCodes, flange), kPipeCommon, "small_material_code"),
                std::string(blank ? row.blankKey : row.classKey));
      const PropertySetTable defaults = CVIfcBEBridge::BuildForElement(config, withoutCodes, flange);
      EXPECT_EQ(ValueOf(defaults, kPipeCommon, "middle_material_code"), blank ? "11" : "02");
      EXPECT_EQ(ValueOf(defaults, kPipeCommon, "small_material_code"), blank ? row.blankSmall : row.classSmall);
      // 25 is the nominal size of the record and 34 its diameter; a blank flange writes an empty
      // second size.
      EXPECT_EQ(ValueOf(defaults, kPipeCommon, "nominal_outer_size_2"), blank ? "" : "25,34");
      // Connected only at end 1: the basis point lies 10 after the first end.
      EXPECT_EQ(ValueOf(defaults, kCommon, "setting_basis_point"), blank ? "0,0,10" : "0,0,7");
      // The closing 0 is the connection text, which a flange does not give even for the end
      // connected to 4.
      EXPECT_EQ(ValueOf(defaults, kCommon, "connecting_point_2"), blank ? "0" : "0,0,14,0");
    }
  }
}

// The small end of an eccentric reducer lies off the axis by the radius difference (as its
// shape is built), not by the diameter difference, in pipe and in duct mode.
TEST(CVIfcBEBridgeReducer, EccentricOffsetIsTheRadiusDifferenceNotTheDiameterDifference) {
  // 76 is the length, 60.5 and 34 are the diameters of the two ends, twice the radii set below.
  const CVIfcModelLibrary library = LibraryFrom({"[REDUCER]", "ECCENTRIC 50A 25A 76 60.5 34"});
  for (const int32_t flow : {0, 1}) {
    SCOPED_TRACE(flow == 0 ? "pipe mode" : "duct mode");
    Plant plant;
    auto& reducer = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(1, u"R-1");
    reducer.SetRefPoint({1000, 0, 0});
    reducer.SetAxis({0, 0, 76});
    reducer.SetRadius1(30.25f);
    reducer.SetRadius2(17.0f);
    reducer.SetDeviation({0, -1, 0});
    reducer.SetConnection2(4);
    const CVIfcOutputConfig config = TfasConfig(flow);
    const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, library, reducer);
    // x comes from the reference point and z from the axis. The offset is 30.25 - 17 = 13.25 along
    // -y; the diameters would have given 26.5. Only the letter before the connection number
    // differs between the modes.
    EXPECT_EQ(ValueOf(table, kCommon, "connecting_point_2"), flow == 0 ? "1000,-13.25,76,P4" : "1000,-13.25,76,D4");
  }
}

// The larger end is written first, and its point, connection and size move together. In the second
// row end 2, at 76, is the larger, so connecting_point_1 is 0,0,76,P4 with size 50,60.5. End 1
// goes first only when it is strictly larger, which is why equal diameters put end 2 first.
TEST(CVIfcBEBridgeReducer, EndsOrderedLargeFirstByTheRecord) {
  const struct {
    const char* name;
    const char* record;
    float radius1, radius2;
    const char* point1;
    const char* point2;
    const char* basis;
    const char* size1;
    const char* size2;
  } cases[] = {
      {"record end 1 larger", "CONCENTRIC 50A 25A 76 60.5 34", 30.25f, 17.0f, "0,0,0,P3", "0,0,76,P4", "0,0,38",
       "50,60.5", "25,34"},
      {"record end 1 smaller", "CONCENTRIC 25A 50A 76 34 60.5", 17.0f, 30.25f, "0,0,76,P4", "0,0,0,P3", "0,0,38",
       "50,60.5", "25,34"},
      {"equal diameters: end 2 first", "CONCENTRIC 50A 25A 76 60.5 60.5", 30.25f, 30.25f, "0,0,76,P4", "0,0,0,P3",
       "0,0,38", "25,60.5", "50,60.5"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CVIfcModelLibrary library = LibraryFrom({"[REDUCER]", row.record});
    Plant plant;
    auto& reducer = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(1, u"R-1");
    reducer.SetAxis({0, 0, 76});
    reducer.SetRadius1(row.radius1);
    reducer.SetRadius2(row.radius2);
    reducer.SetConcentric(true);
    reducer.SetConnection1(3);
    reducer.SetConnection2(4);
    const CVIfcOutputConfig config = TfasConfig();
    const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, library, reducer);
    EXPECT_EQ(ValueOf(table, kCommon, "connecting_point_1"), row.point1);
    EXPECT_EQ(ValueOf(table, kCommon, "connecting_point_2"), row.point2);
    // Halfway along the axis, 76 / 2 = 38, whichever end is written first.
    EXPECT_EQ(ValueOf(table, kCommon, "setting_basis_point"), row.basis);
    EXPECT_EQ(ValueOf(table, kPipeCommon, "nominal_outer_size_1"), row.size1);
    EXPECT_EQ(ValueOf(table, kPipeCommon, "nominal_outer_size_2"), row.size2);
  }
}

// The pair of inner and outer corner shapes selects the pattern number: (0, 0) gives 1 and (2, 1)
// gives 11. The property ro is expected only for inner shape 1 with outer shape 0 and must be
// missing in the other rows.
TEST(CVIfcBEBridgeDuctElbow, CornerShapesGiveThePatternAndTheInnerRadius) {
  const CVIfcModelLibrary library = LibraryFrom({"[DUCT_ELBOW]", "RADIUS 90 400x200 500 400 200"});
  const struct {
    int inner, outer;
    const char* pattern;
    const char* ro;
  } cases[] = {{0, 0, "1", "<none>"}, {0, 1, "3", "<none>"}, {1, 0, "5", "200"},
               {1, 1, "6", "<none>"}, {2, 0, "9", "<none>"}, {2, 1, "11", "<none>"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.inner) + "," + std::to_string(row.outer));
    Plant plant;
    auto& elbow = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctElbow>(1, u"DE-1");
    elbow.SetAxis1({500, 0, 0});
    elbow.SetAxis2({0, 500, 0});
    // Width and height are half vectors: 200 and 100 stand for the 400x200 section of the record.
    elbow.SetVecW({0, 200, 0});
    elbow.SetVecH({0, 0, 100});
    elbow.SetInnerShape(row.inner);
    elbow.SetOuterShape(row.outer);
    elbow.SetRectangular(true);
    const CVIfcOutputConfig config = TfasConfig();
    const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, library, elbow);
    EXPECT_EQ(ValueOf(table, "Pset_BE-Bridge_DuctCommon", "small_pattern_number"), row.pattern);
    EXPECT_EQ(ValueOf(table, "Pset_BE-Bridge_RectangularDuctElbow", "ro"), row.ro);
    // The width vector along the second axis is not turned round.
    EXPECT_EQ(ValueOf(table, kCommon, "sub_vecter"), "0,1,0");
  }
}

// Without a record the hopper writes its own sizes: twice the half-size section vectors, cut
// to whole millimetres (the full sizes 400.7, 300, 250.2 and 200).
TEST(CVIfcBEBridgeDuctHopper, WithoutRecordWarnsAndWritesFullSizesNotHalfVectors) {
  LogCapture log;
  Plant plant;
  auto& hopper = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctHopper>(77, u"H \u30C0\u30AF\u30C8");
  hopper.SetAxis({0, 0, 600});
  // Twice 200.35 is 400.7, so the expected 400 tells cutting from rounding, which would give 401;
  // the half vector itself would give 200.
  hopper.SetVecW1({200.35, 0, 0});
  hopper.SetVecH1({0, 150, 0});
  hopper.SetVecW2({125.1, 0, 0});
  hopper.SetVecH2({0, 100, 0});
  hopper.SetRectangular(true);
  const CVIfcOutputConfig config = TfasConfig();
  const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, bebridgetest::EmptyLibrary(), hopper);
  // The hopper shares the set of the straight duct and fills wb and hb from its second section.
  const char kShape[] = "Pset_BE-Bridge_RectangularDuctStraight";
  EXPECT_EQ(ValueOf(table, kShape, "wa"), "400");
  EXPECT_EQ(ValueOf(table, kShape, "ha"), "300");
  EXPECT_EQ(ValueOf(table, kShape, "wb"), "250");
  EXPECT_EQ(ValueOf(table, kShape, "hb"), "200");
  // The whole log is compared: two lines for one warning, with the Japanese name intact, and
  // nothing else.
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "[WARNING] : Standard data is not found in standard library.",
                "          : - Not found element information -> ( ID : 77, Name : \"H \u30C0\u30AF\u30C8\", "
                "Type : Hopper )"}));
}

TEST(CVIfcBEBridgeDuctScurve, WarningAndInnerRadii) {
  const struct {
    const char* name;
    bool record;
    int shape;
    double halfWidth;
    const char* pattern;
    const char* ria;
    size_t warnings;
  } cases[] = {
      // Two 45-degree bends: the first bend's centre-line radius is 863.3.
      {"round bends with record", true, 0, 200, "1", "663", 0},
      {"round bends without record", false, 0, 200, "1", "663", 1},
      {"radius not above the half width", true, 0, 900, "1", "<none>", 0},
      {"square bends", true, 1, 200, "4", "<none>", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LogCapture log;
    Plant plant;
    auto& scurve = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(5, u"S-5");
    scurve.SetAxis1({0, 0, 500});
    // Sideways and forward by 300 each, which makes 45 degrees with the straight axes before and
    // after it.
    scurve.SetAxis2({300, 0, 300});
    scurve.SetAxis3({0, 0, 500});
    scurve.SetVecW({row.halfWidth, 0, 0});
    scurve.SetVecH({0, 100, 0});
    scurve.SetShape(row.shape);
    scurve.SetRectangular(true);
    const CVIfcModelLibrary library =
        row.record ? LibraryFrom({"[DUCT_SCURVE]", "OFFSET 400x200 1500 500 400 200"}) : CVIfcModelLibrary();
    const CVIfcOutputConfig config = TfasConfig();
    const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, library, scurve);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(ValueOf(table, "Pset_BE-Bridge_DuctCommon", "small_pattern_number"), row.pattern);
    EXPECT_EQ(ValueOf(table, "Pset_BE-Bridge_RectangularDuctSCurve", "ria"), row.ria);
    // Both bends turn by the same angle between equal outer axes, so one expected value serves for
    // both.
    EXPECT_EQ(ValueOf(table, "Pset_BE-Bridge_RectangularDuctSCurve", "rib"), row.ria);
    const std::vector<std::string> lines = log.Lines();
    // One warning is two log lines, the message and the line that names the element.
    EXPECT_EQ(lines.size(), 2 * row.warnings);
    if (row.warnings != 0) {
      EXPECT_NE(lines[1].find("( ID : 5, Name : \"S-5\", Type : Scurve )"), std::string::npos);
    }
  }
}

}  // namespace
