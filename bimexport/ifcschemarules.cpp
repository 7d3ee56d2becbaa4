/*
 * Decides by the design's schema version whether label texts must be shortened, and builds the
 * texts that name elements and groups in log lines. FitLabel handles one text and
 * FitPropertyLabels a whole table of values; both share one length test and one cut, so limit and
 * warning agree. The owner text comes as a function, called only once a text proves too long.
 */
#include "bimexport/ifcschemarules.h"

#include "bimexport/cvifclog.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitivegroup.h"

bool IsIfc4(const RoseDesign* design) { return design != nullptr && design->GetSchemaVersion() == kRoseSchemaIfc4; }

namespace {

// Whether the design is IFC4 and the text longer than its labels hold.
bool IsLabelTooLong(const RoseDesign* design, const std::string& text) {
  // The schema is tested first, so other designs skip the count. Exactly 255 units still fit; 256
  // do not.
  return IsIfc4(design) && RoseP21Format::Utf16Length(text.c_str()) > kIfc4LabelCharacters;
}

// The text cut to the longest IFC4 label, with its warning.
std::string CutLabel(std::string text, const std::string& owner, const std::string& attribute) {
  // resize counts bytes, so the character limit is first turned into a byte length: of 300
  // characters of 3 UTF-8 bytes each, 255 stay, which is 765 bytes.
  text.resize(RoseP21Format::PrefixBytes(text.c_str(), kIfc4LabelCharacters));
  CVIfcLog::Write(
      attribute + " of " + owner + " cut to " + std::to_string(kIfc4LabelCharacters) + " characters for IFC4",
      CVIfcLog::LEVEL_WARNING);
  return text;
}

}  // namespace

std::string FitLabel(const RoseDesign* design, std::string text, const LabelOwnerText& owner, const char* attribute) {
  if (!IsLabelTooLong(design, text)) return text;
  return CutLabel(std::move(text), owner(), attribute);
}

std::string ElementInLog(const vxbase::VxmPrimitiveElement& element) {
  return "(Name : \"" + ConvertWideToUtf8(element.GetName()) + "\", ID : " + std::to_string(element.GetElementID()) +
         ", Type : " + ElementTypeName(element.GetElementType()) + ")";
}

std::string LabelOwner(const vxbase::VxmPrimitiveElement& element) { return "element " + ElementInLog(element); }

std::string LabelOwner(const vxbase::VxmPrimitiveGroup& group) {
  return "group (Name : \"" + ConvertWideToUtf8(group.GetName()) +
         "\", Number : " + std::to_string(group.GetGroupNumber()) + ")";
}

void FitPropertyLabels(const RoseDesign* design, PropertySetTable& table, const LabelOwnerText& owner) {
  if (!IsIfc4(design)) return;
  // Values are replaced in the caller's own table; set and property names keep their full length.
  for (auto& [setName, properties] : table) {
    for (auto& [propertyName, value] : properties) {
      if (IsLabelTooLong(design, value))
        value = CutLabel(std::move(value), owner(), "Property \"" + setName + "." + propertyName + "\"");
    }
  }
}
