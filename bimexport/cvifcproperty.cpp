/*
 * Collects the property sets of one element by running up to three builders and merging their
 * tables. BuildPropertySets picks the builders from the output configuration, and since the first
 * set under a name is kept, the order of its calls decides which builder wins a clash. Two gates
 * stand before the BE-Bridge builder, one on the target CAD and one on the element. The sets for
 * ArchiCAD are built here as well.
 */
#include "bimexport/cvifcproperty.h"

#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcpropertyvalues.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using cvifcproperty::As;
using vxbase::VxmPrimitiveElement;

namespace {

// Moves every set of `from` into `into`; a name already in `into` keeps its set whole
// (std::map::merge, like insert, never replaces; it moves the nodes instead of copying them).
void InsertPropertySets(PropertySetTable& into, PropertySetTable from) { into.merge(from); }

}  // namespace

const CVIfcOutputConfig& CVIfcProperty::GetOutputConfig() const { return m_parameters->m_outputConfig; }

PropertySetTable CVIfcProperty::BuildPropertySets(const VxmPrimitiveElement* element) const {
  PropertySetTable table;
  if (element == nullptr) return table;
  const CVIfcOutputConfig& config = GetOutputConfig();
  if (config.m_targetCAD == CVIfcOutputConfig::TARGET_REVIT) {
    table = BuildRevitPropertySets(element);
  } else if (config.m_targetCAD == CVIfcOutputConfig::TARGET_ARCHICAD) {
    table = BuildArchiCADPropertySets(element);
  }
  // Comes after the target CAD's sets, so that a set the receiving system expects is not displaced
  // by a product set of the same name.
  if (config.m_convertVXPset == 1) InsertPropertySets(table, BuildPrimitivePropertySets(element));
  // The first gate needs the configuration alone and spares the element test when the target gets
  // no BE-Bridge sets.
  if (IsBEBridgeTargetCAD(config) && IsBEBridgeElement(*element))
    InsertPropertySets(table, BuildBEBridgePropertySets(element));
  return table;
}

bool CVIfcProperty::IsBEBridgeTargetCAD(const CVIfcOutputConfig& config) {
  switch (config.m_targetCAD) {
    case CVIfcOutputConfig::TARGET_GENERAL:
    case CVIfcOutputConfig::TARGET_REVIT:
    // With the default ConvertBEBridge of 1 these three targets get nothing (1 >= 2 fails), while
    // Tfas and Rebro pass (1 >= 1).
    case CVIfcOutputConfig::TARGET_ARCHICAD: return config.m_convertBEBridge >= 2;
    case CVIfcOutputConfig::TARGET_TFAS:
    case CVIfcOutputConfig::TARGET_REBRO: return config.m_convertBEBridge >= 1;
    default: return false;
  }
}

bool CVIfcProperty::IsBEBridgeElement(const VxmPrimitiveElement& element) const {
  const CVIfcOutputConfig& config = GetOutputConfig();
  // The shape test is the costly one, so it is asked last.
  switch (element.GetElementType()) {
    case vxbase::PRIMITIVE_CYLINDER:
    case vxbase::PRIMITIVE_FLANGE:
    case vxbase::PRIMITIVE_BOX:
    case vxbase::PRIMITIVE_VALVE:
    case vxbase::PRIMITIVE_DUCT_STRAIGHT:
    case vxbase::PRIMITIVE_DUCT_ELBOW:
    case vxbase::PRIMITIVE_DUCT_HOPPER:
    case vxbase::PRIMITIVE_DUCT_SCURVE:
    case vxbase::PRIMITIVE_DUCT_CONNECTION: return true;
    case vxbase::PRIMITIVE_ELBOW:
    // The value 2 settles the answer without looking at the shape; with 1 an elbow or tee of
    // non-standard shape gets no BE-Bridge sets.
    case vxbase::PRIMITIVE_TEE: return config.m_convertBEBridge == 2 || IsStandardFittingShape(&element);
    case vxbase::PRIMITIVE_REDUCER:
      // A reducer passes on the first condition that holds, so its shape is tested only when it is
      // written as a duct type or exported as a duct.
      return config.m_convertBEBridge == 2 ||
             (config.GetFlowElementType() == 0 && !config.IsPipeExportedAsDuct(&element)) ||
             IsStandardFittingShape(&element);
    default: return false;
  }
}

PropertySetTable CVIfcProperty::BuildArchiCADPropertySets(const VxmPrimitiveElement* element) const {
  PropertySetTable table;
  if (element == nullptr) return table;
  table.emplace("AC_Pset_RenovationAndPhasing", PropertyMultimap{{"Renovation Status", "Existing"}});
  const int32_t kind = element->GetElementType();
  // Piping and ducts share one branch, so a pipe exported as a duct gets the same manufacturer
  // sets either way.
  if (VxmPrimitiveElement::IsPipingType(kind) || VxmPrimitiveElement::IsDuctType(kind)) {
    table.emplace("Pset_ManufacturerTypeInformation", PropertyMultimap{{"Manufacturer", ""}, {"ProductionYear", ""}});
    table.emplace("Pset_ManufacturerOccurrence", PropertyMultimap{{"SerialNumber", ""}});
  } else if (VxmPrimitiveElement::IsSteelType(kind)) {
    const auto& member = As<vxbase::VxmPrimitiveElementSteel>(*element);
    table.emplace("Pset_BeamCommon", PropertyMultimap{{"Reference", cvifcproperty::Name(member)}});
  }
  return table;
}
