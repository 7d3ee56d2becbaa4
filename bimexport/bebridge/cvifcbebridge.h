#pragma once
// CVIfcBEBridge: the abstract builder of the BE-Bridge property sets ("Pset_BE-Bridge_*") of
// one pipe or duct element, with the entries every kind shares: the header entries, the data
// class ("P" piping, "D" duct), the connection texts and the material codes with their code
// tables. One subclass per element kind assembles "Pset_BE-Bridge_Common" and the kind's
// further sets; BuildForElement picks it.
//
// A builder lives for one call and points to the configuration, the library and the element
// without owning them; none of them is changed.

#include <map>
#include <set>
#include <string>

#include "bimexport/ifcutil.h"
#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxbvector3.h"

class CVIfcOutputConfig;
class CVIfcModelLibrary;
class CVIfcPipeStandard;
class CVIfcDuctStandard;

namespace vxbase {
class VxmPrimitiveElement;
}

class CVIfcBEBridge {
public:
  CVIfcBEBridge(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                const vxbase::VxmPrimitiveElement* element)
      : m_config(config), m_library(library), m_element(element) {}
  virtual ~CVIfcBEBridge() = default;

  // The BE-Bridge sets of the element.
  virtual PropertySetTable Build() = 0;

  // The table of the builder of the element's kind; empty for kinds without one. The element
  // is viewed as its kind's class by a cast by reference: a class that does not belong to its
  // kind code raises std::bad_cast.
  static PropertySetTable BuildForElement(const CVIfcOutputConfig& config, const CVIfcModelLibrary& library,
                                          const vxbase::VxmPrimitiveElement& element);

  // "pset_version", "version", "sequence_number" and, for an element in a group,
  // "system_name" (group name " : " group number).
  PropertyMultimap CreateHeaderProperties(int32_t sequenceNumber) const;
  // "P" for piping written as piping; "D" for ducts, pipes exported as ducts and any
  // FlowElementType other than 0.
  std::string GetDataClass() const;
  // The prefix and the connection number of end 1, 2 or 3; "0" when the kind lacks that end
  // or the end has no connection (-1); empty without an element.
  std::string GetConnectionText(int index, const std::string& prefix) const;
  // The value of "use": the duct or the pipe material code of the element.
  std::string GetMaterialCode() const;
  // Tfas: the first three characters of the group name when they are a valid pipe code, else
  // "A00"; "A00" for other target CADs; empty without a group or for a non-piping element.
  std::string GetPipeMaterialCode() const;
  // Tfas: the material number of the group's duct code X00..X32, else "0"; "0" for other
  // target CADs; empty without a group or for an element that is not written as a duct.
  std::string GetDuctMaterialCode() const;
  // Splits large-middle-small at the first two "-" (the rest stays in small); false and the
  // outputs untouched when the code has fewer than two "-".
  static bool SplitMaterialCode(const std::string& code, std::string& large, std::string& middle, std::string& small);

protected:
  // The three material codes of "Pset_BE-Bridge_PipeCommon".
  struct MaterialCodes {
    std::string large;
    std::string middle;
    std::string small;
  };
  // The kind-specific entries of "Pset_BE-Bridge_Common".
  struct CommonEntries {
    std::string connectingPoint[4] = {"0", "0", "0", "0"};
    std::string mainVector = "0";
    std::string subVector = "0";
    std::string settingBasisPoint;
  };

  // "Pset_BE-Bridge_Common": the header entries of the element id, "data_class" and the entries.
  PropertyMultimap CreateCommonSet(const CommonEntries& entries) const;
  // "Pset_BE-Bridge_DuctCommon" with the two pattern numbers, "use" and the connecting method.
  PropertyMultimap CreateDuctCommonSet(const char* largePattern, const char* smallPattern,
                                       const char* connectingMethod) const;
  // "Pset_BE-Bridge_PipeCommon" with the codes, the four nominal/outer sizes, "use" and the
  // connecting method.
  PropertyMultimap CreatePipeCommonSet(const MaterialCodes& codes, const std::string (&sizes)[4],
                                       const char* connectingMethod) const;
  // The defaults replaced by the library's code of (material, key) when it splits in three.
  MaterialCodes ResolveMaterialCodes(MaterialCodes defaults, const std::string& key) const;
  // "Standard data is not found ..." at warning level, naming the element and its type.
  void WriteStandardNotFound(const char* typeName) const;
  // The element's standard record as the class the caller accepts; null for none or another class.
  const CVIfcPipeStandard* FindPipeStandard() const;
  const CVIfcDuctStandard* FindDuctStandard() const;

  // cp(p, n): the point, a comma and the connection text of end n with the data class.
  std::string ConnectingPoint(const vxbase::VxbCoord3& point, int end) const;

  // Notation shared by the kind builders.
  static std::string V(const vxbase::VxbCoord3& p);
  static std::string V(const vxbase::VxbVector3& v);
  static std::string D(double x) { return ConvertDoubleToString(x); }
  static std::string L(int32_t n) { return ConvertLongToString(n); }
  // L of x with its fraction dropped (toward zero).
  static std::string LTrunc(double x);
  static vxbase::VxbVector3 Unit(vxbase::VxbVector3 v);
  // A unit vector at right angles to a straight element's axis.
  static vxbase::VxbVector3 PerpendicularUnit(const vxbase::VxbVector3& axis);
  // The width direction of a bent duct: unit(vecW), reversed when it makes more than 90
  // degrees with the axis after the bend.
  static vxbase::VxbVector3 WidthDirection(const vxbase::VxbVector3& vecW, const vxbase::VxbVector3& axis2);
  // Bend angle between two vectors in degrees.
  static double AngleDegrees(const vxbase::VxbVector3& a, const vxbase::VxbVector3& b);

  const CVIfcOutputConfig* m_config;
  const CVIfcModelLibrary* m_library;
  const vxbase::VxmPrimitiveElement* m_element;
};

// The valid pipe material codes A00-A32, B00-B23, C00-C16, D00-D16, E00-E03, F00-F09
// (105 codes), built once on first use; empty when building it failed.
using PipeMaterialCodeSet = std::set<std::string>;
const PipeMaterialCodeSet& GetPipeMaterialCodeSet();
PipeMaterialCodeSet CreatePipeMaterialCodeSet();
// Adds the letter followed by every two-digit number from 00 up to and including last.
void AddMaterialCodes(PipeMaterialCodeSet& codes, char letter, int last);
// Duct material code X00..X32 -> material number "0".."32" (33 entries), built once.
using DuctMaterialCodeMap = std::map<std::string, std::string>;
const DuctMaterialCodeMap& GetDuctMaterialCodeMap();
DuctMaterialCodeMap CreateDuctMaterialCodeMap();

// Set names shared by the kind builders.
inline constexpr char kBEBridgeCommonSet[] = "Pset_BE-Bridge_Common";
inline constexpr char kBEBridgePipeCommonSet[] = "Pset_BE-Bridge_PipeCommon";
inline constexpr char kBEBridgeDuctCommonSet[] = "Pset_BE-Bridge_DuctCommon";
