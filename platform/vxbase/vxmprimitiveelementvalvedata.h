#pragma once
// Draw points of a VxmPrimitiveElementValve: fans.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementValve;

class VxmPrimitiveElementValveData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementValveData(const VxmPrimitiveElementValve& element);

  const VxmPrimitiveElementValve& GetElement() const { return m_owner; }
  // Recomputes the draw points: three cones whose apex is the valve centre (the end of axis 1),
  // from the ring at the reference point, the ring at the end of axis 2 and the handle's ring,
  // each a triangle fan per ring segment and its base disc as a fan. The flags have no effect.
  // False, with empty arrays, when axis 1 or axis 2 has no length.
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool);

private:
  const VxmPrimitiveElementValve& m_owner;
};

}  // namespace vxbase
