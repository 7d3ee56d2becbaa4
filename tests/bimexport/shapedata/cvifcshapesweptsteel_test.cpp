/*
 * Feeds steel members to the swept solid converter and checks the IFC instances that come out, on
 * the parameterized path, which writes section sizes, and on the arbitrary path, which draws the
 * section from its loops. Members are added to the fixture's group and mostly go through Convert
 * with a flag for the path; Describe then turns a representation into text to compare. A refused
 * member must give null and one more warning, so tests compare the length of Warnings before and
 * after, as many members share one fixture. Two tests also scan the whole design for instances
 * that should never have been created.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "tests/bimexport/shapedata/sweptsolidcases.h"
#include "tests/bimexport/shapedata/shapeconverterfixture.h"

namespace {

using namespace vxbase;

class SweptSolidSteel : public SweptSolidFixture {
protected:
  // A custom member of the loops, its section across z, 1000 long.
  VxmPrimitiveElementSteelCustom& CustomMember(long id, const char16_t* name, const std::vector<VxmUVLoop>& loops) {
    // The order of the loops matters: the first is the outline and the later ones are holes. A
    // caller that wants holes must therefore pass the outline in front.
    auto& member = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(id, name);
    // The extrusion direction is DirU x DirV, here (0,0,1) x (1,0,0) = (0,1,0). It must be neither
    // zero nor infinite, or the member is refused before its loops can be tested.
    member.SetDirU({0, 0, 1});
    member.SetDirV({1, 0, 0});
    member.SetLength(1000);
    for (const VxmUVLoop& loop : loops) member.AddUVLoop(loop);
    return member;
  }
};

// The instance graph of every steel case on both paths: the profile with its sizes and the
// member's name, the section placement, extrusion direction and depth.
TEST_F(SweptSolidSteel, InstanceGraphPerKindOnBothPaths) {
  // Keys are the case names from SteelCases and must match them letter for letter. The "at" part
  // is the section placement in model space, with its z along the member; "along (0,0,1)" is the
  // extrusion direction inside that placement, which is why it is the same in each row. A turn
  // shows up in the axes: for 30 degrees, 0.866025404 is cos 30 in nine digits and 0.5 is sin 30.
  const std::map<std::string, std::string> expected = {
      {"H section (parameterized profile)",
       "extrude I 200x300 web 9 flange 14 'H-300x200' at (0,0,0) z(0,1,0) x(-1,0,0) along (0,0,1) depth 3000"},
      {"I section turned 30 degrees (parameterized profile)",
       "extrude I 125x250 web 7.5 flange 12.5 'I-250x125' at (0,0,0) z(-0.5,0.866025404,0) x(-0.866025404,-0.5,0) "
       "along (0,0,1) depth 2000"},
      {"T section (parameterized profile)",
       "extrude T depth 150 flange width 150 web 7 flange 10 'CT-150x150' at (0,0,0) z(0,-1,0) x(1,0,0) along (0,0,1) "
       "depth 1500"},
      {"angle (parameterized profile)",
       "extrude L 100x75 thickness 8 'L-100x75' at (0,0,0) z(0,0,1) x(0,-1,0) along (0,0,1) depth 1200"},
      {"channel (parameterized profile)",
       "extrude U depth 200 flange width 80 web 7.5 flange 11.3280825 slope 5 'C-200x80' at (0,0,0) z(1,0,0) x(0,0,-1) "
       "along (0,0,1) depth 2500"},
      {"flat (parameterized profile)",
       "extrude rectangle 100x12 'FB-12x100' at (0,0,0) z(1,0,0) x(0,1,0) along (0,0,1) depth 800"},
      {"square pipe (parameterized profile)",
       "extrude hollow 100x150 wall 6 'BX-150x100' at (0,0,0) z(0,1,0) x(-1,0,0) along (0,0,1) depth 1000"},
      {"H section (arbitrary profile)",
       "extrude outline of 12 edges 'H-300x200' at (0,0,0) z(0,1,0) x(0,0,1) along (0,0,1) depth 3000"},
      {"I section turned 30 degrees (arbitrary profile)",
       "extrude outline of 12 edges 'I-250x125' at (0,0,0) z(-0.5,0.866025404,0) x(0,0,1) along (0,0,1) depth 2000"},
      {"T section (arbitrary profile)",
       "extrude outline of 8 edges 'CT-150x150' at (0,0,0) z(0,-1,0) x(0,0,-1) along (0,0,1) depth 1500"},
      {"angle (arbitrary profile)",
       "extrude outline of 6 edges 'L-100x75' at (0,0,0) z(0,0,1) x(1,0,0) along (0,0,1) depth 1200"},
      {"channel (arbitrary profile)",
       "extrude outline of 8 edges 'C-200x80' at (0,0,0) z(1,0,0) x(0,1,0) along (0,0,1) depth 2500"},
      {"flat (arbitrary profile)",
       "extrude outline of 4 edges 'FB-12x100' at (0,0,0) z(1,0,0) x(0,0,1) along (0,0,1) depth 800"},
      {"square pipe (arbitrary profile)",
       "extrude outline of 4 edges with holes of 4 'BX-150x100' at (0,0,0) z(0,1,0) x(0,0,1) along (0,0,1) depth 1000"},
      {"custom member with two holes",
       "extrude outline of 4 edges with holes of 4 4 'X-1' at (0,0,0) z(0,-1,0) x(1,0,0) along (0,0,1) depth 600"},
  };
  for (const bool arbitrary : {false, true}) {
    for (const sweptcases::ShapeCase& row : sweptcases::SteelCases(arbitrary)) {
      SCOPED_TRACE(row.name);
      // The flag comes from the row, not from the outer loop variable, because a case carries the
      // path it is meant for.
      IfcShapeRepresentation* representation = Convert(row.make(group), row.arbitrarySteel);
      ASSERT_NE(representation, nullptr);
      // The name is looked up before at() is used, so a case added to SteelCases without an
      // expected line fails here by name and does not end in an exception.
      ASSERT_EQ(expected.count(row.name), 1u);
      EXPECT_EQ(Describe(representation), std::vector<std::string>{expected.at(row.name)});
    }
  }
  // Checked once after all the cases: a warning from any of them fails the test, even if its shape
  // came out as expected.
  EXPECT_TRUE(Warnings().empty());
}

// A loop becomes a closed chain of two-point polylines over shared points, the last edge back
// to the first point; a loop that repeats its first point gets a zero-length closing edge.
TEST_F(SweptSolidSteel, LoopCurveIsAClosedChainOfEdges) {
  struct Row {
    const char* name;
    VxmUVLoop loop;
    // Indices refer to positions in the loop, not to distinct coordinates. In the second row, edge
    // {3, 0} joins two entries that are both (0,0), which is the zero-length closing edge.
    std::vector<std::pair<int, int>> edges;  // point indices of each edge
  };
  const Row rows[] = {
      {"four points", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
      {"first point repeated at the end", {{0, 0}, {10, 0}, {0, 5}, {0, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto& member = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(9, u"X");
    member.SetLength(100);
    CVIfcShapeSweptSolid converter(&design, &config, &values, &member, true);
    IfcCompositeCurve* curve = converter.CreateLoopCurve(row.loop);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->SelfIntersect(), RoseLogical::False);
    // The sizes must agree before the loop below indexes both lists. There is one edge per loop
    // point, so four points give four segments whether or not the last point repeats the first.
    ASSERT_EQ(curve->Segments()->Size(), row.edges.size());
    for (size_t i = 0; i < row.edges.size(); ++i) {
      IfcCompositeCurveSegment* segment = curve->Segments()->Get(i);
      EXPECT_EQ(segment->Transition(), IfcTransitionCode::CONTINUOUS);
      EXPECT_TRUE(segment->SameSense());
      auto* edge = RoseCast<IfcPolyline>(segment->ParentCurve());
      ASSERT_NE(edge, nullptr);
      ASSERT_EQ(edge->Points()->Size(), 2u);
      const VxmUV& from = row.loop[static_cast<size_t>(row.edges[i].first)];
      const VxmUV& to = row.loop[static_cast<size_t>(row.edges[i].second)];
      // This compares instance pointers, not coordinates. It holds only if the converter asked the
      // same value cache for the point, so neighbouring edges meet in one shared instance. The
      // floats are widened to double here because the cache takes doubles.
      EXPECT_EQ(edge->Points()->Get(0),
                values.GetCartesianPoint(2, static_cast<double>(from.u), static_cast<double>(from.v)));
      EXPECT_EQ(edge->Points()->Get(1),
                values.GetCartesianPoint(2, static_cast<double>(to.u), static_cast<double>(to.v)));
    }
  }
}

// A member on the arbitrary path without an outline loop, or with one whose points lie on one
// line, gets no shape and the failure warning, never a profile without its outer curve or area.
TEST_F(SweptSolidSteel, MemberWithoutOutlineLoopGetsNoShape) {
  struct Row {
    const char* name;
    // Each member is created only when its row runs, because the factories are called inside the
    // loop. They capture the fixture by reference and return a reference to the member that the
    // group has added.
    std::function<VxmPrimitiveElementSteel&()> make;
    bool arbitrary;
    std::string warning;
  };
  const std::string failed = "Failed to convert primitive element to swept solid. (Name : ";
  const Row rows[] = {
      {"custom member without loops",
       [&]() -> VxmPrimitiveElementSteel& {
         return group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(91, u"X-0");
       },
       false, failed + "\"X-0\", ID : 91, Type : Steel Custom)"},
      {"I section on the arbitrary path without loops",
       [&]() -> VxmPrimitiveElementSteel& {
         auto& m = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelISection>(92, u"I-0");
         // The sizes are all positive, so the missing loop is the only reason left for the
         // refusal. A zero size would be refused as well and would hide what this row tests.
         m.SetB(100), m.SetH(200), m.SetT1(6), m.SetT2(9);
         return m;
       },
       true, failed + "\"I-0\", ID : 92, Type : Steel I Section)"},
      {"angle whose outline loop is empty",
       [&]() -> VxmPrimitiveElementSteel& {
         auto& m = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelAngle>(93, u"L-0");
         m.SetA(65), m.SetB(65), m.SetT1(6), m.SetT2(6);
         // An empty loop is not the same as no loop: the member has a first loop here, but it
         // holds no points.
         m.AddUVLoop({});
         return m;
       },
       true, failed + "\"L-0\", ID : 93, Type : Steel Angle)"},
      {"custom member whose outline runs along u",
       [&]() -> VxmPrimitiveElementSteel& {
         auto& m = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(94, u"X-1");
         m.AddUVLoop({{0, 0}, {5, 0}, {10, 0}});
         return m;
       },
       false, failed + "\"X-1\", ID : 94, Type : Steel Custom)"},
      {"custom member whose outline goes along a slant and back",
       [&]() -> VxmPrimitiveElementSteel& {
         auto& m = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelCustom>(95, u"X-2");
         m.AddUVLoop(
             {{1e5f + 0.5f, 2e5f + 1}, {1e5f + 0.5f, 2e5f + 1}, {1e5f + 3.5f, 2e5f + 7}, {1e5f + 1.5f, 2e5f + 3}});
         return m;
       },
       false, failed + "\"X-2\", ID : 95, Type : Steel Custom)"},
      {"flat bar on the arbitrary path whose outline is one point",
       [&]() -> VxmPrimitiveElementSteel& {
         auto& m = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelFlat>(96, u"FB-0");
         m.SetW(50), m.SetT(6);
         m.AddUVLoop({{3, 3}, {3, 3}, {3, 3}});
         // This second loop is a sound triangle with an area of 0.5. It must not step in as the
         // outline when the first loop collapses to a point.
         m.AddUVLoop({{1, 1}, {2, 1}, {1, 2}});
         return m;
       },
       true, failed + "\"FB-0\", ID : 96, Type : Steel Flat)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VxmPrimitiveElementSteel& member = row.make();
    // Direction and length are set for all rows alike, and both are valid, so each refusal comes
    // from the outline.
    member.SetDirU({0, 0, 1});
    member.SetDirV({1, 0, 0});
    member.SetLength(1000);
    const size_t before = Warnings().size();
    EXPECT_EQ(Convert(member, row.arbitrary), nullptr);
    const auto warnings = Warnings();
    // Exactly one new warning is allowed, so a failure reported twice also fails. The assertion
    // also guards the call to back() below.
    ASSERT_EQ(warnings.size(), before + 1);
    EXPECT_EQ(warnings.back(), row.warning);
  }
  // A null result alone would not show a profile that was created and then abandoned, since it
  // would still be in the design. The cast also matches profiles with voids, which are a subtype
  // in the IFC schema.
  for (size_t i = 0; i < design.InstanceCount(); ++i) {
    EXPECT_EQ(RoseCast<IfcArbitraryClosedProfileDef>(design.Instance(i)), nullptr);
  }
}

// An outline of some area keeps its profile, however thin, also after a repeated first point.
TEST_F(SweptSolidSteel, OutlineOffALineKeepsItsProfile) {
  struct Row {
    const char* name;
    VxmUVLoop outline;
  };
  const Row rows[] = {
      {"a sliver 0.001 off its line over 2e5", {{0, 0}, {1e5f, 0}, {2e5f, 1e-3f}}},
      {"first point repeated, then a triangle", {{0, 0}, {0, 0}, {10, 0}, {0, 10}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(Convert(CustomMember(97, u"X", {row.outline})), nullptr);
  }
}

// A hole whose points lie on one line (or in one point) has no area: it is left out with a
// warning that names the member, while the outline and the sound holes stay. Without a sound
// hole the profile has no voids (an empty set of inner curves would break the schema).
TEST_F(SweptSolidSteel, HoleWithoutAreaIsLeftOut) {
  struct Row {
    const char* name;
    std::vector<VxmUVLoop> holes;
    const char* shape;  // the representation's description up to the member's name
    bool warned;
  };
  // A 20 by 20 square well inside the 100 by 100 outline, used with a flat hole on either side of
  // it to show that leaving one out neither stops the loop over holes nor drops earlier ones.
  const VxmUVLoop sound = {{20, 20}, {20, 40}, {40, 40}, {40, 20}};
  const Row rows[] = {
      {"a hole on a slant", {{{20, 20}, {40, 40}, {60, 60}}}, "extrude outline of 4 edges", true},
      {"a hole in one point", {{{50, 50}, {50, 50}, {50, 50}}}, "extrude outline of 4 edges", true},
      {"a hole along v before a sound hole",
       {{{10, 10}, {10, 20}, {10, 30}}, sound},
       "extrude outline of 4 edges with holes of 4",
       true},
      {"a sound hole before a hole along u",
       {sound, {{60, 10}, {70, 10}, {65, 10}}},
       "extrude outline of 4 edges with holes of 4",
       true},
      {"a sliver hole 0.001 off its line keeps its void",
       {{{20, 20}, {80, 20}, {80, 20.001f}}},
       "extrude outline of 4 edges with holes of 3",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<VxmUVLoop> loops = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
    // The outline stays in front and the holes follow in row order.
    loops.insert(loops.end(), row.holes.begin(), row.holes.end());
    const size_t before = Warnings().size();
    IfcShapeRepresentation* representation = Convert(CustomMember(98, u"X-H", loops));
    ASSERT_NE(representation, nullptr);
    const std::vector<std::string> described = Describe(representation);
    ASSERT_EQ(described.size(), 1u);
    // The text is cut before the name, so placement and depth play no part in the comparison.
    // Whether " with holes of" is present tells a profile with voids from a plain outline.
    EXPECT_EQ(described[0].substr(0, described[0].find(" 'X-H'")), row.shape);
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), before + (row.warned ? 1 : 0));
    if (row.warned) {
      EXPECT_EQ(warnings.back(),
                "A hole of the steel section has no area; it is left out. (Name : \"X-H\", ID : 98, Type : Steel "
                "Custom)");
    }
  }
}

// The section sizes of each kind, by name, with their setters.
using SizeSetter = std::function<void(VxmPrimitiveElement&, float)>;
template <class Member>
SizeSetter Setter(void (Member::*set)(float)) {
  // The pointer to the setter is captured by value, so the result can outlive this call. The
  // downcast is unchecked: the setter may only be applied to an element of the kind it was made
  // for, which SectionSizes ensures by choosing on the element type.
  return [set](VxmPrimitiveElement& e, float value) { (static_cast<Member&>(e).*set)(value); };
}
template <class Member>
std::vector<std::pair<std::string, SizeSetter>> WidthHeightThicknesses() {
  return {{"b", Setter(&Member::SetB)},
          {"h", Setter(&Member::SetH)},
          {"t1", Setter(&Member::SetT1)},
          {"t2", Setter(&Member::SetT2)}};
}
std::vector<std::pair<std::string, SizeSetter>> SectionSizes(int kind) {
  switch (kind) {
    case PRIMITIVE_STEEL_H_SECTION: return WidthHeightThicknesses<VxmPrimitiveElementSteelHSection>();
    case PRIMITIVE_STEEL_I_SECTION: return WidthHeightThicknesses<VxmPrimitiveElementSteelISection>();
    case PRIMITIVE_STEEL_T_SECTION: return WidthHeightThicknesses<VxmPrimitiveElementSteelTSection>();
    case PRIMITIVE_STEEL_CHANNEL: return WidthHeightThicknesses<VxmPrimitiveElementSteelChannel>();
    case PRIMITIVE_STEEL_ANGLE:
      return {{"a", Setter(&VxmPrimitiveElementSteelAngle::SetA)},
              {"b", Setter(&VxmPrimitiveElementSteelAngle::SetB)},
              {"t1", Setter(&VxmPrimitiveElementSteelAngle::SetT1)},
              {"t2", Setter(&VxmPrimitiveElementSteelAngle::SetT2)}};
    case PRIMITIVE_STEEL_FLAT:
      return {{"w", Setter(&VxmPrimitiveElementSteelFlat::SetW)}, {"t", Setter(&VxmPrimitiveElementSteelFlat::SetT)}};
    case PRIMITIVE_STEEL_SQUARE_PIPE:
      return {{"a", Setter(&VxmPrimitiveElementSteelSquarePipe::SetA)},
              {"b", Setter(&VxmPrimitiveElementSteelSquarePipe::SetB)},
              {"t", Setter(&VxmPrimitiveElementSteelSquarePipe::SetT)}};
    // A kind without size setters, such as the custom member, gets an empty list and is then
    // tested with the shared changes only.
    default: return {};
  }
}

// A member whose solid the schema would refuse, or whose section frame overflows, gets no shape
// and the failure warning naming it, on both paths: a length of 0, -0 or below, a section size
// of 0, -0 or below, a zero or overflowing extrusion direction.
TEST_F(SweptSolidSteel, MemberThatCannotBeWrittenGetsNoShape) {
  struct Change {
    std::string name;
    std::function<void(VxmPrimitiveElementSteel&)> apply;
  };
  std::vector<Change> shared = {
      {"length 0", [](auto& m) { m.SetLength(0.0f); }},
      {"length -0", [](auto& m) { m.SetLength(-0.0f); }},
      {"negative length", [](auto& m) { m.SetLength(-1500.0f); }},
      {"huge negative length", [](auto& m) { m.SetLength(-3e38f); }},
      {"DirU zero",
       [](auto& m) {
         m.SetDirU({0, 0, 0});
       }},
      {"DirU along DirV", [](auto& m) { m.SetDirU(m.GetDirV()); }},
      {"DirU x DirV overflowing",
       [](auto& m) {
         // Each vector is finite, but the z component of their product is 1e200 * 1e200 = 1e400,
         // which is beyond the range of a double and becomes infinite.
         m.SetDirU({1e200, 0, 0}), m.SetDirV({0, 1e200, 0});
       }},
  };
  const std::string failed = "Failed to convert primitive element to swept solid. (Name : \"";
  for (const bool arbitrary : {false, true}) {
    for (const sweptcases::ShapeCase& row : sweptcases::SteelCases(arbitrary)) {
      std::vector<Change> changes = shared;
      // The probe only tells the kind of member and is never converted. For an H section this
      // gives 7 shared changes plus 4 sizes times 3 bad values, 19 in all; a flat gets 7 + 2 * 3 =
      // 13.
      VxmPrimitiveElement& probe = row.make(group);
      for (const auto& [size, set] : SectionSizes(probe.GetElementType())) {
        for (const float bad : {0.0f, -0.0f, -6.0f}) {
          // The setter is copied into the lambda by an init capture, since a structured binding
          // can't be captured by plain name before C++20 and the change outlives this loop.
          changes.push_back({size + " " + std::to_string(bad), [set = set, bad](auto& m) { set(m, bad); }});
        }
      }
      for (const Change& change : changes) {
        SCOPED_TRACE(row.name + ", " + change.name);
        // A fresh member for each change keeps the damage of one change from causing the refusal
        // of the next.
        auto& member = static_cast<VxmPrimitiveElementSteel&>(row.make(group));
        change.apply(member);
        const size_t before = Warnings().size();
        EXPECT_EQ(Convert(member, row.arbitrarySteel), nullptr);
        const auto warnings = Warnings();
        ASSERT_EQ(warnings.size(), before + 1);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. It stops after the quoted name, because ID and type differ from case to case.
        EXPECT_EQ(warnings.back().rfind(failed + ConvertWideToUtf8(member.GetName()) + "\"", 0), 0u) << warnings.back();
      }
    }
  }
  // Valid only because no conversion in this test succeeds; a single good member added above would
  // leave a solid here.
  for (size_t i = 0; i < design.InstanceCount(); ++i) {
    EXPECT_EQ(RoseCast<IfcExtrudedAreaSolid>(design.Instance(i)), nullptr);
  }
}

// A steel converter asked for a member of another kind gives null.
TEST_F(SweptSolidSteel, ConverterOfAnotherKindGivesNull) {
  auto& member = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelFlat>(15, u"FB");
  member.SetDirU({0, 0, 1});
  member.SetDirV({1, 0, 0});
  member.SetLength(10);
  member.SetW(10);
  member.SetT(2);
  CVIfcShapeSweptSolid converter(&design, &config, &values, &member, false);
  EXPECT_EQ(converter.ConvertHSection2IShape(), nullptr);
  EXPECT_EQ(converter.ConvertCustom2Arbitrary(), nullptr);
  // The same converter succeeds with the matching method, which shows that the nulls above come
  // from the wrong kind and not from an unusable member.
  EXPECT_NE(converter.ConvertFlat2Rectangle(), nullptr);
}

// The builder's choice of path, through the output configuration: an angle with equal
// thicknesses gets the L profile, with different ones (or with the arbitrary priority) the
// arbitrary profile.
TEST_F(SweptSolidSteel, AnglePathFollowsTheConfiguration) {
  struct Row {
    const char* name;
    float t1, t2;
    int32_t priority;
    bool arbitrary;
  };
  const Row rows[] = {
      {"equal thicknesses", 8, 8, 0, false},
      {"different thicknesses", 9, 12, 0, true},
      {"equal thicknesses, arbitrary priority", 8, 8, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The configuration is shared by the rows, so each row sets the priority again.
    config.m_prioritizeArbitrarySteel = row.priority;
    auto& angle = group.AddChildPrimitiveElement<VxmPrimitiveElementSteelAngle>(13, u"L");
    angle.SetDirU({1, 0, 0});
    angle.SetDirV({0, 1, 0});
    angle.SetLength(500);
    angle.SetA(100), angle.SetB(75), angle.SetT1(row.t1), angle.SetT2(row.t2);
    // The outline is added in every row, so that either path could build a shape and the
    // configuration alone decides.
    angle.AddUVLoop(sweptcases::Rectangle(100, 75));
    IfcShapeRepresentation* representation = Convert(angle, config.IsArbitrarySteel(&angle) == 1);
    ASSERT_NE(representation, nullptr);
    auto* solid = RoseCast<IfcExtrudedAreaSolid>(representation->Items()->Get(0));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(RoseCast<IfcArbitraryClosedProfileDef>(solid->SweptArea()) != nullptr, row.arbitrary);
    if (!row.arbitrary) {
      EXPECT_DOUBLE_EQ(RoseCast<IfcLShapeProfileDef>(solid->SweptArea())->Thickness(), row.t1);
    }
  }
}

}  // namespace
