/*
 * Vector arithmetic in which Normalize builds on Length and Scale, so the direction is kept while
 * the length changes.
 */
#include "platform/vxbase/vxbvector3.h"

#include <cmath>

namespace vxbase {

double VxbVector3::Length() const { return std::sqrt(LengthSQ()); }

bool VxbVector3::Normalize(double length) {
  const double current = Length();
  // A zero vector has no direction, and dividing by its length would give no usable factor.
  if (current == 0.0) return false;
  // For (3, 4, 0) and length 10, current is 5, the factor 2 and the result (6, 8, 0).
  Scale(length / current);
  return true;
}

void VxbVector3::Scale(double factor) {
  x *= factor;
  y *= factor;
  z *= factor;
}

VxbVector3 operator+(const VxbVector3& a, const VxbVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VxbVector3 operator-(const VxbVector3& a, const VxbVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VxbVector3 operator-(const VxbVector3& a) { return {-a.x, -a.y, -a.z}; }
VxbVector3 operator*(double f, const VxbVector3& a) { return {f * a.x, f * a.y, f * a.z}; }
VxbVector3 operator*(const VxbVector3& a, double f) { return f * a; }
// Operand order sets the sign: (1, 0, 0) * (0, 1, 0) gives (0, 0, 1), the swapped product (0, 0,
// -1).
VxbVector3 operator*(const VxbVector3& a, const VxbVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const VxbVector3& a, const VxbVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace vxbase
