/*
 * Describes a piping valve as a common set and a pipe set. It yields an empty table for another
 * data class or when no standard record matches; the record's contents are not used.
 */
#include "bimexport/bebridge/cvifcbebridgevalve.h"

#include "bimexport/cvifcmodellibrary.h"

PropertySetTable CVIfcBEBridgeValve::Build() {
  PropertySetTable table;
  if (GetDataClass() != "P") return table;
  if (FindPipeStandard() == nullptr) return table;

  const vxbase::VxmPrimitiveElementValve& valve = *m_kindElement;
  const vxbase::VxbCoord3 start = valve.GetRefPoint();
  // The first axis ends at the valve's centre and the second continues from there to the far end.
  const vxbase::VxbCoord3 centre = start + valve.GetAxis1();

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  common.connectingPoint[1] = ConnectingPoint(centre + valve.GetAxis2(), 2);
  common.mainVector = V(Unit(valve.GetAxis1()));
  common.subVector = V(Unit(valve.GetAxisHandle()));
  common.settingBasisPoint = V(centre);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  MaterialCodes codes = ResolveMaterialCodes({"C01", "01", "01"}, "VALVE");
  // The valve's own IFC standard codes win over the library's.
  std::u16string large, middle, small;
  if (valve.GetValveIfcStandardName(large, middle, small)) {
    // All three codes are replaced together, so codes from the two sources are never mixed.
    codes = {ConvertWideToUtf8(large), ConvertWideToUtf8(middle), ConvertWideToUtf8(small)};
  }
  const std::string size = m_library->GetPipeNominalOuterSize(&valve);
  table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {size, size, "0", "0"}, "0,0,-1,-1"));
  return table;
}
