// The BE-Bridge dispatcher of the property-set builder: the builder of the element's kind
// (bimexport/bebridge/) with the run's configuration and model library.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcproperty.h"

PropertySetTable CVIfcProperty::BuildBEBridgePropertySets(const vxbase::VxmPrimitiveElement* element) const {
  if (element == nullptr) return PropertySetTable();
  return CVIfcBEBridge::BuildForElement(GetOutputConfig(), m_parameters->m_modelLibrary, *element);
}
