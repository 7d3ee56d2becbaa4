#pragma once
// A primitive model: model kind (2 steel; 0 or 3 piping or duct), default target CAD
// (0 General, 1 Revit, 2 ArchiCAD, 3 Tfas, 4 Rebro), root groups, and two flat lists of its
// elements: the steel members, and every other element. Both lists and the group enumerator
// follow one order: groups depth first in file order, each group's own elements (in file
// order) before those of its child groups.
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
  // Every element of the model that is not a steel member. The list is rebuilt on the first
  // call after an element was added, so calls from several threads need the model unchanged.
  const std::vector<VxmPrimitiveElement*>& GetPrimitiveElementArray() const;
  // Every steel member (kinds 9..17) of the model; rebuilt like GetPrimitiveElementArray.
  const std::vector<VxmPrimitiveElementSteel*>& GetPrimitiveElementSteelArray() const;

  VxmPrimitiveGroup& AddRootPrimitiveGroup(int32_t number, std::u16string name);

  // Walks the groups that hold elements of their own, depth first in file order: a group before
  // its child groups, a group's subtree finished before its next sibling. A group that has both
  // elements and child groups is handed out once, for its own elements, before its children, so
  // no element is passed over. With skipEmptyGroups false every leaf group (no child groups) is
  // handed out as well, even an empty one; with true only groups holding at least one element.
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
  void RebuildElementLists() const;

  int32_t m_kind;
  int32_t m_defaultTargetCAD;
  std::vector<std::unique_ptr<VxmPrimitiveGroup>> m_roots;
  std::vector<VxmPrimitiveGroup*> m_rootView;
  // Caches of the two element lists, rebuilt from the groups when stale.
  mutable bool m_listsStale = false;
  mutable std::vector<VxmPrimitiveElement*> m_elements;
  mutable std::vector<VxmPrimitiveElementSteel*> m_steel;
};

}  // namespace vxbase
