/*
 * Describes a tee as property sets for piping or for a circular duct, without requiring a standard
 * record. The points are worked out once from the branch point, and the data class then decides
 * the vectors, the basis point and the second set. Points and sizes share one order: run, branch,
 * run.
 */
#include "bimexport/bebridge/cvifcbebridgetee.h"

#include "bimexport/cvifcmodellibrary.h"

PropertySetTable CVIfcBEBridgeTee::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementTee& tee = *m_kindElement;
  const vxbase::VxbCoord3 branchPoint = tee.GetRefPoint();
  const vxbase::VxbVector3 axis1 = tee.GetAxis1();
  const vxbase::VxbVector3 axis3 = tee.GetAxis3();
  const vxbase::VxbCoord3 runEnd1 = branchPoint + axis1;
  const vxbase::VxbCoord3 branchEnd = branchPoint + axis3;
  // The second run end lies opposite the first, scaled by the ratio: axis1 (100,0,0) with ratio
  // 0.5 puts it at (-50,0,0) from the branch point.
  const vxbase::VxbCoord3 runEnd2 = branchPoint - axis1 * double(tee.GetAxisRatio());
  const bool duct = GetDataClass() == "D";

  // The branch is connecting point 2, the second run end connecting point 3.
  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(runEnd1, 1);
  // The slot and the end number differ on purpose: slot 2 holds the element's end 3.
  common.connectingPoint[1] = ConnectingPoint(branchEnd, 3);
  common.connectingPoint[2] = ConnectingPoint(runEnd2, 2);
  if (duct) {
    common.mainVector = V(Unit(axis1));
    common.subVector = V(Unit(axis3));
    common.settingBasisPoint = V(runEnd1);
  } else {
    common.settingBasisPoint = V(branchPoint);
  }
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  if (duct) {
    const std::string run = D(2.0 * double(tee.GetRadius1()));
    table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("15", "1", "1,1,1,-1"));
    table.emplace("Pset_BE-Bridge_CircularDuctTee",
                  PropertyMultimap{{"da", run}, {"db", D(2.0 * double(tee.GetRadius3()))}, {"dc", run}});
  } else {
    const MaterialCodes codes = ResolveMaterialCodes({"B01", "06", "09"}, "TEE");
    const std::string run = m_library->GetPipeNominalOuterSizeAt(&tee, 0);
    // Index 1 is the branch size here, not the second run end, which reuses the run size.
    const std::string branch = m_library->GetPipeNominalOuterSizeAt(&tee, 1);
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {run, branch, run, ""}, "0,0,0,-1"));
  }
  return table;
}
