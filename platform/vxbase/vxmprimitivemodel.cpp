#include "platform/vxbase/vxmprimitivemodel.h"

#include "platform/vxbase/vxmprimitiveelementsteel.h"

namespace vxbase {

namespace {

void st_CollectLeaves(const std::vector<VxmPrimitiveGroup*>& groups, bool skipEmpty,
                      std::vector<VxmPrimitiveGroup*>& leaves) {
  for (VxmPrimitiveGroup* group : groups) {
    if (!group->GetChildPrimitiveGroupArray().empty()) {
      st_CollectLeaves(group->GetChildPrimitiveGroupArray(), skipEmpty, leaves);
    } else if (!skipEmpty || group->GetNumChildPrimitiveElement() > 0) {
      leaves.push_back(group);
    }
  }
}

}  // namespace

VxmPrimitiveModel::VxmPrimitiveModel(int32_t modelKind, int32_t defaultTargetCAD)
    : m_kind(modelKind), m_defaultTargetCAD(defaultTargetCAD) {}

VxmPrimitiveModel::~VxmPrimitiveModel() = default;

VxmPrimitiveGroup& VxmPrimitiveModel::AddRootPrimitiveGroup(int32_t number, std::u16string name) {
  m_roots.push_back(std::make_unique<VxmPrimitiveGroup>(*this, nullptr, number, std::move(name)));
  m_rootView.push_back(m_roots.back().get());
  return *m_roots.back();
}

void VxmPrimitiveModel::ListElement(VxmPrimitiveElement& element) {
  if (VxmPrimitiveElement::IsSteelType(element.GetElementType())) {
    m_steel.push_back(static_cast<VxmPrimitiveElementSteel*>(&element));
  } else {
    m_elements.push_back(&element);
  }
}

VxmPrimitiveModel::LeafPrimitiveGroupEnumerator::LeafPrimitiveGroupEnumerator(const VxmPrimitiveModel* model,
                                                                              bool skipEmptyGroups) {
  if (model != nullptr) st_CollectLeaves(model->GetRootPrimitiveGroupArray(), skipEmptyGroups, m_leaves);
}

bool VxmPrimitiveModel::LeafPrimitiveGroupEnumerator::GetNext(VxmPrimitiveGroup*& group) {
  if (m_next >= m_leaves.size()) {
    group = nullptr;
    return false;
  }
  group = m_leaves[m_next++];
  return true;
}

}  // namespace vxbase
