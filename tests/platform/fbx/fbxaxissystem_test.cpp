/*
 * Checks the axis numbers and signs GetFileAxes derives from an up vector, a parity and a
 * handedness, including a negated and an invalid up vector.
 */
#include "platform/fbx/fbxaxissystem.h"

#include <gtest/gtest.h>

namespace fbxsdk {
namespace {

TEST(FbxAxisSystem, FileAxesOfEachConvention) {
  using A = FbxAxisSystem;
  struct Row {
    const char* name;
    FbxAxisSystem axes;
    // Axes count from 0 for X to 2 for Z. In right-handed rows coord is up cross front: X up with
    // front Z gives -Y, so 1 and -1. Left-handed flips coordSign.
    int up, upSign, front, frontSign, coord, coordSign;
  } rows[] = {
      {"maya_y_up", A::MayaYUp, 1, 1, 2, 1, 0, 1},
      {"maya_z_up", A::MayaZUp, 2, 1, 1, -1, 0, 1},
      {"y_up_left_handed", A(A::eYAxis, A::eParityOdd, A::eLeftHanded), 1, 1, 2, 1, 0, -1},
      {"x_up", A(A::eXAxis, A::eParityOdd, A::eRightHanded), 0, 1, 2, 1, 1, -1},
      {"z_down", A(static_cast<A::EUpVector>(-A::eZAxis), A::eParityEven, A::eRightHanded), 2, -1, 0, 1, 1, -1},
      {"invalid_up_gives_y_up", A(static_cast<A::EUpVector>(7), A::eParityEven, A::eRightHanded), 1, 1, 2, 1, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FbxAxisSystem::FileAxes axes = row.axes.GetFileAxes();
    EXPECT_EQ(axes.up, row.up);
    EXPECT_EQ(axes.upSign, row.upSign);
    EXPECT_EQ(axes.front, row.front);
    EXPECT_EQ(axes.frontSign, row.frontSign);
    EXPECT_EQ(axes.coord, row.coord);
    EXPECT_EQ(axes.coordSign, row.coordSign);
  }
}

}  // namespace
}  // namespace fbxsdk
