#pragma once
// The base of the draw-point data objects: the element's kind and its group colour.
// Draw points are arrays of floats: x, y, z per draw point (normals parallel, texture
// coordinates u, v per draw point), in model coordinates. The draw-point calls of the kinds
// (RecalcDrawPointArray) are virtual, so that arrays made elsewhere can stand in for them.

#include "platform/vxbase/vxmcolor.h"
#include "platform/vxbase/vxmprimitivekind.h"

#include <vector>

namespace vxbase {

class VxmPrimitiveElement;

using VxmFloatArray = std::vector<float>;
using VxmFloatArrayList = std::vector<VxmFloatArray>;

class VxmPrimitiveElementData {
public:
  explicit VxmPrimitiveElementData(const VxmPrimitiveElement& element) : m_element(element) {}
  virtual ~VxmPrimitiveElementData();
  VxmPrimitiveElementData(const VxmPrimitiveElementData&) = delete;
  VxmPrimitiveElementData& operator=(const VxmPrimitiveElementData&) = delete;

  // The kind code of the element the data belongs to.
  PrimitiveKind GetPrimitiveKind() const;
  // Whether the element's parent group has a colour, and that colour ((0, 0, 0) without one).
  bool IsSetGroupColor() const;
  VxmColor GetGroupColor() const;
  // Frees the arrays of the last draw-point call once the caller has taken what it needs from
  // them; the getters give empty arrays until the draw points are made again. The base has none.
  virtual void ReleaseDrawPointArray() {}

private:
  const VxmPrimitiveElement& m_element;
};

}  // namespace vxbase
