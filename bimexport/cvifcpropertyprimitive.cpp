// The product's own property sets: the primitive element as the primitive model describes it
// (name, kind, id, category; per kind its reference point, axes, sizes and connection numbers).
// No unit is appended anywhere in these sets.

#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcproperty.h"
#include "bimexport/cvifcpropertyvalues.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using namespace vxbase;
using namespace cvifcproperty;

namespace {

// Serves the "Rectangular" entry of the ducts; the valve's "IsAngle" is written as "1" or "0"
// instead.
const char* BoolText(bool value) { return value ? "true" : "false"; }

// "Connection1" ... one entry per connection number, counted from 1.
void AddConnectionArray(PropertyMultimap& set, const std::vector<int32_t>& connections) {
  // The index starts at 0 and the names at 1: three numbers give "Connection1" to "Connection3",
  // and an empty array adds nothing.
  for (size_t i = 0; i < connections.size(); ++i)
    set.emplace("Connection" + std::to_string(i + 1), Int(connections[i]));
}

// Reducers and valves write their connection numbers as reals (seven digits and more come out
// in exponent form).
std::string ConnectionAsReal(int32_t number) { return Num(static_cast<double>(number)); }

// Codes other than 0 and 1, negative ones included, come out as "sharp".
const char* DuctElbowInnerShape(int32_t code) { return code == 0 ? "radius" : code == 1 ? "square" : "sharp"; }
// Has no third form: a code of 2, "sharp" for an inner shape, is "square" here.
const char* RadiusOrSquare(int32_t code) { return code == 0 ? "radius" : "square"; }

// Gives the category text, or an empty one for a kind that is neither steel, duct nor piping; the
// caller then leaves the entry out.
std::string ElementCategory(const CVIfcOutputConfig& config, const VxmPrimitiveElement& element) {
  const int32_t kind = element.GetElementType();
  if (VxmPrimitiveElement::IsSteelType(kind)) return "Steel";
  // Must come before the piping test, because a pipe exported as a duct is still of a piping type.
  // A cylinder named "Duct A" is "Duct" with ExportPipeAsDuct on and "Pipe" with it off.
  if (VxmPrimitiveElement::IsDuctType(kind) || config.IsPipeExportedAsDuct(&element)) return "Duct";
  if (VxmPrimitiveElement::IsPipingType(kind)) return "Pipe";
  return "";
}

// The keys of this and the following builders are the property names as they appear in the output,
// so renaming one changes what receivers of the file find. Points and axes go through Vec, sizes
// through Num and connection numbers through Int.
PropertyMultimap CylinderSet(const VxmPrimitiveElementCylinder& e) {
  return {{"ReferencePoint", Vec(e.GetRefPoint())},
          {"Axis", Vec(e.GetAxis())},
          {"Radius", Num(e.GetRadius())},
          {"Connection1", Int(e.GetConnection1())},
          {"Connection2", Int(e.GetConnection2())}};
}

// Holds the cylinder's entries plus "Width".
PropertyMultimap FlangeSet(const VxmPrimitiveElementFlange& e) {
  return {{"ReferencePoint", Vec(e.GetRefPoint())},
          {"Axis", Vec(e.GetAxis())},
          {"Width", Num(e.GetWidth())},
          {"Radius", Num(e.GetRadius())},
          {"Connection1", Int(e.GetConnection1())},
          {"Connection2", Int(e.GetConnection2())}};
}

// "Radius" is the pipe radius, the one GetShapeKind multiplies by 1.5; the bend radius it is
// compared with (GetMajorRadius) has no entry here.
PropertyMultimap ElbowSet(const VxmPrimitiveElementElbow& e) {
  return {{"ReferencePoint", Vec(e.GetRefPoint())},
          {"Axis1", Vec(e.GetAxis1())},
          {"Axis2", Vec(e.GetAxis2())},
          {"Radius", Num(e.GetRadius())},
          {"Connection1", Int(e.GetConnection1())},
          {"Connection2", Int(e.GetConnection2())}};
}

// Axes and radii are numbered 1 and 3 after the element's own getters, so there is no "Axis2" or
// "Radius2", although all three connections are listed.
PropertyMultimap TeeSet(const VxmPrimitiveElementTee& e) {
  return {{"ReferencePoint", Vec(e.GetRefPoint())},
          {"Axis1", Vec(e.GetAxis1())},
          {"Axis3", Vec(e.GetAxis3())},
          {"Radius1", Num(e.GetRadius1())},
          {"Radius3", Num(e.GetRadius3())},
          {"Connection1", Int(e.GetConnection1())},
          {"Connection2", Int(e.GetConnection2())},
          {"Connection3", Int(e.GetConnection3())}};
}

PropertyMultimap BoxSet(const VxmPrimitiveElementBox& e) {
  PropertyMultimap set{{"ReferencePoint", Vec(e.GetRefPoint())},
                       {"Axis1", Vec(e.GetAxis1())},
                       {"Axis2", Vec(e.GetAxis2())},
                       {"Axis3", Vec(e.GetAxis3())}};
  // A box can have a varying number of connections, so these are added from the array instead of
  // standing in the list above.
  AddConnectionArray(set, e.GetConnectionArray());
  return set;
}

// The two radii belong to the two ends. The connection numbers are passed through
// ConnectionAsReal, so their text can differ from the Int form that a neighbouring cylinder shows
// for the same number.
PropertyMultimap ReducerSet(const VxmPrimitiveElementReducer& e) {
  return {{"ReferencePoint", Vec(e.GetRefPoint())},
          {"Axis", Vec(e.GetAxis())},
          {"Deviation", Vec(e.GetDeviation())},
          {"Radius1", Num(e.GetRadius1())},
          {"Radius2", Num(e.GetRadius2())},
          {"Connection1", ConnectionAsReal(e.GetConnection1())},
          {"Connection2", ConnectionAsReal(e.GetConnection2())}};
}

// Builds the fixed entries first and then adds the material codes, which not every valve has.
PropertyMultimap ValveSet(const VxmPrimitiveElementValve& e) {
  PropertyMultimap set{{"IsAngle", e.IsAngle() ? "1" : "0"},
                       {"ReferencePoint", Vec(e.GetRefPoint())},
                       {"Axis1", Vec(e.GetAxis1())},
                       {"Axis2", Vec(e.GetAxis2())},
                       {"AxisHandle", Vec(e.GetAxisHandle())},
                       {"Radius", Num(e.GetRadius())},
                       {"RadiusHandle", Num(e.GetRadiusHandle())},
                       {"Connection1", ConnectionAsReal(e.GetConnection1())},
                       {"Connection2", ConnectionAsReal(e.GetConnection2())}};
  std::u16string large, middle, small;
  // The call fills all three texts and reports whether the valve has a standard name. On false
  // none of the codes is written, so a reader finds either all three entries or none.
  if (e.GetValveIfcStandardName(large, middle, small)) {
    set.emplace("LargeMaterialCode", ConvertWideToUtf8(large));
    set.emplace("MiddleMaterialCode", ConvertWideToUtf8(middle));
    set.emplace("SmallMaterialCode", ConvertWideToUtf8(small));
  }
  return set;
}

// What every duct set holds (reference point, wall thickness, rectangular) besides the kind's own entries.
PropertyMultimap DuctSet(const VxmPrimitiveElementDuct& e, PropertyMultimap set) {
  // The set comes in by value with the entries of the kind already in it, is completed here and
  // handed back, so the duct builders can end with a single return.
  set.emplace("ReferencePoint", Vec(e.GetRefPoint()));
  set.emplace("Thickness", Num(e.GetThickness()));
  set.emplace("Rectangular", BoolText(e.IsRectangular()));
  return set;
}

// The same with "Connection1" and "Connection2", for the two-ended ducts.
PropertyMultimap TwoEndedDuctSet(const VxmPrimitiveElementDuct& e, PropertyMultimap set) {
  set.emplace("Connection1", Int(e.GetConnection1()));
  set.emplace("Connection2", Int(e.GetConnection2()));
  // Ends in DuctSet, so a two-ended duct gets the shared entries through this call and must not
  // call DuctSet itself. The set is moved on, since it is not used here afterwards.
  return DuctSet(e, std::move(set));
}

// "Vec W<end>", "Vec H<end>" and their lengths "W<end>", "H<end>": one duct section.
void AddDuctSection(PropertyMultimap& set, const VxbVector3& vecW, const VxbVector3& vecH, const std::string& end) {
  // With end "1" the names are "Vec W1", "Vec H1", "W1" and "H1"; with an empty end they carry no
  // number. The size is the length of the vector, so (300, 400, 0) gives a W of 500.
  set.emplace("Vec W" + end, Vec(vecW));
  set.emplace("Vec H" + end, Vec(vecH));
  set.emplace("W" + end, Len(vecW));
  set.emplace("H" + end, Len(vecH));
}

// The section is the same at both ends, so it is written once, with an empty suffix.
PropertyMultimap DuctStraightSet(const VxmPrimitiveElementDuctStraight& e) {
  PropertyMultimap set{{"Axis", Vec(e.GetAxis())}};
  AddDuctSection(set, e.GetVecW(), e.GetVecH(), "");
  return TwoEndedDuctSet(e, std::move(set));
}

// The inner shape has three texts and the outer one two, hence the two different helpers.
PropertyMultimap DuctElbowSet(const VxmPrimitiveElementDuctElbow& e) {
  PropertyMultimap set{{"Axis1", Vec(e.GetAxis1())},
                       {"Axis2", Vec(e.GetAxis2())},
                       {"Inner shape", DuctElbowInnerShape(e.GetInnerShape())},
                       {"Outer shape", RadiusOrSquare(e.GetOuterShape())}};
  AddDuctSection(set, e.GetVecW(), e.GetVecH(), "");
  return TwoEndedDuctSet(e, std::move(set));
}

// The section changes along the part, so both are written, with suffixes "1" and "2" that keep
// their names apart.
PropertyMultimap DuctHopperSet(const VxmPrimitiveElementDuctHopper& e) {
  PropertyMultimap set{{"Axis", Vec(e.GetAxis())}};
  AddDuctSection(set, e.GetVecW1(), e.GetVecH1(), "1");
  AddDuctSection(set, e.GetVecW2(), e.GetVecH2(), "2");
  return TwoEndedDuctSet(e, std::move(set));
}

// Has three axes but one section, which is written without a suffix as for the straight duct.
PropertyMultimap DuctScurveSet(const VxmPrimitiveElementDuctScurve& e) {
  PropertyMultimap set{{"Axis1", Vec(e.GetAxis1())},
                       {"Axis2", Vec(e.GetAxis2())},
                       {"Axis3", Vec(e.GetAxis3())},
                       {"Shape", RadiusOrSquare(e.GetShape())}};
  AddDuctSection(set, e.GetVecW(), e.GetVecH(), "");
  return TwoEndedDuctSet(e, std::move(set));
}

// Takes its connections from an array, as the box does, and therefore goes straight to DuctSet:
// TwoEndedDuctSet would add "Connection1" and "Connection2" a second time. No section sizes are
// written.
PropertyMultimap DuctConnectionSet(const VxmPrimitiveElementDuctConnection& e) {
  PropertyMultimap set{{"Axis1", Vec(e.GetAxis1())}, {"Axis2", Vec(e.GetAxis2())}, {"Axis3", Vec(e.GetAxis3())}};
  AddConnectionArray(set, e.GetConnectionArray());
  return DuctSet(e, std::move(set));
}

// Set name of each steel kind with section sizes; custom members and round pipes have none.
const char* SteelSectionSetName(PrimitiveKind kind) {
  // A steel kind added to the model needs a case here, or its members get only the general steel
  // set.
  switch (kind) {
    case PRIMITIVE_STEEL_H_SECTION: return "VX_Pset_PrimitiveElementSteelHSection";
    case PRIMITIVE_STEEL_I_SECTION: return "VX_Pset_PrimitiveElementSteelISection";
    case PRIMITIVE_STEEL_T_SECTION: return "VX_Pset_PrimitiveElementSteelTSection";
    case PRIMITIVE_STEEL_ANGLE: return "VX_Pset_PrimitiveElementSteelAngle";
    case PRIMITIVE_STEEL_CHANNEL: return "VX_Pset_PrimitiveElementSteelChannel";
    case PRIMITIVE_STEEL_FLAT: return "VX_Pset_PrimitiveElementSteelFlat";
    case PRIMITIVE_STEEL_SQUARE_PIPE: return "VX_Pset_PrimitiveElementSteelSquarePipe";
    default: return nullptr;
  }
}

// Adds up to two sets: the general one with position, directions and length for each member, and
// one with the section sizes for the kinds that have a set name. An H-section gets both, a custom
// member only the first.
void AddSteelSets(PropertySetTable& table, const VxmPrimitiveElementSteel& member) {
  table.emplace("VX_Pset_PrimitiveElementSteel", PropertyMultimap{{"ReferencePoint", Vec(member.GetRefPoint())},
                                                                  {"Direction U", Vec(member.GetDirU())},
                                                                  {"Direction V", Vec(member.GetDirV())},
                                                                  {"Length", Num(member.GetLength())}});
  const char* setName = SteelSectionSetName(member.GetElementType());
  // The test has to come before the name is used as a key, since a string cannot be made from a
  // null pointer.
  if (setName == nullptr) return;
  PropertyMultimap section;
  // Names and values both come from GetSteelSectionValues, so which sizes appear for a kind is
  // decided there, not in this loop.
  for (const auto& [name, value] : GetSteelSectionValues(member)) section.emplace(name, Num(value));
  table.emplace(setName, std::move(section));
}

}  // namespace

