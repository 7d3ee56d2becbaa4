/*
 * Describes a rectangular connection box as a duct part, whatever its data class; a connection
 * that is not rectangular yields an empty table.
 */
#include "bimexport/bebridge/cvifcbebridgeductconnection.h"

PropertySetTable CVIfcBEBridgeDuctConnection::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementDuctConnection& connection = *m_kindElement;
  if (!connection.IsRectangular()) return table;
  const vxbase::VxbVector3 axis1 = connection.GetAxis1();
  const vxbase::VxbVector3 axis2 = connection.GetAxis2();
  const vxbase::VxbVector3 axis3 = connection.GetAxis3();

  CommonEntries common;
  // The third edge is the main direction here, so "la" comes from axis3 and "ha" from axis1. Edges
  // 200, 400, 600 give ha 200, wa 400, la 600.
  common.mainVector = V(Unit(axis3));
  common.subVector = V(Unit(axis2));
  common.settingBasisPoint = V(connection.GetRefPoint() + 0.5 * axis1 + 0.5 * axis2 + 0.5 * axis3);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("7", "2", "-1,-1,-1,-1"));
  table.emplace(
      "Pset_BE-Bridge_RectangularDuctOther",
      PropertyMultimap{{"wa", D(axis2.Length())}, {"ha", D(axis1.Length())}, {"la", D(axis3.Length())}, {"fg", "0"}});
  return table;
}
