// Draw points of the five duct kinds, rectangular and round, every elbow shape-code pair and both
// S-curve shapes: the triangles, read as the scene converter reads the strips, bound a closed
// solid that faces outwards, whose volume is that of the element's own dimensions; turned,
// scaled and placed far from the origin alike.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxudrawgeometry.h"
#include "platform/vxbase/vxuprojectfile.h"
#include "platform/vxbase/drawpointsolids.h"

using namespace vxbase;
using namespace drawtest;

namespace {

constexpr int kAround = 36;  // the scene converter's divisions around and along a bend
constexpr int kAlong = 18;
const double kPi = M_PI;

// Area of the 36-sided polygon inscribed in the circle of radius r.
double RingArea(double r) { return 0.5 * kAround * r * r * std::sin(2.0 * kPi / kAround); }
// Area of the polygon of n chords inscribed in the annular sector of angle theta between the radii
// R - w and R + w.
double SectorArea(double theta, double bend, double w, int n = kAlong) {
  return 0.5 * n * std::sin(theta / n) * ((bend + w) * (bend + w) - (bend - w) * (bend - w));
}

// The draw points of a duct element with the scene converter's arguments.
bool Recalc(VxmPrimitiveElement& element) {
  VxmPrimitiveElementData& data = *element.GetPrimitiveElementData();
  const VxbVector3 z(0, 0, 1);
  switch (element.GetElementType()) {
    case PRIMITIVE_DUCT_STRAIGHT:
      return static_cast<VxmPrimitiveElementDuctStraightData&>(data).RecalcDrawPointArray(true, kAround, z);
    case PRIMITIVE_DUCT_ELBOW:
      return static_cast<VxmPrimitiveElementDuctElbowData&>(data).RecalcDrawPointArray(true, kAround, kAlong, z);
    case PRIMITIVE_DUCT_HOPPER:
      return static_cast<VxmPrimitiveElementDuctHopperData&>(data).RecalcDrawPointArray(false, kAround, z);
    case PRIMITIVE_DUCT_SCURVE:
      return static_cast<VxmPrimitiveElementDuctScurveData&>(data).RecalcDrawPointArray(false, kAround, kAlong, z);
    case PRIMITIVE_DUCT_CONNECTION:
      return static_cast<VxmPrimitiveElementDuctConnectionData&>(data).RecalcDrawPointArray(true);
    default: ADD_FAILURE() << "kind " << element.GetElementType(); return false;
  }
}

struct DuctCase {
  const char* name;
  const char* tag;
  std::map<std::string, VxbVector3> vectors;
  std::map<std::string, std::string> others;
  double volume;     // of the base shape, from its dimensions
  double tolerance;  // relative
};

// A 90-degree elbow of legs 1000, half width 100 towards the bend centre, half height 50: bend
// radius 1000. Outline areas per shape-code pair (inner, outer), chords of 18 along the arcs.
DuctCase Elbow(const char* name, int inner, int outer, double area) {
  return {name,
          "ductElbow",
          {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, 100, 0}}, {"vecH", {0, 0, 50}}},
          {{"rectangular", "true"}, {"innerShape", std::to_string(inner)}, {"outerShape", std::to_string(outer)}},
          area * 100.0,
          1e-4};
}

// An S-curve whose two bends of 45 degrees have legs 500 (axis 2 twice axis 1, axis 3 = axis 1):
// bend radius 500 / tan(22.5 degrees).
const double kScurveTheta = kPi / 4.0;
const double kScurveBend = 500.0 / std::tan(kScurveTheta / 2.0);
DuctCase Scurve(const char* name, bool rectangular, int shape, double volume, double tolerance) {
  const double c = 1000.0 * std::cos(kScurveTheta), s = 1000.0 * std::sin(kScurveTheta);
  return {name,
          "ductScurve",
          {{"axis1", {500, 0, 0}},
           {"axis2", {c, s, 0}},
           {"axis3", {500, 0, 0}},
           {"vecW", {0, 100, 0}},
           {"vecH", {0, 0, rectangular ? 50.0 : 100.0}}},
          {{"rectangular", rectangular ? "true" : "false"}, {"shape", std::to_string(shape)}},
          volume,
          tolerance};
}

// The case with W and H swapped (W across the bend plane, H the half width in it, given away from
// the bend's centre).
DuctCase WAcross(DuctCase c) {
  const VxbVector3 w = c.vectors.at("vecW");
  c.vectors["vecW"] = c.vectors.at("vecH");
  c.vectors["vecH"] = -w;
  return c;
}

