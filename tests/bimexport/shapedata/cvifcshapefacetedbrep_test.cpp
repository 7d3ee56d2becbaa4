/*
 * Converts primitive elements to faceted breps with CVIfcShapeFacetedBrep and inspects the
 * instances left in the design, their colours and the log. The facetedcases tables supply the
 * elements together with the expected item and face counts or the expected warning. Design, caches
 * and log are shared by the conversions of one test and accumulate, so a check either totals the
 * whole test or compares with a count taken earlier. The last test converts one list of elements
 * twice, in place and with a lookahead, and demands equal text and equal log lines.
 */
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/shapedata/facetedcases.h"
#include "fixtures/scopedtempdir.h"
#include "tests/bimexport/shapedata/shapeconverterfixture.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivemodel.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class FacetedBrepShape : public ShapeConverterFixture {
protected:
  // The id is always 1 here; tests that look at colours, warnings or a second design run the
  // converter themselves.
  IfcShapeRepresentation* Convert(const facetedcases::Make& make) { return ConvertFaceted(make(group, 1)); }
};

TEST_F(FacetedBrepShape, EveryKindGivesItsBrepsOfClosedShells) {
  for (const facetedcases::ShapeCase& row : facetedcases::ShapeCases()) {
    SCOPED_TRACE(row.name);
    IfcShapeRepresentation* representation = Convert(row.make);
    // Fatal, because the pointer is used right below; the rows after a failing one are then not
    // run.
    ASSERT_NE(representation, nullptr);
    EXPECT_STREQ(representation->RepresentationIdentifier(), "Body");
    EXPECT_STREQ(representation->RepresentationType(), "Brep");
    ASSERT_EQ(representation->Items()->Size(), row.items);
    size_t faces = 0;
    for (size_t i = 0; i < representation->Items()->Size(); ++i) {
      IfcFacetedBrep* brep = RoseCast<IfcFacetedBrep>(representation->Items()->Get(i));
      ASSERT_NE(brep, nullptr);
      ASSERT_NE(brep->Outer(), nullptr);
      // Summed over all items, so the table's face count is for the whole element and not for one
      // brep.
      faces += brep->Outer()->CfsFaces()->Size();
    }
    EXPECT_EQ(faces, row.faces);
  }
  EXPECT_THAT(LogText(), Not(HasSubstr("[WARNING]")));
}

TEST_F(FacetedBrepShape, FacesAreOuterPolyLoopsThroughSharedPoints) {
  // The auto& return type keeps the reference to the element in the group; without it the lambda
  // would return a copy.
  IfcShapeRepresentation* representation =
      Convert([](auto& g, int id) -> auto& { return facetedcases::Cylinder(g, id, 10); });
  ASSERT_NE(representation, nullptr);
  IfcClosedShell* shell = RoseCast<IfcFacetedBrep>(representation->Items()->Get(0))->Outer();
  size_t triangles = 0, rings = 0;
  for (size_t f = 0; f < shell->CfsFaces()->Size(); ++f) {
    IfcFace* face = shell->CfsFaces()->Get(f);
    ASSERT_EQ(face->Bounds()->Size(), 1u);
    IfcFaceOuterBound* bound = RoseCast<IfcFaceOuterBound>(face->Bounds()->Get(0));
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->Orientation());
    IfcPolyLoop* loop = RoseCast<IfcPolyLoop>(bound->Bound());
    ASSERT_NE(loop, nullptr);
    // The comparison adds 0 or 1. Sixteen side strips of two triangles each give the 32 triangles,
    // and the two end caps stay whole as polygons of 16 corners.
    triangles += loop->Polygon()->Size() == 3;
    rings += loop->Polygon()->Size() == 16;
  }
  EXPECT_EQ(triangles, 32u);
  EXPECT_EQ(rings, 2u);
  // The loops have 32 * 3 + 2 * 16 = 128 corners in total, so unshared points would give 128
  // instances here.
  EXPECT_EQ(CountInstances(IfcCartesianPoint::Type()), 32u);  // two rings of 16, each point once
  EXPECT_THAT(LogText(), HasSubstr("/CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder/ start."));
  EXPECT_THAT(LogText(), HasSubstr("/CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder/ end."));
}

