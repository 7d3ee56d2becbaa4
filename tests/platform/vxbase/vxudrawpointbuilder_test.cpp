// The draw points of the pipe kinds and the geometry they share: ring frames, the tangent arc,
// the reducer's offset, flat faces as strips and fans, and recomputation.
#include "platform/vxbase/vxudrawpointbuilder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementcylinder.h"
#include "platform/vxbase/vxmprimitiveelementflange.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprojectfile.h"

using namespace vxbase;

namespace {

void ExpectNear(const VxbVector3& a, const VxbVector3& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Area of the triangles of one array (strip or fan order) with their orientation along `normal`:
// positive area for a triangle that faces the normal, negative for one that faces away.
double SignedArea(const VxmFloatArray& p, bool fan, const VxbVector3& normal) {
  auto at = [&](size_t i) { return VxbVector3(p[3 * i], p[3 * i + 1], p[3 * i + 2]); };
  double area = 0.0;
  const size_t n = p.size() / 3;
  for (size_t k = 0; k + 2 < n; ++k) {
    const size_t a = fan ? 0 : k;
    const size_t b = fan ? k + 1 : (k % 2 == 0 ? k + 1 : k + 2);
    const size_t c = fan ? k + 2 : (k % 2 == 0 ? k + 2 : k + 1);
    area += 0.5 * Dot((at(b) - at(a)) * (at(c) - at(a)), normal);
  }
  return area;
}

}  // namespace

TEST(VxuDrawGeometry, RingFrameAcrossEveryAxis) {
  struct Row {
    const char* name;
    VxbVector3 axis;
    VxbVector3 u;  // expected start of the ring
  };
  const Row rows[] = {
      {"across the reference", {1, 0, 0}, {0, 0, 1}},
      {"oblique: the reference without its part along the axis", {0, 0.6, 0.8}, {0, -0.8, 0.6}},
      {"along the reference: the smallest component's axis", {0, 0, 1}, {1, 0, 0}},
      {"against the reference", {0, 0, -1}, {1, 0, 0}},
      {"nearly along the reference: the same fallback", Unit({1e-6, 0, 1}), {0, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const VxuRingFrame frame = CalcRingFrame(row.axis, {0, 0, 1});
    ExpectNear(frame.u, row.u, 1e-9);
    ExpectNear(frame.v, row.axis * frame.u, 1e-12);
    EXPECT_NEAR(frame.u.Length(), 1.0, 1e-12);
    EXPECT_NEAR(Dot(frame.u, row.axis), 0.0, 1e-12);
    // the ring closes on its first point bit for bit
    EXPECT_EQ(CalcRingPoint({1, 2, 3}, frame, 5.0, 36, 36), CalcRingPoint({1, 2, 3}, frame, 5.0, 0, 36));
  }
}

TEST(VxuDrawGeometry, TangentArcAndReducerOffset) {
  const auto arc = CalcTangentArc({100, 0, 0}, {0, 100, 0});
  ASSERT_TRUE(arc);
  ExpectNear(arc->centre, {0, 100, 0});
  EXPECT_NEAR(arc->radius, 100.0, 1e-12);
  ExpectNear(arc->PointAt(0.0), {0, 0, 0}, 1e-12);
  ExpectNear(arc->PointAt(arc->angle), {100, 100, 0}, 1e-12);  // the end of both legs
  ExpectNear(arc->TangentAt(0.0), {1, 0, 0});
  ExpectNear(arc->TangentAt(arc->angle), {0, 1, 0}, 1e-12);
  struct Row {
    const char* name;
    VxbVector3 leg1, leg2;
  };
  for (const Row& row : {Row{"straight on", {100, 0, 0}, {50, 0, 0}}, Row{"doubling back", {100, 0, 0}, {-100, 0, 0}},
                         Row{"zero leg", {0, 0, 0}, {0, 100, 0}}, Row{"overflowing", {1e308, 0, 0}, {0, 1e308, 0}}}) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(CalcTangentArc(row.leg1, row.leg2));
  }
  ExpectNear(CalcReducerOffset({0, 1, 0}, 50, 25, false), {0, 25, 0});
  ExpectNear(CalcReducerOffset({0, 1, 0}, 50, 25, true), {0, 0, 0});
}

// A flat convex polygon given either way round becomes a strip or a fan whose triangles all face
// the outward side and cover the polygon once.
TEST(VxuDrawPointBuilder, FlatFacesFaceOutwardAndCoverThePolygon) {
  // a regular hexagon of side 1 in the plane z = 2, area 3 sqrt(3) / 2
  std::vector<VxbVector3> hexagon;
  for (int k = 0; k < 6; ++k) hexagon.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 2.0});
  std::vector<VxbVector3> reversed(hexagon.rbegin(), hexagon.rend());
  const double area = 3.0 * std::sqrt(3.0) / 2.0;
  for (const auto& polygon : {hexagon, reversed}) {
    for (bool fan : {false, true}) {
      for (double side : {1.0, -1.0}) {
        SCOPED_TRACE(std::string(fan ? "fan" : "strip") + (side > 0 ? " facing +z" : " facing -z"));
        VxuDrawPointBuilder builder(VxbCoord3(10, 0, 0));
        if (fan)
          builder.AddFlatFan(polygon, {0, 0, side});
        else
          builder.AddFlatStrip(polygon, {0, 0, side});
        ASSERT_EQ(builder.Points().size(), 1u);
        const VxmFloatArray& p = builder.Points()[0];
        ASSERT_EQ(p.size(), 18u);
        EXPECT_EQ(p[0], static_cast<float>(10.0 + polygon[0].x));  // the origin added, the first point kept first
        EXPECT_NEAR(SignedArea(p, fan, {0, 0, side}), area, 1e-5);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(builder.Normals()[0][3 * i + 2], static_cast<float>(side));
      }
    }
  }
}

