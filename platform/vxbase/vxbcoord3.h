#pragma once
// A point of three doubles in model coordinates (millimetres).

#include "platform/vxbase/vxbmatrix4.h"
#include "platform/vxbase/vxbvector3.h"

namespace vxbase {

class VxbCoord3 {
public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr VxbCoord3() = default;
  constexpr VxbCoord3(double px, double py, double pz) : x(px), y(py), z(pz) {}

  void SetComponents(double px, double py, double pz) {
    x = px;
    y = py;
    z = pz;
  }
  void GetComponents(double& px, double& py, double& pz) const {
    px = x;
    py = y;
    pz = z;
  }

  // Moves the point by a vector.
  VxbCoord3& operator+=(const VxbVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  VxbCoord3& operator-=(const VxbVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  // Transforms the point (w = 1) by the matrix; the result is divided by w when w is neither 0 nor 1.
  VxbCoord3& operator*=(const VxbMatrix4& m);
  bool operator==(const VxbCoord3&) const = default;
};

VxbCoord3 operator+(const VxbCoord3& p, const VxbVector3& v);
VxbCoord3 operator-(const VxbCoord3& p, const VxbVector3& v);
// The vector from b to a.
VxbVector3 operator-(const VxbCoord3& a, const VxbCoord3& b);

}  // namespace vxbase