// The square S-curve's outline: the straight sides through the mitre points of both corners.
double SquareScurveArea() {
  const VxbVector3 a1(500, 0, 0), a2(1000 * std::cos(kScurveTheta), 1000 * std::sin(kScurveTheta), 0);
  const VxbVector3 m = a1 + a2, e = m + a1, w(0, 100, 0);
  const VxbVector3 b = Unit(Unit(a2) - Unit(a1));  // towards the first bend's centre
  const double mitre = 100.0 / std::cos(kScurveTheta / 2.0);
  const std::vector<VxbVector3> outline = {w,     a1 + mitre * b, m + mitre * b,  e + w,
                                           e - w, m - mitre * b,  a1 - mitre * b, -w};
  std::vector<std::array<double, 2>> xy;
  for (const VxbVector3& p : outline) xy.push_back({p.x, p.y});
  return std::fabs(PolygonArea(xy));
}

// The square S-curve of legs (500, 0), (500, 500), (500, 0): mitre points at both corners.
double UnfitSquareScurveArea() {
  const double m = 100.0 / std::cos(kPi / 8.0);
  const double bx = -std::sin(kPi / 8.0), by = std::cos(kPi / 8.0);  // the bisector at the first corner
  const std::vector<std::array<double, 2>> outline = {
      {0, 100},    {500 + m * bx, m * by},        {1000 + m * bx, 500 + m * by}, {1500, 600},
      {1500, 400}, {1000 - m * bx, 500 - m * by}, {500 - m * bx, -m * by},       {0, -100}};
  return std::fabs(PolygonArea(outline));
}

// A rectangular hopper along x of length 600 from the section +-w1 +-h1 to +-w2 +-h2 about
// (600, 0, 0) + deviation, whose volume is given by hand.
DuctCase Hopper(const char* name, VxbVector3 w1, VxbVector3 h1, VxbVector3 w2, VxbVector3 h2, VxbVector3 deviation,
                double volume) {
  return {
      name,
      "ductHopper",
      {{"axis", {600, 0, 0}}, {"vecDeviation", deviation}, {"vecW1", w1}, {"vecH1", h1}, {"vecW2", w2}, {"vecH2", h2}},
      {{"rectangular", "true"}},
      volume,
      1e-5};
}