// Every kind's arrays recomputed: a second call gives the same arrays, never appended ones; an
// element without a usable axis gets empty arrays and false.
TEST(VxuDrawPointBuilder, RecomputingGivesTheSameArrays) {
  const char kModel[] = R"(<primitiveFile formatVersion="1"><model kind="3"><group number="1">
    <cylinder id="1" refPoint="1 2 3" axis="0 0 100" radius="10"/>
    <flange id="2" refPoint="0 0 0" axis="20 0 0" radius="105" width="5" connection1="-1" connection2="-1"/>
    <elbow id="3" refPoint="0 0 0" axis1="100 0 0" axis2="0 100 0" radius="10" majorRadius="100"/>
    <tee id="4" refPoint="0 0 0" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="50" radius3="30"/>
    <box id="5" refPoint="0 0 0" axis1="10 0 0" axis2="0 20 0" axis3="0 0 30"/>
    <reducer id="6" refPoint="0 0 0" axis="0 120 0" deviation="0 0 1" radius1="50" radius2="25" concentric="false"/>
    <valve id="7" refPoint="0 0 0" axis1="100 0 0" axis2="100 0 0" axisHandle="0 0 200" radius="30" radiusHandle="80"/>
    <cylinder id="8" refPoint="1 2 3" axis="0 0 0" radius="10"/>
    <elbow id="9" refPoint="0 0 0" axis1="100 0 0" axis2="-100 0 0" radius="10" majorRadius="100"/>
  </group></model></primitiveFile>)";
  VxmFiles files;
  ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(kModel, "kinds.xml", files));
  auto& elements = files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray();
  const VxbVector3 z(0, 0, 1);
  // Every call's arrays flattened: points, then normals.
  auto arrays = [&](VxmPrimitiveElement& element, bool& result) {
    VxmPrimitiveElementData& data = *element.GetPrimitiveElementData();
    VxmFloatArrayList all;
    auto add = [&](const VxmFloatArrayList& list) { all.insert(all.end(), list.begin(), list.end()); };
    switch (element.GetElementType()) {
      case PRIMITIVE_CYLINDER: {
        auto& d = static_cast<VxmPrimitiveElementCylinderData&>(data);
        result = d.RecalcDrawPointArray(true, 36, z, false);
        all = {d.GetPointArray(), d.GetNormalArray(), d.GetTexCoordArray()};
        break;
      }
      case PRIMITIVE_FLANGE: {
        auto& d = static_cast<VxmPrimitiveElementFlangeData&>(data);
        result = d.RecalcDrawPointArray(true, 36, z, false);
        add(d.GetFanPointArray()), add(d.GetFanNormalArray()), add(d.GetStripPointArray()),
            add(d.GetStripNormalArray());
        break;
      }
      case PRIMITIVE_ELBOW: {
        auto& d = static_cast<VxmPrimitiveElementElbowData&>(data);
        result = d.RecalcDrawPointArray(true, 36, 18, z, false);
        add(d.GetPointArray()), add(d.GetNormalArray());
        break;
      }
      case PRIMITIVE_TEE: {
        auto& d = static_cast<VxmPrimitiveElementTeeData&>(data);
        result = d.RecalcDrawPointArray(true, 36, z, false);
        add(d.GetPointArray()), add(d.GetNormalArray());
        break;
      }
      case PRIMITIVE_BOX: {
        auto& d = static_cast<VxmPrimitiveElementBoxData&>(data);
        result = d.RecalcDrawPointArray(true, false);
        add(d.GetPointArray()), add(d.GetNormalArray());
        break;
      }
      case PRIMITIVE_REDUCER: {
        auto& d = static_cast<VxmPrimitiveElementReducerData&>(data);
        result = d.RecalcDrawPointArray(true, 36, z, false);
        all = {d.GetPointArray(), d.GetNormalArray()};
        break;
      }
      case PRIMITIVE_VALVE: {
        auto& d = static_cast<VxmPrimitiveElementValveData&>(data);
        result = d.RecalcDrawPointArray(true, 36, z, false);
        add(d.GetPointArray()), add(d.GetNormalArray());
        break;
      }
      default: ADD_FAILURE() << "kind " << element.GetElementType();
    }
    return all;
  };
  struct Row {
    size_t element;
    bool result;
    size_t floats;  // points and normals of every array, three floats each
  };
  const Row rows[] = {
      {0, true, 2 * 3 * 74 + 2 * 74},  // with two texture floats per draw point
      {1, true, 2 * 3 * (2 * 76 + 2 * 74)},
      {2, true, 2 * 3 * 18 * 74},
      {3, true, 2 * 3 * 2 * 74},
      {4, true, 2 * 3 * 24},
      {5, true, 2 * 3 * 74},
      {6, true, 2 * 3 * 3 * (36 * 3 + 38)},
      {7, false, 0},
      {8, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("element " + std::to_string(row.element + 1));
    bool first = false, second = false;
    const VxmFloatArrayList once = arrays(*elements[row.element], first);
    const VxmFloatArrayList twice = arrays(*elements[row.element], second);
    EXPECT_EQ(first, row.result);
    EXPECT_EQ(second, row.result);
    EXPECT_EQ(once, twice);
    size_t floats = 0;
    for (const VxmFloatArray& a : twice) floats += a.size();
    EXPECT_EQ(floats, row.floats);
  }
}

