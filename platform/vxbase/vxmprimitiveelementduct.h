#pragma once
// The base of the duct elements (kinds 18..22): wall thickness in mm, whether the section is
// rectangular (else circular), and the numbers of the elements joined at the two ends (straight
// ducts, elbows, hoppers, S-curves; -1 for none). A connection box names its connections in its
// connection array instead and leaves the two numbers -1. The leaf classes add their axes and
// section vectors.

#include "platform/vxbase/vxmprimitiveelement.h"

#include <cstdint>

namespace vxbase {

class VxmPrimitiveElementDuct : public VxmPrimitiveElement {
public:
  float GetThickness() const { return m_thickness; }
  void SetThickness(float value) { m_thickness = value; }
  bool IsRectangular() const { return m_rectangular; }
  void SetRectangular(bool value) { m_rectangular = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }

protected:
  explicit VxmPrimitiveElementDuct(PrimitiveKind kind) : VxmPrimitiveElement(kind) {}

private:
  float m_thickness = 0.0f;
  bool m_rectangular = false;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
};

}  // namespace vxbase
