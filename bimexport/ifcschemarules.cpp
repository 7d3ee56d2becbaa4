#include "bimexport/ifcschemarules.h"

#include "bimexport/cvifclog.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitivegroup.h"

bool IsIfc4(const RoseDesign* design) { return design != nullptr && design->GetSchemaVersion() == kRoseSchemaIfc4; }

std::string FitLabel(const RoseDesign* design, std::string text, const std::string& owner, const char* attribute) {
  if (!IsIfc4(design) || RoseP21Format::Utf16Length(text.c_str()) <= kIfc4LabelCharacters) return text;
  text.resize(RoseP21Format::PrefixBytes(text.c_str(), kIfc4LabelCharacters));
  CVIfcLog::Write(std::string(attribute) + " of " + owner + " cut to " + std::to_string(kIfc4LabelCharacters) +
                      " characters for IFC4",
                  CVIfcLog::LEVEL_WARNING);
  return text;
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

void FitPropertyLabels(const RoseDesign* design, PropertySetTable& table, const std::string& owner) {
  if (!IsIfc4(design)) return;
  for (auto& [setName, properties] : table) {
    for (auto& [propertyName, value] : properties) {
      value = FitLabel(design, std::move(value), owner, ("Property \"" + setName + "." + propertyName + "\"").c_str());
    }
  }
}
