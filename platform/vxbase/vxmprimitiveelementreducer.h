#pragma once
// A pipe reducer: end 1 (radius 1) at the reference point, end 2 (radius 2) at +axis, shifted for an eccentric reducer
// along the deviation vector. Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementReducer>(id, name), then
// the setters; defaults: zero vectors and sizes, connection numbers -1, flags false.

#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementreducerdata.h"

#include <cstdint>
#include <memory>

namespace vxbase {

class VxmPrimitiveElementReducer : public VxmPrimitiveElement {
public:
  VxmPrimitiveElementReducer() : VxmPrimitiveElement(PRIMITIVE_REDUCER) {}

  // Draw-point data of this element (made on first use).
  VxmPrimitiveElementReducerData& GetData() {
    return static_cast<VxmPrimitiveElementReducerData&>(*GetPrimitiveElementData());
  }
  const VxbVector3& GetAxis() const { return m_axis; }
  void SetAxis(const VxbVector3& value) { m_axis = value; }
  const VxbVector3& GetDeviation() const { return m_deviation; }
  void SetDeviation(const VxbVector3& value) { m_deviation = value; }
  float GetRadius1() const { return m_radius1; }
  void SetRadius1(float value) { m_radius1 = value; }
  float GetRadius2() const { return m_radius2; }
  void SetRadius2(float value) { m_radius2 = value; }
  bool IsConcentric() const { return m_concentric; }
  void SetConcentric(bool value) { m_concentric = value; }
  int32_t GetConnection1() const { return m_connection1; }
  void SetConnection1(int32_t value) { m_connection1 = value; }
  int32_t GetConnection2() const { return m_connection2; }
  void SetConnection2(int32_t value) { m_connection2 = value; }

protected:
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementReducerData>(*this);
  }

private:
  VxbVector3 m_axis;
  VxbVector3 m_deviation;
  float m_radius1 = 0.0f;
  float m_radius2 = 0.0f;
  bool m_concentric = false;
  int32_t m_connection1 = -1;
  int32_t m_connection2 = -1;
};

}  // namespace vxbase
