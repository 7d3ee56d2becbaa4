#pragma once
// A primitive group: number, name, optional colour, child groups and elements.
//
// Ownership: a model owns its root groups, a group owns its child groups and its elements; groups
// and elements point back to their parent group and model. Child arrays are in insertion order
// (file order for a file that was read). Adding an element also lists it in the model's element
// array (or, for a steel kind, its steel array).

#include "platform/vxbase/vxmcolor.h"
#include "platform/vxbase/vxmprimitiveelement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxbase {

class VxmPrimitiveModel;

class VxmPrimitiveGroup {
public:
  VxmPrimitiveGroup(VxmPrimitiveModel& model, VxmPrimitiveGroup* parent, int32_t number, std::u16string name);
  ~VxmPrimitiveGroup();
  VxmPrimitiveGroup(const VxmPrimitiveGroup&) = delete;
  VxmPrimitiveGroup& operator=(const VxmPrimitiveGroup&) = delete;

  int32_t GetGroupNumber() const { return m_number; }
  const std::u16string& GetName() const { return m_name; }
  // Null for a root group.
  VxmPrimitiveGroup* GetParentPrimitiveGroup() const { return m_parent; }
  VxmPrimitiveModel* GetParentPrimitiveModel() const { return m_model; }

  int32_t GetNumChildPrimitiveElement() const { return static_cast<int32_t>(m_elementView.size()); }
  const std::vector<VxmPrimitiveElement*>& GetChildPrimitiveElementArray() const { return m_elementView; }
  const std::vector<VxmPrimitiveGroup*>& GetChildPrimitiveGroupArray() const { return m_groupView; }

  bool IsSetGroupColor() const { return m_hasColor; }
  // The group's colour; (0, 0, 0) when it has none.
  VxmColor GetGroupColor() const { return m_color; }
  void SetGroupColor(const VxmColor& color) {
    m_color = color;
    m_hasColor = true;
  }

  VxmPrimitiveGroup& AddChildPrimitiveGroup(int32_t number, std::u16string name);
  // Takes the element, makes this group its parent and lists it in the model.
  VxmPrimitiveElement& AddChildPrimitiveElement(std::unique_ptr<VxmPrimitiveElement> element);
  // Makes an element of the given class with its id and name, e.g.
  // group.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(7, u"P-7").SetRadius(50.0f);
  template <class Element>
  Element& AddChildPrimitiveElement(int32_t id, std::u16string name) {
    auto element = std::make_unique<Element>();
    element->SetElementID(id);
    element->SetName(std::move(name));
    return static_cast<Element&>(AddChildPrimitiveElement(std::move(element)));
  }

private:
  VxmPrimitiveModel* m_model;
  VxmPrimitiveGroup* m_parent;
  int32_t m_number;
  bool m_hasColor = false;
  VxmColor m_color;
  std::u16string m_name;
  std::vector<std::unique_ptr<VxmPrimitiveGroup>> m_groups;
  std::vector<VxmPrimitiveGroup*> m_groupView;
  std::vector<std::unique_ptr<VxmPrimitiveElement>> m_elements;
  std::vector<VxmPrimitiveElement*> m_elementView;
};

}  // namespace vxbase
