/*
 * Checks the faces that the pipe-part tessellators build from axis vectors and radii, using the
 * shared helpers in facettest to measure them. One table drives the test that applies to every
 * shape: face and vertex counts, closedness and outward winding. The remaining tests take the same
 * few constant inputs and check where rings, discs and cone tips land in space. Several of them
 * read shells or end rings by index, so they also fix the order in which the tessellators emit
 * them.
 */
#include "bimexport/shapedata/cvifcfacetpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "bimexport/shapedata/facetshellcheck.h"

namespace {

using vxbase::VxbVector3;
using Shells = std::vector<CVIfcFacetShell>;

// Lets single-shell tessellators share the table with those that return a list. A failed
// tessellation becomes an empty list, so the shell count reports it and no empty optional is
// dereferenced.
Shells One(const std::optional<CVIfcFacetShell>& shell) { return shell ? Shells{*shell} : Shells{}; }

const CVIfcFacetCylinderData kCylinder{{0, 0, 100}, 10.0f};
const CVIfcFacetElbowData kElbow90{{100, 0, 0}, {0, 100, 0}, 20.0f};
// The run reaches from -0.5 x 200 = -100 to 200 along x, and the branch rises from the run's axis
// to z = 80.
const CVIfcFacetTeeData kTee{{200, 0, 0}, {0, 0, 80}, 0.5f, 30.0f, 15.0f};
const CVIfcFacetBoxData kBox{{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
// The two legs follow each other: the first ends at the centre (100,0,0), the second at (200,0,0).
// The handle starts at the centre and ends at (100,0,60).
const CVIfcFacetValveData kValve{{100, 0, 0}, {100, 0, 0}, {0, 0, 60}, 25.0f, 10.0f};

// c1 and c2 tell whether the near and far ends are connected: -1 means no, and 0 already counts as
// yes.
CVIfcFacetFlangeData Flange(int c1, int c2) { return {{0, 0, 50}, 40.0f, 8.0f, c1, c2}; }
CVIfcFacetReducerData Reducer(bool concentric) { return {{0, 0, 120}, {0, 1, 0}, 50.0f, 25.0f, concentric}; }

struct CountRow {
  const char* name;
  std::function<Shells()> tessellate;
  size_t shells, faces, vertices;  // faces and vertices of each shell
};

// Rings have 16 points and each side quad is two triangles. A cylinder has 16 x 2 + 2 caps = 34
// faces and 2 x 16 = 32 vertices. An elbow has 8 steps whatever its angle: 8 x 32 + 2 = 258 faces
// and 9 x 16 = 144 vertices. A cone has 16 triangles and one cap, with 16 ring points and a tip,
// so 17 of both.
const CountRow kCountRows[] = {
    {"cylinder", [] { return One(TessellateCylinder(kCylinder)); }, 1, 34, 32},
    {"flange, no end connected", [] { return TessellateFlange(Flange(-1, -1)); }, 2, 34, 32},
    {"flange, end 2 connected", [] { return TessellateFlange(Flange(-1, 0)); }, 1, 34, 32},
    {"flange, both ends connected", [] { return TessellateFlange(Flange(3, 4)); }, 2, 34, 32},
    {"elbow of 90 degrees", [] { return One(TessellateElbow(kElbow90)); }, 1, 258, 144},
    {"elbow of 30 degrees",
     [] {
       return One(TessellateElbow({{100, 0, 0}, {86.6, 0, 50}, 10.0f}));
     },
     1, 258, 144},
    {"tee", [] { return TessellateTee(kTee); }, 2, 34, 32},
    {"box", [] { return One(TessellateBox(kBox)); }, 1, 12, 8},
    {"concentric reducer", [] { return One(TessellateReducer(Reducer(true))); }, 1, 34, 32},
    {"eccentric reducer", [] { return One(TessellateReducer(Reducer(false))); }, 1, 34, 32},
    {"reducer to a point",
     [] {
       return One(TessellateReducer({{0, 0, 120}, {}, 50.0f, 0.0f, true}));
     },
     1, 17, 17},
    {"valve", [] { return TessellateValve(kValve); }, 3, 17, 17},
    {"valve without a handle",
     [] {
       return TessellateValve({{100, 0, 0}, {100, 0, 0}, {}, 25.0f, 10.0f});
     },
     2, 17, 17},
    // Slender shapes keep every corner: ring points 1.2 mm apart and plate faces 1 mm or 0.5 mm
    // apart at 100 m are far beyond the slips of single precision.
    {"cylinder of radius 3 over 120 m",
     [] {
       return One(TessellateCylinder({{0, 0, 120000}, 3.0f}));
     },
     1, 34, 32},
    {"box 1 mm thick over 100 m",
     [] {
       return One(TessellateBox({{100000, 0, 0}, {0, 1000, 0}, {0, 0, 1}}));
     },
     1, 12, 8},
    {"box 0.5 mm thick over 100 m, turned",
     [] {
       // Turned by 45 degrees, the corners no longer fall on round coordinates. Floats near 70710
       // are 1/128 apart, so the thickness of 0.5 is still 64 such steps and the two plates must
       // not merge.
       return One(TessellateBox({{70710.68f, 70710.68f, 0}, {-707.1068f, 707.1068f, 0}, {0, 0, 0.5f}}));
     },
     1, 12, 8},
};

TEST(FacetPipe, CountsAndClosedOutwardShells) {
  for (const CountRow& row : kCountRows) {
    SCOPED_TRACE(row.name);
    const Shells shells = row.tessellate();
    // A wrong shell count ends the whole test, so later rows do not run; the checks inside the
    // loop let it go on.
    ASSERT_EQ(shells.size(), row.shells);
    for (const CVIfcFacetShell& shell : shells) {
      EXPECT_EQ(shell.faces.size(), row.faces);
      EXPECT_EQ(facettest::VertexCount(shell), row.vertices);
      EXPECT_EQ(facettest::ClosedShellProblem(shell), "");
      EXPECT_TRUE(shell.closed);
      // The signed volume catches a shell that is closed but wound inside out, which would come
      // out negative.
      EXPECT_GT(facettest::Volume6(shell), 0.0);
    }
  }
}

TEST(FacetPipe, CylinderRingsStartOnThePerpendicularAxes) {
  const auto shell = TessellateCylinder(kCylinder);
  ASSERT_TRUE(shell);
  // Axes across (0,0,1): u = (0,1,0), v = (-1,0,0).
  EXPECT_TRUE(facettest::HasPointNear(*shell, {0, 10, 100}, 1e-5f));  // far ring point 0
  // Point 4 of 16 is a quarter turn from point 0, so it lies on v.
  EXPECT_TRUE(facettest::HasPointNear(*shell, {-10, 0, 0}, 1e-5f));   // near ring point 4
  const auto box = facettest::BoxOf({*shell});
  EXPECT_NEAR(box.min[0], -10, 1e-4);
  EXPECT_NEAR(box.max[2], 100, 1e-4);
}

TEST(FacetPipe, ElbowBendsAboutTheCentreTangentToBothLegs) {
  const auto shell = TessellateElbow(kElbow90);
  ASSERT_TRUE(shell);
  // Arc centre (0,100,0), radius 100: the start ring about the origin, station 8 at (100,100,0).
  const auto rings = facettest::FacesOfSize(*shell, 16);
  // Side faces are triangles, so only the two end caps have 16 corners. The start cap must come
  // first.
  ASSERT_EQ(rings.size(), 2u);
  const CVIfcFloat3 start = facettest::Centroid(rings[0]), end = facettest::Centroid(rings[1]);
  EXPECT_LT(Length(start - CVIfcFloat3{0, 0, 0}), 1e-3f);
  EXPECT_LT(Length(end - CVIfcFloat3{100, 100, 0}), 1e-3f);
  for (const auto& face : shell->faces)
    for (const auto& p : face) {
      const float fromAxis = Length(CVIfcFloat3{p.x, p.y - 100.0f, 0.0f});
      // The distance from the bend axis less the bend radius, taken together with z, gives the
      // distance from the pipe's centre line. For (0,-20,0) that is 120 - 100 = 20 with z = 0, the
      // pipe radius.
      EXPECT_NEAR(std::hypot(fromAxis - 100.0f, p.z), 20.0f, 1e-3f);  // on the torus
    }
}

// Parallel or zero legs span no plane to bend in, so there is no arc centre to find.
TEST(FacetPipe, ElbowWithoutABendGivesNothing) {
  struct Row {
    const char* name;
    CVIfcFacetElbowData data;
  } rows[] = {
      {"legs doubling back", {{100, 0, 0}, {-100, 0, 0}, 10.0f}},
      {"straight legs", {{100, 0, 0}, {100, 0, 0}, 10.0f}},
      {"zero legs", {{}, {}, 10.0f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(TessellateElbow(row.data));
  }
}

TEST(FacetPipe, FlangeDiscsSitAtTheirEnds) {
  const Shells both = TessellateFlange(Flange(-1, -1));
  ASSERT_EQ(both.size(), 2u);
  const auto first = facettest::BoxOf({both[0]}), second = facettest::BoxOf({both[1]});
  EXPECT_NEAR(first.min[2], 0, 1e-4);
  EXPECT_NEAR(first.max[2], 8, 1e-4);
  EXPECT_NEAR(second.min[2], 42, 1e-4);
  EXPECT_NEAR(second.max[2], 50, 1e-4);
  // With just one end connected, the disc sits at that end. The far disc takes up the last 8 of
  // the length 50, from z = 42 to 50.
  const Shells farOnly = TessellateFlange(Flange(-1, 0));
  ASSERT_EQ(farOnly.size(), 1u);
  EXPECT_NEAR(facettest::BoxOf(farOnly).min[2], 42, 1e-4);
  const Shells nearOnly = TessellateFlange(Flange(0, -1));
  ASSERT_EQ(nearOnly.size(), 1u);
  EXPECT_NEAR(facettest::BoxOf(nearOnly).max[2], 8, 1e-4);
}

TEST(FacetPipe, ReducerFarRingFollowsItsDeviationOnlyWhenEccentric) {
  struct Row {
    const char* name;
    bool concentric;
    CVIfcFloat3 farCentre;
  } rows[] = {{"concentric", true, {0, 0, 120}}, {"eccentric", false, {0, 25, 120}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto shell = TessellateReducer(Reducer(row.concentric));
    ASSERT_TRUE(shell);
    const auto rings = facettest::FacesOfSize(*shell, 16);
    ASSERT_EQ(rings.size(), 2u);
    // The far ring comes first here, the reverse of the elbow's order.
    const CVIfcFloat3 far = facettest::Centroid(rings[0]), near = facettest::Centroid(rings[1]);
    EXPECT_LT(Length(far - row.farCentre), 1e-3f);
    EXPECT_LT(Length(near), 1e-3f);
    EXPECT_NEAR(Length(rings[0][0] - far), 25.0f, 1e-3f);
    EXPECT_NEAR(Length(rings[1][0] - near), 50.0f, 1e-3f);
  }
}

TEST(FacetPipe, TeeListsBranchBeforeRun) {
  // Both shells have the same counts, so the table cannot tell them apart; only their extents show
  // which one is the branch.
  const Shells shells = TessellateTee(kTee);
  ASSERT_EQ(shells.size(), 2u);
  const auto branch = facettest::BoxOf({shells[0]}), run = facettest::BoxOf({shells[1]});
  EXPECT_NEAR(branch.max[2], 80, 1e-3);
  EXPECT_NEAR(branch.min[2], 0, 1e-3);
  EXPECT_NEAR(run.min[0], -100, 1e-3);  // t x |a1| behind the origin
  EXPECT_NEAR(run.max[0], 200, 1e-3);
}

TEST(FacetPipe, ValveConesMeetAtTheCentre) {
  const Shells shells = TessellateValve(kValve);
  ASSERT_EQ(shells.size(), 3u);
  const CVIfcFloat3 centres[] = {{0, 0, 0}, {200, 0, 0}, {100, 0, 60}};
  const float radii[] = {25, 25, 10};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The tolerance is zero because all three cones must share exactly the same tip, not merely
    // come close to it.
    EXPECT_TRUE(facettest::HasPointNear(shells[i], {100, 0, 0}, 0.0f));
    const auto rings = facettest::FacesOfSize(shells[i], 16);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_LT(Length(facettest::Centroid(rings[0]) - centres[i]), 1e-3f);
    EXPECT_NEAR(Length(rings[0][0] - centres[i]), radii[i], 1e-3f);
  }
}

}  // namespace
