#pragma once
// The converter of one primitive element's body shape into IFC geometry. Derived converters
// build swept solids or faceted B-reps; every point, direction and colour style comes from the
// run's value caches, so equal values share one instance in the file. What the converters share
// lives here: the representation with its coloured items, the warning that names an element, and
// the origin of an element's own frame.

#include <vector>

#include "platform/vxbase/vxbcoord3.h"

namespace vxbase {
class VxmPrimitiveElement;
}
class RoseDesign;
class IfcRepresentationItem;
class IfcShapeRepresentation;
class IfcStyledItem;
class CVIfcOutputConfig;
class CVIfcValueElementArray;

class CVIfcShapeData {
public:
  // Items of a representation in order; an entry may be null when its solid could not be built.
  using ItemList = std::vector<IfcRepresentationItem*>;

  // The design, configuration and caches belong to the run; the converter owns none of them.
  CVIfcShapeData(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values);
  virtual ~CVIfcShapeData();
  CVIfcShapeData(const CVIfcShapeData&) = delete;
  CVIfcShapeData& operator=(const CVIfcShapeData&) = delete;

  // The element's shape representation, or null when none can be built.
  virtual IfcShapeRepresentation* Convert() = 0;

  // A new styled item of the colour (components 0..1) with its Item unset; null when the caches
  // give no style for the colour.
  IfcStyledItem* CreateStyledItem(double red, double green, double blue);

  // Where the element's own frame starts in the model: its reference point, for a straight duct
  // the reference point minus its two half vectors (the corner its box is spanned from).
  static vxbase::VxbCoord3 ElementFrameOrigin(const vxbase::VxmPrimitiveElement& element);

protected:
  // The representation "Body" of the type holding the items (none null) in order, each with a
  // styled item of the element's colour: its own, else its parent group's, else none.
  IfcShapeRepresentation* CreateRepresentation(const vxbase::VxmPrimitiveElement& element, const ItemList& items,
                                               const char* representationType);
  // The warning that names the element: the message, a blank, then (Name : "<name>", ID : <id>,
  // Type : <kind's display text>) as ElementInLog writes it.
  static void WriteElementWarning(const vxbase::VxmPrimitiveElement& element, const char* message);
  // Whether the element's frame origin is finite, so that its placement can be written.
  static bool HasFiniteFrameOrigin(const vxbase::VxmPrimitiveElement& element);

  RoseDesign* m_design;
  const CVIfcOutputConfig* m_config;
  CVIfcValueElementArray* m_values;
};
