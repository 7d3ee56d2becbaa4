/*
 * Describes an elbow as property sets, either as a circular duct or as piping, depending on the
 * data class. Both need a matching pipe standard record, without which the table stays empty. The
 * duct branch takes its sizes from the element's geometry, while the piping branch uses the record
 * to choose a material key and code and asks the library for the nominal size.
 */
#include "bimexport/bebridge/cvifcbebridgeelbow.h"

#include "bimexport/cvifcmodellibrary.h"

namespace {

// Material key and small code by the bend angle and the standard name of the record.
struct ElbowKey {
  int32_t angle;
  const char* standardName;
  const char* key;
  const char* smallCode;
};

constexpr ElbowKey kElbowKeys[] = {
    {90, "SHORT", "ELBOW_90_SHORT", "01"},
    {90, "LONG", "ELBOW_90_LONG", "02"},
    {45, "SHORT", "ELBOW_45_SHORT", "05"},
    {45, "LONG", "ELBOW_45_LONG", "06"},
};
// Kept outside the table so that the search cannot match it; it serves only as the fallback.
constexpr ElbowKey kOtherElbow = {0, "", "ELBOW_OTHER", "01"};

// Angle and name must both match exactly: 90 with LONG gives ELBOW_90_LONG and "02", while 60 with
// LONG gives ELBOW_OTHER. The result refers to a constant of this file, so it stays valid after
// the return.
const ElbowKey& FindElbowKey(const CVIfcPipeStandard& record) {
  for (const ElbowKey& key : kElbowKeys) {
    if (record.m_angle == key.angle && record.m_standardName == key.standardName) return key;
  }
  return kOtherElbow;
}

}  // namespace

PropertySetTable CVIfcBEBridgeElbow::Build() {
  PropertySetTable table;
  const CVIfcPipeStandard* record = FindPipeStandard();
  if (record == nullptr) return table;

  const vxbase::VxmPrimitiveElementElbow& elbow = *m_kindElement;
  const vxbase::VxbCoord3 start = elbow.GetRefPoint();
  const vxbase::VxbVector3 axis1 = elbow.GetAxis1();
  const vxbase::VxbVector3 axis2 = elbow.GetAxis2();
  const vxbase::VxbCoord3 corner = start + axis1;
  const bool duct = GetDataClass() == "D";

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  // The two axes run head to tail, from the start to the corner and from there to the far end.
  common.connectingPoint[1] = ConnectingPoint(corner + axis2, 2);
  if (duct) {
    common.mainVector = V(Unit(axis1));
    common.subVector = V(Unit(axis2));
    common.settingBasisPoint = V(start);
  } else {
    // Piping is placed by its corner and a duct by its start; only the duct sets the two direction
    // vectors.
    common.settingBasisPoint = V(corner);
  }
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  if (duct) {
    const std::string diameter = D(2.0 * double(elbow.GetRadius()));
    table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("11", "1", "1,1,-1,-1"));
    table.emplace("Pset_BE-Bridge_CircularDuctElbow", PropertyMultimap{{"da", diameter},
                                                                       {"db", diameter},
                                                                       {"la", D(axis1.Length())},
                                                                       {"lb", D(axis2.Length())},
                                                                       {"ra", D(AngleDegrees(axis1, axis2))}});
  } else {
    const ElbowKey& key = FindElbowKey(*record);
    const MaterialCodes codes = ResolveMaterialCodes({"B01", "06", key.smallCode}, key.key);
    const std::string size = m_library->GetPipeNominalOuterSize(&elbow);
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {size, size, "", ""}, "0,0,-1,-1"));
  }
  return table;
}
