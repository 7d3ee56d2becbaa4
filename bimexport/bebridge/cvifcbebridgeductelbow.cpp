/*
 * Describes a rectangular duct elbow by its two legs, corner shapes and standard record. Both the
 * shape check and the record lookup come before the first set is added, so an elbow that fails
 * either one yields an empty table, not a partial one.
 */
#include "bimexport/bebridge/cvifcbebridgeductelbow.h"

#include "bimexport/cvifcmodellibrary.h"

namespace {

// "small_pattern_number" by the shapes of the inner and the outer corner.
const char* CornerPattern(int32_t inner, int32_t outer) {
  struct Row {
    int32_t inner, outer;
    const char* pattern;
  };
  // Pairs are matched exactly: (1, 0) gives "5", while an unlisted pair such as (2, 1) falls
  // through to "11".
  static constexpr Row kRows[] = {{0, 0, "1"}, {0, 1, "3"}, {1, 0, "5"}, {1, 1, "6"}, {2, 0, "9"}};
  for (const Row& row : kRows) {
    if (row.inner == inner && row.outer == outer) return row.pattern;
  }
  return "11";
}

}  // namespace

PropertySetTable CVIfcBEBridgeDuctElbow::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementDuctElbow& elbow = *m_kindElement;
  if (!elbow.IsRectangular()) return table;
  const CVIfcDuctStandard* record = FindDuctStandard();
  if (record == nullptr) return table;

  const vxbase::VxbCoord3 start = elbow.GetRefPoint();
  const vxbase::VxbVector3 axis1 = elbow.GetAxis1();
  const vxbase::VxbVector3 axis2 = elbow.GetAxis2();

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  // The legs are laid end to end: from (0,0,0), legs (300,0,0) and (0,200,0) put end 2 at
  // (300,200,0).
  common.connectingPoint[1] = ConnectingPoint(start + axis1 + axis2, 2);
  common.mainVector = V(Unit(axis1));
  common.subVector = V(WidthDirection(elbow.GetVecW(), axis2));
  common.settingBasisPoint = V(start);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  const int32_t inner = elbow.GetInnerShape();
  const int32_t outer = elbow.GetOuterShape();
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("1", CornerPattern(inner, outer), "1,1,-1,-1"));

  // One width and one height serve both ends, so wa equals wb and ha equals hb.
  const std::string width = m_library->GetDuctNominalOuterSize(&elbow, "W");
  const std::string height = m_library->GetDuctNominalOuterSize(&elbow, "H");
  PropertyMultimap shape{{"wa", width},
                         {"wb", width},
                         {"ha", height},
                         {"hb", height},
                         {"la", D(axis1.Length())},
                         {"lb", D(axis2.Length())},
                         {"ra", ConvertIntToString(record->m_angle)}};
  // Only the corner pair with pattern "5" carries "ro", taken from the length of the width vector.
  if (inner == 1 && outer == 0) shape.emplace("ro", D(elbow.GetVecW().Length()));
  table.emplace("Pset_BE-Bridge_RectangularDuctElbow", std::move(shape));
  return table;
}
