/*
 * Checks the model library: tables of pipe and duct standards, read from text rows, in which the
 * record that fits a primitive element is looked up. LibraryFrom passes rows through
 * CVIfcModelLibraryReader to fill a library; the fixture then adds elements to a primitive group
 * and asks that library for records, size texts and materials. Sizes in the library are full
 * diameters and side lengths, while elements carry radii and half-side vectors, so the sizes
 * searched for are twice those set. The last tests compare the dumped text of records and whole
 * libraries.
 */
#include "bimexport/cvifcmodellibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bimexport/cvifcmodellibraryreader.h"
#include "fixtures/bimexport/logcapture.h"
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
#include "platform/vxbase/vxmprimitiveelementreducer.h"
#include "platform/vxbase/vxmprimitiveelementtee.h"
#include "platform/vxbase/vxmprimitiveelementvalve.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

using varnox::testing::LogCapture;
using vxbase::VxbVector3;

// A library read from rows written in the file format (one text per section).
CVIfcModelLibrary LibraryFrom(const std::vector<std::string>& lines) {
  // Each text is one line of the file and is tokenized alone; all lines are then interpreted
  // together, because a heading such as [ELBOW] decides how the rows after it are read.
  std::vector<CVIfcModelLibraryReader::TokenLine> tokens;
  for (const auto& line : lines) tokens.push_back(CVIfcModelLibraryReader::Tokenize(line.c_str()));
  CVIfcModelLibrary library;
  EXPECT_TRUE(CVIfcModelLibraryReader().InterpretLines(tokens, library));
  return library;
}

TEST(CVIfcModelLibrary, FindSizeKeyRule) {
  // The tolerance reaches down to a smaller key: for 34.9 the key 34.0 is 0.9 away, below 1.0, and
  // wins over 42.7. At 35.0 the distance is exactly 1.0, which no longer counts, so the next key
  // up is taken. Above the last key the last one is used however far it is, as 500.0 gives 42.7.
  const CVIfcModelLibrary::SizeMap<int> table = {{27.2, 1}, {34.0, 2}, {42.7, 3}};
  // Passed by address because a null tolerance is an input of its own, with which 34.9 goes
  // straight to 42.7.
  const double one = 1.0;
  const struct {
    const char* name;
    double size;
    const double* tolerance;
    int expected;
  } cases[] = {
      {"within 1e-6 above", 34.0000005, &one, 2},
      {"within 1e-6 below", 33.9999995, &one, 2},
      {"larger key within tolerance below", 34.9, &one, 2},
      {"next key up beyond tolerance", 35.5, &one, 3},
      {"tolerance bound is exclusive", 35.0, &one, 3},
      {"no tolerance: next key up", 34.9, nullptr, 3},
      {"below every key", 20.0, &one, 1},
      {"above every key, far beyond tolerance", 500.0, &one, 3},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const int* found = CVIfcModelLibrary::FindSizeKey(table, row.size, row.tolerance);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, row.expected);
  }
  EXPECT_EQ(CVIfcModelLibrary::FindSizeKey(CVIfcModelLibrary::SizeMap<int>{}, 1.0, &one), nullptr);
}

