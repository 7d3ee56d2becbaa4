/*
 * Turns primitive model XML into a VxmFiles set and throws VxuProjectFileError on failure. The
 * text is first copied, or read from disk, into a buffer from pugixml's allocator, checked for
 * encoding and characters, and parsed in place. The reader then walks root, models, groups and
 * elements, and the element's tag picks a row of kKinds, whose function runs the st_ReadFields and
 * st_ReadChildren overloads for that element type. Models collect in a local set and reach the
 * caller's set as the last step, so a failure on the way leaves the caller's models as they were.
 */
#include "platform/vxbase/vxuprojectfile.h"

#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxuxmlattributes.h"
#include "platform/vxbase/vxuxmlsource.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

namespace vxbase {

namespace {

// Compared for equality in st_ReadDocument, so a lower number is refused just as a higher one is.
constexpr int32_t kFormatVersion = 1;
// Groups nest at most this deep, so that a hostile file cannot exhaust the stack.
constexpr int kMaxGroupDepth = 256;

// A text node has no name and would come out as "<>", so callers pass text to st_RejectText before
// they describe a child.
std::string st_Describe(pugi::xml_node node) { return "<" + std::string(node.name()) + ">"; }

// Text between elements is no part of the format; pugixml already drops blank text.
void st_RejectText(pugi::xml_node node, const VxuXmlSource& source) {
  // CDATA counts as text even when blank, because pugixml drops blank runs of ordinary text only.
  // Comments and processing instructions do not get here: the default parse options leave them out
  // of the tree.
  if (node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata) return;
  // Point at the first visible character, not at the line break before it.
  const char* value = node.value();
  // For the value "\n  abc" this ends at 3, the index of the "a". The terminating zero ends the
  // loop too, so a blank CDATA section is still reported, at its end.
  std::ptrdiff_t blanks = 0;
  while (value[blanks] == ' ' || value[blanks] == '\t' || value[blanks] == '\n' || value[blanks] == '\r') ++blanks;
  // The parent is named because the text node itself has no name to show.
  source.Fail(node.offset_debug() + blanks, "unexpected text in " + st_Describe(node.parent()));
}

// ---- Kind data, named after the getters -------------------------------------------------

void st_ReadConnections2(VxuXmlAttributes& a, auto& e) {
  // A missing connection becomes -1. The parameter is auto so that any element type with these two
  // setters can share the helper.
  e.SetConnection1(a.OptionalInt("connection1", -1));
  e.SetConnection2(a.OptionalInt("connection2", -1));
}

// The one kind whose reference point may be missing. Has guards the call, since RequiredPoint is
// for attributes that must be there; without the attribute the element keeps the point it was
// created with.
void st_ReadFields(VxmPrimitiveElementUnknown& e, VxuXmlAttributes& a) {
  if (a.Has("refPoint")) e.SetRefPoint(a.RequiredPoint("refPoint"));
}

// A plane reads no refPoint: its position comes entirely from the <polygon> children that
// st_ReadChildren adds.
void st_ReadFields(VxmPrimitiveElementPlane& e, VxuXmlAttributes& a) {
  e.SetTextureNumber(a.OptionalInt("textureNumber", -1));
}

// The axis carries both direction and length: CalcFittedCylinderAxis puts the far end at refPoint
// + axis. With refPoint (1, 0, 0) and axis (0, 0, 5) the cylinder runs from (1, 0, 0) to (1, 0,
// 5). A zero axis makes that function return false.
void st_ReadFields(VxmPrimitiveElementCylinder& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis(a.RequiredVector("axis"));
  e.SetRadius(a.RequiredFloat("radius"));
  st_ReadConnections2(a, e);
  e.SetTextureNumber(a.OptionalInt("textureNumber", -1));
}

void st_ReadFields(VxmPrimitiveElementFlange& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis(a.RequiredVector("axis"));
  e.SetRadius(a.RequiredFloat("radius"));
  e.SetWidth(a.RequiredFloat("width"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementElbow& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis2(a.RequiredVector("axis2"));
  e.SetRadius(a.RequiredFloat("radius"));
  e.SetMajorRadius(a.RequiredFloat("majorRadius"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementTee& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis3(a.RequiredVector("axis3"));
  e.SetAxisRatio(a.RequiredFloat("axisRatio"));
  e.SetRadius1(a.RequiredFloat("radius1"));
  e.SetRadius3(a.RequiredFloat("radius3"));
  st_ReadConnections2(a, e);
  // The shared helper covers two connections, so the third is read here with the same -1 default.
  e.SetConnection3(a.OptionalInt("connection3", -1));
}

// The axes and connection list of a box and of a duct connection box.
void st_ReadBoxFrame(VxmPrimitiveBoxFrame& e, VxuXmlAttributes& a) {
  // The reference point is left to the callers: a box reads it itself, a duct connection gets it
  // from st_ReadDuctCommon. A new user of this helper has to set it as well.
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis2(a.RequiredVector("axis2"));
  e.SetAxis3(a.RequiredVector("axis3"));
  e.SetConnectionArray(a.OptionalIntList("connectionArray"));
}

void st_ReadFields(VxmPrimitiveElementBox& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  st_ReadBoxFrame(e, a);
}

void st_ReadFields(VxmPrimitiveElementReducer& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis(a.RequiredVector("axis"));
  e.SetDeviation(a.RequiredVector("deviation"));
  e.SetRadius1(a.RequiredFloat("radius1"));
  e.SetRadius2(a.RequiredFloat("radius2"));
  // Taken as written and not derived from the deviation vector, so both attributes have to be
  // present.
  e.SetConcentric(a.RequiredBool("concentric"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementValve& e, VxuXmlAttributes& a) {
  e.SetAngle(a.OptionalBool("angle", false));
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis2(a.RequiredVector("axis2"));
  e.SetAxisHandle(a.RequiredVector("axisHandle"));
  e.SetRadius(a.RequiredFloat("radius"));
  e.SetRadiusHandle(a.RequiredFloat("radiusHandle"));
  st_ReadConnections2(a, e);
}

// Shared by the five duct kinds. A missing thickness means 0, whereas the cross-section type has
// no default and must be stated.
void st_ReadDuctCommon(VxuXmlAttributes& a, VxmPrimitiveElementDuct& e) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetThickness(a.OptionalFloat("thickness", 0.0f));
  e.SetRectangular(a.RequiredBool("rectangular"));
}

void st_ReadFields(VxmPrimitiveElementDuctStraight& e, VxuXmlAttributes& a) {
  st_ReadDuctCommon(a, e);
  e.SetAxis(a.RequiredVector("axis"));
  e.SetVecW(a.RequiredVector("vecW"));
  e.SetVecH(a.RequiredVector("vecH"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementDuctElbow& e, VxuXmlAttributes& a) {
  st_ReadDuctCommon(a, e);
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis2(a.RequiredVector("axis2"));
  e.SetVecW(a.RequiredVector("vecW"));
  e.SetVecH(a.RequiredVector("vecH"));
  e.SetInnerShape(a.RequiredInt("innerShape"));
  e.SetOuterShape(a.RequiredInt("outerShape"));
  st_ReadConnections2(a, e);
}

// Sections are given by half vectors: vecW1 (2, 0, 0) and vecH1 (0, 1, 0) make a near section 4 by
// 2. The far section is centred at axis + vecDeviation from the near one, which is the farCentre
// that CalcHopperSides expects.
void st_ReadFields(VxmPrimitiveElementDuctHopper& e, VxuXmlAttributes& a) {
  st_ReadDuctCommon(a, e);
  e.SetAxis(a.RequiredVector("axis"));
  e.SetVecDeviation(a.RequiredVector("vecDeviation"));
  e.SetVecW1(a.RequiredVector("vecW1"));
  e.SetVecH1(a.RequiredVector("vecH1"));
  e.SetVecW2(a.RequiredVector("vecW2"));
  e.SetVecH2(a.RequiredVector("vecH2"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementDuctScurve& e, VxuXmlAttributes& a) {
  st_ReadDuctCommon(a, e);
  e.SetAxis1(a.RequiredVector("axis1"));
  e.SetAxis2(a.RequiredVector("axis2"));
  e.SetAxis3(a.RequiredVector("axis3"));
  e.SetVecW(a.RequiredVector("vecW"));
  e.SetVecH(a.RequiredVector("vecH"));
  e.SetShape(a.RequiredInt("shape"));
  st_ReadConnections2(a, e);
}

void st_ReadFields(VxmPrimitiveElementDuctConnection& e, VxuXmlAttributes& a) {
  st_ReadDuctCommon(a, e);
  st_ReadBoxFrame(e, a);
}

// Placement and length only. The outline of the cross-section comes later, from the <loop>
// children, for every steel kind.
void st_ReadSteelCommon(VxmPrimitiveElementSteel& e, VxuXmlAttributes& a) {
  e.SetRefPoint(a.RequiredPoint("refPoint"));
  e.SetDirU(a.RequiredVector("dirU"));
  e.SetDirV(a.RequiredVector("dirV"));
  e.SetLength(a.RequiredFloat("length"));
}

// This kind and the round pipe have no dimensions of their own; their section is described by the
// loops alone.
void st_ReadFields(VxmPrimitiveElementSteelCustom& e, VxuXmlAttributes& a) { st_ReadSteelCommon(e, a); }
void st_ReadFields(VxmPrimitiveElementSteelRoundPipe& e, VxuXmlAttributes& a) { st_ReadSteelCommon(e, a); }

// H, I, T sections and channels: B, H, T1, T2.
void st_ReadFields(VxmPrimitiveElementSteelFlanged& e, VxuXmlAttributes& a) {
  st_ReadSteelCommon(e, a);
  e.SetB(a.RequiredFloat("b"));
  e.SetH(a.RequiredFloat("h"));
  e.SetT1(a.RequiredFloat("t1"));
  e.SetT2(a.RequiredFloat("t2"));
}
void st_ReadFields(VxmPrimitiveElementSteelTSection& e, VxuXmlAttributes& a) {
  // The cast selects the overload for the base class; without it the call would resolve to this
  // same function and recurse without end. It also has to come first, because the default shift
  // below uses the length set here: a length of 3.5 and no tSectionShift give a shift of 3.5.
  st_ReadFields(static_cast<VxmPrimitiveElementSteelFlanged&>(e), a);
  // Without a shift of its own a T section is moved back by its length, onto the side of its
  // reference point where the IFC export extrudes it.
  e.SetTSectionShift(a.OptionalFloat("tSectionShift", e.GetLength()));
}

void st_ReadFields(VxmPrimitiveElementSteelAngle& e, VxuXmlAttributes& a) {
  st_ReadSteelCommon(e, a);
  e.SetA(a.RequiredFloat("a"));
  e.SetB(a.RequiredFloat("b"));
  e.SetT1(a.RequiredFloat("t1"));
  e.SetT2(a.RequiredFloat("t2"));
}

void st_ReadFields(VxmPrimitiveElementSteelFlat& e, VxuXmlAttributes& a) {
  st_ReadSteelCommon(e, a);
  e.SetW(a.RequiredFloat("w"));
  e.SetT(a.RequiredFloat("t"));
}

void st_ReadFields(VxmPrimitiveElementSteelSquarePipe& e, VxuXmlAttributes& a) {
  st_ReadSteelCommon(e, a);
  e.SetA(a.RequiredFloat("a"));
  e.SetB(a.RequiredFloat("b"));
  e.SetT(a.RequiredFloat("t"));
}

// ---- Child elements of a kind --------------------------------------------------------------

[[noreturn]] void st_FailChild(pugi::xml_node child, const VxuXmlSource& source) {
  // Does not return, which is why callers can go on to treat the child as the expected one without
  // an else branch.
  source.Fail(child.offset_debug(), "unexpected " + st_Describe(child) + " in " + st_Describe(child.parent()));
}

// Most kinds have no child elements.
void st_ReadChildren(VxmPrimitiveElement&, pugi::xml_node node, const VxuXmlSource& source) {
  // Fallback through the common base class. Steel members, planes and valves have overloads on a
  // nearer type, which win in overload resolution. Any child that is left in the tree fails here,
  // as text or as an unexpected element.
  for (pugi::xml_node child : node.children()) {
    st_RejectText(child, source);
    st_FailChild(child, source);
  }
}

// <loop uv="u v u v ..."/>: the first loop the outline, the others holes; at least one loop.
void st_ReadChildren(VxmPrimitiveElementSteel& e, pugi::xml_node node, const VxuXmlSource& source) {
  for (pugi::xml_node child : node.children()) {
    st_RejectText(child, source);
    if (std::strcmp(child.name(), "loop") != 0) st_FailChild(child, source);
    VxuXmlAttributes a(child, source);
    const std::vector<float> uv = a.OptionalFloatList("uv", 2);
    a.CheckAllUsed();
    // Checked on the number of floats, two per point: 6 values are the smallest loop, while 4
    // values are reported as 2 points.
    if (uv.size() < 6) a.Fail("a loop needs at least 3 points, has " + std::to_string(uv.size() / 2));
    VxmUVLoop loop(uv.size() / 2);
    // Pairs up the flat list: "0 0 4 0 4 3" gives (0, 0), (4, 0) and (4, 3).
    for (size_t i = 0; i < loop.size(); ++i) loop[i] = {uv[2 * i], uv[2 * i + 1]};
    e.AddUVLoop(std::move(loop));
  }
  // Tested after the loop so that a member with no children is caught too. The error points at the
  // member, as there is no child to point at.
  if (e.GetUVLoop().empty())
    source.Fail(node.offset_debug(), st_Describe(node) + ": a steel member needs at least one <loop>");
}

// <polygon points="x y z ..." texCoords="u v ..."/>: at least one polygon of at least 3 points.
void st_ReadChildren(VxmPrimitiveElementPlane& e, pugi::xml_node node, const VxuXmlSource& source) {
  for (pugi::xml_node child : node.children()) {
    st_RejectText(child, source);
    if (std::strcmp(child.name(), "polygon") != 0) st_FailChild(child, source);
    VxuXmlAttributes a(child, source);
    // Positions are read in double precision, texture coordinates in single. The group size of 3
    // matters: the copy below takes xyz[i] to xyz[i + 2] without a further bounds test.
    const std::vector<double> xyz = a.RequiredNumberList("points", 3);
    VxmPlanePolygon polygon;
    polygon.texCoords = a.OptionalFloatList("texCoords", 2);
    // Has to follow the reading of both lists, so that each attribute has been asked for before
    // the check.
    a.CheckAllUsed();
    if (xyz.size() < 9) a.Fail("a polygon needs at least 3 points, has " + std::to_string(xyz.size() / 3));
    for (size_t i = 0; i < xyz.size(); i += 3) polygon.points.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
    // Texture coordinates are all or nothing: a polygon of 4 points has either none or exactly 8
    // values. The comparison needs the points filled in first.
    if (!polygon.texCoords.empty() && polygon.texCoords.size() != 2 * polygon.points.size())
      a.Fail("'texCoords' needs one (u, v) pair per point: " + std::to_string(polygon.points.size()) + " points, " +
             std::to_string(polygon.texCoords.size() / 2) + " pairs");
    e.AddPolygon(std::move(polygon));
  }
  if (e.GetPolygonArray().empty())
    source.Fail(node.offset_debug(), st_Describe(node) + ": a plane needs at least one <polygon>");
}

// <ifcStandardName large="" middle="" small=""/>, at most once.
void st_ReadChildren(VxmPrimitiveElementValve& e, pugi::xml_node node, const VxuXmlSource& source) {
  bool seen = false;
  for (pugi::xml_node child : node.children()) {
    st_RejectText(child, source);
    // A second <ifcStandardName> is reported in the same way as a foreign element. With none at
    // all the setter is not called and the valve keeps the names it was created with.
    if (std::strcmp(child.name(), "ifcStandardName") != 0 || seen) st_FailChild(child, source);
    seen = true;
    VxuXmlAttributes a(child, source);
    std::u16string large = a.OptionalText("large");
    std::u16string middle = a.OptionalText("middle");
    std::u16string small = a.OptionalText("small");
    a.CheckAllUsed();
    e.SetValveIfcStandardName(std::move(large), std::move(middle), std::move(small));
  }
}

// ---- One element: common attributes, the kind's data, its children -------------------------

template <class Element>
void st_ReadElement(VxmPrimitiveGroup& group, pugi::xml_node node, const VxuXmlSource& source) {
  VxuXmlAttributes a(node, source);
  const int32_t id = a.RequiredInt("id");
  // The element joins the group before its data is read, so a later failure leaves it half filled.
  // That does no harm to the caller, because the whole tree under construction is dropped when the
  // exception leaves st_ParseBuffer.
  Element& element = group.AddChildPrimitiveElement<Element>(id, a.OptionalText("name"));
  VxmColor color;
  // The setter runs only when a colour was read, so "no colour given" stays distinct from any
  // particular colour.
  if (a.OptionalColor("color", color)) element.SetElementColor(color);
  // Overloads for a new kind must be declared above this template. Argument-dependent lookup does
  // not search the unnamed namespace, so a later st_ReadFields would not be found, and a later
  // st_ReadChildren would silently lose to the fallback for the base class.
  st_ReadFields(element, a);
  a.CheckAllUsed();
  st_ReadChildren(element, node, source);
}

// Ties a tag to one instance of st_ReadElement. The instances share a signature, so plain function
// pointers are enough and the table can be constexpr.
struct KindRow {
  const char* tag;
  void (*read)(VxmPrimitiveGroup&, pugi::xml_node, const VxuXmlSource&);
};

// Element tags by kind code.
constexpr KindRow kKinds[] = {
    {"unknown", st_ReadElement<VxmPrimitiveElementUnknown>},
    {"plane", st_ReadElement<VxmPrimitiveElementPlane>},
    {"cylinder", st_ReadElement<VxmPrimitiveElementCylinder>},
    {"flange", st_ReadElement<VxmPrimitiveElementFlange>},
    {"elbow", st_ReadElement<VxmPrimitiveElementElbow>},
    {"tee", st_ReadElement<VxmPrimitiveElementTee>},
    {"box", st_ReadElement<VxmPrimitiveElementBox>},
    {"reducer", st_ReadElement<VxmPrimitiveElementReducer>},
    {"valve", st_ReadElement<VxmPrimitiveElementValve>},
    {"steelCustom", st_ReadElement<VxmPrimitiveElementSteelCustom>},
    {"steelHSection", st_ReadElement<VxmPrimitiveElementSteelHSection>},
    {"steelISection", st_ReadElement<VxmPrimitiveElementSteelISection>},
    {"steelTSection", st_ReadElement<VxmPrimitiveElementSteelTSection>},
    {"steelAngle", st_ReadElement<VxmPrimitiveElementSteelAngle>},
    {"steelChannel", st_ReadElement<VxmPrimitiveElementSteelChannel>},
    {"steelFlat", st_ReadElement<VxmPrimitiveElementSteelFlat>},
    {"steelSquarePipe", st_ReadElement<VxmPrimitiveElementSteelSquarePipe>},
    {"steelRoundPipe", st_ReadElement<VxmPrimitiveElementSteelRoundPipe>},
    {"ductStraight", st_ReadElement<VxmPrimitiveElementDuctStraight>},
    {"ductElbow", st_ReadElement<VxmPrimitiveElementDuctElbow>},
    {"ductHopper", st_ReadElement<VxmPrimitiveElementDuctHopper>},
    {"ductScurve", st_ReadElement<VxmPrimitiveElementDuctScurve>},
    {"ductConnection", st_ReadElement<VxmPrimitiveElementDuctConnection>},
};
// Guards the number of rows, 23 for codes 0 to 22, but not their order: two swapped rows would
// still compile.
static_assert(std::size(kKinds) == PRIMITIVE_DUCT_CONNECTION + 1);

// Linear, case-sensitive search. The result points into the static table and stays valid; nullptr
// means an unknown tag, which the caller has to report.
const KindRow* st_FindKind(const char* tag) {
  for (const KindRow& row : kKinds) {
    if (std::strcmp(row.tag, tag) == 0) return &row;
  }
  return nullptr;
}

// ---- Groups, models, the root --------------------------------------------------------------

// Hands out the children in order and frees each from the parsed document once it is read, so that
// the document shrinks while the model grows and the reader's peak memory stays near the bare parse's.
template <class Read>
void st_ConsumeChildren(pugi::xml_node node, Read&& read) {
  for (pugi::xml_node child = node.first_child(); child;) {
    // Fetched before the child is removed, since removal destroys the child and its sibling link
    // with it. The callback must therefore not keep the node it is given.
    const pugi::xml_node next = child.next_sibling();
    read(child);
    node.remove_child(child);
    child = next;
  }
}

// Declared ahead because groups nest: st_ReadGroup calls the body reader, which calls st_ReadGroup
// for each inner group.
void st_ReadGroupBody(VxmPrimitiveGroup& group, pugi::xml_node node, const VxuXmlSource& source, int depth);

// addGroup creates the group in its owner, a model or another group; everything else is the same
// for root and nested groups.
void st_ReadGroup(pugi::xml_node node, const VxuXmlSource& source, int depth, auto&& addGroup) {
  // Root groups start at depth 1, so 256 levels are accepted and the 257th fails, before its
  // attributes are read or its own children are visited.
  if (depth > kMaxGroupDepth)
    source.Fail(node.offset_debug(), "groups nested deeper than " + std::to_string(kMaxGroupDepth));
  VxuXmlAttributes a(node, source);
  const int32_t number = a.RequiredInt("number");
  VxmPrimitiveGroup& group = addGroup(number, a.OptionalText("name"));
  VxmColor color;
  if (a.OptionalColor("color", color)) group.SetGroupColor(color);
  a.CheckAllUsed();
  st_ReadGroupBody(group, node, source, depth);
}

void st_ReadGroupBody(VxmPrimitiveGroup& group, pugi::xml_node node, const VxuXmlSource& source, int depth) {
  // Groups and elements may be mixed freely and are added in file order. "group" is tested before
  // the table, so it cannot serve as an element tag.
  st_ConsumeChildren(node, [&](pugi::xml_node child) {
    st_RejectText(child, source);
    if (std::strcmp(child.name(), "group") == 0) {
      st_ReadGroup(child, source, depth + 1, [&group](int32_t number, std::u16string name) -> VxmPrimitiveGroup& {
        return group.AddChildPrimitiveGroup(number, std::move(name));
      });
    } else if (const KindRow* kind = st_FindKind(child.name())) {
      kind->read(group, child, source);
    } else {
      source.Fail(child.offset_debug(), "unknown element kind " + st_Describe(child) + " in <group>");
    }
  });
}

void st_ReadModel(VxmFiles& files, pugi::xml_node node, const VxuXmlSource& source) {
  VxuXmlAttributes a(node, source);
  const int32_t kind = a.RequiredInt("kind");
  const int32_t targetCAD = a.OptionalInt("defaultTargetCad", 0);
  a.CheckAllUsed();
  // Added once the attributes have passed their check; the groups are then built directly inside
  // it.
  VxmPrimitiveModel& model = files.AddPrimitiveModel(kind, targetCAD);
  st_ConsumeChildren(node, [&](pugi::xml_node child) {
    st_RejectText(child, source);
    // Elements cannot stand directly in a model; they need a group around them.
    if (std::strcmp(child.name(), "group") != 0) st_FailChild(child, source);
    st_ReadGroup(child, source, 1, [&model](int32_t number, std::u16string name) -> VxmPrimitiveGroup& {
      return model.AddRootPrimitiveGroup(number, std::move(name));
    });
  });
}

void st_ReadDocument(pugi::xml_document& document, const VxuXmlSource& source, VxmFiles& files) {
  pugi::xml_node root;
  // Goes through all top-level nodes before anything is consumed, so a second root element is
  // reported before any model is read.
  for (pugi::xml_node child : document.children()) {
    if (child.type() != pugi::node_element) continue;
    if (root) source.Fail(child.offset_debug(), "more than one root element");
    root = child;
  }
  // There is no node to take a position from, hence the offset -1.
  if (!root) source.Fail(-1, "no root element");
  if (std::strcmp(root.name(), "primitiveFile") != 0)
    source.Fail(root.offset_debug(), "the root element is " + st_Describe(root) + ", not <primitiveFile>");
  VxuXmlAttributes a(root, source);
  const int32_t version = a.RequiredInt("formatVersion");
  a.CheckAllUsed();
  if (version != kFormatVersion)
    a.Fail("unsupported format version " + std::to_string(version) + " (this reader reads " +
           std::to_string(kFormatVersion) + ")");
  st_ConsumeChildren(root, [&](pugi::xml_node child) {
    st_RejectText(child, source);
    if (std::strcmp(child.name(), "model") != 0) st_FailChild(child, source);
    st_ReadModel(files, child, source);
  });
}

// Memory has to go back through pugixml's own deallocation function, the counterpart of the one in
// st_AllocateBuffer. The document frees the buffer the same way once it has taken it over.
struct FreeBuffer {
  void operator()(char* p) const { pugi::get_memory_deallocation_function()(p); }
};
using Buffer = std::unique_ptr<char, FreeBuffer>;

Buffer st_AllocateBuffer(size_t size, const std::string& fileName) {
  // One byte more, so that an empty file still has a buffer.
  char* p = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
  if (p == nullptr) throw VxuProjectFileError(fileName, 0, "out of memory for " + std::to_string(size) + " bytes");
  return Buffer(p);
}

// Whether the text starts as UTF-16 does: a byte-order mark, or "<" as a 16-bit unit.
bool st_LooksLikeUtf16(std::string_view text) {
  // The lengths are spelled out because two of the literals contain a zero byte: without them
  // "<\0" would shrink to one character and "\0<" to none, and an empty start would match an empty
  // text.
  constexpr std::string_view kStarts[] = {{"\xFF\xFE", 2}, {"\xFE\xFF", 2}, {"<\0", 2}, {"\0<", 2}};
  for (std::string_view start : kStarts)
    if (text.substr(0, 2) == start) return true;
  // Texts shorter than two bytes end up here, as substr then yields fewer bytes than any of the
  // starts.
  return false;
}

// Parses the buffer in place (the document takes it over) and reads the models into files.
void st_ParseBuffer(Buffer buffer, size_t size, const std::string& fileName, VxmFiles& files) {
  const VxuXmlSource source(fileName, std::string_view(buffer.get(), size));
  // Comes before the character check so that a UTF-16 file gets a message about its encoding.
  if (st_LooksLikeUtf16(std::string_view(buffer.get(), size)))
    source.Fail(1, "malformed XML: the file is UTF-16 encoded; the format is UTF-8");
  // Must run before the parse, which rewrites the buffer in place while it decodes entities and
  // ends strings.
  source.CheckCharacters(std::string_view(buffer.get(), size));
  pugi::xml_document document;
  // After release the document owns the memory, so the buffer pointer must not be used again. The
  // encoding is given explicitly to keep pugixml from guessing it.
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace_own(buffer.release(), size, pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) source.Fail(parsed.offset, std::string("malformed XML: ") + parsed.description());
  VxmFiles read;
  st_ReadDocument(document, source, read);
  files.TakeModels(read);
}

}  // namespace

VxuProjectFileError::VxuProjectFileError(const std::string& file, int64_t line, const std::string& problem)
    : std::runtime_error((file.empty() ? std::string("\"\"") : file) +
                         (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem),
      m_file(file),
      m_line(line) {}

// The file name is used for messages only; nothing is opened. The result is true whenever the call
// returns, and failures arrive as exceptions.
bool VxuProjectFile::ReadPrimitiveXmlText(std::string_view text, const std::string& fileName, VxmFiles& files) {
  Buffer buffer = st_AllocateBuffer(text.size(), fileName);
  // The copy is needed because the parser writes into its buffer, while the caller's text is
  // read-only.
  std::memcpy(buffer.get(), text.data(), text.size());
  st_ParseBuffer(std::move(buffer), text.size(), fileName, files);
  return true;
}

bool VxuProjectFile::ReadPrimitiveXmlFile(const std::u16string& path, VxmFiles& files) {
  const std::string fileName = VarnoxBaseEnv::ConvertStringUCS2IntoAcp(path);  // the path's own bytes
  // Reads errno, so it has to be called right after the failing system call. Failures that set no
  // errno throw directly instead.
  const auto fail = [&fileName](const std::string& what) {
    throw VxuProjectFileError(fileName, 0, what + ": " + std::strerror(errno));
  };
  // Non-blocking open, then the type check before any read: opening a FIFO for reading would
  // otherwise wait for a writer forever. (O_NONBLOCK changes nothing for a regular file.)
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("cannot open the file");
  // Closes the descriptor on every way out, exceptions included. It is created after the test for
  // a failed open, so it never holds -1.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so type and size belong to the file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) fail("cannot read the file");
  if (!S_ISREG(info.st_mode)) throw VxuProjectFileError(fileName, 0, "not a regular file");
  const size_t size = static_cast<size_t>(info.st_size);
  Buffer buffer = st_AllocateBuffer(size, fileName);
  // A read may deliver less than asked: for 10 bytes, reads of 6 and 4 move done from 0 to 6 to
  // 10. An empty file skips the loop, and bytes appended after the size was taken are not read.
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::read(fd, buffer.get() + done, size - done);
    // An interrupted read moved nothing, so it is repeated at the same position. Both tests for a
    // negative n must precede the cast below, which would turn -1 into a huge count.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot read the file");
    if (n == 0) throw VxuProjectFileError(fileName, 0, "the file became shorter while it was read");
    done += static_cast<size_t>(n);
  }
  st_ParseBuffer(std::move(buffer), size, fileName, files);
  return true;
}

}  // namespace vxbase
