#pragma once
// CVIfcProperty: the property-set builder of a run. For each pipe, duct and steel element it
// gathers a PropertySetTable from up to three builders chosen by the output configuration:
// the sets a receiving CAD system expects (Revit or ArchiCAD), the product's own sets
// ("VX_Pset_PrimitiveElement" and its per-kind variants) and the BE-Bridge sets. Values are
// UTF-8 texts; lengths are millimetres as the primitive model gives them.
//
// The builders view each element as the class of its kind by a cast by reference: an element
// whose class does not match its kind code raises std::bad_cast, which passes to the caller.
// Missing data (no group, no standard name) never raises; entries are left out instead.

#include "bimexport/ifcutil.h"

class CVIfcBuilderParameters;
class CVIfcOutputConfig;

namespace vxbase {
class VxmPrimitiveElement;
}

class CVIfcProperty {
public:
  // The parameters are not owned and must outlive the builder.
  explicit CVIfcProperty(const CVIfcBuilderParameters* parameters) : m_parameters(parameters) {}
  virtual ~CVIfcProperty() = default;

  // Every set of the element: the target CAD's style sets first, then the product sets
  // (ConvertVXPset 1) and the BE-Bridge sets (see the two gates below), each inserted without
  // replacing a set of the same name. Empty for a null element.
  PropertySetTable BuildPropertySets(const vxbase::VxmPrimitiveElement* element) const;

  // The output configuration held in the builder parameters.
  const CVIfcOutputConfig& GetOutputConfig() const;

  // "Identity Data", "Dimensions", "Mechanical", "Other", "Structual" and the IFC common sets
  // as Revit reads them.
  PropertySetTable BuildRevitPropertySets(const vxbase::VxmPrimitiveElement* element) const;
  // The renovation-status set, and the manufacturer sets of a flow element or the common set
  // of a beam, as ArchiCAD reads them.
  PropertySetTable BuildArchiCADPropertySets(const vxbase::VxmPrimitiveElement* element) const;
  // "VX_Pset_PrimitiveElement", the steel set of a steel member and the set of the element's kind.
  PropertySetTable BuildPrimitivePropertySets(const vxbase::VxmPrimitiveElement* element) const;
  // The BE-Bridge sets of the element's kind; empty for kinds without a BE-Bridge builder.
  PropertySetTable BuildBEBridgePropertySets(const vxbase::VxmPrimitiveElement* element) const;

  // First BE-Bridge gate: General, Revit and ArchiCAD need ConvertBEBridge 2 or more, Tfas and
  // Rebro 1 or more; any other target CAD never gets BE-Bridge sets.
  static bool IsBEBridgeTargetCAD(const CVIfcOutputConfig& config);
  // Second BE-Bridge gate, on the element's kind: always for straight parts, flanges, boxes,
  // valves and ducts; for elbows and tees with ConvertBEBridge 2 or a standard shape; for
  // reducers also when FlowElementType is 0 and the pipe is not exported as a duct.
  bool IsBEBridgeElement(const vxbase::VxmPrimitiveElement& element) const;

private:
  const CVIfcBuilderParameters* m_parameters;
};