TEST(CVIfcModelLibrary, KeysAndCopies) {
  // Size keys closer than 1e-6 count as one: 34.0 and 34.0000009 differ by 9e-7, so the second row
  // overwrites the first. Elbows are kept in a list below diameter and angle, so two rows with
  // equal keys both survive.
  CVIfcModelLibrary library = LibraryFrom({
      "[CYLINDER]",
      "25A 34.0",
      "25B 34.0000009",  // one key, the later wins
      "[ELBOW]",
      "LONG 90 50A 76.2 60.5",
      "SHORT 90 50A 50.8 60.5",  // both kept, in order
      "[REDUCER]",
      "Concentric 50A 25A 76.2 60.5 34",  // not exactly CONCENTRIC
      "[VALVE]",
      "ANGLE A C-1-2 50A 102 250 160 60.5",
      "angle A C-1-2 50A 178 300 160 60.5",
  });
  ASSERT_EQ(library.m_cylinders.size(), 1u);
  EXPECT_EQ(library.m_cylinders.begin()->second.m_nominalSize1, "25B");
  const auto& elbows = library.m_elbows.at(60.5).at(90);
  ASSERT_EQ(elbows.size(), 2u);
  EXPECT_EQ(elbows[0].m_standardName, "LONG");
  // The word must match in letter case for this key to be true. Valves follow the same pattern
  // with ANGLE, which is why the two rows with one code and diameter do not overwrite each other:
  // 102 is stored under true, 178 under false.
  EXPECT_EQ(library.m_reducers.count(true), 0u);
  EXPECT_EQ(library.m_valves.at(true).at("C-1-2").at(60.5).m_faceToFace, 102);
  EXPECT_EQ(library.m_valves.at(false).at("C-1-2").at(60.5).m_faceToFace, 178);

  CVIfcModelLibrary copy = library;
  copy.m_cylinders.begin()->second.m_nominalSize1 = "changed";
  EXPECT_EQ(library.m_cylinders.begin()->second.m_nominalSize1, "25B");
  // The reference makes the next line a self-assignment, which must leave the maps intact.
  CVIfcModelLibrary& self = library;
  library = self;
  EXPECT_EQ(library.m_cylinders.size(), 1u);
  EXPECT_EQ(library.m_elbows.at(60.5).at(90).size(), 2u);
}

// One element of each kind, placed in a model that owns them.
class CVIfcModelLibraryLookUp : public ::testing::Test {
protected:
  // There is no eccentric reducer and no ANGLE valve among the rows, and look-ups below that
  // expect null depend on this. Rows that share a diameter, such as the two flanges at 155, need a
  // second value to tell them apart.
  CVIfcModelLibraryLookUp()
      : group_(files_.AddPrimitiveModel(0, 0).AddRootPrimitiveGroup(1, u"G")),
        library_(LibraryFrom({
            "[MATERIAL]",
            "SGP carbon-steel",
            "[MATERIAL_CODE]",
            "SGP CYLINDER A01-01-02",
            "[CYLINDER]",
            "20A 27.2",
            "25A 34.0",
            "32A 42.7",
            "[FLANGE]",
            "JIS10K 50A 155 16 60.5",
            "JIS20K 50A 155 18 60.5",
            "[ELBOW]",
            "LONG 90 50A 76.2 60.5",
            "SHORT 90 50A 50.8 60.5",
            "LONG 45 50A 34.9 60.5",
            "[TEE]",
            "EQUAL 50A 50A 63.5 63.5 60.5 60.5",
            "REDUCING 50A 25A 63.5 50.8 60.5 34.0",
            "[REDUCER]",
            "CONCENTRIC 50A 25A 76.2 60.5 34.0",
            "[VALVE]",
            "GATE V C01-01-01 50A 178 300 160 60.5",
            "[DUCT_STRAIGHT]",
            "200x400 200 400",
            "[DUCT_ELBOW]",
            "R 90 300x200 300 300 200",
            "R 90 300x200 150 300 200",
            "R 45 300x200 124 300 200",
            "[DUCT_HOPPER]",
            "H 300x200_250x150 CONCENTRIC 200 300 200 250 150 25 25",
            "[DUCT_SCURVE]",
            "S 300x200 719.6 100 300 200",
        })) {}

  // The group owns the element and a reference is returned. Tests hold several of these while
  // adding more, so they rely on elements staying where they are. Ids count up from 1 within a
  // test.
  template <class Element>
  Element& Add() {
    return group_.AddChildPrimitiveElement<Element>(++id_, u"E");
  }
  vxbase::VxmPrimitiveElementCylinder& Cylinder(float radius) {
    auto& e = Add<vxbase::VxmPrimitiveElementCylinder>();
    e.SetRadius(radius);
    return e;
  }
  // Both axes have the length leg and enclose the given angle, so leg plays the part of the
  // centre-to-end length that the rows are compared by.
  vxbase::VxmPrimitiveElementElbow& Elbow(float radius, double degrees, double leg) {
    auto& e = Add<vxbase::VxmPrimitiveElementElbow>();
    e.SetRadius(radius);
    // The result is rounded, so at 90 degrees the cosine is close to 0 but not exactly 0, and the
    // look-up has to accept an angle slightly off its key.
    const double a = degrees * 3.14159265358979 / 180.0;
    e.SetAxis1(VxbVector3(leg, 0, 0));
    e.SetAxis2(VxbVector3(leg * std::cos(a), leg * std::sin(a), 0));
    return e;
  }
  vxbase::VxmPrimitiveElementDuctStraight& Straight(double w, double h) {
    auto& e = Add<vxbase::VxmPrimitiveElementDuctStraight>();
    e.SetVecW(VxbVector3(0, w / 2, 0));
    e.SetVecH(VxbVector3(0, 0, h / 2));
    return e;
  }
  vxbase::VxmPrimitiveElementDuctElbow& DuctElbow(double degrees, double leg) {
    auto& e = Add<vxbase::VxmPrimitiveElementDuctElbow>();
    e.SetVecW(VxbVector3(0, 150, 0));
    e.SetVecH(VxbVector3(0, 0, 100));
    const double a = degrees * 3.14159265358979 / 180.0;
    e.SetAxis1(VxbVector3(leg, 0, 0));
    e.SetAxis2(VxbVector3(leg * std::cos(a), leg * std::sin(a), 0));
    return e;
  }

