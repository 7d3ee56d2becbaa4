#include "bimexport/shapedata/cvifcfacetshell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bimexport/shapedata/facetshellcheck.h"

namespace {

using facettest::ClosedShellProblem;

const CVIfcFloat3 kA{10, 0, 0}, kB{0, 20, 0}, kC{0, 0, 30};

TEST(FacetShell, UnitCircleTablesAreSinglePrecisionValues) {
  EXPECT_EQ(FacetCos()[0], 1.0f);
  EXPECT_EQ(FacetSin()[4], 1.0f);
  EXPECT_EQ(FacetCos()[4], -4.371139e-08f);
  EXPECT_EQ(FacetSin()[16], 1.7484555e-07f);
}

TEST(FacetShell, BoxFacesSplitIntoTrianglesInStripOrder) {
  const CVIfcFacetShell raw = CreateBrepFromFaces(CreateBoxFaces(kA, kB, kC));
  ASSERT_EQ(raw.faces.size(), 12u);
  EXPECT_EQ(raw.faces[0], (CVIfcFloatList{{0, 0, 0}, {0, 0, 30}, {0, 20, 0}}));
  EXPECT_EQ(raw.faces[1], (CVIfcFloatList{{0, 0, 30}, {0, 20, 0}, {0, 20, 30}}));

  // Closing keeps the first face and turns its neighbour so that their shared edge runs both ways.
  const auto closed = CloseFacetShell(raw);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->faces[0], raw.faces[0]);
  EXPECT_EQ(closed->faces[1], (CVIfcFloatList{{0, 0, 30}, {0, 20, 30}, {0, 20, 0}}));
  EXPECT_EQ(ClosedShellProblem(*closed), "");
  EXPECT_NEAR(facettest::Volume6(*closed), 6.0 * 10 * 20 * 30, 1e-6);
}

TEST(FacetShell, StripTrianglesWithARepeatedPointAreLeftOut) {
  const CVIfcFloat3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
  const CVIfcFacetShell shell = CreateBrepFromStripsAndCaps({{a, b, b, c, d}}, {}, {a, a});
  ASSERT_EQ(shell.faces.size(), 1u);
  EXPECT_EQ(shell.faces[0], (CVIfcFloatList{b, c, d}));
}

TEST(FacetShell, CapOfOnePointGivesNoFace) {
  const CVIfcFloat3 p{5, 5, 5};
  const CVIfcFacetShell shell = CreateBrepFromStripsAndCaps({}, CVIfcFloatList(16, p), {p, {0, 0, 0}, p});
  EXPECT_TRUE(shell.faces.empty());
}

TEST(FacetShell, BandAndConeCloseWithTheirRingFaces) {
  const CVIfcFloatList nearRing = CreateRing({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 10.0f);
  const CVIfcFloatList farRing = CreateRing({0, 0, 100}, {0, 1, 0}, {-1, 0, 0}, 10.0f);
  struct Row {
    const char* name;
    CVIfcFacetShell shell;
    size_t triangles, polygons;
  } rows[] = {
      {"band", CreateBrepFromBand(CreateBandFromRings(farRing, nearRing)), 32, 2},
      {"cone", CreateBrepFromCone({0, 0, 50}, nearRing), 16, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(facettest::FacesOfSize(row.shell, 3).size(), row.triangles);
    EXPECT_EQ(facettest::FacesOfSize(row.shell, 16).size(), row.polygons);
    const auto closed = CloseFacetShell(row.shell);
    ASSERT_TRUE(closed);
    EXPECT_EQ(ClosedShellProblem(*closed), "");
    EXPECT_GT(facettest::Volume6(*closed), 0.0);
  }
}

TEST(FacetShell, ClosingTurnsAnInsideOutShellOutwards) {
  const auto closed = CloseFacetShell(CreateBrepFromFaces(CreateBoxFaces(kA, kC, kB)));  // left-handed
  ASSERT_TRUE(closed);
  EXPECT_EQ(ClosedShellProblem(*closed), "");
  EXPECT_GT(facettest::Volume6(*closed), 0.0);
}

TEST(FacetShell, ShellsThatDoNotCloseAreRefused) {
  auto box = [] { return CreateBrepFromFaces(CreateBoxFaces(kA, kB, kC)); };
  CVIfcFacetShell open = box();
  open.faces.pop_back();
  CVIfcFacetShell repeated = box();
  repeated.faces[0][1] = repeated.faces[0][0];
  CVIfcFacetShell notANumber = box();
  for (auto& face : notANumber.faces)
    for (auto& p : face)
      if (p == CVIfcFloat3{0, 0, 0}) p.x = std::numeric_limits<float>::quiet_NaN();
  CVIfcFacetShell twoPieces = box();
  for (const auto& face : CreateBrepFromFaces(CreateBoxFaces(kA * 0.5f, kB * 0.5f, kC * 0.5f)).faces) {
    CVIfcFloatList moved;
    for (const auto& p : face) moved.push_back(p + CVIfcFloat3{100, 0, 0});
    twoPieces.faces.push_back(moved);
  }
  CVIfcFacetShell flatBox = CreateBrepFromFaces(CreateBoxFaces(kA, kB, {0, 0, 0}));
  struct Row {
    const char* name;
    CVIfcFacetShell shell;
  } rows[] = {
      {"no faces", {}},          {"a face missing", open},    {"a face repeating a point", repeated},
      {"not a number", notANumber}, {"two pieces", twoPieces}, {"box of zero height", flatBox},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(CloseFacetShell(row.shell));
  }
}

}  // namespace