TEST_F(FacetedBrepShape, EachBrepIsStyledWithTheElementOrGroupColour) {
  const vxbase::VxmColor own{1.0f, 0.5f, 0.0f}, groups{0.0f, 0.25f, 1.0f};
  struct Row {
    const char* name;
    bool elementColour, groupColour;
    const vxbase::VxmColor* expected;
  } rows[] = {
      {"element colour wins", true, true, &own},
      {"group colour", false, true, &groups},
      {"no colour", false, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new group for each row, so that a group colour set in one row cannot reach the element of
    // the next.
    vxbase::VxmPrimitiveGroup& group = model.AddRootPrimitiveGroup(2, u"coloured");
    if (row.groupColour) group.SetGroupColor(groups);
    // This depends on the order of the case table: entry 4 has to be the element with two items.
    vxbase::VxmPrimitiveElement& tee = facetedcases::ShapeCases()[4].make(group, 9);  // two breps
    if (row.elementColour) tee.SetElementColor(own);
    // Earlier rows leave their styled items in the design. The second row therefore starts at 2
    // and looks only at entries 2 and 3.
    const size_t styledBefore = CountInstances(IfcStyledItem::Type());
    CVIfcShapeFacetedBrep converter(&design, &config, &values, &tee);
    IfcShapeRepresentation* representation = converter.Convert();
    ASSERT_NE(representation, nullptr);
    std::vector<IfcStyledItem*> styled;
    for (size_t i = 0; i < design.InstanceCount(); ++i)
      if (IfcStyledItem* item = RoseCast<IfcStyledItem>(design.Instance(i))) styled.push_back(item);
    ASSERT_EQ(styled.size() - styledBefore, row.expected ? 2u : 0u);
    for (size_t i = styledBefore; i < styled.size(); ++i) {
      EXPECT_EQ(styled[i]->Item(), representation->Items()->Get(i - styledBefore));
      // Compared by address: asking the cache for the same colour must give the very assignment
      // that the converter used.
      EXPECT_EQ(styled[i]->Styles()->Get(0)->_IfcPresentationStyleAssignment(),
                values.GetSurfaceStyle(row.expected->r, row.expected->g, row.expected->b));
    }
  }
}

TEST_F(FacetedBrepShape, FailuresAreWarnedAndGiveNoShape) {
  for (const facetedcases::FailureCase& row : facetedcases::FailureCases()) {
    SCOPED_TRACE(row.name);
    vxbase::VxmPrimitiveGroup& group = model.AddRootPrimitiveGroup(3, u"failures");
    const vxbase::VxmPrimitiveElement& element = row.make(group, 1);
    CVIfcShapeFacetedBrep converter(&design, &config, &values, &element);
    EXPECT_EQ(converter.Convert(), nullptr);
    // The newline fixes the end of the message, so a warning with further text behind it does not
    // match.
    EXPECT_THAT(LogText(), HasSubstr("[WARNING] : " + row.warning + "\n"));
  }
  // Counted after all rows, so a brep left in the design by any of the failed conversions shows
  // here.
  EXPECT_EQ(CountInstances(IfcFacetedBrep::Type()), 0u);
  // A representation left without items would make the file invalid.
  EXPECT_EQ(CountInstances(IfcShapeRepresentation::Type()), 0u);
}

// Every shape and failure case many times over (several batches of the lookahead), converted
// in place into one design and with shells tessellated ahead into another: the same text and
// the same log. Every third element is asked for out of its turn or not at all, and then
// converted in place, as are elements never handed to the lookahead.
TEST_F(FacetedBrepShape, ShapesTessellatedAheadAreTheShapesTessellatedInPlace) {
  std::vector<const vxbase::VxmPrimitiveElement*> elements;
  int id = 1;
  for (int round = 0; round < 60; ++round) {
    // Running ids keep the elements of different rounds apart.
    for (const facetedcases::ShapeCase& row : facetedcases::ShapeCases()) elements.push_back(&row.make(group, id++));
    for (const facetedcases::FailureCase& row : facetedcases::FailureCases())
      elements.push_back(&row.make(group, id++));
  }
  const auto convertAll = [&](RoseDesign& into, CVIfcValueElementArray& caches, CVIfcFacetLookahead* ahead) {
    for (size_t i = 0; i < elements.size(); ++i) {
      // Out of turn: the element after first, then this one.
      const size_t k = i % 3 == 1 && i + 1 < elements.size() ? i + 1 : i % 3 == 2 ? i - 1 : i;
      // The indexes run 0, 2, 1, 3, 5, 4 and so on, so each element is still converted exactly
      // once; a last element without a successor keeps its own turn.
      CVIfcShapeFacetedBrep converter(&into, &config, &caches, elements[k], ahead);
      // The result is dropped on purpose: failure cases give null, and their warnings are compared
      // through the log.
      converter.Convert();
    }
    // A fixed time stamp, since the clock would otherwise make the two texts differ.
    into.GetHeaderName()->time_stamp("2026-01-01T00:00:00");
    RoseOutputStream out(nullptr);
    std::string error;
    EXPECT_TRUE(RoseP21Writer::Write(into, out, "shapes.ifc", &error)) << error;
    return out.Text();
  };
  const std::string inPlace = convertAll(design, values, nullptr);
  // Taken before the second run, which appends its lines to the same log.
  const std::vector<std::string> inPlaceLog = LogLines("[");

  RoseDesign aheadDesign("ahead");
  // The second design gets its own caches, because cached instances belong to the design they were
  // created in.
  CVIfcValueElementArray aheadValues;
  aheadValues.Initialize();
  aheadValues.SetDesign(&aheadDesign);
  CVIfcFacetLookahead ahead;
  std::vector<const vxbase::VxmPrimitiveElement*> listed;
  // Leaves out indexes 5, 12, 19 and so on, which the lookahead then has never heard of.
  for (size_t i = 0; i < elements.size(); ++i)
    if (i % 7 != 5) listed.push_back(elements[i]);
  ahead.Begin(listed);
  const std::string aheadText = convertAll(aheadDesign, aheadValues, &ahead);
  // The first line that differs, rather than a comparison of two long texts.
  const auto differ = std::mismatch(inPlace.begin(), inPlace.end(), aheadText.begin(), aheadText.end());
  const size_t at = inPlace.rfind('\n', static_cast<size_t>(differ.first - inPlace.begin()));
  const size_t from = at == std::string::npos ? 0 : at + 1;
  EXPECT_EQ(aheadText.substr(from, 200), inPlace.substr(from, 200));
  std::vector<std::string> log = LogLines("[");
  // Fatal, because the iterator arithmetic below needs the second half to exist.
  ASSERT_EQ(log.size(), 2 * inPlaceLog.size());
  EXPECT_EQ(std::vector<std::string>(log.begin() + inPlaceLog.size(), log.end()), inPlaceLog);
}

}  // namespace