// The flange's discs follow its connections: both ends when neither is connected, else the connected ends.
TEST(VxuDrawPointBuilder, FlangeDiscsByConnection) {
  struct Row {
    const char* name;
    int c1, c2;
    std::vector<float> faceX;  // x of each fan's centre, in order
  };
  const Row rows[] = {
      {"neither connected", -1, -1, {0, 5, 15, 20}},
      {"end 2 connected", -1, 0, {15, 20}},
      {"end 1 connected", 0, -1, {0, 5}},
      {"both connected", 3, 4, {0, 5, 15, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VxmFiles files;
    const std::string xml =
        "<primitiveFile formatVersion=\"1\"><model kind=\"3\"><group number=\"1\"><flange id=\"1\" "
        "refPoint=\"0 0 0\" axis=\"20 0 0\" radius=\"105\" width=\"5\" connection1=\"" +
        std::to_string(row.c1) + "\" connection2=\"" + std::to_string(row.c2) + "\"/></group></model></primitiveFile>";
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(xml, "flange.xml", files));
    auto& data = static_cast<VxmPrimitiveElementFlangeData&>(
        *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementArray()[0]->GetPrimitiveElementData());
    ASSERT_TRUE(data.RecalcDrawPointArray(true, 36, {0, 0, 1}, false));
    std::vector<float> faceX;
    for (const VxmFloatArray& fan : data.GetFanPointArray()) faceX.push_back(fan[0]);
    EXPECT_EQ(faceX, row.faceX);
    EXPECT_EQ(data.GetStripPointArray().size(), row.faceX.size() / 2);
  }
}