const std::vector<DuctCase>& DuctCases() {
  const double quarter = kPi / 2.0;
  // the quarter sector of radius r about a corner, in chords of the square-corner elbow's outer
  // wall: 0, 2, 3, ..., 16, 18 eighteenths of the bend
  const double cornerSector = 0.5 * 200.0 * 200.0 * (2.0 * std::sin(quarter / 9.0) + 14.0 * std::sin(quarter / 18.0));
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const double hull = 100.0 * (80000.0 + 16.0 * 20000.0 * std::cos(kPi / 12) * c * std::sin(kPi / 4));
  static const std::vector<DuctCase> cases = {
      {"rectangular straight",
       "ductStraight",
       {{"axis", {1000, 0, 0}}, {"vecW", {0, 100, 0}}, {"vecH", {0, 0, 50}}},
       {{"rectangular", "true"}},
       1000.0 * 200.0 * 100.0,
       1e-5},
      {"round straight: radius |W|",
       "ductStraight",
       {{"axis", {1000, 0, 0}}, {"vecW", {0, 150, 0}}, {"vecH", {0, 0, 150}}},
       {{"rectangular", "false"}},
       RingArea(150) * 1000.0,
       1e-5},
      Elbow("elbow (0, 0): both walls arcs", 0, 0, SectorArea(quarter, 1000, 100)),
      Elbow("elbow (0, 1): square outer corner", 0, 1,
            1100.0 * 1100.0 - 0.5 * kAlong * 900.0 * 900.0 * std::sin(quarter / kAlong)),
      Elbow("elbow (1, 0): square inner corner, outer arc of 2w about it", 1, 0, 2.0 * 900.0 * 200.0 + cornerSector),
      Elbow("elbow (1, 1): both corners square", 1, 1, 1100.0 * 1100.0 - 900.0 * 900.0),
      Elbow("elbow (2, 0): inner chamfer, outer arc", 2, 0,
            0.5 * kAlong * 1100.0 * 1100.0 * std::sin(quarter / kAlong) - 0.5 * 900.0 * 900.0),
      Elbow("elbow (2, 1): inner chamfer, square outer corner", 2, 1, 1100.0 * 1100.0 - 0.5 * 900.0 * 900.0),
      {"elbow of 60 degrees (0, 0)",
       "ductElbow",
       {{"axis1", {1000, 0, 0}},
        {"axis2", {500, 1000 * std::sin(kPi / 3), 0}},
        {"vecW", {0, 100, 0}},
        {"vecH", {0, 0, 50}}},
       {{"rectangular", "true"}, {"innerShape", "0"}, {"outerShape", "0"}},
       SectorArea(kPi / 3, 1000.0 / std::tan(kPi / 6), 100) * 100.0,
       1e-4},
      // a round elbow: the ring swept along the chords of the bend
      {"round elbow",
       "ductElbow",
       {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, 100, 0}}, {"vecH", {0, 0, 100}}},
       {{"rectangular", "false"}, {"innerShape", "0"}, {"outerShape", "0"}},
       RingArea(100) * 1000.0 * kAlong * std::sin(quarter / kAlong),
       1e-4},
      // prismatoid: L / 6 (S1 + 4 Sm + S2) of the sections 400 x 200, 300 x 180 (middle), 200 x 160
      {"rectangular hopper with a deviation",
       "ductHopper",
       {{"axis", {600, 0, 0}},
        {"vecDeviation", {0, 50, 0}},
        {"vecW1", {0, 200, 0}},
        {"vecH1", {0, 0, 100}},
        {"vecW2", {0, 100, 0}},
        {"vecH2", {0, 0, 80}}},
       {{"rectangular", "true"}},
       600.0 / 6.0 * (80000.0 + 4.0 * 54000.0 + 32000.0),
       1e-5},
      {"round hopper with a deviation",
       "ductHopper",
       {{"axis", {600, 0, 0}},
        {"vecDeviation", {0, 0, 30}},
        {"vecW1", {0, 200, 0}},
        {"vecH1", {0, 0, 200}},
        {"vecW2", {0, 120, 0}},
        {"vecH2", {0, 0, 120}}},
       {{"rectangular", "false"}},
       RingArea(1.0) * 600.0 / 3.0 * (200.0 * 200.0 + 200.0 * 120.0 + 120.0 * 120.0),
       1e-5},
      // Far sections turned against the near one: each near corner joins the far corner it faces, so a
      // turn by a quarter or a half, or a far section whose W runs the other way, is the prismatoid
      // L / 6 (S1 + 4 Sm + S2) of the sections 400 x 200 and 300 x 160 laid alike. Squares of 200
      // turned by 30 degrees: the convex hull, whose middle section is the octagon of the midpoints of
      // its eight side edges (alternately r cos 15 and r cos 30 from the axis, 45 degrees apart, r^2 =
      // 20000): Sm = 4 r^2 cos 15 cos 30 sin 45. A deviation shears the solid, which keeps its volume.
      Hopper("hopper turned by 90 degrees", {0, 200, 0}, {0, 0, 100}, {0, 0, 150}, {0, -80, 0}, {},
             100.0 * (80000.0 + 4.0 * 280.0 * 250.0 + 48000.0)),
      Hopper("hopper turned by 180 degrees", {0, 200, 0}, {0, 0, 100}, {0, -150, 0}, {0, 0, -80}, {0, 30, 0},
             100.0 * (80000.0 + 4.0 * 350.0 * 180.0 + 48000.0)),
      Hopper("hopper whose far W runs the other way", {0, 200, 0}, {0, 0, 100}, {0, -150, 0}, {0, 0, 80}, {},
             100.0 * (80000.0 + 4.0 * 350.0 * 180.0 + 48000.0)),
      Hopper("square hopper turned by 30 degrees", {0, 100, 0}, {0, 0, 100}, {0, 100 * c, 100 * s},
             {0, -100 * s, 100 * c}, {}, hull),
      Hopper("square hopper turned by -30 degrees", {0, 100, 0}, {0, 0, 100}, {0, 100 * c, -100 * s},
             {0, 100 * s, 100 * c}, {}, hull),
      Hopper("square hopper turned by 30 degrees with a deviation", {0, 100, 0}, {0, 0, 100}, {0, 100 * c, 100 * s},
             {0, -100 * s, 100 * c}, {0, 40, -70}, hull),
      Scurve("S-curve of arcs", true, 0, 2.0 * SectorArea(kScurveTheta, kScurveBend, 100) * 100.0, 1e-4),
      Scurve("S-curve of square corners", true, 1, SquareScurveArea() * 100.0, 1e-4),
      Scurve("round S-curve", false, 0, 2.0 * RingArea(100) * kScurveBend * kAlong * std::sin(kScurveTheta / kAlong),
             1e-4),
      // Legs that do not fit two tangent arcs (axis 2 not twice axis 1): the first bend runs from the
      // origin along axis 1 to the middle of the S, (750, 250), the second mirrors it; no jump, no
      // fold between the two (guards the S-curve's inward triangles).
      {"S-curve whose legs do not fit two arcs",
       "ductScurve",
       {{"axis1", {500, 0, 0}},
        {"axis2", {500, 500, 0}},
        {"axis3", {500, 0, 0}},
        {"vecW", {0, 100, 0}},
        {"vecH", {0, 0, 50}}},
       {{"rectangular", "true"}, {"shape", "0"}},
       2.0 * SectorArea(2.0 * std::atan2(250.0, 750.0), (750.0 * 750.0 + 250.0 * 250.0) / 500.0, 100) * 100.0,
       1e-4},
      {"round S-curve whose legs do not fit two arcs",
       "ductScurve",
       {{"axis1", {500, 0, 0}},
        {"axis2", {500, 500, 0}},
        {"axis3", {500, 0, 0}},
        {"vecW", {0, 100, 0}},
        {"vecH", {0, 0, 100}}},
       {{"rectangular", "false"}, {"shape", "0"}},
       2.0 * RingArea(100) * (750.0 * 750.0 + 250.0 * 250.0) / 500.0 * kAlong *
           std::sin(2.0 * std::atan2(250.0, 750.0) / kAlong),
       1e-4},
      {"square S-curve whose legs do not fit two arcs",
       "ductScurve",
       {{"axis1", {500, 0, 0}},
        {"axis2", {500, 500, 0}},
        {"axis3", {500, 0, 0}},
        {"vecW", {0, 100, 0}},
        {"vecH", {0, 0, 50}}},
       {{"rectangular", "true"}, {"shape", "1"}},
       UnfitSquareScurveArea() * 100.0,
       1e-4},
      // W given away from the bend's centre: the same duct
      {"elbow (0, 0) with W away from the bend centre",
       "ductElbow",
       {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, -100, 0}}, {"vecH", {0, 0, -50}}},
       {{"rectangular", "true"}, {"innerShape", "0"}, {"outerShape", "0"}},
       SectorArea(quarter, 1000, 100) * 100.0,
       1e-4},
      // W across the bend plane and H in it: the section is +-W +-H all the same, its width in the
      // plane 2|H| (a flat sheet when only |W| was laid into the plane)
      WAcross(Elbow("elbow (0, 0) with W across the bend plane", 0, 0, SectorArea(quarter, 1000, 100))),
      WAcross(Elbow("elbow (1, 1) with W across the bend plane", 1, 1, 1100.0 * 1100.0 - 900.0 * 900.0)),
      WAcross(Scurve("S-curve of arcs with W across the bend plane", true, 0,
                     2.0 * SectorArea(kScurveTheta, kScurveBend, 100) * 100.0, 1e-4)),
      WAcross(
          Scurve("S-curve of square corners with W across the bend plane", true, 1, SquareScurveArea() * 100.0, 1e-4)),
      {"connection",
       "ductConnection",
       {{"axis1", {400, 0, 0}}, {"axis2", {0, 300, 0}}, {"axis3", {0, 0, 200}}},
       {{"rectangular", "true"}},
       400.0 * 300.0 * 200.0,
       1e-5},
  };
  return cases;
}

}  // namespace

