// Vector, point and matrix arithmetic of the stand-in.
#include "platform/vxbase/vxbcoord3.h"

#include <gtest/gtest.h>

namespace vxbase {
namespace {

TEST(VxbVector3, LengthNormalizeAndProducts) {
  VxbVector3 v(3, 0, 4);
  EXPECT_DOUBLE_EQ(v.Length(), 5.0);
  EXPECT_DOUBLE_EQ(v.LengthSQ(), 25.0);
  ASSERT_TRUE(v.Normalize(10.0));
  EXPECT_EQ(v, VxbVector3(6, 0, 8));
  VxbVector3 zero;
  EXPECT_FALSE(zero.Normalize());
  EXPECT_EQ(zero, VxbVector3());
  // The product of two vectors is the cross product (x * y = z), the basis of the T-section shift.
  EXPECT_EQ(VxbVector3(1, 0, 0) * VxbVector3(0, 1, 0), VxbVector3(0, 0, 1));
  EXPECT_EQ(VxbVector3(0, 1, 0) * VxbVector3(1, 0, 0), VxbVector3(0, 0, -1));
  EXPECT_EQ(-(2.0 * VxbVector3(1, -2, 3)), VxbVector3(-2, 4, -6));
  EXPECT_DOUBLE_EQ(Dot(VxbVector3(1, 2, 3), VxbVector3(4, 5, 6)), 32.0);
}

TEST(VxbCoord3, MovesByVectorsAndTransformsByRowMajorMatrix) {
  VxbCoord3 p(1, 2, 3);
  p += VxbVector3(1, 1, 1);
  EXPECT_EQ(p, VxbCoord3(2, 3, 4));
  EXPECT_EQ(VxbCoord3(5, 5, 5) - VxbCoord3(1, 2, 3), VxbVector3(4, 3, 2));

  VxbMatrix4 m;
  EXPECT_EQ(VxbCoord3(7, 8, 9) *= m, VxbCoord3(7, 8, 9));  // a new matrix is the identity
  // Rotation of 90 degrees about z, then a move by (100, 0, 0): row-major, column vectors.
  const double rows[4][4] = {{0, -1, 0, 100}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  m.SetElements(rows);
  VxbCoord3 q(1, 0, 0);
  q *= m;
  EXPECT_EQ(q, VxbCoord3(100, 1, 0));
  double x, y, z;
  q.GetComponents(x, y, z);
  EXPECT_EQ(x, 100.0);
  m.Initialize();
  EXPECT_EQ(m, VxbMatrix4());
}

}  // namespace
}  // namespace vxbase
