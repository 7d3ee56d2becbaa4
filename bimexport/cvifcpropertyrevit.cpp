// The property sets that Revit reads: its instance parameter groups ("Identity Data",
// "Dimensions", "Mechanical", "Other" and, spelt as Revit's exporter spells it, "Structual")
// besides the IFC common sets of flow elements and beams.

#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcproperty.h"
#include "bimexport/cvifcpropertyvalues.h"
#include "platform/vxbase/vxmprimitiveelements.h"

#include <initializer_list>

using namespace vxbase;
using namespace cvifcproperty;

namespace {

// Turns one model element into named property sets of text values. BuildRevitPropertySets adds a
// common set first, then works out the flow style and hands the table to the Add function that
// fits the element's kind, which reads the element's getters and puts further sets in. Nothing is
// kept between calls but the constant steel table, which ties Revit's parameter names to the size
// names of GetSteelSectionValues by plain text comparison.
constexpr double kRadiansToDegrees = 57.29577951308232;
// U+00B0 DEGREE SIGN in UTF-8.
constexpr char kDegreeSign[] = "\xC2\xB0";

// Appends the unit without converting, so the value must already be in millimetres: 12.5 gives
// "12.5 mm".
std::string Mm(double value) { return Num(value) + " mm"; }

// Twice the radius, doubled in float precision as the model keeps radii.
double Diameter(float radius) { return static_cast<double>(radius * 2.0f); }

// "100 mm-50 mm-50 mm": the diameters joined by " mm-", closed by " mm".
std::string SizeText(std::initializer_list<double> diameters) {
  // An empty text marks the first diameter, which gets no separator: {100, 50} grows from "100" to
  // "100 mm-50" and is closed as "100 mm-50 mm".
  std::string text;
  for (double d : diameters) text += (text.empty() ? "" : " mm-") + Num(d);
  return text + " mm";
}

// Whether an element's entries are those of a duct, a pipe, or neither (FlowElementType
// unrecognised and not a pipe exported as a duct).
enum class FlowStyle { Duct, Pipe, Neither };

FlowStyle GetFlowStyle(const CVIfcOutputConfig& config, const VxmPrimitiveElement& element) {
  // The per-element override has to come before the test for type 0, or a pipe exported as a duct
  // would be labelled as a pipe.
  if (config.GetFlowElementType() == 1 || config.IsPipeExportedAsDuct(&element)) return FlowStyle::Duct;
  if (config.GetFlowElementType() == 0) return FlowStyle::Pipe;
  return FlowStyle::Neither;
}

// "Duct " or "Pipe " before the length and radius entries of tees and reducers.
const char* StylePrefix(FlowStyle style) { return style == FlowStyle::Duct ? "Duct " : "Pipe "; }

// The "Other" set of a pipe fitting: its category (when the style has one) and its type.
PropertyMultimap FittingOther(FlowStyle style, const char* type) {
  PropertyMultimap other;
  if (style == FlowStyle::Duct) other.emplace("Category", "Duct Fittings");
  if (style == FlowStyle::Pipe) other.emplace("Category", "Pipe Fittings");
  // The same text serves as type and type id, and both are written for Neither too, so the set is
  // never empty.
  other.emplace("Type", type);
  other.emplace("Type Id", type);
  return other;
}

void AddCylinderSets(PropertySetTable& table, const VxmPrimitiveElementCylinder& cylinder, FlowStyle style) {
  // A radius of 50 gives 100 here, and this one value fills both "Mechanical" entries as well as
  // "Size" and "Diameter".
  const double d = Diameter(cylinder.GetRadius());
  table.emplace("Mechanical", PropertyMultimap{{"Equivalent Diameter", Mm(d)}, {"Hydraulic Diameter", Mm(d)}});
  table.emplace("Dimensions",
                PropertyMultimap{{"Size", Mm(d)}, {"Diameter", Mm(d)}, {"Length", Mm(cylinder.GetAxis().Length())}});
  // The set is written even when it stays empty.
  PropertyMultimap other;
  // Straight runs have their own categories and type names, so FittingOther is not used here; for
  // Neither both tests fail and the set stays empty.
  if (style == FlowStyle::Duct) other = {{"Category", "Ducts"}, {"Type", "Round Duct"}, {"Type Id", "Round Duct"}};
  if (style == FlowStyle::Pipe) other = {{"Category", "Pipes"}, {"Type", "Round Pipe"}, {"Type Id", "Round Pipe"}};
  table.emplace("Other", std::move(other));
}

void AddFlangeSets(PropertySetTable& table, const VxmPrimitiveElementFlange& flange, FlowStyle style) {
  const double d = Diameter(flange.GetRadius());
  // Both ends of a flange have the same bore, so the diameter goes into the size twice: radius 50
  // gives "100 mm-100 mm".
  table.emplace(
      "Dimensions",
      PropertyMultimap{{"Size", SizeText({d, d})}, {"Diameter", Mm(d)}, {"Length", Mm(flange.GetAxis().Length())}});
  table.emplace("Other", FittingOther(style, "Round Flange"));
}

void AddElbowSets(PropertySetTable& table, const VxmPrimitiveElementElbow& elbow, FlowStyle style) {
  const double d = Diameter(elbow.GetRadius());
  // The angle comes in radians and is the one between the two axis vectors as stored. A right
  // angle, about 1.570796, times 57.29578 is written as "90" followed by a blank and the degree
  // sign.
  const double degrees =
      static_cast<double>(CalcAngleBetweenVectors(elbow.GetAxis1(), elbow.GetAxis2())) * kRadiansToDegrees;
  table.emplace("Dimensions",
                PropertyMultimap{{"Size", SizeText({d, d})}, {"Angle", Num(degrees) + " " + kDegreeSign}});
  table.emplace("Other", FittingOther(style, "Round Elbow"));
}

void AddTeeSets(PropertySetTable& table, const VxmPrimitiveElementTee& tee, FlowStyle style) {
  const double d1 = Diameter(tee.GetRadius1());
  const double d3 = Diameter(tee.GetRadius3());
  // The third diameter stands for both ends of the run after the first one: radii 50 and 25 give
  // "100 mm-50 mm-50 mm". The second radius of the tee is not read.
  PropertyMultimap dimensions{{"Size", SizeText({d1, d3, d3})}};
  // StylePrefix has just two answers and would call Neither a pipe, so it may be used only behind
  // this test; a tee of style Neither keeps "Size" alone.
  if (style != FlowStyle::Neither) {
    const std::string prefix = StylePrefix(style);
    dimensions.emplace(prefix + "Length 1", Mm(tee.GetAxis1().Length()));
    dimensions.emplace(prefix + "Length 3", Mm(tee.GetAxis3().Length()));
    // Diameters, under the names the Revit families use.
    dimensions.emplace(prefix + "Radius 1", Mm(d1));
    dimensions.emplace(prefix + "Radius 3", Mm(d3));
  }
  table.emplace("Dimensions", std::move(dimensions));
  table.emplace("Other", FittingOther(style, "Round Tee"));
}

void AddBoxSets(PropertySetTable& table, const VxmPrimitiveElementBox& box, FlowStyle style) {
  // Len yields the bare length of each axis vector, so these three values carry no unit, unlike
  // those made with Mm.
  table.emplace("Dimensions",
                PropertyMultimap{{"X", Len(box.GetAxis1())}, {"Y", Len(box.GetAxis2())}, {"Z", Len(box.GetAxis3())}});
  table.emplace("Other", FittingOther(style, "Box"));
}

void AddReducerSets(PropertySetTable& table, const VxmPrimitiveElementReducer& reducer, FlowStyle style) {
  const double d1 = Diameter(reducer.GetRadius1());
  const double d2 = Diameter(reducer.GetRadius2());
  // "Size" and "ComputedLength" do not depend on the style. Radii 100 and 75 give the size "200
  // mm-150 mm".
  PropertyMultimap dimensions{{"Size", SizeText({d1, d2})}, {"ComputedLength", Mm(reducer.GetAxis().Length())}};
  // As with tees, the prefixed entries need a real style and hold diameters under "Radius" names.
  if (style != FlowStyle::Neither) {
    const std::string prefix = StylePrefix(style);
    dimensions.emplace(prefix + "Radius 1", Mm(d1));
    dimensions.emplace(prefix + "Radius 2", Mm(d2));
  }
  table.emplace("Dimensions", std::move(dimensions));
  table.emplace("Other", FittingOther(style, "Round Reducer"));
}

// Revit's framing families per steel kind: the type-name prefix and the "Dimensions"
// parameters with the section size each one takes.
struct RevitSteelRow {
  // The key of the row; FindRevitSteelRow takes the first match, so a kind should appear once.
  PrimitiveKind kind;
  const char* typePrefix;
  // The second text must be spelt just as GetSteelSectionValues spells it for this kind.
  // AddSteelSets drops a pair without a match silently.
  std::vector<std::pair<const char*, const char*>> dimensions;  // Revit name, section size
};

const RevitSteelRow* FindRevitSteelRow(PrimitiveKind kind) {
  // Built on the first call and never changed afterwards, so the returned row pointers stay valid
  // for later callers. A kind without a row yields null, which callers must test.
  static const std::vector<RevitSteelRow> rows = {
      {PRIMITIVE_STEEL_CUSTOM, "Custom: ", {}},
      {PRIMITIVE_STEEL_H_SECTION, "W Shapes: ", {{"bf", "B"}, {"d", "H"}, {"tf", "T2"}, {"tw", "T1"}}},
      {PRIMITIVE_STEEL_I_SECTION, "W Shapes: ", {{"bf", "B"}, {"d", "H"}, {"tf", "T2"}, {"tw", "T1"}}},
      {PRIMITIVE_STEEL_T_SECTION, "WT-Structural Tee: ", {{"bf", "B"}, {"d", "H"}, {"tf", "T2"}, {"tw", "T1"}}},
      {PRIMITIVE_STEEL_ANGLE, "L-Angle: ", {{"b", "B"}, {"d", "A"}, {"t", "T1"}}},
      {PRIMITIVE_STEEL_CHANNEL, "C-Channel: ", {{"B", "B"}, {"D", "H"}, {"t1", "T1"}, {"t2", "T2"}}},
      {PRIMITIVE_STEEL_FLAT, "Rectangular Beam: ", {{"B", "W"}, {"H", "T"}}},
      {PRIMITIVE_STEEL_SQUARE_PIPE, "Hollow Structural Section: ", {{"b", "B"}, {"h", "A"}, {"t", "T"}}},
  };
  for (const RevitSteelRow& row : rows)
    if (row.kind == kind) return &row;
  return nullptr;
}

void AddSteelSets(PropertySetTable& table, const VxmPrimitiveElementSteel& member) {
  // The row decides whether a member gets Revit sets at all, so a new steel kind needs a row here
  // and, for its dimensions, a case in GetSteelSectionValues.
  const RevitSteelRow* row = FindRevitSteelRow(member.GetElementType());
  if (row == nullptr) return;  // round pipes get only the common set
  const std::string name = Name(member);
  const bool custom = member.GetElementType() == PRIMITIVE_STEEL_CUSTOM;
  table.emplace("Identity Data", PropertyMultimap{{"Type Name", name}});
  const double length = member.GetLength();
  // Custom members get the bare number, the others the number with its unit: a length of 3000 is
  // "3000" or "3000 mm".
  table.emplace("Structual", PropertyMultimap{{"Cut Length", custom ? Num(length) : Mm(length)}});
  // The prefix ends in a colon and a blank, so an H section named "W10" becomes "W Shapes: W10".
  const std::string type = row->typePrefix + name;
  table.emplace("Other", PropertyMultimap{{"Category", "Structural Framing"}, {"Type", type}, {"Type Id", type}});
  // A custom member has neither mapped names nor section sizes; leaving here keeps an empty
  // "Dimensions" set out of the table.
  if (custom) return;
  const SteelSectionValues sizes = GetSteelSectionValues(member);
  PropertyMultimap dimensions;
  // Each Revit name is looked up among the sizes by text. For an H section with B = 200, the pair
  // "bf", "B" writes "bf" as "200 mm". Sizes that no pair asks for, such as T2 of an angle, are
  // left out.
  for (const auto& [revitName, sizeName] : row->dimensions) {
    for (const auto& [name, value] : sizes)
      if (name == sizeName) dimensions.emplace(revitName, Mm(value));
  }
  table.emplace("Dimensions", std::move(dimensions));
}

}  // namespace

