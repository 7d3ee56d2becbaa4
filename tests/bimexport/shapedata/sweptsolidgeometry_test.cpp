/*
 * Checks the calculations behind the swept solids on plain numbers, without a design or a file.
 * Directions are compared with values worked out by hand, while unusable input must give an empty
 * result, which is why results are tested for truth before they are read. The choice of flange
 * discs and the standard fitting angles are checked at the values where the answer changes. The
 * tests share only a constant and a comparison helper, so they can run in any order.
 */
#include "bimexport/shapedata/sweptsolidgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using sweptsolid::Cylinder;
using vxbase::VxbVector3;

// Comparisons with NaN are false, so a plain "not above zero" check such as x <= 0 would let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute for each component, which suits the unit vectors compared here and
// absorbs the rounding of the square roots.
void ExpectVector(const VxbVector3& actual, const VxbVector3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// The x axis of a circle's placement comes from the smallest component of its axis; ties are
// where a wrong comparison flips the profile by 90 degrees.
TEST(SweptSolidGeometry, CircleReferenceDirectionFollowsSmallestComponent) {
  struct Row {
    const char* name;
    VxbVector3 axis;
    VxbVector3 ref;
  };
  // Each expected direction is the axis crossed with the unit vector of its smallest component,
  // then normalized. For (2, 3, 1) that is z, giving (3, -2, 0) / sqrt(13). Size counts without
  // sign: for (0, 0, -1) a signed comparison would pick z, and the cross product would be zero.
  const Row rows[] = {
      {"along z: tie of x and y goes to x", {0, 0, 5}, {0, 1, 0}},
      {"along x: tie of y and z goes to y", {3, 0, 0}, {0, 0, 1}},
      {"along y: x smallest", {0, 2, 0}, {0, 0, -1}},
      {"along -z", {0, 0, -1}, {0, -1, 0}},
      {"all equal: x", {1, 1, 1}, {0, 1 / std::sqrt(2.0), -1 / std::sqrt(2.0)}},
      {"z smallest only when below both", {2, 3, 1}, {3 / std::sqrt(13.0), -2 / std::sqrt(13.0), 0}},
      {"y and z tie below x: y", {5, 1, -1}, {1 / std::sqrt(26.0), 0, 5 / std::sqrt(26.0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto frame = sweptsolid::CylinderFrame(Cylinder{row.axis, 1.0, 1.0, {}});
    ASSERT_TRUE(frame);
    ExpectVector(frame->refDirection, row.ref);
    // Normalize changes the vector in place, so a copy is scaled. The frame must return the axis
    // at unit length whatever the input's length.
    VxbVector3 axis = row.axis;
    axis.Normalize(1.0);
    ExpectVector(frame->axis, axis);
  }
}

// Inputs from which no valid solid can be written (zero or non-finite vectors, sizes not above
// zero, parallel elbow axes) give no geometry rather than a zero direction or depth in the file.
TEST(SweptSolidGeometry, DegenerateInputGivesNoGeometry) {
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{0, 0, 0}, 1.0, 1.0, {}}));
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{0, 0, 1}, 0.0, 1.0, {}}));
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{0, 0, 1}, 1.0, 0.0, {}}));
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{0, 0, 1}, 1.0, -2.0, {}}));
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{kNaN, 0, 1}, 1.0, 1.0, {}}));
  EXPECT_FALSE(sweptsolid::CylinderFrame(Cylinder{{0, 0, 1}, 1.0, 1.0, {0, kNaN, 0}}));
  EXPECT_FALSE(sweptsolid::BoxGeometry({0, 0, 0}, {0, 1, 0}, {1, 0, 0}));
  EXPECT_FALSE(sweptsolid::BoxGeometry({0, 0, 1}, {0, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(sweptsolid::BoxGeometry({0, 0, 1}, {0, 1, 0}, {0, 0, 2}));  // h along the extrusion
  // Parallel and opposite axes both have a zero cross product, so they define no plane to bend in.
  // The perpendicular pair at the end shows that a proper elbow is accepted.
  EXPECT_FALSE(sweptsolid::ElbowGeometry({0, 0, 1}, {0, 0, 3}));
  EXPECT_FALSE(sweptsolid::ElbowGeometry({0, 0, 1}, {0, 0, -3}));
  EXPECT_FALSE(sweptsolid::ElbowGeometry({0, 0, 0}, {0, 1, 0}));
  EXPECT_TRUE(sweptsolid::ElbowGeometry({0, 0, 1}, {0, 1, 0}));
}

TEST(SweptSolidGeometry, FlangeDiscEnds) {
  struct Row {
    const char* name;
    int32_t c1, c2;
    bool origin, farEnd;
  };
  // -1 marks an unconnected end, and 0 already counts as a connection. A disc is left out only
  // when exactly one end is connected, and then it is the other end's disc that goes.
  const Row rows[] = {
      {"both unconnected: both discs", -1, -1, true, true},
      {"only end 2 connected: disc at the far end", -1, 0, false, true},
      {"only end 1 connected: disc at the origin", 0, -1, true, false},
      {"both connected", 3, 7, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ends = sweptsolid::FlangeDiscEnds(row.c1, row.c2);
    EXPECT_EQ(ends.atOrigin, row.origin);
    EXPECT_EQ(ends.atFarEnd, row.farEnd);
  }
}

// The limit itself is excluded: 44.5 is 0.5 from 45 and passes, while 46 and 89 are exactly one
// degree off and fail. Elbows accept angles near 45 and 90; a tee refuses 45.
TEST(SweptSolidGeometry, StandardFittingAnglesAreWithinOneDegree) {
  EXPECT_TRUE(sweptsolid::IsStandardElbowAngle(44.5));
  EXPECT_TRUE(sweptsolid::IsStandardElbowAngle(90.99));
  EXPECT_FALSE(sweptsolid::IsStandardElbowAngle(46.0));
  EXPECT_FALSE(sweptsolid::IsStandardElbowAngle(89.0));
  EXPECT_FALSE(sweptsolid::IsStandardElbowAngle(60.0));
  EXPECT_TRUE(sweptsolid::IsStandardTeeAngle(89.5));
  EXPECT_FALSE(sweptsolid::IsStandardTeeAngle(91.0));
  EXPECT_FALSE(sweptsolid::IsStandardTeeAngle(45.0));
}

}  // namespace
