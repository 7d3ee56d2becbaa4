/*
 * Describes a rectangular straight duct as three property sets built from its reference point,
 * axis, width vector and nominal outer sizes. Other cross sections yield an empty table, and no
 * standard record is looked up first.
 */
#include "bimexport/bebridge/cvifcbebridgeductstraight.h"

#include "bimexport/cvifcmodellibrary.h"

PropertySetTable CVIfcBEBridgeDuctStraight::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementDuctStraight& duct = *m_kindElement;
  if (!duct.IsRectangular()) return table;
  const vxbase::VxbCoord3 start = duct.GetRefPoint();

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  // The axis carries the full length, so start plus axis is the far end; its direction alone
  // becomes the main vector below.
  common.connectingPoint[1] = ConnectingPoint(start + duct.GetAxis(), 2);
  common.mainVector = V(Unit(duct.GetAxis()));
  common.subVector = V(Unit(duct.GetVecW()));
  common.settingBasisPoint = V(start);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("3", "1", "1,1,-1,-1"));
  table.emplace("Pset_BE-Bridge_RectangularDuctStraight",
                PropertyMultimap{{"wa", m_library->GetDuctNominalOuterSize(&duct, "W")},
                                 {"ha", m_library->GetDuctNominalOuterSize(&duct, "H")}});
  return table;
}
