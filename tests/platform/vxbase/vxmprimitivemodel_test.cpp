// The primitive model built in code: kind classes, kind tests, model lists, leaf-group order.
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vxbase {
namespace {

// Builds elements, groups and models through direct calls and checks what they report back, so no
// XML is read here. A table pairs a factory for each kind class with the kind code and group
// expected of it, and the first test walks that table. The model tests add groups and elements in
// a deliberate order, keep the returned references, and compare addresses, ids or group numbers
// with the model's lists and its leaf enumerator. Those references stay in use while more is
// added, so added objects must keep their addresses.
struct KindRow {
  const char* name;
  std::function<std::unique_ptr<VxmPrimitiveElement>()> make;
  PrimitiveKind kind;
  char group;  // 'p' piping, 'd' duct, 's' steel, '-' none
};

// Returns the base pointer whatever T is, so that one std::function type in the table can hold the
// factory of each kind class.
template <class T>
std::unique_ptr<VxmPrimitiveElement> Make() {
  return std::make_unique<T>();
}

const std::vector<KindRow>& KindRows() {
  static const std::vector<KindRow> rows = {
      {"Unknown", Make<VxmPrimitiveElementUnknown>, PRIMITIVE_UNKNOWN, '-'},
      {"Plane", Make<VxmPrimitiveElementPlane>, PRIMITIVE_PLANE, '-'},
      {"Cylinder", Make<VxmPrimitiveElementCylinder>, PRIMITIVE_CYLINDER, 'p'},
      {"Flange", Make<VxmPrimitiveElementFlange>, PRIMITIVE_FLANGE, 'p'},
      {"Elbow", Make<VxmPrimitiveElementElbow>, PRIMITIVE_ELBOW, 'p'},
      {"Tee", Make<VxmPrimitiveElementTee>, PRIMITIVE_TEE, 'p'},
      {"Box", Make<VxmPrimitiveElementBox>, PRIMITIVE_BOX, 'p'},
      {"Reducer", Make<VxmPrimitiveElementReducer>, PRIMITIVE_REDUCER, 'p'},
      {"Valve", Make<VxmPrimitiveElementValve>, PRIMITIVE_VALVE, 'p'},
      {"SteelCustom", Make<VxmPrimitiveElementSteelCustom>, PRIMITIVE_STEEL_CUSTOM, 's'},
      {"SteelHSection", Make<VxmPrimitiveElementSteelHSection>, PRIMITIVE_STEEL_H_SECTION, 's'},
      {"SteelISection", Make<VxmPrimitiveElementSteelISection>, PRIMITIVE_STEEL_I_SECTION, 's'},
      {"SteelTSection", Make<VxmPrimitiveElementSteelTSection>, PRIMITIVE_STEEL_T_SECTION, 's'},
      {"SteelAngle", Make<VxmPrimitiveElementSteelAngle>, PRIMITIVE_STEEL_ANGLE, 's'},
      {"SteelChannel", Make<VxmPrimitiveElementSteelChannel>, PRIMITIVE_STEEL_CHANNEL, 's'},
      {"SteelFlat", Make<VxmPrimitiveElementSteelFlat>, PRIMITIVE_STEEL_FLAT, 's'},
      {"SteelSquarePipe", Make<VxmPrimitiveElementSteelSquarePipe>, PRIMITIVE_STEEL_SQUARE_PIPE, 's'},
      {"SteelRoundPipe", Make<VxmPrimitiveElementSteelRoundPipe>, PRIMITIVE_STEEL_ROUND_PIPE, 's'},
      {"DuctStraight", Make<VxmPrimitiveElementDuctStraight>, PRIMITIVE_DUCT_STRAIGHT, 'd'},
      {"DuctElbow", Make<VxmPrimitiveElementDuctElbow>, PRIMITIVE_DUCT_ELBOW, 'd'},
      {"DuctHopper", Make<VxmPrimitiveElementDuctHopper>, PRIMITIVE_DUCT_HOPPER, 'd'},
      {"DuctScurve", Make<VxmPrimitiveElementDuctScurve>, PRIMITIVE_DUCT_SCURVE, 'd'},
      {"DuctConnection", Make<VxmPrimitiveElementDuctConnection>, PRIMITIVE_DUCT_CONNECTION, 'd'},
  };
  return rows;
}

TEST(VxmPrimitiveElement, EveryKindClassReportsItsKindAndGroup) {
  // Guards the table itself: a row lost from it would otherwise only shrink the coverage without a
  // failure.
  ASSERT_EQ(KindRows().size(), 23u);
  for (const KindRow& row : KindRows()) {
    SCOPED_TRACE(row.name);
    auto element = row.make();
    EXPECT_EQ(element->GetElementType(), row.kind);
    // Comparing for equality also checks the groups a kind must not be in: Box ('p') has to give
    // true, false, false, and Plane ('-') false three times.
    EXPECT_EQ(VxmPrimitiveElement::IsPipingType(row.kind), row.group == 'p');
    EXPECT_EQ(VxmPrimitiveElement::IsDuctType(row.kind), row.group == 'd');
    EXPECT_EQ(VxmPrimitiveElement::IsSteelType(row.kind), row.group == 's');
    // Kinds with draw points hand out a data object that knows the kind.
    VxmPrimitiveElementData* data = element->GetPrimitiveElementData();
    // PRIMITIVE_UNKNOWN is left out, so nothing is laid down about its data object. For the rest,
    // the ASSERT stops the test before a null pointer is used.
    if (row.kind != PRIMITIVE_UNKNOWN) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->GetPrimitiveKind(), row.kind);
    }
  }
}

