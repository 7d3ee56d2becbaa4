/*
 * Describes a piping flange as a common set and a pipe set, provided that a standard record
 * matches; otherwise the table is empty. The two connection ids decide whether it is a blank
 * flange, and that choice then governs the connecting points, the basis point, the material codes
 * and the number of sizes. The record's standard name selects the row of keys.
 */
#include "bimexport/bebridge/cvifcbebridgeflange.h"

#include "bimexport/cvifcmodellibrary.h"

namespace {

// Material keys and small codes by the flange class of the standard record.
struct FlangeClassKeys {
  const char* standardName;
  const char* classKey;
  const char* classSmallCode;
  const char* blankKey;
  const char* blankSmallCode;
};

// Each row holds the keys for both forms of a flange. From JIS30K upwards the blank form shares
// the general blank key.
constexpr FlangeClassKeys kFlangeClasses[] = {
    {"JIS5K", "FLANGE_JIS5K", "11", "FLANGE_BLANK_JIS5K", "11"},
    {"JIS10K", "FLANGE_JIS10K", "12", "FLANGE_BLANK_JIS10K", "12"},
    {"JIS16K", "FLANGE_JIS16K", "13", "FLANGE_BLANK_JIS16K", "13"},
    {"JIS20K", "FLANGE_JIS20K", "14", "FLANGE_BLANK_JIS20K", "14"},
    {"JIS30K", "FLANGE_JIS30K", "15", "FLANGE_BLANK_OTHER", "12"},
    {"JIS40K", "FLANGE_JIS40K", "16", "FLANGE_BLANK_OTHER", "12"},
    {"JIS63K", "FLANGE_JIS63K", "17", "FLANGE_BLANK_OTHER", "12"},
};
constexpr FlangeClassKeys kOtherFlangeClass = {"", "FLANGE_OTHER", "12", "FLANGE_BLANK_OTHER", "12"};

// The name must match a whole entry, so "JIS10K" finds its row and any other spelling gets the
// general keys.
const FlangeClassKeys& FindFlangeClass(const std::string& standardName) {
  for (const FlangeClassKeys& keys : kFlangeClasses) {
    if (standardName == keys.standardName) return keys;
  }
  return kOtherFlangeClass;
}

}  // namespace

PropertySetTable CVIfcBEBridgeFlange::Build() {
  PropertySetTable table;
  if (GetDataClass() != "P") return table;
  const CVIfcPipeStandard* record = FindPipeStandard();
  if (record == nullptr) return table;

  const vxbase::VxmPrimitiveElementFlange& flange = *m_kindElement;
  const vxbase::VxbCoord3 start = flange.GetRefPoint();
  const vxbase::VxbVector3 axis = flange.GetAxis();
  const vxbase::VxbCoord3 end = start + axis;
  const bool connected1 = flange.GetConnection1() != -1;
  const bool connected2 = flange.GetConnection2() != -1;
  // Exactly one connected end makes a blank flange. With both or neither connected it is an
  // ordinary flange with two points.
  const bool blank = connected1 != connected2;

  CommonEntries common;
  if (!blank) {
    common.connectingPoint[0] = ConnectingPoint(start, 1);
    common.connectingPoint[1] = ConnectingPoint(end, 2);
    common.settingBasisPoint = V(start + 0.5 * axis);
  } else if (connected1) {
    common.connectingPoint[0] = ConnectingPoint(start, 1);
    // The basis point lies 10 units inside the connected end, whatever the flange's length. For a
    // start at z = 0 and an axis of 40 along z, it is z = 10 here, z = 30 when only the far end is
    // connected, and z = 20 for an ordinary flange.
    common.settingBasisPoint = V(start + 10.0 * Unit(axis));
  } else {
    common.connectingPoint[0] = ConnectingPoint(end, 2);
    common.settingBasisPoint = V(end - 10.0 * Unit(axis));
  }
  table.emplace(kBEBridgeCommonSet, CreateCommonSet(common));

  const FlangeClassKeys& keys = FindFlangeClass(record->m_standardName);
  const std::string size = m_library->GetPipeNominalOuterSize(&flange);
  if (blank) {
    const MaterialCodes codes = ResolveMaterialCodes({"B10", "11", keys.blankSmallCode}, keys.blankKey);
    // One size only, to match the single connecting point written above.
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {size, "", "", ""}, "0,0,-1,-1"));
  } else {
    const MaterialCodes codes = ResolveMaterialCodes({"B10", "02", keys.classSmallCode}, keys.classKey);
    table.emplace(kBEBridgePipeCommonSet, CreatePipeCommonSet(codes, {size, size, "", ""}, "0,0,-1,-1"));
  }
  return table;
}
