/*
 * Converts pipe and duct elements to swept solids and checks the resulting instances, the sharing
 * of cached values, the colours and the log, and then the rule that tells standard fittings from
 * others. Each test adds elements to a group of the fixture's model, runs them through Convert and
 * reads the outcome back from the representation or the log. Design, caches and log live on from
 * row to row within a test. Checks therefore compare addresses with what the caches return, or
 * count log lines before and after a conversion.
 */
#include "bimexport/shapedata/cvifcshapesweptsolid.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/bimexport/shapedata/sweptsolidcases.h"
#include "tests/bimexport/shapedata/shapeconverterfixture.h"

namespace {

using namespace vxbase;

// Adds nothing to the fixture; the separate name only makes these tests a suite of their own.
class SweptSolidPipeDuct : public SweptSolidFixture {};

// The instance graph of every pipe and duct case: profile, position (location, axis, reference
// direction), extrusion direction and depth, or revolution axis and angle, item by item.
TEST_F(SweptSolidPipeDuct, InstanceGraphPerKind) {
  // Keyed by case name, with one string for each item in order. A box is placed by its centre: for
  // sides of 80 and 60 turned 30 degrees it is 40 * (0.866, 0.5) + 30 * (-0.5, 0.866) = (19.64,
  // 45.98). The elbow angles exceed 90 and 45 by the same ratio, that of pi rounded to single
  // precision to pi itself (3.14159274 / 3.14159265), so they are expected values and not noise.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"cylinder along z", {"extrude circle r=50 at (0,0,0) z(0,0,1) x(0,1,0) along (0,0,1) depth 500"}},
      {"cylinder along -x", {"extrude circle r=25 at (0,0,0) z(-1,0,0) x(0,0,-1) along (0,0,1) depth 400"}},
      {"flange with both ends free",
       {"extrude circle r=90 at (0,0,0) z(0,1,0) x(0,0,-1) along (0,0,1) depth 15",
        "extrude circle r=90 at (0,45,0) z(0,1,0) x(0,0,-1) along (0,0,1) depth 15"}},
      {"flange connected at end 2 only", {"extrude circle r=70 at (0,0,28) z(0,0,1) x(0,1,0) along (0,0,1) depth 12"}},
      {"flange connected at end 1 only", {"extrude circle r=70 at (0,0,0) z(1,0,0) x(0,0,1) along (0,0,1) depth 12"}},
      {"elbow of 90 degrees",
       {"revolve circle r=50 at (0,0,0) z(0,0,1) x(0,1,0) about (0,-150,0)(1,0,0) angle 90.0000025"}},
      {"elbow of 45 degrees",
       {"revolve circle r=20 at (0,0,0) z(1,0,0) x(0,0,0.707106781) about (0,-60,0)(1,0,0) angle 45.0000013"}},
      {"tee",
       {"extrude circle r=40 at (-100,0,0) z(1,0,0) x(0,0,1) along (0,0,1) depth 300",
        "extrude circle r=30 at (0,0,0) z(0,1,0) x(0,0,-1) along (0,0,1) depth 150"}},
      {"box", {"extrude rectangle 100x200 at (50,100,0) z(0,0,1) x(1,0,0) along (0,0,1) depth 300"}},
      {"box turned 30 degrees",
       {"extrude rectangle 80x60 at (19.6410162,45.9807621,0) z(0,0,1) x(0.866025404,0.5,0) along (0,0,1) depth 120"}},
      {"rectangular straight duct",
       {"extrude rectangle 200x300 at (150,0,100) z(0,1,0) x(0,0,1) along (0,0,1) depth 800"}},
      {"circular straight duct", {"extrude circle r=150 at (150,0,150) z(0,1,0) x(0,0,-1) along (0,0,1) depth 800"}},
      {"duct connection", {"extrude rectangle 100x200 at (100,50,0) z(0,0,1) x(0,1,0) along (0,0,1) depth 120"}},
  };
  for (const sweptcases::ShapeCase& row : sweptcases::PipeAndDuctCases()) {
    SCOPED_TRACE(row.name);
    const VxmPrimitiveElement& element = row.make(group);
    IfcShapeRepresentation* representation = Convert(element);
    ASSERT_NE(representation, nullptr);
    EXPECT_STREQ(representation->RepresentationIdentifier(), "Body");
    EXPECT_STREQ(representation->RepresentationType(), "SweptSolid");
    // A case added to the table without an entry above stops here with its name, before at() would
    // throw.
    ASSERT_EQ(expected.count(row.name), 1u);
    // Comparing whole vectors also fixes the number and the order of the items, such as the main
    // pipe of the tee before its branch.
    EXPECT_EQ(Describe(representation), expected.at(row.name));
  }
  // Looked at once after the loop, so a warning from any of the rows fails the test.
  EXPECT_TRUE(Warnings().empty());
}

