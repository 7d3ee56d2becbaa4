#include "bimexport/shapedata/cvifcfacetshell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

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

// Only a shell that cannot be written gives nothing; one that does not close comes back as
// built, marked open.
TEST(FacetShell, ShellsThatCannotBeWrittenAreRefusedAndOpenOnesKept) {
  auto box = [] { return CreateBrepFromFaces(CreateBoxFaces(kA, kB, kC)); };
  CVIfcFacetShell open = box();
  open.faces.pop_back();
  CVIfcFacetShell repeated = box();
  repeated.faces[0][1] = repeated.faces[0][0];
  CVIfcFacetShell notANumber = box();
  for (auto& face : notANumber.faces)
    for (auto& p : face)
      if (p == CVIfcFloat3{0, 0, 0}) p.x = std::numeric_limits<float>::quiet_NaN();
  CVIfcFacetShell infinite = box();
  infinite.faces[3][2].z = std::numeric_limits<float>::infinity();
  CVIfcFacetShell twoPieces = box();
  for (const auto& face : CreateBrepFromFaces(CreateBoxFaces(kA * 0.5f, kB * 0.5f, kC * 0.5f)).faces) {
    CVIfcFloatList moved;
    for (const auto& p : face) moved.push_back(p + CVIfcFloat3{100, 0, 0});
    twoPieces.faces.push_back(moved);
  }
  CVIfcFacetShell flatBox = CreateBrepFromFaces(CreateBoxFaces(kA, kB, {0, 0, 0}));
  CVIfcFacetShell apart = box();  // a corner of one face 0.1 mm off: beyond the weld tolerance
  apart.faces[0][0] = {0.1f, 0, 0};
  CVIfcFacetShell finned = box();  // a third face on the edge from the origin along kA
  finned.faces.push_back({{0, 0, 0}, kA, CVIfcFloat3{0, 0, 0} - kB});
  enum Outcome { refused, open_, closed };
  struct Row {
    const char* name;
    CVIfcFacetShell shell;
    Outcome outcome;
    size_t faces;
  } rows[] = {
      {"no faces", {}, refused, 0},
      {"a face of two distinct points", repeated, refused, 0},
      {"not a number", notANumber, refused, 0},
      {"infinite", infinite, refused, 0},
      {"box of zero height", flatBox, refused, 0},
      {"a face missing", open, open_, 11},
      {"two pieces", twoPieces, open_, 24},
      {"a corner beyond the tolerance", apart, open_, 12},
      {"an edge of three faces", finned, open_, 13},
      {"the box", box(), closed, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = CloseFacetShell(row.shell);
    ASSERT_EQ(result.has_value(), row.outcome != refused);
    if (!result) continue;
    EXPECT_EQ(result->closed, row.outcome == closed);
    EXPECT_EQ(result->faces.size(), row.faces);
    if (row.outcome == open_) {
      EXPECT_NE(ClosedShellProblem(*result), "");
      EXPECT_EQ(result->faces, row.shell.faces);  // as built
    }
  }
}

// A shell closes the same whatever shells were closed before it: large and small ones, open
// ones and ones that close, in either order.
TEST(FacetShell, EachShellClosesAsItWouldAlone) {
  const CVIfcFloatList farRing = CreateRing({0, 0, 800}, {1, 0, 0}, {0, 1, 0}, 60.0f);
  const CVIfcFloatList nearRing = CreateRing({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60.0f);
  CVIfcFacetShell openBand = CreateBrepFromBand(CreateBandFromRings(farRing, nearRing));
  openBand.faces.pop_back();
  struct Row {
    const char* name;
    CVIfcFacetShell shell;
    bool closes;
    size_t faces;
    size_t vertices;
  } rows[] = {
      {"band", CreateBrepFromBand(CreateBandFromRings(farRing, nearRing)), true, 34, 32},
      {"band without a cap", openBand, false, 33, 32},
      {"box", CreateBrepFromFaces(CreateBoxFaces(kA, kB, kC)), true, 12, 8},
      {"cone", CreateBrepFromCone({0, 0, 300}, nearRing), true, 17, 17},
  };
  for (bool backwards : {false, true}) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[backwards ? std::size(rows) - 1 - i : i];
      SCOPED_TRACE(std::string(row.name) + (backwards ? ", backwards" : ""));
      const auto result = CloseFacetShell(row.shell);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->closed, row.closes);
      EXPECT_EQ(result->faces.size(), row.faces);
      EXPECT_EQ(facettest::VertexCount(*result), row.vertices);
      if (row.closes) {
        EXPECT_EQ(ClosedShellProblem(*result), "");
        EXPECT_GT(facettest::Volume6(*result), 0.0);
      } else {
        EXPECT_EQ(result->faces, row.shell.faces);  // as built
      }
    }
  }
}

