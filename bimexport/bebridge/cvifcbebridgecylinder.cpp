/*
 * Describes a straight round run from its start point, axis and radius. Both data classes share
 * the two connecting points, but differ in the basis point, the direction vectors and the sets
 * that follow.
 */
#include "bimexport/bebridge/cvifcbebridgecylinder.h"

#include "bimexport/cvifcmodellibrary.h"

PropertySetTable CVIfcBEBridgeCylinder::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementCylinder& cylinder = *m_kindElement;
  const vxbase::VxbCoord3 start = cylinder.GetRefPoint();
  const vxbase::VxbVector3 axis = cylinder.GetAxis();
  const bool duct = GetDataClass() == "D";

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  common.connectingPoint[1] = ConnectingPoint(start + axis, 2);
  // A duct is placed by its start and two directions; a pipe by its midpoint, with both vectors
  // left at "0".
  if (duct) {
    common.mainVector = V(Unit(axis));
    // A round section has no width direction, so a perpendicular to the axis stands in.
    common.subVector = V(PerpendicularUnit(axis));
    common.settingBasisPoint = V(start);
  } else {
    common.settingBasisPoint = V(start + 0.5 * axis);
  }
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  if (duct) {
    table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("13", "1", "1,1,-1,-1"));
    table.emplace("Pset_BE-Bridge_CircularDuctStraight",
                  PropertyMultimap{{"da", D(2.0 * double(cylinder.GetRadius()))}});
  } else {
    const MaterialCodes codes = ResolveMaterialCodes({"A01", "01", "02"}, "CYLINDER");
    const std::string size = m_library->GetPipeNominalOuterSize(&cylinder);
    // Both ends share one size; the unused third and fourth stay empty.
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {size, size, "", ""}, "0,0,-1,-1"));
  }
  return table;
}