// A circular straight duct fills the circle inscribed in the rectangular duct of the same
// half-vectors: radius |W| (not twice that), centred on the duct's axis (W + H in the element
// frame, which the placement puts at the reference point minus W and H), not at the frame origin.
TEST_F(SweptSolidPipeDuct, CircularDuctIsCentredOnItsAxisWithRadiusOfW) {
  struct Row {
    const char* name;
    VxbVector3 w, h;
  };
  // The second row lays W along -z and H along x, so code that takes W for the x direction fails
  // there.
  const Row rows[] = {{"section in x and z", {150, 0, 0}, {0, 0, 150}},
                      {"section turned about the axis", {0, 0, -90}, {90, 0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Builds the same duct in either form, so that the flag is the only difference between the two
    // solids compared below.
    auto make = [&](bool rectangular) -> IfcExtrudedAreaSolid* {
      auto& duct = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(1, u"D");
      duct.SetAxis({0, 800, 0});
      duct.SetVecW(row.w);
      duct.SetVecH(row.h);
      duct.SetRectangular(rectangular);
      IfcShapeRepresentation* representation = Convert(duct);
      // Gives null when the conversion fails or the item is no extrusion; the assertion on both
      // solids then reports it.
      return representation ? RoseCast<IfcExtrudedAreaSolid>(representation->Items()->Get(0)) : nullptr;
    };
    IfcExtrudedAreaSolid* round = make(false);
    IfcExtrudedAreaSolid* square = make(true);
    ASSERT_TRUE(round && square);
    auto* circle = RoseCast<IfcCircleProfileDef>(round->SweptArea());
    auto* rectangle = RoseCast<IfcRectangleProfileDef>(square->SweptArea());
    ASSERT_TRUE(circle && rectangle);
    // The expected radius is 150 in the first row and 90 in the second.
    EXPECT_DOUBLE_EQ(circle->Radius(), row.w.Length());
    // The rectangle's YDim spans the full width 2 * |W|, so it equals the diameter: 300 in the
    // first row.
    EXPECT_DOUBLE_EQ(2.0 * circle->Radius(), rectangle->YDim());
    // Both solids share their centre line: the same location and axis.
    EXPECT_EQ(round->Position()->Location(), square->Position()->Location());
    EXPECT_EQ(round->Position()->Axis(), square->Position()->Axis());
    // W + H is (150, 0, 150) in the first row and (90, 0, -90) in the second.
    EXPECT_EQ(round->Position()->Location(),
              values.GetCartesianPoint(3, row.w.x + row.h.x, row.w.y + row.h.y, row.w.z + row.h.z));
    EXPECT_DOUBLE_EQ(round->Depth(), 800.0);
  }
}

// Points, directions and the profile placement are shared through the caches: two cylinders
// with the same data use the same point and direction instances.
TEST_F(SweptSolidPipeDuct, SharesPointsAndDirectionsThroughTheCaches) {
  // Each call adds a new element with identical data, so whatever the two solids share must come
  // from the caches.
  auto make = [&]() -> IfcExtrudedAreaSolid* {
    auto& pipe = group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(1, u"P");
    pipe.SetAxis({0, 0, 300});
    pipe.SetRadius(10);
    return RoseCast<IfcExtrudedAreaSolid>(Convert(pipe)->Items()->Get(0));
  };
  IfcExtrudedAreaSolid* first = make();
  IfcExtrudedAreaSolid* second = make();
  // The solids themselves are not cached: each element keeps its own, even when all values agree.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Position()->Location(), second->Position()->Location());
  // Placement axis and extrusion direction play different parts but are both (0,0,1), because this
  // cylinder runs along z. With an axis along -x they would be (-1,0,0) and (0,0,1), and this
  // comparison would not hold.
  EXPECT_EQ(first->Position()->Axis(), second->ExtrudedDirection());
  // The cast goes to the base profile type, which is enough to reach the profile's placement.
  auto* p1 = RoseCast<IfcParameterizedProfileDef>(first->SweptArea())->Position();
  auto* p2 = RoseCast<IfcParameterizedProfileDef>(second->SweptArea())->Position();
  EXPECT_EQ(p1->Location(), p2->Location());
  EXPECT_EQ(p1->RefDirection(), p2->RefDirection());
}

// Element colour over group colour; no style without either. Every item gets its own styled
// item, and items of one colour share the one style assignment of that colour.
TEST_F(SweptSolidPipeDuct, ColourRule) {
  struct Row {
    const char* name;
    bool elementColour, groupColour;
    bool styled;
    VxmColor expected;
  };
  // The two colours differ in all three components, so taking the wrong one cannot pass unnoticed.
  const VxmColor own{1.0f, 0.5f, 0.25f}, groups{0.0f, 0.75f, 1.0f};
  const Row rows[] = {
      {"element and group colour: the element's", true, true, true, own},
      {"only the group's", false, true, true, groups},
      {"only the element's", true, false, true, own},
      {"neither: no style", false, false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row needs its own group, as a colour set on a shared one would still be there in the
    // row without any colour.
    VxmPrimitiveGroup& g = model.AddRootPrimitiveGroup(2, u"coloured");
    if (row.groupColour) g.SetGroupColor(groups);
    // A tee gives two solids, the main pipe and the branch, which is what makes the sharing of one
    // style between items visible.
    auto& tee = g.AddChildPrimitiveElement<VxmPrimitiveElementTee>(5, u"T");
    tee.SetAxis1({100, 0, 0});
    tee.SetAxis3({0, 50, 0});
    tee.SetRadius1(10);
    tee.SetRadius3(8);
    if (row.elementColour) tee.SetElementColor(own);
    IfcShapeRepresentation* representation = Convert(tee);
    ASSERT_NE(representation, nullptr);
    ASSERT_EQ(representation->Items()->Size(), 2u);
    // Null until the first item has been checked; the second item is then compared with the first
    // as well as with the cache.
    IfcPresentationStyleAssignment* shared = nullptr;
    for (size_t i = 0; i < 2; ++i) {
      const auto styles = StylesOf(representation->Items()->Get(i));
      if (!row.styled) {
        EXPECT_TRUE(styles.empty());
        // Without a colour there is no style to look into, and styles[0] below would be out of
        // range.
        continue;
      }
      ASSERT_EQ(styles.size(), 1u);
      ASSERT_EQ(styles[0]->Styles()->Size(), 1u);
      IfcPresentationStyleAssignment* style = styles[0]->Styles()->Get(0)->_IfcPresentationStyleAssignment();
      // The cache is asked after the conversion, so the assignment it returns is the one already
      // made for this colour.
      EXPECT_EQ(style, values.GetSurfaceStyle(row.expected.r, row.expected.g, row.expected.b));
      if (shared) {
        EXPECT_EQ(style, shared);
      }
      shared = style;
    }
  }
}

// Kinds without a swept form are refused with the warning; a supported kind whose solid cannot be
// built gets the failure warning; neither yields a representation.
TEST_F(SweptSolidPipeDuct, RefusedAndFailedElementsAreLoggedAndGiveNoShape) {
  struct Row {
    const char* name;
    // A function rather than an element, so that each element is created only when its own row
    // runs.
    std::function<VxmPrimitiveElement&()> make;
    std::string warning;
  };
  // Common beginnings of the two warnings; each row appends the quoted name, the id and the type
  // name up to the closing bracket.
  const std::string refused = "The primitive element is not supported type at swept solid. (Name : ";
  const std::string failed = "Failed to convert primitive element to swept solid. (Name : ";
  // The rows expecting the refusal set no geometry at all, so the kind alone decides. The rows
  // after them are of supported kinds, each with input from which no solid can be made.
  const Row rows[] = {
      {"reducer",
       [&]() -> VxmPrimitiveElement& { return group.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(71, u"R-1"); },
       refused + "\"R-1\", ID : 71, Type : Reducer)"},
      {"valve",
       [&]() -> VxmPrimitiveElement& { return group.AddChildPrimitiveElement<VxmPrimitiveElementValve>(81, u"V-1"); },
       refused + "\"V-1\", ID : 81, Type : Valve)"},
      {"steel round pipe",
       [&]() -> VxmPrimitiveElement& {
         return group.AddChildPrimitiveElement<VxmPrimitiveElementSteelRoundPipe>(17, u"RP");
       },
       refused + "\"RP\", ID : 17, Type : Steel Round Pipe)"},
      {"duct elbow",
       [&]() -> VxmPrimitiveElement& {
         return group.AddChildPrimitiveElement<VxmPrimitiveElementDuctElbow>(19, u"DE");
       },
       refused + "\"DE\", ID : 19, Type : Duct Elbow)"},
      {"duct hopper",
       [&]() -> VxmPrimitiveElement& {
         return group.AddChildPrimitiveElement<VxmPrimitiveElementDuctHopper>(20, u"DH");
       },
       refused + "\"DH\", ID : 20, Type : Duct Hopper)"},
      {"duct S-curve, Japanese name",
       [&]() -> VxmPrimitiveElement& {
         // The name goes in as UTF-16 and is expected in the log as UTF-8: U+30C0 becomes the
         // bytes E3 83 80. The id also shows that negative numbers are printed with their sign.
         return group.AddChildPrimitiveElement<VxmPrimitiveElementDuctScurve>(-3, u"\u30c0\u30af\u30c8");
       },
       refused + "\"\xe3\x83\x80\xe3\x82\xaf\xe3\x83\x88\", ID : -3, Type : Duct Scurve)"},
      {"unknown kind",
       [&]() -> VxmPrimitiveElement& { return group.AddChildPrimitiveElement<VxmPrimitiveElementUnknown>(0, u"U"); },
       refused + "\"U\", ID : 0, Type : Unknown)"},
      {"cylinder of zero length",
       [&]() -> VxmPrimitiveElement& {
         // Only the radius is set; the row relies on the axis being of zero length by default.
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(2, u"P-0");
         e.SetRadius(10);
         return e;
       },
       failed + "\"P-0\", ID : 2, Type : Cylinder)"},
      {"elbow with parallel axes",
       [&]() -> VxmPrimitiveElement& {
         // Both axes point along z, so their cross product is zero and they define no plane in
         // which to bend.
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(4, u"E-0");
         e.SetAxis1({0, 0, 10});
         e.SetAxis2({0, 0, 20});
         e.SetRadius(5);
         e.SetMajorRadius(15);
         return e;
       },
       failed + "\"E-0\", ID : 4, Type : Elbow)"},
      {"tee whose branch has no radius: no half shape",
       [&]() -> VxmPrimitiveElement& {
         // The main pipe alone could be built from Axis1 and Radius1. Radius3 is left unset, and
         // the whole element must then fail instead of giving one item of two.
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementTee>(5, u"T-0");
         e.SetAxis1({100, 0, 0});
         e.SetRadius1(10);
         e.SetAxis3({0, 50, 0});
         return e;
       },
       failed + "\"T-0\", ID : 5, Type : Tee)"},
      {"box with a side along its extrusion",
       [&]() -> VxmPrimitiveElement& {
         // Axis1 and Axis2 both run along z, so the three sides enclose no volume.
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementBox>(6, u"B-0");
         e.SetAxis1({0, 0, 10});
         e.SetAxis2({0, 0, 5});
         e.SetAxis3({0, 5, 0});
         return e;
       },
       failed + "\"B-0\", ID : 6, Type : Box)"},
      {"box whose sides overflow",
       [&]() -> VxmPrimitiveElement& {
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementBox>(7, u"B-1");
         e.SetAxis1({0, 0, 10});
         // Squaring 1e200 gives 1e400, far above the largest double of about 1.8e308, so the
         // length becomes infinite.
         e.SetAxis2({1e200, 1e200, 0});  // finite, but its length is not
         e.SetAxis3({0, 5, 0});
         return e;
       },
       failed + "\"B-1\", ID : 7, Type : Box)"},
      {"duct straight whose corner overflows",
       [&]() -> VxmPrimitiveElement& {
         auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(18, u"D-1");
         e.SetRectangular(true);
         // The corner would lie at -1.5e308 - 0.6e308 = -2.1e308, outside the range of a double,
         // while the full width of 1.2e308 still fits. Checking the dimensions alone would
         // therefore not catch this row.
         e.SetRefPoint({-1.5e308, 0, 0});
         e.SetAxis({0, 0, 1000});
         e.SetVecW({0.6e308, 0, 0});  // twice it is finite; the reference point minus it is not
         e.SetVecH({0, 50, 0});
         return e;
       },
       failed + "\"D-1\", ID : 18, Type : Duct Straight)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Warnings of earlier rows stay in the log, so only the growth belongs to this one.
    const size_t before = Warnings().size();
    EXPECT_EQ(Convert(row.make()), nullptr);
    const auto warnings = Warnings();
    // Exactly one new warning is allowed, so an element that is both refused and reported as
    // failed does not pass. It is fatal because back() needs a vector that is not empty.
    ASSERT_EQ(warnings.size(), before + 1);
    EXPECT_EQ(warnings.back(), row.warning);
  }
}

// The steps of the log bracket each conversion.
TEST_F(SweptSolidPipeDuct, StepsBracketTheConversion) {
  auto& box = group.AddChildPrimitiveElement<VxmPrimitiveElementBox>(6, u"B");
  box.SetAxis1({0, 0, 10});
  box.SetAxis2({10, 0, 0});
  box.SetAxis3({0, 10, 0});
  auto& elbow = group.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(4, u"E");
  elbow.SetAxis1({0, 0, 10});
  elbow.SetAxis2({10, 0, 0});
  elbow.SetRadius(2);
  elbow.SetMajorRadius(10);
  ASSERT_NE(Convert(box), nullptr);
  ASSERT_NE(Convert(elbow), nullptr);
  // The whole list is compared, so any further step at this level fails the test, as does an elbow
  // that starts before the box has ended.
  EXPECT_EQ(LogLines("[INFO]    : "),
            (std::vector<std::string>{
                "/CVIfcShapeSweptSolid::ConvertBox/ start.", "/CVIfcShapeSweptSolid::ConvertBox/ end.",
                "/CVIfcShapeSweptSolid::ConvertElbow/ start.", "/CVIfcShapeSweptSolid::ConvertElbow/ end."}));
}

// The rows sit on both sides of each limit, so a changed tolerance or comparison turns at least
// one of them.
TEST_F(SweptSolidPipeDuct, IsStandardFittingShapeBoundaries) {
  const double pi = std::acos(-1.0);
  // Axis1 lies along z and Axis2 is turned from it in the xz plane, so the angle between them is
  // the argument: 90 degrees gives Axis2 = (100, 0, 0) up to rounding.
  auto elbow = [&](double degrees, float radius, float major) -> VxmPrimitiveElement& {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementElbow>(4, u"E");
    e.SetAxis1({0, 0, 100});
    e.SetAxis2({100 * std::sin(degrees * pi / 180), 0, 100 * std::cos(degrees * pi / 180)});
    e.SetRadius(radius);
    e.SetMajorRadius(major);
    return e;
  };
  // The branch is turned away from the main axis in the xy plane. No radii are set, so the rows
  // for tees differ in their angle only.
  auto tee = [&](double degrees) -> VxmPrimitiveElement& {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementTee>(5, u"T");
    e.SetAxis1({100, 0, 0});
    e.SetAxis3({50 * std::cos(degrees * pi / 180), 50 * std::sin(degrees * pi / 180), 0});
    return e;
  };
  // The flag is the only thing set, so the answer for a reducer has to come from it.
  auto reducer = [&](bool concentric) -> VxmPrimitiveElement& {
    auto& e = group.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(7, u"R");
    e.SetConcentric(concentric);
    return e;
  };
  struct Row {
    const char* name;
    std::function<VxmPrimitiveElement&()> make;
    bool standard;
  };
  // With radius 10 the limit for the bend is 15, and it is exclusive: 15 is not standard but 15.01
  // is. An elbow passes at 44.5 degrees and fails at 46.01, and a tee passes at 90.9 and fails at
  // 91.1. The angle of 45 degrees counts for elbows but not for tees.
  const Row rows[] = {
      {"elbow 44.5 degrees, bend 2 radii", [&]() -> VxmPrimitiveElement& { return elbow(44.5, 10, 20); }, true},
      {"elbow just past 46 degrees", [&]() -> VxmPrimitiveElement& { return elbow(46.01, 10, 20); }, false},
      {"elbow 90 degrees, bend 1.5 radii", [&]() -> VxmPrimitiveElement& { return elbow(90.0, 10, 15); }, false},
      {"elbow 90 degrees, bend just above 1.5 radii", [&]() -> VxmPrimitiveElement& { return elbow(90.0, 10, 15.01f); },
       true},
      {"elbow 60 degrees", [&]() -> VxmPrimitiveElement& { return elbow(60.0, 10, 30); }, false},
      {"tee at 90 degrees", [&]() -> VxmPrimitiveElement& { return tee(90.0); }, true},
      {"tee at 90.9 degrees", [&]() -> VxmPrimitiveElement& { return tee(90.9); }, true},
      {"tee at 91.1 degrees", [&]() -> VxmPrimitiveElement& { return tee(91.1); }, false},
      {"tee at 45 degrees", [&]() -> VxmPrimitiveElement& { return tee(45.0); }, false},
      {"concentric reducer", [&]() -> VxmPrimitiveElement& { return reducer(true); }, true},
      {"eccentric reducer", [&]() -> VxmPrimitiveElement& { return reducer(false); }, false},
      {"cylinder",
       [&]() -> VxmPrimitiveElement& { return group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(2, u"P"); },
       false},
      {"flange",
       [&]() -> VxmPrimitiveElement& { return group.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(3, u"F"); },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsStandardFittingShape(&row.make()), row.standard);
  }
  // Null is accepted and counts as not standard, so callers need no check of their own.
  EXPECT_FALSE(IsStandardFittingShape(nullptr));
}

}  // namespace
