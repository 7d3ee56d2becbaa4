#pragma once
// Draw points of a duct bend, a VxmPrimitiveElementDuctElbow or a VxmPrimitiveElementDuctScurve:
// strips. The two share this class; each kind's draw-point call lays out its own centre line.

#include <utility>

#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelementarraydata.h"
#include "platform/vxbase/vxudrawpointbuilder.h"

namespace vxbase {

template <class Element>
class VxmPrimitiveElementDuctBendData : public VxmPrimitiveElementArrayData {
public:
  explicit VxmPrimitiveElementDuctBendData(const Element& element)
      : VxmPrimitiveElementArrayData(element), m_owner(element) {}

  const Element& GetElement() const { return m_owner; }
  // Recomputes the draw points from the element's parameters (see docs/sceneexport.md).
  virtual bool RecalcDrawPointArray(bool, int divisions, int bendDivisions, const VxbVector3& referenceDirection);

private:
  // Takes the builder's arrays when they are a sound closed solid; false, with none, otherwise.
  bool SetSolid(VxuDrawPointBuilder& builder) {
    if (!builder.IsSound(true)) return false;
    SetDrawPointArray(std::move(builder.Points()), std::move(builder.Normals()));
    return true;
  }

  const Element& m_owner;
};

}  // namespace vxbase
