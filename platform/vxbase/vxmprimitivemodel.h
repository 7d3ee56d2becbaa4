#pragma once
// A primitive model: model kind (2 steel; 0 or 3 piping or duct), default target CAD
// (0 General, 1 Revit, 2 ArchiCAD, 3 Tfas, 4 Rebro), root groups, and two flat lists of its
// elements: the steel members, and every other element, each in insertion (file) order.
//
// Ownership: VxmFiles owns its models, a model its root groups (see VxmPrimitiveGroup).

#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitivegroup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxbase {


class VxmPrimitiveModel {
public:
  VxmPrimitiveModel(int32_t modelKind, int32_t defaultTargetCAD);
  ~VxmPrimitiveModel();
  VxmPrimitiveModel(const VxmPrimitiveModel&) = delete;
  VxmPrimitiveModel& operator=(const VxmPrimitiveModel&) = delete;

  int32_t GetModelKind() const { return m_kind; }
  int32_t GetDefaultTargetCAD() const { return m_defaultTargetCAD; }

  const std::vector<VxmPrimitiveGroup*>& GetRootPrimitiveGroupArray() const { return m_rootView; }
  // Every element of the model that is not a steel member.
  const std::vector<VxmPrimitiveElement*>& GetPrimitiveElementArray() const { return m_elements; }
  // Every steel member (kinds 9..17) of the model.
  const std::vector<VxmPrimitiveElementSteel*>& GetPrimitiveElementSteelArray() const { return m_steel; }

  VxmPrimitiveGroup& AddRootPrimitiveGroup(int32_t number, std::u16string name);

  // Walks the leaf groups (groups without child groups) of a model depth first, in file order:
  // a group's subtree is finished before its next sibling. With skipEmptyGroups false every leaf
  // group is handed out, with true only those holding at least one element.
  class LeafPrimitiveGroupEnumerator {
  public:
    LeafPrimitiveGroupEnumerator(const VxmPrimitiveModel* model, bool skipEmptyGroups);
    // Sets the next leaf group; false (group null) at the end.
    bool GetNext(VxmPrimitiveGroup*& group);

  private:
    std::vector<VxmPrimitiveGroup*> m_leaves;
    size_t m_next = 0;
  };

private:
  friend class VxmPrimitiveGroup;
  void ListElement(VxmPrimitiveElement& element);

  int32_t m_kind;
  int32_t m_defaultTargetCAD;
  std::vector<std::unique_ptr<VxmPrimitiveGroup>> m_roots;
  std::vector<VxmPrimitiveGroup*> m_rootView;
  std::vector<VxmPrimitiveElement*> m_elements;
  std::vector<VxmPrimitiveElementSteel*> m_steel;
};

}  // namespace vxbase