  // Members are initialised in the order declared here, and group_ is created inside files_, so
  // files_ has to come first.
  vxbase::VxmFiles files_;
  vxbase::VxmPrimitiveGroup& group_;
  CVIfcModelLibrary library_;
  int32_t id_ = 0;
};

// The record a look-up finds, described by a few of its fields; "null" when none.
std::string Describe(const CVIfcStandard* record) {
  if (record == nullptr) return "null";
  std::ostringstream out;
  // The record type has to be tested before the static_cast, which makes no check of its own.
  if (record->m_recordType == CVIfcStandard::RECORD_PIPE) {
    const auto& pipe = static_cast<const CVIfcPipeStandard&>(*record);
    // The cylinder rows have no standard name, so their text starts with a blank, as in " 25A 34".
    // Zero values and an empty second size are left out.
    out << pipe.m_standardName << " " << pipe.m_nominalSize1 << " " << pipe.m_outsideDiameter1;
    if (pipe.m_angle != 0) out << " a" << pipe.m_angle << " c" << pipe.m_centerToEnd1;
    if (pipe.m_thickness != 0) out << " t" << pipe.m_thickness;
    if (!pipe.m_nominalSize2.empty()) out << " " << pipe.m_nominalSize2;
  } else {
    const auto& duct = static_cast<const CVIfcDuctStandard&>(*record);
    out << duct.m_standardName << " " << duct.m_sizeText;
    if (duct.m_angle != 0) out << " a" << duct.m_angle << " c" << duct.m_centerToEnd;
  }
  return out.str();
}

