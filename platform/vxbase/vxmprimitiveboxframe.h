#pragma once
// The box that a box and a duct connection box are: three axis vectors and the list of the numbers
// of the elements joined to it (any number of them). Defaults: zero vectors, an empty list.

#include "platform/vxbase/vxmprimitivethreeaxes.h"

#include <cstdint>
#include <vector>

namespace vxbase {

class VxmPrimitiveBoxFrame : public VxmPrimitiveThreeAxes {
public:
  const std::vector<int32_t>& GetConnectionArray() const { return m_connectionArray; }
  void SetConnectionArray(const std::vector<int32_t>& value) { m_connectionArray = value; }

private:
  std::vector<int32_t> m_connectionArray;
};

}  // namespace vxbase
