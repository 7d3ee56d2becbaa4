#pragma once
// The converter of one primitive element's body shape into IFC geometry. Derived converters
// build swept solids or faceted B-reps; every point, direction and colour style comes from the
// run's value caches, so equal values share one instance in the file.

class RoseDesign;
class IfcShapeRepresentation;
class IfcStyledItem;
class CVIfcOutputConfig;
class CVIfcValueElementArray;

class CVIfcShapeData {
public:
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

protected:
  RoseDesign* m_design;
  const CVIfcOutputConfig* m_config;
  CVIfcValueElementArray* m_values;
};