TEST(VxmPrimitiveElement, ModelLibrarySectionCodesAreNoElementGroup) {
  // The tests take a plain integer, so they must also answer for codes that are no kind: -1 lies
  // below the first kind, 23 is the first code after the last one.
  for (int32_t code : {-1, 23, 24, 99}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(VxmPrimitiveElement::IsPipingType(code));
    EXPECT_FALSE(VxmPrimitiveElement::IsDuctType(code));
    EXPECT_FALSE(VxmPrimitiveElement::IsSteelType(code));
  }
}

// The second steel member sits one group deeper than the first, so the steel list has to be
// gathered across nesting levels, while the plane added between them must not show up in it.
TEST(VxmPrimitiveModel, SplitsSteelMembersFromOtherElementsInInsertionOrder) {
  VxmFiles files;
  VxmPrimitiveModel& model = files.AddPrimitiveModel(2, 1);
  VxmPrimitiveGroup& frame = model.AddRootPrimitiveGroup(1, u"Frame");
  auto& column = frame.AddChildPrimitiveElement<VxmPrimitiveElementSteelHSection>(10, u"C1");
  auto& plate = frame.AddChildPrimitiveElement<VxmPrimitiveElementPlane>(11, u"Floor");
  auto& beam =
      frame.AddChildPrimitiveGroup(2, u"Beams").AddChildPrimitiveElement<VxmPrimitiveElementSteelAngle>(12, u"B1");

  EXPECT_EQ(model.GetModelKind(), 2);
  EXPECT_EQ(model.GetDefaultTargetCAD(), 1);
  // Comparing the pointers checks identity and order at once: the list must hold the very objects
  // returned by the add calls, column before beam.
  EXPECT_EQ(model.GetPrimitiveElementSteelArray(), (std::vector<VxmPrimitiveElementSteel*>{&column, &beam}));
  EXPECT_EQ(model.GetPrimitiveElementArray(), (std::vector<VxmPrimitiveElement*>{&plate}));
  EXPECT_EQ(beam.GetParentPrimitiveGroup()->GetParentPrimitiveGroup(), &frame);
  EXPECT_EQ(beam.GetParentPrimitiveGroup()->GetParentPrimitiveModel(), &model);
  // A root group has no parent group. Code that climbs from an element towards the model has to
  // stop on this null.
  EXPECT_EQ(frame.GetParentPrimitiveGroup(), nullptr);
  // Counts direct children only: column and plate. The beam belongs to the child group.
  EXPECT_EQ(frame.GetNumChildPrimitiveElement(), 2);
}