// Builds the common set for each non-null element and then adds the sets of its kind. The table is
// local, so when a cast raises an exception the caller gets no partly filled result.
PropertySetTable CVIfcProperty::BuildPrimitivePropertySets(const VxmPrimitiveElement* element) const {
  PropertySetTable table;
  if (element == nullptr) return table;
  const VxmPrimitiveElement& e = *element;
  PropertyMultimap common{
      {"Name", Name(e)}, {"ElementType", ElementTypeName(e.GetElementType())}, {"ElementID", Int(e.GetElementID())}};
  const std::string category = ElementCategory(GetOutputConfig(), e);
  // The entry is left out altogether for a kind without a category, so readers must not count on
  // finding it.
  if (!category.empty()) common.emplace("ElementCategory", category);
  table.emplace("VX_Pset_PrimitiveElement", std::move(common));

  // The case picks both the set name and the class of the cast, and the two must agree. The choice
  // goes by kind alone: a cylinder exported as a duct has the category "Duct" but still gets the
  // cylinder set.
  switch (e.GetElementType()) {
    case PRIMITIVE_CYLINDER:
      table.emplace("VX_Pset_PrimitiveElementCylinder", CylinderSet(As<VxmPrimitiveElementCylinder>(e)));
      break;
    case PRIMITIVE_FLANGE:
      table.emplace("VX_Pset_PrimitiveElementFlange", FlangeSet(As<VxmPrimitiveElementFlange>(e)));
      break;
    case PRIMITIVE_ELBOW:
      table.emplace("VX_Pset_PrimitiveElementElbow", ElbowSet(As<VxmPrimitiveElementElbow>(e)));
      break;
    case PRIMITIVE_TEE: table.emplace("VX_Pset_PrimitiveElementTee", TeeSet(As<VxmPrimitiveElementTee>(e))); break;
    case PRIMITIVE_BOX: table.emplace("VX_Pset_PrimitiveElementBox", BoxSet(As<VxmPrimitiveElementBox>(e))); break;
    case PRIMITIVE_REDUCER:
      table.emplace("VX_Pset_PrimitiveElementReducer", ReducerSet(As<VxmPrimitiveElementReducer>(e)));
      break;
    case PRIMITIVE_VALVE:
      table.emplace("VX_Pset_PrimitiveElementValve", ValveSet(As<VxmPrimitiveElementValve>(e)));
      break;
    case PRIMITIVE_DUCT_STRAIGHT:
      table.emplace("VX_Pset_PrimitiveElementDuctStraight", DuctStraightSet(As<VxmPrimitiveElementDuctStraight>(e)));
      break;
    case PRIMITIVE_DUCT_ELBOW:
      table.emplace("VX_Pset_PrimitiveElementDuctElbow", DuctElbowSet(As<VxmPrimitiveElementDuctElbow>(e)));
      break;
    case PRIMITIVE_DUCT_HOPPER:
      table.emplace("VX_Pset_PrimitiveElementDuctHopper", DuctHopperSet(As<VxmPrimitiveElementDuctHopper>(e)));
      break;
    case PRIMITIVE_DUCT_SCURVE:
      table.emplace("VX_Pset_PrimitiveElementDuctScurve", DuctScurveSet(As<VxmPrimitiveElementDuctScurve>(e)));
      break;
    case PRIMITIVE_DUCT_CONNECTION:
      table.emplace("VX_Pset_PrimitiveElementDuctConnection",
                    DuctConnectionSet(As<VxmPrimitiveElementDuctConnection>(e)));
      break;
    default:
      // Steel kinds are recognised by range test instead of one case each. A kind that is neither
      // listed above nor steel keeps just the common set.
      if (VxmPrimitiveElement::IsSteelType(e.GetElementType())) AddSteelSets(table, As<VxmPrimitiveElementSteel>(e));
      break;
  }
  return table;
}
