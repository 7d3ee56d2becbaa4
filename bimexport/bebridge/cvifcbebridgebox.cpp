/*
 * Describes a box, given by a reference corner and three edge vectors, as property sets. The
 * common set is written for every box; the data class then decides between the duct sets and the
 * piping sets, so one box never gets both.
 */
#include "bimexport/bebridge/cvifcbebridgebox.h"

PropertySetTable CVIfcBEBridgeBox::Build() {
  PropertySetTable table;
  const vxbase::VxmPrimitiveElementBox& box = *m_kindElement;
  const vxbase::VxbVector3 axis1 = box.GetAxis1();
  const vxbase::VxbVector3 axis2 = box.GetAxis2();
  const vxbase::VxbVector3 axis3 = box.GetAxis3();
  const vxbase::VxbCoord3 centre = box.GetRefPoint() + 0.5 * axis1 + 0.5 * axis2 + 0.5 * axis3;

  // The connecting points keep their default "0", as no end is read from a box.
  CommonEntries common;
  common.mainVector = V(Unit(axis1));
  common.subVector = V(Unit(axis3));
  common.settingBasisPoint = V(centre);
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  if (GetDataClass() == "D") {
    table.emplace(kBEBridgeDuctCommonSet, CreateDuctCommonSet("7", "2", "-1,-1,-1,-1"));
    // Edges 1, 2, 3 of lengths 1000, 400, 300 give la 1000, wa 400, ha 300.
    table.emplace(
        "Pset_BE-Bridge_RectangularDuctOther",
        PropertyMultimap{{"wa", D(axis2.Length())}, {"ha", D(axis3.Length())}, {"la", D(axis1.Length())}, {"fg", "0"}});
  } else {
    // B00/00/00 stays unless the library's code for "BOX" has at least two "-".
    const MaterialCodes codes = ResolveMaterialCodes({"B00", "00", "00"}, "BOX");
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {"0", "0", "0", "0"}, "-1,-1,-1,-1"));
    table.emplace("Pset_BE-Bridge_EtcElement", PropertyMultimap{{"ebn", ConvertWideToUtf8(box.GetName())},
                                                                {"ebl", D(axis1.Length())},
                                                                {"ebw", D(axis2.Length())},
                                                                {"ebh", D(axis3.Length())}});
  }
  return table;
}
