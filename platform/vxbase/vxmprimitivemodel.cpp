#include "platform/vxbase/vxmprimitivemodel.h"

#include "platform/vxbase/vxmprimitiveelementsteel.h"

namespace vxbase {

namespace {

// Visits every group of the trees below roots in pre-order: a group before its child groups,
// a group's whole subtree before its next sibling, siblings in insertion order. Iterative, so
// the depth of a model built in code is not limited by the stack.
template <class Visit>
void st_WalkGroups(const std::vector<VxmPrimitiveGroup*>& roots, Visit visit) {
  std::vector<std::pair<const std::vector<VxmPrimitiveGroup*>*, size_t>> stack{{&roots, 0}};
  while (!stack.empty()) {
    auto& [siblings, next] = stack.back();
    if (next == siblings->size()) {
      stack.pop_back();
      continue;
    }
    VxmPrimitiveGroup* group = (*siblings)[next++];
    visit(*group);
    if (!group->GetChildPrimitiveGroupArray().empty()) stack.emplace_back(&group->GetChildPrimitiveGroupArray(), 0);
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

void VxmPrimitiveModel::ListElement(VxmPrimitiveElement&) { m_listsStale = true; }

void VxmPrimitiveModel::RebuildElementLists() const {
  if (!m_listsStale) return;
  m_elements.clear();
  m_steel.clear();
  st_WalkGroups(m_rootView, [this](const VxmPrimitiveGroup& group) {
    for (VxmPrimitiveElement* element : group.GetChildPrimitiveElementArray()) {
      if (VxmPrimitiveElement::IsSteelType(element->GetElementType())) {
        m_steel.push_back(static_cast<VxmPrimitiveElementSteel*>(element));
      } else {
        m_elements.push_back(element);
      }
    }
  });
  m_listsStale = false;
}

const std::vector<VxmPrimitiveElement*>& VxmPrimitiveModel::GetPrimitiveElementArray() const {
  RebuildElementLists();
  return m_elements;
}

const std::vector<VxmPrimitiveElementSteel*>& VxmPrimitiveModel::GetPrimitiveElementSteelArray() const {
  RebuildElementLists();
  return m_steel;
}

VxmPrimitiveModel::LeafPrimitiveGroupEnumerator::LeafPrimitiveGroupEnumerator(const VxmPrimitiveModel* model,
                                                                              bool skipEmptyGroups) {
  if (model == nullptr) return;
  st_WalkGroups(model->GetRootPrimitiveGroupArray(), [&](VxmPrimitiveGroup& group) {
    const bool leaf = group.GetChildPrimitiveGroupArray().empty();
    const bool holdsElements = group.GetNumChildPrimitiveElement() > 0;
    // A group with child groups is handed out for its own elements, before its children.
    if (holdsElements || (leaf && !skipEmptyGroups)) m_leaves.push_back(&group);
  });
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
