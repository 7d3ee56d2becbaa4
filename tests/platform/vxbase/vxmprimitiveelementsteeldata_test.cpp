// Faces of the steel members from their section loops: side rectangles and end caps, read as the
// scene converter fans them, bound a closed solid facing outwards whose volume is the section's
// area (holes taken off) times the length; turned, scaled and placed far from the origin alike.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitiveelementsteeldata.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprojectfile.h"
#include "platform/vxbase/drawpointsolids.h"

using namespace vxbase;
using namespace drawtest;

namespace {

using Loop = std::vector<std::array<double, 2>>;

struct SteelCase {
  const char* name;
  const char* tag;
  std::vector<Loop> loops;  // the outline first, then the holes
  std::map<std::string, std::string> sizes;
};

// The sections of tests/fixtures/sceneexport/all-kinds/structure_system.xml: outlines not convex,
// holes, a loop that repeats its first point, loops given either way round.
const std::vector<SteelCase>& SteelCases() {
  static const std::vector<SteelCase> cases = {
      {"custom with two holes",
       "steelCustom",
       {{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}},
        {{-50, -50}, {-50, 0}, {0, 0}, {0, -50}},
        {{20, 20}, {60, 20}, {60, 60}}},
       {}},
      {"H section",
       "steelHSection",
       {{{-100, -50},
         {-92, -50},
         {-92, -3},
         {92, -3},
         {92, -50},
         {100, -50},
         {100, 50},
         {92, 50},
         {92, 3},
         {-92, 3},
         {-92, 50},
         {-100, 50}}},
       {{"b", "100"}, {"h", "200"}, {"t1", "6"}, {"t2", "8"}}},
      {"T section",
       "steelTSection",
       {{{-75, -75}, {75, -75}, {75, -65}, {3.5, -65}, {3.5, 75}, {-3.5, 75}, {-3.5, -65}, {-75, -65}}},
       {{"b", "150"}, {"h", "150"}, {"t1", "7"}, {"t2", "10"}, {"tSectionShift", "1000"}}},
      {"angle, clockwise",
       "steelAngle",
       {{{-50, -50}, {-50, 50}, {-40, 50}, {-40, -40}, {50, -40}, {50, -50}}},
       {{"a", "100"}, {"b", "100"}, {"t1", "10"}, {"t2", "10"}}},
      {"channel, first point repeated",
       "steelChannel",
       {{{-75, -37.5},
         {-75, 37.5},
         {-65, 37.5},
         {-65, -31},
         {65, -31},
         {65, 37.5},
         {75, 37.5},
         {75, -37.5},
         {-75, -37.5}}},
       {{"b", "75"}, {"h", "150"}, {"t1", "6.5"}, {"t2", "10"}}},
      {"square pipe",
       "steelSquarePipe",
       {{{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, {{-45, -45}, {-45, 45}, {45, 45}, {45, -45}}},
       {{"a", "100"}, {"b", "100"}, {"t", "5"}}},
      {"round pipe",
       "steelRoundPipe",
       {{{50, 0},
         {35.355, 35.355},
         {0, 50},
         {-35.355, 35.355},
         {-50, 0},
         {-35.355, -35.355},
         {0, -50},
         {35.355, -35.355}},
        {{45, 0}, {31.82, 31.82}, {0, 45}, {-31.82, 31.82}, {-45, 0}, {-31.82, -31.82}, {0, -45}, {31.82, -31.82}}},
       {}},
  };
  return cases;
}

std::string LoopsXml(const std::vector<Loop>& loops, double scale) {
  std::string xml;
  for (const Loop& loop : loops) {
    std::string uv;
    for (const auto& p : loop)
      uv += (uv.empty() ? "" : " ") + std::to_string(p[0] * scale) + " " + std::to_string(p[1] * scale);
    xml += "<loop uv=\"" + uv + "\"/>";
  }
  return xml;
}

}  // namespace

TEST(SteelFaces, ClosedOutwardSolidsOfSectionTimesLength) {
  for (const Placement& at : Placements()) {
    for (const SteelCase& c : SteelCases()) {
      SCOPED_TRACE(std::string(c.name) + ", " + at.name);
      std::map<std::string, std::string> others = c.sizes;
      others["length"] = std::to_string(1000.0 * at.scale);
      // the frame turned, not scaled: loops and length carry the scale
      const Placement frame{at.name, at.axis, at.degrees, 1.0, at.position};
      const std::string xml = ModelXml(
          2, ElementXml(c.tag, {{"dirU", {1, 0, 0}}, {"dirV", {0, 1, 0}}}, others, frame, LoopsXml(c.loops, at.scale)));
      VxmFiles files;
      ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(xml, "steel.xml", files));
      VxmPrimitiveElementSteel& member = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementSteelArray()[0];
      const auto& data = static_cast<const VxmPrimitiveElementSteelData&>(*member.GetPrimitiveElementData());
      ASSERT_EQ(data.GetPointArray().size(), data.GetNormalArray().size());
      double section = std::fabs(PolygonArea(c.loops[0]));
      for (size_t i = 1; i < c.loops.size(); ++i) section -= std::fabs(PolygonArea(c.loops[i]));
      const double volume = section * 1000.0 * at.scale * at.scale * at.scale;
      const Solid solid = SolidOf(TrianglesOf(data.GetPointArray(), data.GetNormalArray(), true, at.position));
      const double rounding = solid.area * 0.5 * 1.2e-7 * (at.position.Length() + 1000.0 * at.scale);
      EXPECT_NEAR(solid.volume, volume, 1e-5 * volume + rounding);
      EXPECT_LT(solid.openness, 1e-5) << "the surface does not close";
      EXPECT_EQ(solid.inwardTriangles, 0);
      EXPECT_EQ(solid.unitNormalFaults, 0);
      // every face a side rectangle (4 points) or a convex piece of a cap
      for (const VxmFloatArray& face : data.GetPointArray()) EXPECT_GE(face.size(), 9u);
    }
  }
}

