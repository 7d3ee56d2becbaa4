#pragma once
// Draw points of a VxmPrimitiveElementBox: strips, one per face.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementBox;

class VxmPrimitiveElementBoxData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementBoxData(const VxmPrimitiveElementBox& element);

  const VxmPrimitiveElementBox& GetElement() const { return m_owner; }
  // Recomputes the draw points: the six faces of the parallelepiped spanned from the reference
  // point by the three axes, one four-point strip each. The flags have no effect.
  virtual bool RecalcDrawPointArray(bool, bool);
  // Whether faces may be left without draw points (their arrays are then empty).
  bool IsEmptyFaceAllowed() const { return m_emptyFaceAllowed; }
  void SetEmptyFaceAllowed(bool allowed) { m_emptyFaceAllowed = allowed; }

private:
  const VxmPrimitiveElementBox& m_owner;
  bool m_emptyFaceAllowed = false;
};

}  // namespace vxbase