TEST(DuctDrawPoints, ClosedOutwardSolidsOfTheElementsVolume) {
  for (const Placement& at : Placements()) {
    for (const DuctCase& c : DuctCases()) {
      SCOPED_TRACE(std::string(c.name) + ", " + at.name);
      VxmFiles files;
      ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(ModelXml(3, ElementXml(c.tag, c.vectors, c.others, at)),
                                                       "duct.xml", files));
      VxmPrimitiveElement& element = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray()[0];
      ASSERT_TRUE(Recalc(element));
      const auto& data = static_cast<const VxmPrimitiveElementArrayData&>(*element.GetPrimitiveElementData());
      ASSERT_EQ(data.GetPointArray().size(), data.GetNormalArray().size());
      for (size_t i = 0; i < data.GetPointArray().size(); ++i)
        ASSERT_EQ(data.GetPointArray()[i].size(), data.GetNormalArray()[i].size()) << "array " << i;
      const Solid solid = SolidOf(TrianglesOf(data.GetPointArray(), data.GetNormalArray(), false, at.position));
      const double volume = c.volume * at.scale * at.scale * at.scale;
      // single-precision draw points: every coordinate within half a float step of the position
      const double rounding = solid.area * 0.5 * 1.2e-7 * (at.position.Length() + 3000.0 * at.scale);
      EXPECT_NEAR(solid.volume, volume, c.tolerance * volume + rounding);
      EXPECT_LT(solid.openness, 1e-5) << "the surface does not close";
      EXPECT_EQ(solid.inwardTriangles, 0);
      EXPECT_EQ(solid.unitNormalFaults, 0);
    }
  }
}

