#pragma once
// Draw points of a VxmPrimitiveElementFlange: fans (the flat faces) and strips (the mantles).

#include "platform/vxbase/vxmprimitiveelementdata.h"
#include "platform/vxbase/vxbvector3.h"

#include <utility>

namespace vxbase {

class VxmPrimitiveElementFlange;

class VxmPrimitiveElementFlangeData : public VxmPrimitiveElementData {
public:
  explicit VxmPrimitiveElementFlangeData(const VxmPrimitiveElementFlange& element);

  const VxmPrimitiveElementFlange& GetElement() const { return m_owner; }
  // Recomputes the draw points: per disc (end 1 when connection 1 is set, end 2 when connection 2
  // is, both when neither is) its two flat faces as fans around their centres and its rim as a
  // strip. The flags have no effect. False, with empty arrays, when the axis has no length.
  virtual bool RecalcDrawPointArray(bool, int divisions, const VxbVector3& referenceDirection, bool);
  // Strips (the mantles) and fans (the flat faces): three floats per draw point, a normal per draw point.
  const VxmFloatArrayList& GetStripPointArray() const { return m_stripPoints; }
  const VxmFloatArrayList& GetStripNormalArray() const { return m_stripNormals; }
  const VxmFloatArrayList& GetFanPointArray() const { return m_fanPoints; }
  const VxmFloatArrayList& GetFanNormalArray() const { return m_fanNormals; }
  void SetStripArray(VxmFloatArrayList points, VxmFloatArrayList normals) {
    m_stripPoints = std::move(points);
    m_stripNormals = std::move(normals);
  }
  void SetFanArray(VxmFloatArrayList points, VxmFloatArrayList normals) {
    m_fanPoints = std::move(points);
    m_fanNormals = std::move(normals);
  }
  void ReleaseDrawPointArray() override {
    SetStripArray({}, {});
    SetFanArray({}, {});
  }

private:
  const VxmPrimitiveElementFlange& m_owner;
  VxmFloatArrayList m_stripPoints;
  VxmFloatArrayList m_stripNormals;
  VxmFloatArrayList m_fanPoints;
  VxmFloatArrayList m_fanNormals;
};

}  // namespace vxbase
