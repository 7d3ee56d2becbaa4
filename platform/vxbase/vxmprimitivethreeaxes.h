#pragma once
// The three axis vectors of the elements spanned from their reference point by three legs or edges
// (boxes, duct connection boxes, duct S-curves). Defaults: zero vectors.

#include "platform/vxbase/vxbvector3.h"

namespace vxbase {

class VxmPrimitiveThreeAxes {
public:
  const VxbVector3& GetAxis1() const { return m_axis1; }
  void SetAxis1(const VxbVector3& value) { m_axis1 = value; }
  const VxbVector3& GetAxis2() const { return m_axis2; }
  void SetAxis2(const VxbVector3& value) { m_axis2 = value; }
  const VxbVector3& GetAxis3() const { return m_axis3; }
  void SetAxis3(const VxbVector3& value) { m_axis3 = value; }

private:
  VxbVector3 m_axis1;
  VxbVector3 m_axis2;
  VxbVector3 m_axis3;
};

}  // namespace vxbase
