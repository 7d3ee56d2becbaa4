// The BE-Bridge dispatcher of the property-set builder. The kind builders (CVIfcBEBridge and
// its subclasses under bimexport/bebridge/) are not written yet; until they are, no kind has
// BE-Bridge sets, and the gates of BuildPropertySets already decide where they will go.

#include "bimexport/cvifcproperty.h"

PropertySetTable CVIfcProperty::BuildBEBridgePropertySets(const vxbase::VxmPrimitiveElement*) const {
  return PropertySetTable();
}
