#pragma once
// The base of the steel members (kinds 9..17): a section swept from the reference point along
// DirU x DirV for Length mm. The section plane is spanned by DirU and DirV; its outline is given
// as loops of (u, v) floats in that plane, the first the outer boundary, the others holes.
// Built in code: group.AddChildPrimitiveElement<VxmPrimitiveElementSteelHSection>(id, name), then
// SetRefPoint, SetDirU, SetDirV, SetLength, AddUVLoop and the section setters of the kind.

#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementsteeldata.h"

#include <memory>
#include <vector>

namespace vxbase {

struct VxmUV {
  float u = 0.0f;
  float v = 0.0f;
  bool operator==(const VxmUV&) const = default;
};
using VxmUVLoop = std::vector<VxmUV>;

// Whether the loop's points lie on one line (or in one point): a loop without area. The cross
// products are taken about the first point in double, where they are exact for float points of
// one range.
bool VxmLiesOnOneLine(const VxmUVLoop& loop);

class VxmPrimitiveElementSteel : public VxmPrimitiveElement {
public:
  // Draw-point data of this member (made on first use).
  VxmPrimitiveElementSteelData& GetData() {
    return static_cast<VxmPrimitiveElementSteelData&>(*GetPrimitiveElementData());
  }

  const VxbVector3& GetDirU() const { return m_dirU; }
  void SetDirU(const VxbVector3& value) { m_dirU = value; }
  const VxbVector3& GetDirV() const { return m_dirV; }
  void SetDirV(const VxbVector3& value) { m_dirV = value; }
  float GetLength() const { return m_length; }
  void SetLength(float value) { m_length = value; }
  // The section loops: the first the outline, the others holes; each of at least three points.
  const std::vector<VxmUVLoop>& GetUVLoop() const { return m_loops; }
  void AddUVLoop(VxmUVLoop loop) { m_loops.push_back(std::move(loop)); }

protected:
  explicit VxmPrimitiveElementSteel(PrimitiveKind kind) : VxmPrimitiveElement(kind) {}
  std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const override {
    return std::make_unique<VxmPrimitiveElementSteelData>(*this);
  }

private:
  VxbVector3 m_dirU;
  VxbVector3 m_dirV;
  float m_length = 0.0f;
  std::vector<VxmUVLoop> m_loops;
};

}  // namespace vxbase