// The largest sections drawn, 2048 points (a fine round pipe; a comb of 511 teeth, the worst
// shape for cutting ears), are cut in well under a second; one of more points is not drawn at
// all, rather than taking minutes (the cut grows with the square of the points).
TEST(SteelFaces, LargestSectionIsCutQuicklyAndALargerOneNotAtAll) {
  struct Row {
    const char* name;
    std::vector<Loop> loops;
    bool drawn;
  };
  std::vector<Row> rows;
  for (const int points : {1024, 1025}) {
    std::vector<Loop> loops(2);
    for (int k = 0; k < points; ++k) {
      const double a = 2.0 * M_PI * k / points;
      loops[0].push_back({100 * std::cos(a), 100 * std::sin(a)});
      loops[1].push_back({90 * std::cos(-a), 90 * std::sin(-a)});
    }
    rows.push_back({points == 1024 ? "round pipe of 2048 points" : "round pipe of 2050 points", loops, points == 1024});
  }
  Loop comb = {{0, 0}, {4.0 * 511, 0}, {4.0 * 511, 100}};
  for (int i = 510; i >= 0; --i) {
    for (const auto& p :
         {std::array<double, 2>{4.0 * i + 3, 100}, {4.0 * i + 3, 10}, {4.0 * i + 1, 10}, {4.0 * i + 1, 100}})
      comb.push_back(p);
  }
  comb.push_back({0, 100});
  rows.push_back({"comb of 2048 points", {comb}, true});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Loop>& loops = row.loops;
    const Placement here{"here", {0, 0, 1}, 0.0, 1.0, {0, 0, 0}};
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(
        ModelXml(2, ElementXml("steelRoundPipe", {{"dirU", {1, 0, 0}}, {"dirV", {0, 1, 0}}}, {{"length", "500"}}, here,
                               LoopsXml(loops, 1.0))),
        "steel.xml", files));
    VxmPrimitiveElementSteel& member = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementSteelArray()[0];
    const auto start = std::chrono::steady_clock::now();
    const auto& data = static_cast<const VxmPrimitiveElementSteelData&>(*member.GetPrimitiveElementData());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    if (!row.drawn) {
      EXPECT_TRUE(data.GetPointArray().empty());
      continue;
    }
    double section = std::fabs(PolygonArea(loops[0]));
    for (size_t i = 1; i < loops.size(); ++i) section -= std::fabs(PolygonArea(loops[i]));
    const Solid solid = SolidOf(TrianglesOf(data.GetPointArray(), data.GetNormalArray(), true, {}));
    EXPECT_NEAR(solid.volume, section * 500.0, 1e-5 * section * 500.0);
    EXPECT_EQ(solid.inwardTriangles, 0);
  }
}

// A member without a usable frame, length or outline has no faces: DirU along DirV, a zero
// length, an outline whose points lie on one line (as bimexport, which gives it no shape).
TEST(SteelFaces, NoFrameNoFaces) {
  const std::string rows[] = {
      R"(<steelFlat id="1" refPoint="0 0 0" dirU="1 0 0" dirV="2 0 0" length="100" w="10" t="2"><loop uv="0 0 1 0 1 1"/></steelFlat>)",
      R"(<steelFlat id="1" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="0" w="10" t="2"><loop uv="0 0 1 0 1 1"/></steelFlat>)",
      R"(<steelCustom id="1" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="100"><loop uv="0 0 5 0 10 0"/></steelCustom>)",
      R"(<steelCustom id="1" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="100"><loop uv="0 0 10 10 30 30 20 20"/></steelCustom>)",
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(ModelXml(2, row), "steel.xml", files));
    VxmPrimitiveElementSteel& member = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementSteelArray()[0];
    EXPECT_TRUE(
        static_cast<const VxmPrimitiveElementSteelData&>(*member.GetPrimitiveElementData()).GetPointArray().empty());
  }
}