// Runs a fresh enumerator to its end and returns the group numbers in the order it gives them.
std::vector<int32_t> LeafNumbers(const VxmPrimitiveModel& model, bool skipEmpty) {
  std::vector<int32_t> numbers;
  VxmPrimitiveModel::LeafPrimitiveGroupEnumerator leaves(&model, skipEmpty);
  VxmPrimitiveGroup* group = nullptr;
  while (leaves.GetNext(group)) numbers.push_back(group->GetGroupNumber());
  // Before the last call the pointer still named the final leaf, so null here shows that the call
  // returning false also clears its out parameter.
  EXPECT_EQ(group, nullptr);
  return numbers;
}

TEST(VxmPrimitiveModel, GroupsComeDepthFirstInFileOrder_ElementsBesideSubgroupsGuard) {
  // 1 ( 2 ( 3, 4 ), 5 ), 6 ( 7 ), 8      -- 1 holds an element beside its child groups, added
  //                                         after those of group 3; 2, 4, 6 and 8 hold none
  VxmPrimitiveModel model(3, 0);
  VxmPrimitiveGroup& g1 = model.AddRootPrimitiveGroup(1, u"a");
  VxmPrimitiveGroup& g2 = g1.AddChildPrimitiveGroup(2, u"b");
  g2.AddChildPrimitiveGroup(3, u"c").AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(1, u"p");
  g2.AddChildPrimitiveGroup(4, u"d");
  // Element 2 is added after element 1 of group 3, yet it must come first in the flat list below,
  // because its group is visited earlier.
  g1.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(2, u"beside the child groups");
  g1.AddChildPrimitiveGroup(5, u"e").AddChildPrimitiveElement<VxmPrimitiveElementTee>(3, u"t");
  model.AddRootPrimitiveGroup(6, u"f").AddChildPrimitiveGroup(7, u"g").AddChildPrimitiveElement<VxmPrimitiveElementBox>(
      4, u"x");
  model.AddRootPrimitiveGroup(8, u"h");

  // Group 1 comes for its own element, before its children; 2 and 6 have nothing of their own.
  EXPECT_EQ(LeafNumbers(model, false), (std::vector<int32_t>{1, 3, 4, 5, 7, 8}));
  // Skipping empty groups drops 4 and 8, which have neither elements nor children. Group 1 stays
  // because it holds element 2.
  EXPECT_EQ(LeafNumbers(model, true), (std::vector<int32_t>{1, 3, 5, 7}));
  // The flat element list follows the same order, whatever the order the elements were added in.
  std::vector<int32_t> ids;
  for (const VxmPrimitiveElement* e : model.GetPrimitiveElementArray()) ids.push_back(e->GetElementID());
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 1, 3, 4}));
  // A null model is accepted and behaves like a model without groups.
  VxmPrimitiveModel::LeafPrimitiveGroupEnumerator none(nullptr, false);
  VxmPrimitiveGroup* group = &g1;
  EXPECT_FALSE(none.GetNext(group));
}

