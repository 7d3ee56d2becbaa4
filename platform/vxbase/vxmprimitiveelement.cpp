/*
 * Creates an element's draw-point data lazily through a virtual factory and caches it for the
 * element's lifetime.
 */
#include "platform/vxbase/vxmprimitiveelement.h"

#include "platform/vxbase/vxmprimitiveelementdata.h"

namespace vxbase {

VxmPrimitiveElement::VxmPrimitiveElement(PrimitiveKind kind) : m_kind(kind) {}

VxmPrimitiveElement::~VxmPrimitiveElement() = default;

VxmPrimitiveElementData* VxmPrimitiveElement::GetPrimitiveElementData() {
  // A null result is not remembered, so the factory runs again on the next call.
  if (!m_data) m_data = CreatePrimitiveElementData();
  return m_data.get();
}

std::unique_ptr<VxmPrimitiveElementData> VxmPrimitiveElement::CreatePrimitiveElementData() const { return nullptr; }

}  // namespace vxbase
