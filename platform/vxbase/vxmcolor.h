#pragma once
// A colour of three floats r, g, b in 0..1.

namespace vxbase {

struct VxmColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  bool operator==(const VxmColor&) const = default;
};

}  // namespace vxbase