TEST(VxmPrimitiveElementData, GroupColourComesFromTheParentGroup) {
  VxmPrimitiveModel model(2, 0);
  VxmPrimitiveGroup& plain = model.AddRootPrimitiveGroup(1, u"plain");
  VxmPrimitiveGroup& red = model.AddRootPrimitiveGroup(2, u"red");
  red.SetGroupColor({1.0f, 0.0f, 0.0f});
  auto& a = plain.AddChildPrimitiveElement<VxmPrimitiveElementSteelFlat>(1, u"a");
  auto& b = red.AddChildPrimitiveElement<VxmPrimitiveElementSteelFlat>(2, u"b");
  // The element's own colour is kept apart from its group's: after this call the data object must
  // still report red as the group colour, and the element blue.
  b.SetElementColor({0.0f, 0.0f, 1.0f});
  EXPECT_FALSE(a.GetData().IsSetGroupColor());
  EXPECT_TRUE(b.GetData().IsSetGroupColor());
  EXPECT_EQ(b.GetData().GetGroupColor(), (VxmColor{1.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(a.IsSetElementColor());
  EXPECT_EQ(b.GetElementColor(), (VxmColor{0.0f, 0.0f, 1.0f}));
}

TEST(VxmPrimitiveElementValve, StandardNameIsReportedOnlyWhenSet) {
  VxmPrimitiveElementValve valve;
  // The word is a marker: it must survive the call that returns false, which shows that the out
  // parameters are left alone when no name is set.
  std::u16string large = u"keep", middle, small;
  EXPECT_FALSE(valve.GetValveIfcStandardName(large, middle, small));
  EXPECT_EQ(large, u"keep");
  valve.SetValveIfcStandardName(u"", u"", u"");
  EXPECT_TRUE(valve.GetValveIfcStandardName(large, middle, small));
  EXPECT_EQ(large, u"");
}

TEST(VxmPrimitiveElementPlaneData, DrawPointsArePolygonPointsWithTheirNormal) {
  VxmPrimitiveElementPlane plane;
  plane.AddPolygon({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {0, 0, 1, 0, 1, 1, 0, 1}});
  plane.AddPolygon({{{0, 0, 5}, {0, 0, 5}, {0, 0, 5}}, {}});                  // no area: no array
  plane.AddPolygon({{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 1, 0, 1, 1}});  // corners on a line: none
  // corners off their line by less than a float step at 8e4: as floats on the line, none
  plane.AddPolygon({{{6e4, 8e4, 0}, {6e4 + 100, 8e4, 0}, {6e4 + 200, 8e4 + 1e-3, 0}, {6e4 + 300, 8e4, 0}}, {}});
  // ... and one whose float corners zig the other way round than its true ones: none
  plane.AddPolygon({{{6e4, 8e4, 0}, {6e4 + 100, 8e4 + 0.003, 0}, {6e4 + 200, 8e4 + 0.005, 0}}, {}});
  // The last two polygons turn on float rounding. At 8e4 a float step is 1/128, about 0.0078, so
  // offsets of 0.001 and 0.003 round back to 8e4, while 0.005 rounds up by a whole step.
  VxmPrimitiveElementPlaneData& data = plane.GetData();
  ASSERT_TRUE(data.RecalcDrawPointArray(true, false));
  ASSERT_EQ(data.GetPointArray().size(), 1u);
  ASSERT_EQ(data.GetNormalArray().size(), 1u);
  EXPECT_EQ(data.GetPointArray()[0], (VxmFloatArray{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}));
  // The corners run counter-clockwise seen from +z, which gives the normal (0, 0, 1), written once
  // per point.
  EXPECT_EQ(data.GetNormalArray()[0], (VxmFloatArray{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  // The polygon with its corners on a line brought texture pairs too. They must go together with
  // its points, or the indexes of the arrays would no longer match.
  ASSERT_EQ(data.GetTexCoordArray().size(), 1u);  // parallel to the point arrays
  EXPECT_EQ(data.GetTexCoordArray()[0].size(), 8u);
  // a plane of only such polygons has no draw points
  VxmPrimitiveElementPlane flat;
  flat.AddPolygon({{{0, 0, 5}, {0, 0, 5}, {0, 0, 5}}, {}});
  EXPECT_FALSE(flat.GetData().RecalcDrawPointArray(true, false));
  EXPECT_TRUE(flat.GetData().GetPointArray().empty());
}

}  // namespace
}  // namespace vxbase