TEST_F(CVIfcModelLibraryLookUp, FindStandardTable) {
  // Both flange rows have diameter 155, twice the radius, so the width decides: 17.8 leads to 18
  // and not to 16.
  auto& flange = Add<vxbase::VxmPrimitiveElementFlange>();
  flange.SetRadius(77.5f);
  flange.SetWidth(17.8f);
  auto& reducingTee = Add<vxbase::VxmPrimitiveElementTee>();
  reducingTee.SetRadius1(30.25f);
  reducingTee.SetRadius3(17.0f);
  auto& concentric = Add<vxbase::VxmPrimitiveElementReducer>();
  concentric.SetConcentric(true);
  concentric.SetRadius1(30.25f);
  concentric.SetRadius2(17.0f);
  // The concentric flag is not set here. Both diameters are in the table, but only for a
  // concentric reducer, so nothing may be found.
  auto& eccentric = Add<vxbase::VxmPrimitiveElementReducer>();
  eccentric.SetRadius1(30.25f);
  eccentric.SetRadius2(17.0f);
  // The three texts are joined with hyphens to C01-01-01, the code in the valve row.
  auto& valve = Add<vxbase::VxmPrimitiveElementValve>();
  valve.SetRadius(30.25f);
  valve.SetValveIfcStandardName(u"C01", u"01", u"01");
  auto& unnamedValve = Add<vxbase::VxmPrimitiveElementValve>();
  unnamedValve.SetRadius(30.25f);
  auto& angleValve = Add<vxbase::VxmPrimitiveElementValve>();
  angleValve.SetAngle(true);
  angleValve.SetRadius(30.25f);
  angleValve.SetValveIfcStandardName(u"C01", u"01", u"01");
  auto& hopper = Add<vxbase::VxmPrimitiveElementDuctHopper>();
  hopper.SetVecW1(VxbVector3(150, 0, 0));
  hopper.SetVecH1(VxbVector3(0, 100, 0));
  hopper.SetVecW2(VxbVector3(125, 0, 0));
  hopper.SetVecH2(VxbVector3(0, 75, 0));
  auto& scurve = Add<vxbase::VxmPrimitiveElementDuctScurve>();
  scurve.SetVecW(VxbVector3(150, 0, 0));
  scurve.SetVecH(VxbVector3(0, 100, 0));
  scurve.SetAxis1(VxbVector3(0, 0, 400));
  // The elements belong to the group, so the addresses taken in the table stay usable in the loop.
  // Elbows first settle the angle, then take the smallest difference in centre-to-end: a leg of 55
  // is 4.2 from 50.8 and 21.2 from 76.2, which gives SHORT. A straight duct of 400 by 200 is found
  // as 200 by 400, the way round of the library row.
  const struct {
    const char* name;
    const vxbase::VxmPrimitiveElement* element;
    const char* expected;
  } cases[] = {
      {"cylinder on a key", &Cylinder(17.0f), " 25A 34"},
      {"cylinder within tolerance above a key", &Cylinder(17.45f), " 25A 34"},
      {"cylinder between keys beyond tolerance", &Cylinder(17.75f), " 32A 42.7"},
      {"cylinder larger than every standard", &Cylinder(500.0f), " 32A 42.7"},
      {"flange by diameter then width", &flange, "JIS20K 50A 155 t18"},
      {"90 degree elbow nearest centre-to-end", &Elbow(30.25f, 90, 55), "SHORT 50A 60.5 a90 c50.8"},
      {"60 degrees searched as 90", &Elbow(30.25f, 60, 76), "LONG 50A 60.5 a90 c76.2"},
      {"44.5 degrees searched as 45", &Elbow(30.25f, 44.5, 76), "LONG 50A 60.5 a45 c34.9"},
      {"reducing tee by run then branch", &reducingTee, "REDUCING 50A 60.5 25A"},
      {"concentric reducer", &concentric, "CONCENTRIC 50A 60.5 25A"},
      {"eccentric reducer without table", &eccentric, "null"},
      {"valve by its code", &valve, "GATE 50A 60.5"},
      {"valve without standard name texts", &unnamedValve, "null"},
      {"angle valve without table", &angleValve, "null"},
      {"box", &Add<vxbase::VxmPrimitiveElementBox>(), "null"},
      {"straight 400 wide 200 high as (200, 400)", &Straight(400, 200), "200x400 200x400"},
      {"straight 200 wide 400 high", &Straight(200, 400), "200x400 200x400"},
      {"duct elbow nearest centre-to-end", &DuctElbow(90, 160), "R 300x200 a90 c150"},
      {"duct elbow 30 degrees searched as 90", &DuctElbow(30, 290), "R 300x200 a90 c300"},
      {"duct elbow 45 degrees", &DuctElbow(45, 290), "R 300x200 a45 c124"},
      {"hopper by its four sides", &hopper, "H 300x200_250x150"},
      {"s-curve by straight length", &scurve, "S 300x200"},
      {"duct connection", &Add<vxbase::VxmPrimitiveElementDuctConnection>(), "null"},
      {"no element", nullptr, "null"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Describe(library_.FindStandard(row.element)), row.expected);
  }
}

TEST_F(CVIfcModelLibraryLookUp, AngleKeyMissingFallsToNextLargerElseLargest) {
  // Each of these libraries holds one angle, so the fallback shows by itself: from 45 the search
  // goes up to 90, but from 90 there is nothing above and 45, the largest key, is taken.
  CVIfcModelLibrary only45 = LibraryFrom({"[ELBOW]", "LONG 45 50A 34.9 60.5"});
  CVIfcModelLibrary only30 = LibraryFrom({"[ELBOW]", "LONG 30 50A 20 60.5"});
  auto& elbow90 = Elbow(30.25f, 90, 70);
  auto& elbow45 = Elbow(30.25f, 45, 70);
  EXPECT_EQ(Describe(only45.FindStandard(&elbow90)), "LONG 50A 60.5 a45 c34.9");  // largest
  EXPECT_EQ(Describe(only30.FindStandard(&elbow45)), "LONG 50A 60.5 a30 c20");    // largest
  CVIfcModelLibrary only90 = LibraryFrom({"[ELBOW]", "LONG 90 50A 76.2 60.5"});
  EXPECT_EQ(Describe(only90.FindStandard(&elbow45)), "LONG 50A 60.5 a90 c76.2");  // next larger
  // A leg of 60 is 20 away from both 80 and 40; the row read first wins.
  CVIfcModelLibrary tie = LibraryFrom({"[ELBOW]", "LONG 90 50A 80 60.5", "SHORT 90 50A 40 60.5"});
  EXPECT_EQ(Describe(tie.FindStandard(&Elbow(30.25f, 90, 60))), "LONG 50A 60.5 a90 c80");  // earliest of equals
}

