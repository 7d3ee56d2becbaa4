#pragma once
// Draw points of a VxmPrimitiveElementTee: strips.

#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementTee;

class VxmPrimitiveElementTeeData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementTeeData(const VxmPrimitiveElementTee& element);

  const VxmPrimitiveElementTee& GetElement() const { return m_owner; }
  // Recomputes the draw points: the open branch tube from the reference point to axis 3, then the
  // open run tube from -axis ratio x axis 1 to axis 1, one strip each. The flags have no effect.
  // False, with empty arrays, when an axis has no length.
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool);

private:
  const VxmPrimitiveElementTee& m_owner;
};

}  // namespace vxbase