// What gives no solid gives no draw points: a bend radius below the half width, legs that double
// back, a zero section vector, a zero axis.
TEST(DuctDrawPoints, NoBendNoDrawPoints) {
  const std::string rows[] = {
      R"(<ductElbow id="1" refPoint="0 0 0" axis1="100 0 0" axis2="0 100 0" vecW="0 150 0" vecH="0 0 50" rectangular="true" innerShape="0" outerShape="0"/>)",
      R"(<ductElbow id="1" refPoint="0 0 0" axis1="100 0 0" axis2="-100 0 0" vecW="0 10 0" vecH="0 0 50" rectangular="true" innerShape="0" outerShape="0"/>)",
      R"(<ductElbow id="1" refPoint="0 0 0" axis1="100 0 0" axis2="0 100 0" vecW="0 0 0" vecH="0 0 50" rectangular="false" innerShape="0" outerShape="0"/>)",
      R"(<ductScurve id="1" refPoint="0 0 0" axis1="100 0 0" axis2="200 0 0" axis3="100 0 0" vecW="0 10 0" vecH="0 0 10" rectangular="true" shape="0"/>)",
      R"(<ductStraight id="1" refPoint="0 0 0" axis="0 0 0" vecW="0 10 0" vecH="0 0 10" rectangular="false"/>)",
      R"(<ductHopper id="1" refPoint="0 0 0" axis="0 0 0" vecDeviation="0 0 0" vecW1="0 10 0" vecH1="0 0 10" vecW2="0 10 0" vecH2="0 0 10" rectangular="true"/>)",
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(ModelXml(3, row), "duct.xml", files));
    VxmPrimitiveElement& element = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray()[0];
    EXPECT_FALSE(Recalc(element));
    EXPECT_TRUE(
        static_cast<const VxmPrimitiveElementArrayData&>(*element.GetPrimitiveElementData()).GetPointArray().empty());
  }
}

// A hopper side that is not flat (a far section turned against the near one) is two triangles,
// each with the normal of its own plane at its corners, not one normal for both; flat sides and
// the end sections keep their plane's normal. A short hopper turned by 45 degrees twists its
// sides so far that a triangle faced away from the side's one normal, and the hopper got no draw
// points.
TEST(DuctDrawPoints, HopperTrianglesCarryTheirOwnNormals) {
  const double c = 100.0 * std::cos(kPi / 6.0), s = 100.0 * std::sin(kPi / 6.0), q = 100.0 * std::sqrt(0.5);
  const struct {
    const char* name;
    double length;
    VxbVector3 w2, h2;
  } rows[] = {
      {"turned by 30 degrees", 600, {0, c, s}, {0, -s, c}},
      {"turned by -30 degrees", 600, {0, c, -s}, {0, s, c}},
      {"2 mm long, turned by 45 degrees", 2, {0, q, q}, {0, -0.5 * q, 0.5 * q}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::map<std::string, VxbVector3> vectors = {
        {"axis", {row.length, 0, 0}}, {"vecDeviation", {}}, {"vecW1", {0, 100, 0}},
        {"vecH1", {0, 0, 100}},       {"vecW2", row.w2},    {"vecH2", row.h2}};
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(
        ModelXml(3, ElementXml("ductHopper", vectors, {{"rectangular", "true"}}, Placements().front())), "duct.xml",
        files));
    VxmPrimitiveElement& element = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray()[0];
    ASSERT_TRUE(Recalc(element));
    const auto& data = static_cast<const VxmPrimitiveElementArrayData&>(*element.GetPrimitiveElementData());
    int twisted = 0;
    for (const Triangle& t : TrianglesOf(data.GetPointArray(), data.GetNormalArray(), false, {})) {
      const VxbVector3 own = Unit((t.p[1] - t.p[0]) * (t.p[2] - t.p[0]));
      if (std::fabs(own.x) > 1e-3 && std::fabs(own.x) < 1.0 - 1e-3) ++twisted;  // neither side nor end section
      for (const VxbVector3& n : t.n) EXPECT_GT(Dot(n, own), 1.0 - 1e-5) << "a normal off its triangle's plane";
    }
    EXPECT_GT(twisted, 0);
  }
}
