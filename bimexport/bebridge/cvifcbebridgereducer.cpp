/*
 * Describes a reducer as property sets, with Build choosing between a duct form and a piping form
 * by the data class. Both take the far end from SmallEnd, so an eccentric offset shows in either.
 * The duct form keeps the element's own end order, whereas the piping form orders points and sizes
 * by the diameters in the standard record.
 */
#include "bimexport/bebridge/cvifcbebridgereducer.h"

#include "bimexport/cvifcmodellibrary.h"
#include "bimexport/cvifcoutputconfig.h"

vxbase::VxbCoord3 CVIfcBEBridgeReducer::SmallEnd() const {
  const vxbase::VxmPrimitiveElementReducer& reducer = *m_kindElement;
  vxbase::VxbCoord3 end = reducer.GetRefPoint() + reducer.GetAxis();
  // The small end of an eccentric reducer is off the axis by the radius difference, as its
  // shape is built; the same offset in both modes.
  if (!reducer.IsConcentric()) {
    // Radii of 100 and 60 move the end by 40 times the deviation vector. A second radius larger
    // than the first reverses the direction of the shift.
    end += reducer.GetDeviation() * (double(reducer.GetRadius1()) - double(reducer.GetRadius2()));
  }
  return end;
}

PropertySetTable CVIfcBEBridgeReducer::Build() {
  // Ducts branch off before the lookup, so they need no standard record; piping without one gets
  // an empty table.
  if (GetDataClass() == "D") return BuildDuct();
  const CVIfcPipeStandard* record = FindPipeStandard();
  if (record == nullptr) return PropertySetTable();
  return BuildPipe(*record);
}

PropertySetTable CVIfcBEBridgeReducer::BuildDuct() const {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementReducer& reducer = *m_kindElement;
  const vxbase::VxbCoord3 start = reducer.GetRefPoint();
  const vxbase::VxbVector3 axis = reducer.GetAxis();

  CommonEntries common;
  common.connectingPoint[0] = ConnectingPoint(start, 1);
  common.connectingPoint[1] = ConnectingPoint(SmallEnd(), 2);
  common.mainVector = V(Unit(axis));
  common.subVector = V(PerpendicularUnit(axis));
  common.settingBasisPoint = V(start);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));
  table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("13", "2", "1,1,-1,-1"));
  table.emplace("Pset_BE-Bridge_CircularDuctStraight", PropertyMultimap{{"da", D(2.0 * double(reducer.GetRadius1()))},
                                                                        {"db", D(2.0 * double(reducer.GetRadius2()))},
                                                                        {"na", "0"},
                                                                        {"nb", "0"}});
  return table;
}

// The record is only used to order the ends; the sizes come from the library and the positions
// from the element.
PropertySetTable CVIfcBEBridgeReducer::BuildPipe(const CVIfcPipeStandard& record) const {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementReducer& reducer = *m_kindElement;
  const vxbase::VxbCoord3 start = reducer.GetRefPoint();
  const vxbase::VxbVector3 axis = reducer.GetAxis();
  const vxbase::VxbCoord3 end = SmallEnd();

  // The larger end of the record comes first; equal diameters count as end 2 first.
  const bool end1First = record.m_outsideDiameter1 > record.m_outsideDiameter2;
  // Half the axis is measured from the larger end, so the point stays on that end's centre line.
  // With start (0,0,0), axis (200,0,0) and a far end shifted to (200,0,-40), it is (100,0,0) when
  // end 1 is first and (100,0,-40) otherwise. For a concentric reducer both give the midpoint.
  const vxbase::VxbCoord3 basisPoint = end1First ? start + 0.5 * axis : end - 0.5 * axis;
  // Only the order is swapped: each point keeps the number of its own end, so end 2 may be written
  // first with number 2.
  const std::string firstPoint = end1First ? ConnectingPoint(start, 1) : ConnectingPoint(end, 2);
  const std::string secondPoint = end1First ? ConnectingPoint(end, 2) : ConnectingPoint(start, 1);
  // Index 0 is end 1 and index 1 is end 2. The sizes must follow the same order as the points
  // above, or each size would describe the wrong end.
  const std::string firstSize = m_library->GetPipeNominalOuterSizeAt(&reducer, end1First ? 0 : 1);
  const std::string secondSize = m_library->GetPipeNominalOuterSizeAt(&reducer, end1First ? 1 : 0);

  // This common set has no system name and no vectors.
  table.emplace(kBEBridgeCommonSet, PropertyMultimap{{"pset_version", m_config->m_psetVersion},
                                                     {"version", m_config->m_beBridgeVersion},
                                                     {"data_class", GetDataClass()},
                                                     {"sequence_number", L(reducer.GetElementID())},
                                                     {"setting_basis_point", V(basisPoint)},
                                                     {"connecting_point_1", firstPoint},
                                                     {"connecting_point_2", secondPoint},
                                                     {"connecting_point_3", "0"},
                                                     {"connecting_point_4", "0"}});

  const bool concentric = reducer.IsConcentric();
  const MaterialCodes codes = ResolveMaterialCodes({"B01", "06", concentric ? "07" : "08"},
                                                   concentric ? "REDUCER_CONCENTRIC" : "REDUCER_ECCENTRIC");
  table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {firstSize, secondSize, "", ""}, "0,0,-1,-1"));
  return table;
}
