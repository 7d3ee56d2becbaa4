#pragma once
// A vector of three doubles (millimetres for lengths): axis vectors carry a direction and a length.

namespace vxbase {

class VxbVector3 {
public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr VxbVector3() = default;
  constexpr VxbVector3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

  // Euclidean length and its square.
  double Length() const;
  double LengthSQ() const { return x * x + y * y + z * z; }
  // Scales the vector to the given length; a zero vector stays zero. Returns false for a zero vector.
  bool Normalize(double length = 1.0);
  // Multiplies every component by the factor.
  void Scale(double factor);

  void SetComponents(double vx, double vy, double vz) {
    x = vx;
    y = vy;
    z = vz;
  }
  void GetComponents(double& vx, double& vy, double& vz) const {
    vx = x;
    vy = y;
    vz = z;
  }

  VxbVector3& operator+=(const VxbVector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  VxbVector3& operator-=(const VxbVector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  VxbVector3& operator*=(double f) {
    Scale(f);
    return *this;
  }
  bool operator==(const VxbVector3&) const = default;
};

VxbVector3 operator+(const VxbVector3& a, const VxbVector3& b);
VxbVector3 operator-(const VxbVector3& a, const VxbVector3& b);
VxbVector3 operator-(const VxbVector3& a);
VxbVector3 operator*(double f, const VxbVector3& a);
VxbVector3 operator*(const VxbVector3& a, double f);
// The vector (cross) product a x b.
VxbVector3 operator*(const VxbVector3& a, const VxbVector3& b);
// The scalar (dot) product.
double Dot(const VxbVector3& a, const VxbVector3& b);

}  // namespace vxbase
