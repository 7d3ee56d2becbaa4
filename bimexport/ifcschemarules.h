#pragma once
// Where IFC4 and IFC2X3 differ in what the builder writes, one small function each. The design
// is built from the IFC4 classes in both cases; these functions look at its schema version.

#include <cstddef>
#include <functional>
#include <string>

#include "bimexport/ifcutil.h"

class RoseDesign;

namespace vxbase {
class VxmPrimitiveElement;
class VxmPrimitiveGroup;
}  // namespace vxbase

// Longest IfcLabel and IfcIdentifier of IFC4 (STRING(255)), in characters; IFC2X3 has no limit.
inline constexpr size_t kIfc4LabelCharacters = 255;

// Whether the design is written in IFC4 (false for a null design).
bool IsIfc4(const RoseDesign* design);

// The owner text of a label's warning (a text of LabelOwner), made only when a label is cut.
using LabelOwnerText = std::function<std::string()>;

// The text as a label of the design's schema can hold it: in IFC4 a text longer than 255
// characters is cut to the whole characters that fit in 255, with a warning "<attribute> of
// <owner> cut to 255 characters for IFC4"; otherwise the text is returned whole. Characters are
// counted as readers count them, in UTF-16 code units: one above U+FFFF counts two and is
// dropped whole rather than split when only one unit is left.
std::string FitLabel(const RoseDesign* design, std::string text, const LabelOwnerText& owner, const char* attribute);

// How log lines name an element: (Name : "P-1", ID : 7, Type : Cylinder).
std::string ElementInLog(const vxbase::VxmPrimitiveElement& element);
// The owner texts of FitLabel's warning: element (Name : "P-1", ID : 7, Type : Cylinder) and
// group (Name : "Line A", Number : 3).
std::string LabelOwner(const vxbase::VxmPrimitiveElement& element);
std::string LabelOwner(const vxbase::VxmPrimitiveGroup& group);

// Fits every property value of the table (values are written as identifiers).
void FitPropertyLabels(const RoseDesign* design, PropertySetTable& table, const LabelOwnerText& owner);
