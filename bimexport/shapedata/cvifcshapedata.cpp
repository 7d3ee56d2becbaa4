#include "bimexport/shapedata/cvifcshapedata.h"

#include "bimexport/cvifcvalueelementarray.h"
#include "platform/rose/rose.h"

CVIfcShapeData::CVIfcShapeData(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values)
    : m_design(design), m_config(config), m_values(values) {}

CVIfcShapeData::~CVIfcShapeData() = default;

IfcStyledItem* CVIfcShapeData::CreateStyledItem(double red, double green, double blue) {
  // The style first: a styled item left without styles would be an invalid instance in the file.
  IfcPresentationStyleAssignment* style = m_values->GetSurfaceStyle(red, green, blue);
  if (!style) return nullptr;
  IfcStyledItem* styled = RoseObject::NewInDesign<IfcStyledItem>(m_design);
  IfcStyleAssignmentSelect* choice = RoseObject::NewInDesign<IfcStyleAssignmentSelect>(m_design);
  choice->_IfcPresentationStyleAssignment(style);
  styled->Styles()->AddUnique(choice);
  return styled;
}
