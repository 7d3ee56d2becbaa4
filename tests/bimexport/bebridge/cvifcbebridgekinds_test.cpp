// Golden BE-Bridge tables of every kind builder: each kind in pipe mode (data class "P") and
// duct mode ("D"), with and without a matching standard record. The golden file was checked
// by hand against the set tables; it is compared case by case.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "fixtures/bimexport/bebridgeplant.h"

namespace {

using namespace vxbase;
using bebridgetest::Plant;

using MakeElement = std::function<const VxmPrimitiveElement&(Plant&)>;

// Each builder puts one element into the plant and returns a reference to it, so the reference is
// good only while that Plant lives.
const VxmPrimitiveElement& Cylinder(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(101, u"P-101");
  e.SetRefPoint({1500, 200, 3000});
  e.SetAxis({1000, 0, 0});
  e.SetRadius(17.0f);
  // Connection 2 stays at its default: the case has one joined end and one that was never set.
  e.SetConnection1(17);
  return e;
}

// The radii (30.25 and 17) and the connections (11, 12, 13) all differ, so a builder that mixes up
// the ends cannot give the same values by chance.
const VxmPrimitiveElement& Tee(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementTee>(102, u"T-102");
  e.SetAxis1({100, 0, 0});
  e.SetAxis3({0, 80, 0});
  e.SetAxisRatio(1.0f);
  e.SetRadius1(30.25f);
  e.SetRadius3(17.0f);
  e.SetConnection1(11);
  e.SetConnection2(12);
  e.SetConnection3(13);
  return e;
}

const VxmPrimitiveElement& Box(Plant& plant) {
  // The name mixes ASCII with escaped non-ASCII characters, so such a name passes through the kind
  // builder too.
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementBox>(103, u"Pump \u30DD\u30F3\u30D7");
  e.SetAxis1({1000, 0, 0});
  e.SetAxis2({0, 500, 0});
  e.SetAxis3({0, 0, 300});
  return e;
}

const VxmPrimitiveElement& FlangeBothEnds(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(104, u"F-104");
  e.SetAxis({0, 0, 14});
  e.SetRadius(17.0f);
  e.SetWidth(14.0f);
  e.SetConnection1(5);
  e.SetConnection2(6);
  return e;
}

// Unlike FlangeBothEnds, only connection 2 is set, and the larger radius 30.25 looks up another
// size.
const VxmPrimitiveElement& BlankFlangeAtEnd2(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(105, u"F-105");
  e.SetRefPoint({0, 0, 100});
  e.SetAxis({0, 0, 20});
  e.SetRadius(30.25f);
  e.SetWidth(20.0f);
  e.SetConnection2(8);
  return e;
}

// The two legs are at right angles (their dot product is 0) and both 38.1 long, which gives the
// 90-degree turn.
const VxmPrimitiveElement& ElbowLong90(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(106, u"E-106");
  e.SetAxis1({38.1, 0, 0});
  e.SetAxis2({0, 38.1, 0});
  e.SetRadius(17.0f);
  e.SetConnection1(1);
  e.SetConnection2(2);
  return e;
}

// Its table has only a 60-degree record: the key is ELBOW_OTHER.
const VxmPrimitiveElement& ElbowOther(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(107, u"E-107");
  // These legs also turn by 90 degrees. What differs from ElbowLong90 is the radius, 30.25 instead
  // of 17, and so the table that is searched.
  e.SetAxis1({50, 0, 0});
  e.SetAxis2({0, 50, 0});
  e.SetRadius(30.25f);
  return e;
}

// The concentric flag is never set here, so the eccentric form rests on its default together with
// the deviation along x.
const VxmPrimitiveElement& EccentricReducer(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(108, u"R-108");
  e.SetAxis({0, 0, 76});
  e.SetRadius1(30.25f);
  e.SetRadius2(17.0f);
  e.SetDeviation({1, 0, 0});
  e.SetConnection1(3);
  e.SetConnection2(4);
  return e;
}

// Its record lists the small end first: the ends are written end 2 first.
const VxmPrimitiveElement& ConcentricReducerSmallFirst(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(109, u"R-109");
  e.SetAxis({0, 0, 76});
  // The radii of EccentricReducer swapped: 17 at end 1, 30.25 at end 2. Connections 3 and 4 stay
  // with their ends, so they show which end a table lists first.
  e.SetRadius1(17.0f);
  e.SetRadius2(30.25f);
  e.SetConcentric(true);
  e.SetConnection1(3);
  e.SetConnection2(4);
  return e;
}

const VxmPrimitiveElement& Valve(Plant& plant) {
  auto& e = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementValve>(110, u"V-110");
  e.SetAxis1({70, 0, 0});
  e.SetAxis2({70, 0, 0});
  e.SetAxisHandle({0, 0, 200});
  e.SetRadius(17.0f);
  // The standard name is set for the row without records as well: there only the library changes,
  // not the element.
  e.SetValveIfcStandardName(u"C01", u"02", u"03");
  e.SetConnection1(7);
  e.SetConnection2(8);
  return e;
}

// 400 wide, 200 high (the section vectors are half sizes).
VxmPrimitiveElementDuctStraight& AddDuctStraight(Plant& plant, bool rectangular) {
  auto& e = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(201, u"D-201");
  e.SetAxis({0, 0, 3000});
  e.SetVecW({200, 0, 0});
  e.SetVecH({0, 100, 0});
  e.SetRectangular(rectangular);
  e.SetConnection1(21);
  e.SetConnection2(22);
  return e;
}

const VxmPrimitiveElement& DuctStraight(Plant& plant) { return AddDuctStraight(plant, true); }
// Same axis and section vectors as DuctStraight; only the rectangular flag differs, so a changed
// table comes from that flag alone.
const VxmPrimitiveElement& CircularDuctStraight(Plant& plant) { return AddDuctStraight(plant, false); }

// Width vector against the second axis; rounded inner and square outer corner.
const VxmPrimitiveElement& DuctElbow(Plant& plant) {
  auto& e = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctElbow>(202, u"DE-202");
  e.SetAxis1({500, 0, 0});
  e.SetAxis2({0, 500, 0});
  // Points along -y while axis 2 points along +y. Turning it round would no longer test the
  // opposed direction.
  e.SetVecW({0, -200, 0});
  e.SetVecH({0, 0, 100});
  // The inner and outer shapes must differ, or a builder that swaps the two corners would still
  // pass.
  e.SetInnerShape(1);
  e.SetOuterShape(0);
  e.SetRectangular(true);
  e.SetConnection1(23);
  return e;
}

const VxmPrimitiveElement& DuctHopper(Plant& plant) {
  auto& e = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctHopper>(203, u"H-203");
  e.SetAxis({0, 0, 600});
  e.SetVecDeviation({50, 0, 0});
  e.SetVecW1({200, 0, 0});
  e.SetVecH1({0, 100, 0});
  // With half sizes as for the straight duct, the section narrows from 400 x 200 at end 1 to 300 x
  // 150 at end 2, while the deviation shifts it by 50 along x.
  e.SetVecW2({150, 0, 0});
  e.SetVecH2({0, 75, 0});
  e.SetRectangular(true);
  e.SetConnection2(24);
  return e;
}

// Two 45-degree bends in the x-z plane; straight length 500.
const VxmPrimitiveElement& DuctScurve(Plant& plant) {
  auto& e = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(204, u"S-204");
  e.SetAxis1({0, 0, 500});
  // Equal x and z parts put the middle piece at 45 degrees to the z axis of the outer two: one
  // bend turns away, the other turns back. The width vector along x lies in that bend plane.
  e.SetAxis2({300, 0, 300});
  e.SetAxis3({0, 0, 500});
  e.SetVecW({200, 0, 0});
  e.SetVecH({0, 100, 0});
  e.SetShape(0);
  e.SetRectangular(true);
  return e;
}

const VxmPrimitiveElement& DuctConnection(Plant& plant) {
  auto& e = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctConnection>(205, u"C-205");
  e.SetAxis1({0, 0, 300});
  e.SetAxis2({500, 0, 0});
  e.SetAxis3({0, 400, 0});
  e.SetRectangular(true);
  return e;
}

// Holds the builder rather than a built element, so each rendering starts from a fresh plant. The
// name is also the key of the case in the golden file and must be unique.
struct KindCase {
  const char* name;
  MakeElement make;
  int32_t flowElementType;  // 0 pipe kinds as piping ("P"), 1 as ducts ("D")
  bool withRecords;
};

// Cases are looked up by name, so their order is free, but adding, renaming or removing a row
// needs the same change to its "## name" section.
const KindCase kCases[] = {
    {"cylinder P record", Cylinder, 0, true},
    {"cylinder P no record", Cylinder, 0, false},
    {"cylinder D", Cylinder, 1, false},
    {"tee P record", Tee, 0, true},
    {"tee P no record", Tee, 0, false},
    {"tee D", Tee, 1, false},
    {"box P", Box, 0, true},
    {"box D", Box, 1, true},
    {"flange P both ends record", FlangeBothEnds, 0, true},
    {"flange P blank at end 2 JIS30K", BlankFlangeAtEnd2, 0, true},
    {"flange P no record", FlangeBothEnds, 0, false},
    {"flange D", FlangeBothEnds, 1, true},
    {"elbow P 90 LONG record", ElbowLong90, 0, true},
    {"elbow P other angle record", ElbowOther, 0, true},
    {"elbow D record", ElbowLong90, 1, true},
    {"elbow P no record", ElbowLong90, 0, false},
    {"elbow D no record", ElbowLong90, 1, false},
    {"reducer P eccentric record", EccentricReducer, 0, true},
    {"reducer P concentric small end first", ConcentricReducerSmallFirst, 0, true},
    {"reducer P no record", EccentricReducer, 0, false},
    {"reducer D eccentric no record", EccentricReducer, 1, false},
    {"valve P record", Valve, 0, true},
    {"valve P no record", Valve, 0, false},
    {"valve D", Valve, 1, true},
    {"duct straight record", DuctStraight, 0, true},
    {"duct straight no record", DuctStraight, 0, false},
    {"duct straight circular", CircularDuctStraight, 0, true},
    {"duct elbow record", DuctElbow, 0, true},
    {"duct elbow no record", DuctElbow, 0, false},
    {"duct hopper record", DuctHopper, 0, true},
    {"duct hopper no record", DuctHopper, 0, false},
    {"duct scurve record", DuctScurve, 0, true},
    {"duct scurve no record", DuctScurve, 0, false},
    {"duct connection", DuctConnection, 0, false},
};

std::string RenderCase(const KindCase& row) {
  // Declared before the build because the element passed to BuildForElement lives in it.
  Plant plant;
  CVIfcOutputConfig config;
  config.m_targetCAD = CVIfcOutputConfig::TARGET_TFAS;
  config.m_flowElementType = row.flowElementType;
  const CVIfcModelLibrary& library = row.withRecords ? bebridgetest::StandardLibrary() : bebridgetest::EmptyLibrary();
  const PropertySetTable table = CVIfcBEBridge::BuildForElement(config, library, row.make(plant));
  // An empty table gets a visible line of its own, since ReadGolden drops blank lines. The golden
  // section must hold this same text.
  return table.empty() ? "(no sets)\n" : bebridgetest::Render(table);
}

// The macro must expand to a string literal, as the path is joined to it at compile time.
const char kGoldenPath[] = VARNOX_FIXTURES "/bimexport/bebridge/kinds.golden";

// "## name" headers, each followed by its rendered table.
std::map<std::string, std::string> ReadGolden() {
  // A file that cannot be opened yields an empty map, which the test reports with the path.
  std::ifstream in(kGoldenPath);
  std::map<std::string, std::string> cases;
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      name = line.substr(3);
      // Creates the entry at once, so a header with no lines under it still counts as a case.
      cases[name];
    } else if (!name.empty() && !line.empty()) {
      // Blank lines are only separators, and text before the first header is ignored. The newline
      // that getline removed is put back, so the section can equal Render's output exactly.
      cases[name] += line + "\n";
    }
  }
  return cases;
}

TEST(CVIfcBEBridgeKinds, GoldenTables) {
  const std::map<std::string, std::string> golden = ReadGolden();
  ASSERT_FALSE(golden.empty()) << kGoldenPath;
  if (const char* out = std::getenv("BEBRIDGE_GOLDEN_OUT")) {
    // Writes the tables as built, for review; the checked-in golden file is never rewritten.
    std::ofstream file(out);
    // Done before any comparison, so a failing case does not prevent the dump. The extra newline
    // is the blank separator that ReadGolden skips.
    for (const KindCase& row : kCases) file << "## " << row.name << "\n" << RenderCase(row) << "\n";
  }
  // The loop below finds rows that have no golden section; this count finds sections left over
  // without a row.
  EXPECT_EQ(golden.size(), std::size(kCases));
  for (const KindCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const auto expected = golden.find(row.name);
    // Must stop the test here, because the next line reads through the iterator. A differing
    // table, in contrast, lets the remaining cases run.
    ASSERT_NE(expected, golden.end());
    EXPECT_EQ(RenderCase(row), expected->second);
  }
}

}  // namespace