// A null element gives an empty table. A kind with no case in the switch and no steel row still
// keeps the common set when it is a piping, duct or steel kind.
PropertySetTable CVIfcProperty::BuildRevitPropertySets(const VxmPrimitiveElement* element) const {
  PropertySetTable table;
  if (element == nullptr) return table;
  const PrimitiveKind kind = element->GetElementType();
  if (VxmPrimitiveElement::IsPipingType(kind) || VxmPrimitiveElement::IsDuctType(kind)) {
    table.emplace("Pset_DistributionFlowElementCommon", PropertyMultimap{{"Reference", Name(*element)}});
  } else if (VxmPrimitiveElement::IsSteelType(kind)) {
    const auto& member = As<VxmPrimitiveElementSteel>(*element);
    // "Span" is a bare number, while "Cut Length" gives the same length with its unit for members
    // that are not custom.
    table.emplace("Pset_BeamCommon", PropertyMultimap{{"Reference", Name(member)}, {"Span", Num(member.GetLength())}});
  }
  const FlowStyle style = GetFlowStyle(GetOutputConfig(), *element);
  // The kind picks the class to cast to, and As throws std::bad_cast when the object is of another
  // class, so kind and class have to agree.
  switch (kind) {
    case PRIMITIVE_CYLINDER: AddCylinderSets(table, As<VxmPrimitiveElementCylinder>(*element), style); break;
    case PRIMITIVE_FLANGE: AddFlangeSets(table, As<VxmPrimitiveElementFlange>(*element), style); break;
    case PRIMITIVE_ELBOW: AddElbowSets(table, As<VxmPrimitiveElementElbow>(*element), style); break;
    case PRIMITIVE_TEE: AddTeeSets(table, As<VxmPrimitiveElementTee>(*element), style); break;
    case PRIMITIVE_BOX: AddBoxSets(table, As<VxmPrimitiveElementBox>(*element), style); break;
    case PRIMITIVE_REDUCER: AddReducerSets(table, As<VxmPrimitiveElementReducer>(*element), style); break;
    default:
      if (VxmPrimitiveElement::IsSteelType(kind)) AddSteelSets(table, As<VxmPrimitiveElementSteel>(*element));
      break;
  }
  return table;
}