// The face lists of a recycled shell go to later shells' triangles, and nothing of their old
// points stays: each builder gives the same faces after shells of every size were recycled.
TEST(FacetShell, ShellsBuiltFromRecycledFaceListsAreAsNew) {
  const CVIfcFloatList nearRing = CreateRing({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 10.0f);
  const CVIfcFloatList farRing = CreateRing({0, 0, 100}, {0, 1, 0}, {-1, 0, 0}, 10.0f);
  const struct {
    const char* name;
    std::function<CVIfcFacetShell()> build;
  } rows[] = {
      {"band", [&] { return CreateBrepFromBand(CreateBandFromRings(farRing, nearRing)); }},
      {"cone",
       [&] {
         return CreateBrepFromCone({0, 0, -50}, nearRing);
       }},
      {"box", [] { return CreateBrepFromFaces(CreateBoxFaces(kA, kB, kC)); }},
      {"strips with a repeated point",
       [] {
         const CVIfcFloat3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
         return CreateBrepFromStripsAndCaps({{a, b, b, c, d}, {d, c, b}}, {a, b, c}, {});
       }},
  };
  std::vector<CVIfcFacetShell> fresh;
  for (const auto& row : rows) fresh.push_back(row.build());
  for (int round = 0; round < 3; ++round) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      CVIfcFacetShell again = row.build();
      EXPECT_EQ(again.faces, fresh[&row - rows].faces);
      // Closed shells come back with their own lists, welded and turned in place.
      auto closed = CloseFacetShell(std::move(again));
      ASSERT_TRUE(closed);
      RecycleFacetShell(std::move(*closed));
      EXPECT_TRUE(closed->faces.empty());
    }
  }
}

// Corners that differ in their last bits, as sums formed in another order do, are welded into
// one point, and the shell closes; slivers that the welding flattens are left out.
TEST(FacetShell, NearCoincidentCornersAreWeldedBeforeClosing) {
  const float side = 1000.0f;
  const float slip = side * 1e-7f;  // a unit or two in the last place, far below the weld tolerance
  CVIfcFacetShell shell = CreateBrepFromFaces(CreateBoxFaces({side, 0, 0}, {0, side, 0}, {0, 0, side}));
  bool moved = false;
  for (auto& face : shell.faces)
    for (auto& p : face)
      if (!moved && p == CVIfcFloat3{side, side, side}) {
        p = p + CVIfcFloat3{slip, -slip, 0};  // the first of its uses
        moved = true;
      }
  ASSERT_TRUE(moved);
  shell.faces[4].front().x += slip;  // and a corner of one more face
  // A sliver: a triangle along one edge whose third corner lies within the tolerance of the edge's end.
  CVIfcFacetShell withSliver = shell;
  withSliver.faces.push_back({{0, 0, 0}, {0, 0, side}, {slip, 0, side}});
  for (const CVIfcFacetShell* row : {&shell, &withSliver}) {
    const auto closed = CloseFacetShell(*row);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->closed);
    EXPECT_EQ(closed->faces.size(), 12u);
    EXPECT_EQ(facettest::VertexCount(*closed), 8u);
    EXPECT_EQ(ClosedShellProblem(*closed), "");
    EXPECT_GT(facettest::Volume6(*closed), 0.0);
  }
}

// Near points are welded wherever they lie in the shell's box: a corner pair half a tolerance
// apart is slid, in steps smaller than the tolerance, over more than 40 tolerances, each way.
TEST(FacetShell, NearCornersAreWeldedAtEveryPositionInTheBox) {
  const float side = 1000.0f;
  const float tolerance = side * static_cast<float>(kFacetWeldTolerance);
  const struct {
    const char* name;
    CVIfcFloat3 move;
  } rows[] = {
      {"up x and y", {0.45f * tolerance, 0.45f * tolerance, 0}},
      {"down x", {-0.45f * tolerance, 0, 0}},
      {"down y, up x", {0.3f * tolerance, -0.45f * tolerance, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int step = 2; step < 160; ++step) {
      SCOPED_TRACE(step);
      const float d = 0.27f * tolerance * static_cast<float>(step);
      const CVIfcFloat3 slant{d, d, side};
      CVIfcFacetShell shell = CreateBrepFromFaces(CreateBoxFaces({side, 0, 0}, {0, side, 0}, slant));
      bool moved = false;
      for (auto& face : shell.faces)
        for (auto& p : face)
          if (!moved && p == slant) {
            p = p + row.move;  // the first of its uses
            moved = true;
          }
      ASSERT_TRUE(moved);
      const auto closed = CloseFacetShell(shell);
      ASSERT_TRUE(closed);
      EXPECT_TRUE(closed->closed);
      EXPECT_EQ(facettest::VertexCount(*closed), 8u);
      EXPECT_EQ(ClosedShellProblem(*closed), "");
    }
  }
}

// Every corner of a box is one value whatever the box's orientation: the faces meeting at a
// corner share it exactly, so the box closes without any welding.
TEST(FacetShell, BoxFacesShareEveryCornerOfARotatedBox) {
  std::mt19937 random(18);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), size(1.0f, 3000.0f);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    const float yaw = angle(random), pitch = angle(random), roll = angle(random);
    auto turn = [&](CVIfcFloat3 v) {
      const CVIfcFloat3 a{v.x * std::cos(yaw) - v.y * std::sin(yaw), v.x * std::sin(yaw) + v.y * std::cos(yaw), v.z};
      const CVIfcFloat3 b{a.x, a.y * std::cos(pitch) - a.z * std::sin(pitch),
                          a.y * std::sin(pitch) + a.z * std::cos(pitch)};
      return CVIfcFloat3{b.x * std::cos(roll) + b.z * std::sin(roll), b.y,
                         -b.x * std::sin(roll) + b.z * std::cos(roll)};
    };
    const auto faces =
        CreateBoxFaces(turn({size(random), 0, 0}), turn({0, size(random), 0}), turn({0, 0, size(random)}));
    CVIfcFacetShell asFaces;
    asFaces.faces = faces;
    EXPECT_EQ(facettest::VertexCount(asFaces), 8u);
  }
}

}  // namespace
