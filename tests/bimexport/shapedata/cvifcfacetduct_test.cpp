#include "bimexport/shapedata/cvifcfacetduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "bimexport/shapedata/facetshellcheck.h"

namespace {

using vxbase::VxbVector3;

// A 90-degree elbow: bend centre (0,1000,0), radius 1000, section 200 x 100.
CVIfcFacetDuctElbowData Elbow(int inner, int outer) {
  return {true, {1000, 0, 0}, {0, 1000, 0}, {0, 100, 0}, {0, 0, 50}, inner, outer};
}

// An S-curve with equal bends of 45 degrees: first bend centre (0, 1000 / tan(22.5), 0).
CVIfcFacetDuctScurveData Scurve(int shape) {
  const double leg = 1000.0, diagonal = 2000.0 * std::sqrt(0.5);
  return {true, {leg, 0, 0}, {diagonal, diagonal, 0}, {leg, 0, 0}, {0, 100, 0}, {0, 0, 50}, shape};
}

struct CountRow {
  const char* name;
  std::function<std::optional<CVIfcFacetShell>()> tessellate;
  size_t faces, vertices;
};

const CountRow kCountRows[] = {
    {"straight",
     [] {
       return TessellateDuctStraight({true, {1000, 0, 0}, {0, 100, 0}, {0, 0, 50}});
     },
     12, 8},
    {"connection",
     [] {
       return TessellateDuctConnection({{0, 0, 300}, {400, 0, 0}, {0, 200, 0}});
     },
     12, 8},
    {"hopper",
     [] {
       return TessellateDuctHopper({true, {0, 0, 500}, {0, 50, 0}, {200, 0, 0}, {0, 100, 0}, {100, 0, 0}, {0, 50, 0}});
     },
     10, 8},
    {"elbow (0,0) arcs", [] { return TessellateDuctElbow(Elbow(0, 0)); }, 66, 36},
    {"elbow (0,1) square outer corner", [] { return TessellateDuctElbow(Elbow(0, 1)); }, 66, 36},
    {"elbow (1,0) square inner corner", [] { return TessellateDuctElbow(Elbow(1, 0)); }, 66, 36},
    {"elbow (1,1) square corners", [] { return TessellateDuctElbow(Elbow(1, 1)); }, 18, 12},
    {"elbow (2,0) inner chamfer", [] { return TessellateDuctElbow(Elbow(2, 0)); }, 66, 36},
    {"elbow (2,1) inner chamfer, square outer", [] { return TessellateDuctElbow(Elbow(2, 1)); }, 14, 10},
    {"S-curve 0 arcs", [] { return TessellateDuctScurve(Scurve(0)); }, 130, 68},
    {"S-curve 1 square corners", [] { return TessellateDuctScurve(Scurve(1)); }, 26, 16},
    {"S-curve 7 square corners", [] { return TessellateDuctScurve(Scurve(7)); }, 26, 16},
};

TEST(FacetDuct, CountsAndClosedOutwardShells) {
  for (const CountRow& row : kCountRows) {
    SCOPED_TRACE(row.name);
    const auto shell = row.tessellate();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->faces.size(), row.faces);
    EXPECT_EQ(facettest::VertexCount(*shell), row.vertices);
    EXPECT_EQ(facettest::ClosedShellProblem(*shell), "");
    EXPECT_TRUE(shell->closed);
    EXPECT_GT(facettest::Volume6(*shell), 0.0);
  }
}

