/*
 * Describes a rectangular S-curve duct as property sets: Build writes end points, directions, duct
 * codes and outer sizes, and asks CalcBendRadius for a radius when the bends are round. An element
 * that is not rectangular yields an empty table. An absent duct standard is reported, but the sets
 * are still built.
 */
#include "bimexport/bebridge/cvifcbebridgeductscurve.h"

#include "bimexport/cvifcmodellibrary.h"

double CVIfcBEBridgeDuctScurve::CalcBendRadius() const {
  const vxbase::VxmPrimitiveElementDuctScurve& scurve = *m_kindElement;
  const vxbase::VxbCoord3 p0 = scurve.GetRefPoint();
  const vxbase::VxbCoord3 p1 = p0 + scurve.GetAxis1();
  const vxbase::VxbCoord3 p3 = p1 + scurve.GetAxis2() + scurve.GetAxis3();
  const float factor = CalcHalfAngleFactor(CalcAngleBetweenVectors(scurve.GetAxis2(), scurve.GetAxis1()));
  if (factor < 0.0f) return -1.0;
  // M lies a quarter of the way from P0 to P3; Q on the line from the first corner through M.
  const vxbase::VxbCoord3 m(0.75 * p0.x + 0.25 * p3.x, 0.75 * p0.y + 0.25 * p3.y, 0.75 * p0.z + 0.25 * p3.z);
  // With axis3 equal to axis1, M - P1 is axis2 / 4 - axis1 / 2, which bisects the corner when
  // axis2 is twice as long as axis1. For axis1 (100,0), axis2 (0,200) and a factor of 2, M is
  // (50,50), Q is (0,100) and the radius is 100.
  const vxbase::VxbCoord3 q = p1 + double(factor) * (m - p1);
  return (p0 - q).Length();
}

PropertySetTable CVIfcBEBridgeDuctScurve::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementDuctScurve& scurve = *m_kindElement;
  if (!scurve.IsRectangular()) return table;
  if (FindDuctStandard() == nullptr) WriteStandardNotFound("Scurve");

  const vxbase::VxbCoord3 start = scurve.GetRefPoint();
  const vxbase::VxbCoord3 end = start + scurve.GetAxis1() + scurve.GetAxis2() + scurve.GetAxis3();
  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  common.connectingPoint[1] = ConnectingPoint(end, 2);
  common.mainVector = V(Unit(scurve.GetAxis1()));
  common.subVector = V(WidthDirection(scurve.GetVecW(), scurve.GetAxis2()));
  common.settingBasisPoint = V(start);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  const bool roundBends = scurve.GetShape() == 0;
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("2", roundBends ? "1" : "4", "1,1,-1,-1"));

  const std::string width = m_library->GetDuctNominalOuterSize(&scurve, "W");
  const std::string height = m_library->GetDuctNominalOuterSize(&scurve, "H");
  PropertyMultimap shape{{"wa", width}, {"wb", width}, {"ha", height}, {"hb", height}, {"na", "0"}, {"nb", "0"}};
  if (roundBends) {
    // The length of W counts as half the width, from centre line to inner wall. A radius of -1
    // stays negative here, so ria and rib are left out.
    const double innerRadius = CalcBendRadius() - scurve.GetVecW().Length();
    if (innerRadius > 0.0) {
      shape.emplace("ria", LTrunc(innerRadius));
      shape.emplace("rib", LTrunc(innerRadius));
    }
  }
  table.emplace("Pset_BE-Bridge_RectangularDuctSCurve", std::move(shape));
  return table;
}
