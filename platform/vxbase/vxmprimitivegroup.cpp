/*
 * Grows the group tree. Each child is held by an owning pointer and repeated as a raw pointer in a
 * view array; both are appended together so that their order stays the same.
 */
#include "platform/vxbase/vxmprimitivegroup.h"

#include "platform/vxbase/vxmprimitivemodel.h"

namespace vxbase {

VxmPrimitiveGroup::VxmPrimitiveGroup(VxmPrimitiveModel& model, VxmPrimitiveGroup* parent, int32_t number,
                                     std::u16string name)
    : m_model(&model), m_parent(parent), m_number(number), m_name(std::move(name)) {}

VxmPrimitiveGroup::~VxmPrimitiveGroup() = default;

VxmPrimitiveGroup& VxmPrimitiveGroup::AddChildPrimitiveGroup(int32_t number, std::u16string name) {
  m_groups.push_back(std::make_unique<VxmPrimitiveGroup>(*m_model, this, number, std::move(name)));
  m_groupView.push_back(m_groups.back().get());
  return *m_groups.back();
}

VxmPrimitiveElement& VxmPrimitiveGroup::AddChildPrimitiveElement(std::unique_ptr<VxmPrimitiveElement> element) {
  element->m_parent = this;
  m_elements.push_back(std::move(element));
  // The parameter is empty after the move, so the pointer is taken from its new owner.
  VxmPrimitiveElement* added = m_elements.back().get();
  m_elementView.push_back(added);
  // Marks the model's flat lists as stale; they are rebuilt when next asked for.
  m_model->ListElement(*added);
  return *added;
}

}  // namespace vxbase
