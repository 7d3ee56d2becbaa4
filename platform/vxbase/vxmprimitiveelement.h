#pragma once
// The base of every primitive element: kind, id, name, colour, reference point and parent group.
//
// Ownership: a group owns its elements (VxmPrimitiveGroup::AddChildPrimitiveElement); an element
// points back to its group. Its draw-point data object is made on first use and owned by the element.
// Texts are UTF-16; lengths millimetres; colours three floats 0..1.

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxmcolor.h"
#include "platform/vxbase/vxmprimitivekind.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vxbase {

class VxmPrimitiveGroup;
class VxmPrimitiveElementData;

class VxmPrimitiveElement {
public:
  virtual ~VxmPrimitiveElement();
  VxmPrimitiveElement(const VxmPrimitiveElement&) = delete;
  VxmPrimitiveElement& operator=(const VxmPrimitiveElement&) = delete;

  // The primitive element kind (0 Unknown .. 22 Duct Connection).
  PrimitiveKind GetElementType() const { return m_kind; }
  int32_t GetElementID() const { return m_id; }
  void SetElementID(int32_t id) { m_id = id; }
  const std::u16string& GetName() const { return m_name; }
  void SetName(std::u16string name) { m_name = std::move(name); }
  // The group holding the element; null until it is added to one.
  VxmPrimitiveGroup* GetParentPrimitiveGroup() const { return m_parent; }

  bool IsSetElementColor() const { return m_hasColor; }
  // The element's own colour; (0, 0, 0) when it has none.
  VxmColor GetElementColor() const { return m_color; }
  void SetElementColor(const VxmColor& color) {
    m_color = color;
    m_hasColor = true;
  }

  // The origin of the element's own frame (planes and unknown elements keep (0, 0, 0)).
  const VxbCoord3& GetRefPoint() const { return m_refPoint; }
  void SetRefPoint(const VxbCoord3& point) { m_refPoint = point; }

  // The draw-point data object of the element, made on first use; null for kinds without draw points.
  VxmPrimitiveElementData* GetPrimitiveElementData();

  // Kind tests on a kind code: piping 2..8, duct 18..22, steel 9..17.
  static bool IsPipingType(int32_t kind) { return kind >= PRIMITIVE_CYLINDER && kind <= PRIMITIVE_VALVE; }
  static bool IsDuctType(int32_t kind) { return kind >= PRIMITIVE_DUCT_STRAIGHT && kind <= PRIMITIVE_DUCT_CONNECTION; }
  static bool IsSteelType(int32_t kind) { return kind >= PRIMITIVE_STEEL_CUSTOM && kind <= PRIMITIVE_STEEL_ROUND_PIPE; }

protected:
  explicit VxmPrimitiveElement(PrimitiveKind kind);
  // Makes the kind's draw-point data object; the base makes none.
  virtual std::unique_ptr<VxmPrimitiveElementData> CreatePrimitiveElementData() const;

private:
  friend class VxmPrimitiveGroup;

  PrimitiveKind m_kind;
  int32_t m_id = 0;
  bool m_hasColor = false;
  VxmColor m_color;
  VxbCoord3 m_refPoint;
  std::u16string m_name;
  VxmPrimitiveGroup* m_parent = nullptr;
  std::unique_ptr<VxmPrimitiveElementData> m_data;
};

}  // namespace vxbase
