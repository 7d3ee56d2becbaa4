/*
 * Describes a rectangular duct transition whose two ends may differ in size and be offset
 * sideways. Unlike a missing shape match, a missing standard record does not end the build: it is
 * logged, and the end sizes then come from the element's own section vectors.
 */
#include "bimexport/bebridge/cvifcbebridgeducthopper.h"

#include "bimexport/cvifcmodellibrary.h"

PropertySetTable CVIfcBEBridgeDuctHopper::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementDuctHopper& hopper = *m_kindElement;
  if (!hopper.IsRectangular()) return table;
  // Any record will do for the nominal sizes.
  const bool hasRecord = m_library->FindStandard(&hopper) != nullptr;
  if (!hasRecord) WriteStandardNotFound("Hopper");

  const vxbase::VxbCoord3 start = hopper.GetRefPoint();
  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  // The deviation shifts end 2 off the axis; without it the point would miss the far opening.
  common.connectingPoint[1] = ConnectingPoint(start + hopper.GetAxis() + hopper.GetVecDeviation(), 2);
  common.mainVector = V(Unit(hopper.GetAxis()));
  common.subVector = V(Unit(hopper.GetVecW1()));
  common.settingBasisPoint = V(start);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("3", "2", "1,1,-1,-1"));

  PropertyMultimap shape;
  // Index 0 is the start section and 1 the far one. Without a record, doubling comes before
  // truncation: a half width of 125.6 gives 251.2 and then "251", where truncating first would
  // give 250.
  if (hasRecord) {
    shape = {{"wa", m_library->GetDuctNominalOuterSizeAt(&hopper, "W", 0)},
             {"ha", m_library->GetDuctNominalOuterSizeAt(&hopper, "H", 0)},
             {"wb", m_library->GetDuctNominalOuterSizeAt(&hopper, "W", 1)},
             {"hb", m_library->GetDuctNominalOuterSizeAt(&hopper, "H", 1)}};
  } else {
    // The section vectors are half sizes: the widths and heights are twice their lengths.
    shape = {{"wa", LTrunc(2.0 * hopper.GetVecW1().Length())},
             {"ha", LTrunc(2.0 * hopper.GetVecH1().Length())},
             {"wb", LTrunc(2.0 * hopper.GetVecW2().Length())},
             {"hb", LTrunc(2.0 * hopper.GetVecH2().Length())}};
  }
  table.emplace("Pset_BE-Bridge_RectangularDuctStraight", std::move(shape));
  return table;
}