// W across the bend plane and H in it (either way round): the start section is +-W +-H as given,
// so the shell is the one of W in the plane, closed and outward, with the same box.
TEST(FacetDuct, BendsWithWAcrossTheBendPlaneAreTheSameSolid) {
  struct Row {
    const char* name;
    std::function<std::optional<CVIfcFacetShell>(VxbVector3, VxbVector3)> tessellate;
  };
  const Row rows[] = {
      {"elbow (0,0)",
       [](VxbVector3 w, VxbVector3 h) {
         auto e = Elbow(0, 0);
         e.vecW = w, e.vecH = h;
         return TessellateDuctElbow(e);
       }},
      {"elbow (1,1)",
       [](VxbVector3 w, VxbVector3 h) {
         auto e = Elbow(1, 1);
         e.vecW = w, e.vecH = h;
         return TessellateDuctElbow(e);
       }},
      {"S-curve 0",
       [](VxbVector3 w, VxbVector3 h) {
         auto e = Scurve(0);
         e.vecW = w, e.vecH = h;
         return TessellateDuctScurve(e);
       }},
      {"S-curve 1",
       [](VxbVector3 w, VxbVector3 h) {
         auto e = Scurve(1);
         e.vecW = w, e.vecH = h;
         return TessellateDuctScurve(e);
       }},
  };
  for (const Row& row : rows) {
    const auto given = row.tessellate({0, 100, 0}, {0, 0, 50});
    ASSERT_TRUE(given) << row.name;
    const auto want = facettest::BoxOf({*given});
    for (const auto& [w, h] : {std::pair<VxbVector3, VxbVector3>{{0, 0, 50}, {0, 100, 0}},
                               {{0, 0, -50}, {0, -100, 0}},
                               {{0, -100, 0}, {0, 0, -50}}}) {
      SCOPED_TRACE(testing::Message() << row.name << ", W (" << w.x << ", " << w.y << ", " << w.z << ")");
      const auto shell = row.tessellate(w, h);
      ASSERT_TRUE(shell);
      EXPECT_EQ(facettest::ClosedShellProblem(*shell), "");
      EXPECT_GT(facettest::Volume6(*shell), 0.0);
      const auto box = facettest::BoxOf({*shell});
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.min[k], want.min[k], 1e-3);
        EXPECT_NEAR(box.max[k], want.max[k], 1e-3);
      }
    }
  }
}