// A hole whose points lie on one line (or in one point) has no area: the member gets exactly the
// faces it has without that hole (as bimexport, which leaves such a hole out), not walls of no
// thickness inside the solid.
TEST(SteelFaces, HoleWithoutAreaIsLeftOut) {
  const auto faces = [](const std::string& holes) {
    VxmFiles files;
    EXPECT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(
        ModelXml(2, R"(<steelCustom id="1" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="100">)"
                    R"(<loop uv="0 0 100 0 100 100 0 100"/>)" +
                        holes + "</steelCustom>"),
        "steel.xml", files));
    VxmPrimitiveElementSteel& member = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementSteelArray()[0];
    return static_cast<const VxmPrimitiveElementSteelData&>(*member.GetPrimitiveElementData()).GetPointArray();
  };
  const std::string sound = R"(<loop uv="20 20 20 40 40 40 40 20"/>)";
  struct Row {
    const char* name;
    std::string holes;
    std::string sameAs;  // the holes it is drawn as
  };
  const Row rows[] = {
      {"a hole on a slant", R"(<loop uv="50 50 60 60 70 70"/>)", ""},
      {"a hole in one point", R"(<loop uv="50 50 50 50 50 50"/>)", ""},
      {"a hole along u after a sound hole", sound + R"(<loop uv="60 10 70 10 65 10"/>)", sound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<VxmFloatArray> drawn = faces(row.holes);
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(drawn, faces(row.sameAs));
  }
}

// An I section of thin, wide flanges (0.85 mm thick, 701 mm wide, about a web 2.5 mm thick) far out:
// its caps cut plainly have a triangle 0.006 mm high where the web meets a flange, which single
// precision 3e5 mm out turns over, and the member had no faces. It is cut again with points laid
// onto the flanges' outer edges, and keeps a closed, outward solid of its section times its length.
TEST(SteelFaces, ThinWideFlangesFarOutKeepTheirFaces) {
  const double h = 9.087, b = 701.35, t1 = 2.4736, t2 = 0.8522;
  const Loop outline = {{-h / 2, -b / 2},     {-h / 2 + t2, -b / 2}, {-h / 2 + t2, -t1 / 2}, {h / 2 - t2, -t1 / 2},
                        {h / 2 - t2, -b / 2}, {h / 2, -b / 2},       {h / 2, b / 2},         {h / 2 - t2, b / 2},
                        {h / 2 - t2, t1 / 2}, {-h / 2 + t2, t1 / 2}, {-h / 2 + t2, b / 2},   {-h / 2, b / 2}};
  for (const Placement& at : {Placement{"3e5 mm out, turned", {1, 2, 3}, 40.0, 1.0, {3e5, -2e5, 1e5}},
                              Placement{"1e6 mm out", {0, 0, 1}, 0.0, 1.0, {-1e6, 1e5, 2e5}}}) {
    SCOPED_TRACE(at.name);
    const std::string xml = ModelXml(
        2, ElementXml("steelISection", {{"dirU", {1, 0, 0}}, {"dirV", {0, 1, 0}}},
                      {{"length", "2000"}, {"b", "701.35"}, {"h", "9.087"}, {"t1", "2.4736"}, {"t2", "0.8522"}}, at,
                      LoopsXml({outline}, 1.0)));
    VxmFiles files;
    ASSERT_TRUE(VxuProjectFile::ReadPrimitiveXmlText(xml, "steel.xml", files));
    VxmPrimitiveElementSteel& member = *files.GetPrimitiveModelArray()[0]->GetPrimitiveElementSteelArray()[0];
    const auto& data = static_cast<const VxmPrimitiveElementSteelData&>(*member.GetPrimitiveElementData());
    ASSERT_FALSE(data.GetPointArray().empty()) << "no faces";
    const Solid solid = SolidOf(TrianglesOf(data.GetPointArray(), data.GetNormalArray(), true, at.position));
    const double volume = (2.0 * b * t2 + (h - 2.0 * t2) * t1) * 2000.0;
    EXPECT_NEAR(solid.volume, volume, 1e-5 * volume + solid.area * 0.5 * 1.2e-7 * (at.position.Length() + 2000.0));
    EXPECT_LT(solid.openness, 1e-5) << "the surface does not close";
    EXPECT_EQ(solid.inwardTriangles, 0);
    EXPECT_EQ(solid.unitNormalFaults, 0);
  }
}