TEST_F(CVIfcModelLibraryLookUp, NominalAndOuterSizeTexts) {
  auto& tee = Add<vxbase::VxmPrimitiveElementTee>();
  tee.SetRadius1(30.25f);
  tee.SetRadius3(17.0f);
  auto& wide = Straight(400, 200);
  auto& unmatched = Add<vxbase::VxmPrimitiveElementDuctHopper>();  // no sizes: still some record
  // Without records the size getters still answer from the element itself: a cylinder of radius 17
  // gives 34 with no nominal part before it.
  CVIfcModelLibrary empty;
  auto& hopper = Add<vxbase::VxmPrimitiveElementDuctHopper>();
  hopper.SetVecW1(VxbVector3(150, 0, 0));
  hopper.SetVecH1(VxbVector3(0, 100, 0));
  hopper.SetVecW2(VxbVector3(125, 0, 0));
  hopper.SetVecH2(VxbVector3(0, 75, 0));
  auto& cylinder = Cylinder(17.0f);
  auto& box = Add<vxbase::VxmPrimitiveElementBox>();
  // Pipe texts join the nominal number of the record and the diameter of the element: 25A and
  // radius 17 give 25,34. An index beyond the ends of the element gives an empty text, and so does
  // a side other than exactly W or H. The wide duct matches its record with the sides exchanged,
  // so they are exchanged back and W gives 400.
  const struct {
    const char* name;
    std::string actual;
    const char* expected;
  } cases[] = {
      {"cylinder: record nominal, element diameter", library_.GetPipeNominalOuterSize(&cylinder), "25,34"},
      {"cylinder index 1", library_.GetPipeNominalOuterSizeAt(&cylinder, 1), ""},
      {"cylinder without library", empty.GetPipeNominalOuterSize(&cylinder), "34"},
      {"tee run", library_.GetPipeNominalOuterSizeAt(&tee, 0), "50,60.5"},
      {"tee branch", library_.GetPipeNominalOuterSizeAt(&tee, 1), "25,34"},
      {"tee index 2", library_.GetPipeNominalOuterSizeAt(&tee, 2), ""},
      {"box", library_.GetPipeNominalOuterSize(&box), ""},
      {"duct element as pipe", library_.GetPipeNominalOuterSize(&wide), ""},
      {"wide straight width from nominal H1", library_.GetDuctNominalOuterSize(&wide, "W"), "400"},
      {"wide straight height from nominal W1", library_.GetDuctNominalOuterSize(&wide, "H"), "200"},
      {"straight index 1 falls back to empty", library_.GetDuctNominalOuterSizeAt(&wide, "W", 1), ""},
      {"lower-case side", library_.GetDuctNominalOuterSize(&wide, "w"), ""},
      {"longer side text", library_.GetDuctNominalOuterSize(&wide, "WW"), ""},
      {"hopper end 2 width", library_.GetDuctNominalOuterSizeAt(&hopper, "W", 1), "250"},
      {"hopper end 2 height", library_.GetDuctNominalOuterSizeAt(&hopper, "H", 1), "150"},
      {"hopper without library", empty.GetDuctNominalOuterSizeAt(&hopper, "W", 1), "250"},
      {"element sizes only", GetDuctOuterSizeText(&unmatched, "W", 0), "0"},
      {"pipe outer text index 1 of tee", GetPipeOuterDiameterText(&tee, 1), "34"},
      {"pipe outer text index 2", GetPipeOuterDiameterText(&tee, 2), ""},
      {"material of a pipe", library_.GetPipeMaterialName(&cylinder), "SGP"},
      {"material of a duct", library_.GetPipeMaterialName(&wide), ""},
      {"material code", library_.GetMaterialCode("SGP", "CYLINDER"), "A01-01-02"},
      {"material code of a missing key", library_.GetMaterialCode("SGP", "TEE"), ""},
      {"material code of a missing material", library_.GetMaterialCode("STPG", "CYLINDER"), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

// Display columns of a UTF-8 text: two per character beyond ASCII (the Japanese labels).
std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Continuation bytes have the form 10xxxxxx and belong to a character already counted at its
    // first byte. A three-byte Japanese character therefore adds 2 in total.
    if ((c & 0xC0) == 0x80) continue;
    width += c < 0x80 ? 1 : 2;
  }
  return width;
}

TEST(CVIfcModelLibraryDump, RecordLabelsAlignTheColon) {
  CVIfcPipeStandard pipe;
  pipe.m_nominalSize1 = "25A";
  pipe.m_nominalNumber1 = 25;
  pipe.m_outsideDiameter1 = 34;
  pipe.m_faceToFace = 2e6;
  CVIfcDuctStandard duct;
  const struct {
    const char* name;
    std::string text;
    // Column of the colon counted from 1, in display columns and not bytes; it differs between the
    // two record kinds.
    std::size_t colon;
  } cases[] = {{"pipe", pipe.Dump(), 42}, {"duct", duct.Dump(), 43}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::istringstream lines(row.text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      const auto colon = line.find(" : ");
      ASSERT_NE(colon, std::string::npos) << line;
      // The cut includes the blank before the colon, so adding 1 gives the colon's own column.
      EXPECT_EQ(DisplayWidth(line.substr(0, colon + 1)) + 1, row.colon) << line;
      EXPECT_EQ(line[0] == ' ', count > 1) << line;
    }
    EXPECT_EQ(count, 17);
    EXPECT_NE(row.text.back(), '\n');
  }
  EXPECT_NE(pipe.Dump().find("\n 端面から端面までの距離 (Reducer, Valve) : 2e+06\n"), std::string::npos);
  EXPECT_EQ(CVIfcStandard().Dump(), "");
}

TEST(CVIfcModelLibraryDump, SmallLibraryMatchesGoldenLog) {
  const CVIfcModelLibrary library = LibraryFrom({
      "[CYLINDER]",
      "25A 34",
      "[ELBOW]",
      "LONG 90 50A 76.2 60.5",
      "SHORT 90 50A 50.8 60.5",
      "[DUCT_STRAIGHT]",
      "200x300 200.5 300.5",
  });
  std::vector<std::string> lines;
  {
    // The block ends the capture right after the dump, so the lines are copied out before log goes
    // away.
    LogCapture log;
    library.Dump();
    lines = log.Lines();
  }
  // If the golden file cannot be opened, expected stays empty and the comparison fails, since a
  // dump writes at least its headings.
  std::ifstream golden(std::filesystem::path(VARNOX_FIXTURES) / "bimexport" / "modellibrary-dump.log.golden");
  std::vector<std::string> expected;
  for (std::string line; std::getline(golden, line);) expected.push_back(line);
  EXPECT_EQ(lines, expected);
}

TEST(CVIfcModelLibraryDump, EmptyLibraryWritesOnlyHeadings) {
  // The headings come in a fixed order, pipe kinds before duct kinds, with none for materials or
  // material codes.
  LogCapture log;
  CVIfcModelLibrary().Dump();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"",
                                                   "### Read ModelLibrary ###",
                                                   "",
                                                   "### Piping ###",
                                                   "# Cylinder #",
                                                   "",
                                                   "# Flange #",
                                                   "",
                                                   "# Elbow #",
                                                   "",
                                                   "# Tee #",
                                                   "",
                                                   "# Reducer #",
                                                   "",
                                                   "# Valve #",
                                                   "",
                                                   "",
                                                   "### Duct ###",
                                                   "# Straight #",
                                                   "",
                                                   "# Elbow #",
                                                   "",
                                                   "# Hopper #",
                                                   "",
                                                   "# S Curve #",
                                                   "",
                                                   "### Read ModelLibrary End ###",
                                                   ""}));
}

}  // namespace