TEST(FacetDuct, StraightFillsTheBoxFromTheOrigin) {
  const auto shell = TessellateDuctStraight({true, {1000, 0, 0}, {0, 100, 0}, {0, 0, 50}});
  ASSERT_TRUE(shell);
  const auto box = facettest::BoxOf({*shell});
  EXPECT_EQ(box.min, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(box.max, (std::array<double, 3>{1000, 200, 100}));
}

// A far section turned against the near one: each near corner joins the far corner it faces, and
// a side that is not flat is cut so that the solid stays convex. Along z, length 600: sections
// 400 x 200 and 300 x 160 laid alike (turned by a quarter or a half, or W the other way) give the
// prismatoid L / 6 (S1 + 4 Sm + S2); squares of 200 turned by 30 degrees the convex hull, whose
// middle section is the octagon of its side edges' midpoints, alternately r cos 15 and r cos 30
// from the axis and 45 degrees apart (r^2 = 20000). A deviation shears it and keeps its volume.
TEST(FacetDuct, TurnedHoppersJoinTheCornersTheyFace) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double hull = 100.0 * (80000.0 + 16.0 * 20000.0 * std::cos(M_PI / 12) * c * std::sin(M_PI / 4));
  const double laidAlike90 = 100.0 * (80000.0 + 4.0 * 280.0 * 250.0 + 48000.0);
  const double laidAlike180 = 100.0 * (80000.0 + 4.0 * 350.0 * 180.0 + 48000.0);
  struct Row {
    const char* name;
    VxbVector3 w1, h1, w2, h2, deviation;
    double volume;
  };
  const Row rows[] = {
      {"turned by 90 degrees", {200, 0, 0}, {0, 100, 0}, {0, 150, 0}, {-80, 0, 0}, {}, laidAlike90},
      {"turned by 180 degrees", {200, 0, 0}, {0, 100, 0}, {-150, 0, 0}, {0, -80, 0}, {30, 0, 0}, laidAlike180},
      {"far W the other way", {200, 0, 0}, {0, 100, 0}, {-150, 0, 0}, {0, 80, 0}, {}, laidAlike180},
      {"square turned by 30 degrees",
       {100, 0, 0},
       {0, 100, 0},
       {100 * c, 100 * s, 0},
       {-100 * s, 100 * c, 0},
       {},
       hull},
      {"square turned by -30 degrees",
       {100, 0, 0},
       {0, 100, 0},
       {100 * c, -100 * s, 0},
       {100 * s, 100 * c, 0},
       {},
       hull},
      {"square turned by 30 degrees with a deviation",
       {100, 0, 0},
       {0, 100, 0},
       {100 * c, 100 * s, 0},
       {-100 * s, 100 * c, 0},
       {40, -70, 0},
       hull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto shell = TessellateDuctHopper({true, {0, 0, 600}, row.deviation, row.w1, row.h1, row.w2, row.h2});
    ASSERT_TRUE(shell);
    EXPECT_EQ(facettest::ClosedShellProblem(*shell), "");
    EXPECT_TRUE(shell->closed);
    EXPECT_NEAR(facettest::Volume6(*shell) / 6.0, row.volume, 1e-5 * row.volume);
  }
}

TEST(FacetDuct, ElbowWallsFollowTheirShapeCodes) {
  // Every point lies on the bottom or top plane; in plan it lies where its code puts it.
  const CVIfcFloat3 centre{0, 1000, 0};
  for (const auto& [inner, outer] : std::initializer_list<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}}) {
    SCOPED_TRACE(testing::Message() << "codes " << inner << "," << outer);
    const auto shell = TessellateDuctElbow(Elbow(inner, outer));
    ASSERT_TRUE(shell);
    const auto box = facettest::BoxOf({*shell});
    EXPECT_NEAR(box.min[0], 0, 1e-3);
    EXPECT_NEAR(box.max[0], 1100, 1e-3);
    EXPECT_NEAR(box.min[1], -100, 1e-3);
    EXPECT_NEAR(box.max[1], 1000, 1e-3);
    EXPECT_NEAR(box.min[2], -50, 1e-3);
    EXPECT_NEAR(box.max[2], 50, 1e-3);
    // The end section spans x from 900 to 1100 at y = 1000 (D2 = (-100,0,0)).
    for (float x : {900.0f, 1100.0f})
      for (float z : {-50.0f, 50.0f}) EXPECT_TRUE(facettest::HasPointNear(*shell, {x, 1000, z}, 1e-3f));
    if (inner == 0 && outer == 0) {
      for (const auto& face : shell->faces)
        for (const auto& p : face) {
          const float radius = Length(CVIfcFloat3{p.x, p.y, 0} - centre);
          EXPECT_TRUE(std::fabs(radius - 900.0f) < 1e-2f || std::fabs(radius - 1100.0f) < 1e-2f) << radius;
        }
    }
  }
}

TEST(FacetDuct, ElbowSquareCornersAtTheMitrePoints) {
  const auto shell = TessellateDuctElbow(Elbow(1, 1));
  ASSERT_TRUE(shell);
  for (float z : {-50.0f, 50.0f}) {
    EXPECT_TRUE(facettest::HasPointNear(*shell, {900, 100, z}, 1e-3f));    // Pin
    EXPECT_TRUE(facettest::HasPointNear(*shell, {1100, -100, z}, 1e-3f));  // Pout
  }
  // The bottom face is split along the six points of its strip: four triangles at z = -50.
  size_t bottom = 0;
  for (const auto& face : facettest::FacesOfSize(*shell, 3))
    if (face[0].z == -50 && face[1].z == -50 && face[2].z == -50) ++bottom;
  EXPECT_EQ(bottom, 4u);
}

