#pragma once
// The base of the flanged steel members (H, I and T sections, channels): flange width B, height H,
// web thickness T1, flange thickness T2, each in mm. The leaf classes add only their kind.

#include "platform/vxbase/vxmprimitiveelementsteel.h"

namespace vxbase {

class VxmPrimitiveElementSteelFlanged : public VxmPrimitiveElementSteel {
public:
  float GetB() const { return m_b; }
  void SetB(float value) { m_b = value; }
  float GetH() const { return m_h; }
  void SetH(float value) { m_h = value; }
  float GetT1() const { return m_t1; }
  void SetT1(float value) { m_t1 = value; }
  float GetT2() const { return m_t2; }
  void SetT2(float value) { m_t2 = value; }

protected:
  explicit VxmPrimitiveElementSteelFlanged(PrimitiveKind kind) : VxmPrimitiveElementSteel(kind) {}

private:
  float m_b = 0.0f;
  float m_h = 0.0f;
  float m_t1 = 0.0f;
  float m_t2 = 0.0f;
};

}  // namespace vxbase