TEST(FacetDuct, ScurveEndsOffsetByTheHalfWidth) {
  for (int shape : {0, 1}) {
    SCOPED_TRACE(shape);
    const auto shell = TessellateDuctScurve(Scurve(shape));
    ASSERT_TRUE(shell);
    const float end = 2000.0f + 2000.0f * std::sqrt(0.5f);
    const float rise = 2000.0f * std::sqrt(0.5f);
    for (float z : {-50.0f, 50.0f}) {
      EXPECT_TRUE(facettest::HasPointNear(*shell, {0, 100, z}, 1e-2f));
      EXPECT_TRUE(facettest::HasPointNear(*shell, {0, -100, z}, 1e-2f));
      EXPECT_TRUE(facettest::HasPointNear(*shell, {end, rise + 100, z}, 1e-2f));
      EXPECT_TRUE(facettest::HasPointNear(*shell, {end, rise - 100, z}, 1e-2f));
    }
    const auto box = facettest::BoxOf({*shell});
    EXPECT_NEAR(box.min[0], 0, 1e-2);
    EXPECT_NEAR(box.max[0], end, 1e-2);
  }
}

TEST(FacetDuct, FailuresGiveNothing) {
  auto elbow = [](auto change) {
    CVIfcFacetDuctElbowData data = Elbow(0, 0);
    change(data);
    return TessellateDuctElbow(data);
  };
  auto scurve = [](auto change) {
    CVIfcFacetDuctScurveData data = Scurve(0);
    change(data);
    return TessellateDuctScurve(data);
  };
  struct Row {
    const char* name;
    std::function<std::optional<CVIfcFacetShell>()> tessellate;
  } rows[] = {
      {"circular straight",
       [] {
         return TessellateDuctStraight({false, {1000, 0, 0}, {0, 100, 0}, {0, 0, 100}});
       }},
      {"circular hopper",
       [] {
         return TessellateDuctHopper({false, {0, 0, 500}, {}, {200, 0, 0}, {0, 200, 0}, {100, 0, 0}, {0, 100, 0}});
       }},
      {"circular elbow", [&] { return elbow([](auto& d) { d.rectangular = false; }); }},
      {"circular S-curve", [&] { return scurve([](auto& d) { d.rectangular = false; }); }},
      {"elbow legs doubling back", [&] { return elbow([](auto& d) {
                                           d.axis2 = {-1000, 0, 0};
                                         }); }},
      {"elbow bend radius below half width", [&] { return elbow([](auto& d) {
                                                     d.vecW = {0, 1001, 0};
                                                   }); }},
      {"elbow without height", [&] { return elbow([](auto& d) { d.vecH = {}; }); }},
      {"S-curve legs doubling back", [&] { return scurve([](auto& d) {
                                             d.axis2 = {-2000, 0, 0};
                                           }); }},
      {"S-curve bend radius below half width", [&] { return scurve([](auto& d) {
                                                       d.vecW = {0, 3000, 0};
                                                     }); }},
      {"S-curve without width", [&] { return scurve([](auto& d) { d.vecW = {}; }); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.tessellate());
  }
}

// Shape codes outside the six pairs follow the same rules: an elbow is written either way, its
// shell closed where the walls still meet, and open (written as built) where they do not.
TEST(FacetDuct, OtherElbowCodesFollowTheRulesAndAreKept) {
  const struct {
    const char* name;
    int inner, outer;
    bool closed;
  } rows[] = {
      {"(3,0) corner through the mitre", 3, 0, true},           {"(-1,0) corner through the mitre", -1, 0, true},
      {"(0,2) outer wall around the inner corner", 0, 2, true}, {"(1,2) outer wall of one strip", 1, 2, false},
      {"(2,2) outer wall of one strip", 2, 2, false},           {"(-1,-1) outer wall of one strip", -1, -1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto shell = TessellateDuctElbow(Elbow(row.inner, row.outer));
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->closed, row.closed);
    EXPECT_EQ(facettest::ClosedShellProblem(*shell).empty(), row.closed);
  }
}

}  // namespace
