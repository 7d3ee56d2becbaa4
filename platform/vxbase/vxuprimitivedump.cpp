/*
 * Writes primitive models to a stream as plain text: a heading per model, its tree of groups, then
 * its elements counted by kind, with a line of fields per element when details are asked for.
 * Print gathers a model's elements into one list, which st_PrintElements sorts by kind and hands
 * to KindName and DescribeElement. DescribeElement writes the common fields, then uses the kind
 * code as an index into kDescribers to reach the st_Describe overload that appends the rest to the
 * same Fields object. The models are only read, never changed.
 */
#include "platform/vxbase/vxuprimitivedump.h"

#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmprimitiveelements.h"

#include <charconv>
#include <map>

namespace vxbase {

namespace {

// Indexed by kind code, in the same order as kDescribers: entry 4 is "Elbow" here and the elbow
// class there. Neither array has a stated size, so the compiler does not check that they reach
// PRIMITIVE_DUCT_CONNECTION; a new kind needs an entry at the same place in both.
const char* const kKindNames[] = {"Unknown",
                                  "Plane",
                                  "Cylinder",
                                  "Flange",
                                  "Elbow",
                                  "Tee",
                                  "Box",
                                  "Reducer",
                                  "Valve",
                                  "Steel Custom",
                                  "Steel H Section",
                                  "Steel I Section",
                                  "Steel T Section",
                                  "Steel Angle",
                                  "Steel Channel",
                                  "Steel Flat",
                                  "Steel Square Pipe",
                                  "Steel Round Pipe",
                                  "Duct Straight",
                                  "Duct Elbow",
                                  "Duct Hopper",
                                  "Duct Scurve",
                                  "Duct Connection"};

// Formats without regard to the locale, in the shortest form that reads back as the same value of
// type T. The type matters: the float 0.1f gives "0.1", while the same value widened to double
// would give a long row of digits.
template <class T>
std::string st_Number(T value) {
  // Even the longest shortest form of a double takes about 24 characters, so the conversion has
  // room and its error code is not looked at.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  return std::string(text, result.ptr);
}

std::string st_Utf8(const std::u16string& text) { return VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(text); }

// Collects "key=value" fields.
class Fields {
public:
  // The other overloads end up here, so the "key=value" form and the separator are set in one
  // place. The separator goes before every field but the first, which leaves none at the end:
  // "id=7; name=P1".
  void Add(const std::string& key, const std::string& value) {
    if (!m_text.empty()) m_text += "; ";
    m_text += key + "=" + value;
  }
  // Numbers must arrive as float or int32_t: a plain double converts equally well to float,
  // int32_t and bool, and the call would not compile as ambiguous.
  void Add(const std::string& key, float v) { Add(key, st_Number(v)); }
  void Add(const std::string& key, int32_t v) { Add(key, st_Number(v)); }
  // The explicit std::string is needed: a bare character pointer converts to bool in preference to
  // std::string, so this overload would call itself without end.
  void Add(const std::string& key, bool v) { Add(key, std::string(v ? "true" : "false")); }
  void Add(const std::string& key, const VxbVector3& v) {
    Add(key, st_Number(v.x) + " " + st_Number(v.y) + " " + st_Number(v.z));
  }
  void Add(const std::string& key, const VxbCoord3& p) { Add(key, VxbVector3(p.x, p.y, p.z)); }
  void Add(const std::string& key, const VxmColor& c) {
    Add(key, st_Number(c.r) + " " + st_Number(c.g) + " " + st_Number(c.b));
  }
  // Joins the values with single spaces, so {1, 2.5} becomes "1 2.5". An empty list still writes
  // its key, with nothing after the equals sign.
  template <class T>
  void AddList(const std::string& key, const std::vector<T>& values) {
    std::string text;
    for (const T& v : values) text += (text.empty() ? "" : " ") + st_Number(v);
    Add(key, text);
  }
  const std::string& Text() const { return m_text; }

private:
  std::string m_text;
};

// Fallback for a class without an overload of its own, such as the unknown element: nothing is
// added to the common fields. A new element class whose overload is forgotten also lands here or
// at a nearer base class, without a compile error.
void st_Describe(const VxmPrimitiveElement&, Fields&) {}

void st_Describe(const VxmPrimitiveElementPlane& e, Fields& f) {
  f.Add("textureNumber", e.GetTextureNumber());
  int n = 0;
  for (const VxmPlanePolygon& polygon : e.GetPolygonArray()) {
    // The points are flattened to x y z triples, so a triangle gives nine numbers. Polygons count
    // from 1, and the texture coordinates carry the number of their polygon.
    std::vector<double> xyz;
    for (const VxbCoord3& p : polygon.points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
    ++n;
    f.AddList("polygon" + std::to_string(n), xyz);
    f.AddList("texCoords" + std::to_string(n), polygon.texCoords);
  }
}

void st_Describe(const VxmPrimitiveElementCylinder& e, Fields& f) {
  f.Add("axis", e.GetAxis());
  f.Add("radius", e.GetRadius());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
  f.Add("textureNumber", e.GetTextureNumber());
}

void st_Describe(const VxmPrimitiveElementFlange& e, Fields& f) {
  f.Add("axis", e.GetAxis());
  f.Add("radius", e.GetRadius());
  f.Add("width", e.GetWidth());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementElbow& e, Fields& f) {
  f.Add("axis1", e.GetAxis1());
  f.Add("axis2", e.GetAxis2());
  f.Add("radius", e.GetRadius());
  f.Add("majorRadius", e.GetMajorRadius());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementTee& e, Fields& f) {
  f.Add("axis1", e.GetAxis1());
  f.Add("axis3", e.GetAxis3());
  f.Add("axisRatio", e.GetAxisRatio());
  f.Add("radius1", e.GetRadius1());
  f.Add("radius3", e.GetRadius3());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
  f.Add("connection3", e.GetConnection3());
}

// Shared by the box and the duct connection, which both convert to this frame class, so the two
// print these fields alike.
void st_DescribeBoxFrame(const VxmPrimitiveBoxFrame& e, Fields& f) {
  f.Add("axis1", e.GetAxis1());
  f.Add("axis2", e.GetAxis2());
  f.Add("axis3", e.GetAxis3());
  f.AddList("connectionArray", e.GetConnectionArray());
}

void st_Describe(const VxmPrimitiveElementBox& e, Fields& f) { st_DescribeBoxFrame(e, f); }

void st_Describe(const VxmPrimitiveElementReducer& e, Fields& f) {
  f.Add("axis", e.GetAxis());
  f.Add("deviation", e.GetDeviation());
  f.Add("radius1", e.GetRadius1());
  f.Add("radius2", e.GetRadius2());
  f.Add("concentric", e.IsConcentric());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementValve& e, Fields& f) {
  f.Add("angle", e.IsAngle());
  f.Add("axis1", e.GetAxis1());
  f.Add("axis2", e.GetAxis2());
  f.Add("axisHandle", e.GetAxisHandle());
  f.Add("radius", e.GetRadius());
  f.Add("radiusHandle", e.GetRadiusHandle());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
  // The three names are filled in by the call and used only when it returns true; they are then
  // joined as large|middle|small.
  std::u16string large, middle, small;
  const bool named = e.GetValveIfcStandardName(large, middle, small);
  f.Add("ifcStandardName", named ? st_Utf8(large) + "|" + st_Utf8(middle) + "|" + st_Utf8(small) : "(none)");
}

// Each duct overload calls this first, so thickness and shape stand ahead of the fields of the
// particular duct.
void st_DescribeDuct(const VxmPrimitiveElementDuct& e, Fields& f) {
  f.Add("thickness", e.GetThickness());
  f.Add("rectangular", e.IsRectangular());
}

void st_Describe(const VxmPrimitiveElementDuctStraight& e, Fields& f) {
  st_DescribeDuct(e, f);
  f.Add("axis", e.GetAxis());
  f.Add("vecW", e.GetVecW());
  f.Add("vecH", e.GetVecH());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementDuctElbow& e, Fields& f) {
  st_DescribeDuct(e, f);
  f.Add("axis1", e.GetAxis1());
  f.Add("axis2", e.GetAxis2());
  f.Add("vecW", e.GetVecW());
  f.Add("vecH", e.GetVecH());
  f.Add("innerShape", e.GetInnerShape());
  f.Add("outerShape", e.GetOuterShape());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementDuctHopper& e, Fields& f) {
  st_DescribeDuct(e, f);
  f.Add("axis", e.GetAxis());
  f.Add("vecDeviation", e.GetVecDeviation());
  f.Add("vecW1", e.GetVecW1());
  f.Add("vecH1", e.GetVecH1());
  f.Add("vecW2", e.GetVecW2());
  f.Add("vecH2", e.GetVecH2());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementDuctScurve& e, Fields& f) {
  st_DescribeDuct(e, f);
  f.Add("axis1", e.GetAxis1());
  f.Add("axis2", e.GetAxis2());
  f.Add("axis3", e.GetAxis3());
  f.Add("vecW", e.GetVecW());
  f.Add("vecH", e.GetVecH());
  f.Add("shape", e.GetShape());
  f.Add("connection1", e.GetConnection1());
  f.Add("connection2", e.GetConnection2());
}

void st_Describe(const VxmPrimitiveElementDuctConnection& e, Fields& f) {
  st_DescribeDuct(e, f);
  st_DescribeBoxFrame(e, f);
}

// Common part of the steel overloads, called before they add their own section sizes.
void st_DescribeSteel(const VxmPrimitiveElementSteel& e, Fields& f) {
  f.Add("dirU", e.GetDirU());
  f.Add("dirV", e.GetDirV());
  f.Add("length", e.GetLength());
  int n = 0;
  for (const VxmUVLoop& loop : e.GetUVLoop()) {
    // Each loop becomes one field of u v pairs, numbered from 1: a first loop of four points gives
    // eight numbers under "loop1". The values stay float to keep their short form.
    std::vector<float> uv;
    for (const VxmUV& p : loop) uv.insert(uv.end(), {p.u, p.v});
    f.AddList("loop" + std::to_string(++n), uv);
  }
}

void st_Describe(const VxmPrimitiveElementSteelCustom& e, Fields& f) { st_DescribeSteel(e, f); }
void st_Describe(const VxmPrimitiveElementSteelRoundPipe& e, Fields& f) { st_DescribeSteel(e, f); }
// The flanged class has no entry in kDescribers itself; it serves the table's section classes that
// derive from it and have no overload of their own.
void st_Describe(const VxmPrimitiveElementSteelFlanged& e, Fields& f) {
  st_DescribeSteel(e, f);
  f.Add("b", e.GetB());
  f.Add("h", e.GetH());
  f.Add("t1", e.GetT1());
  f.Add("t2", e.GetT2());
}
void st_Describe(const VxmPrimitiveElementSteelAngle& e, Fields& f) {
  st_DescribeSteel(e, f);
  f.Add("a", e.GetA());
  f.Add("b", e.GetB());
  f.Add("t1", e.GetT1());
  f.Add("t2", e.GetT2());
}
void st_Describe(const VxmPrimitiveElementSteelFlat& e, Fields& f) {
  st_DescribeSteel(e, f);
  f.Add("w", e.GetW());
  f.Add("t", e.GetT());
}
void st_Describe(const VxmPrimitiveElementSteelSquarePipe& e, Fields& f) {
  st_DescribeSteel(e, f);
  f.Add("a", e.GetA());
  f.Add("b", e.GetB());
  f.Add("t", e.GetT());
}

// Gives all describers one signature, so they fit in a table, and picks the overload at compile
// time from T. The cast is unchecked: the element must really be of the class that its kind code
// stands for.
template <class T>
void st_DescribeAs(const VxmPrimitiveElement& e, Fields& f) {
  st_Describe(static_cast<const T&>(e), f);
}

// Kind code -> the describer of its class.
constexpr void (*kDescribers[])(const VxmPrimitiveElement&, Fields&) = {
    st_DescribeAs<VxmPrimitiveElementUnknown>,
    st_DescribeAs<VxmPrimitiveElementPlane>,
    st_DescribeAs<VxmPrimitiveElementCylinder>,
    st_DescribeAs<VxmPrimitiveElementFlange>,
    st_DescribeAs<VxmPrimitiveElementElbow>,
    st_DescribeAs<VxmPrimitiveElementTee>,
    st_DescribeAs<VxmPrimitiveElementBox>,
    st_DescribeAs<VxmPrimitiveElementReducer>,
    st_DescribeAs<VxmPrimitiveElementValve>,
    st_DescribeAs<VxmPrimitiveElementSteelCustom>,
    st_DescribeAs<VxmPrimitiveElementSteelHSection>,
    st_DescribeAs<VxmPrimitiveElementSteelISection>,
    st_DescribeAs<VxmPrimitiveElementSteelTSection>,
    st_DescribeAs<VxmPrimitiveElementSteelAngle>,
    st_DescribeAs<VxmPrimitiveElementSteelChannel>,
    st_DescribeAs<VxmPrimitiveElementSteelFlat>,
    st_DescribeAs<VxmPrimitiveElementSteelSquarePipe>,
    st_DescribeAs<VxmPrimitiveElementSteelRoundPipe>,
    st_DescribeAs<VxmPrimitiveElementDuctStraight>,
    st_DescribeAs<VxmPrimitiveElementDuctElbow>,
    st_DescribeAs<VxmPrimitiveElementDuctHopper>,
    st_DescribeAs<VxmPrimitiveElementDuctScurve>,
    st_DescribeAs<VxmPrimitiveElementDuctConnection>};

std::string st_ColorNumbers(const VxmColor& color) {
  return st_Number(color.r) + " " + st_Number(color.g) + " " + st_Number(color.b);
}

// The leading space belongs to the text, so a group without a colour leaves no gap before the
// colon.
std::string st_ColorText(bool set, const VxmColor& color) { return set ? " colour " + st_ColorNumbers(color) : ""; }

// Prints the group, then its children one level deeper: two spaces of indent at depth 0, four at
// depth 1. The groups must form a tree without null entries, as neither null nor a cycle is
// checked for.
void st_PrintGroup(const VxmPrimitiveGroup& group, std::ostream& out, int depth) {
  out << std::string(2 * depth + 2, ' ') << "group " << group.GetGroupNumber() << " \"" << st_Utf8(group.GetName())
      << "\"" << st_ColorText(group.IsSetGroupColor(), group.GetGroupColor()) << ": "
      << group.GetNumChildPrimitiveElement() << " elements\n";
  for (const VxmPrimitiveGroup* child : group.GetChildPrimitiveGroupArray()) st_PrintGroup(*child, out, depth + 1);
}

void st_PrintElements(const std::vector<const VxmPrimitiveElement*>& elements, std::ostream& out, bool details) {
  // The map orders the output by kind code rather than by name, and a kind without elements gets
  // no line. Within a kind the elements keep the order of the list.
  std::map<int32_t, std::vector<const VxmPrimitiveElement*>> byKind;
  for (const VxmPrimitiveElement* e : elements) byKind[e->GetElementType()].push_back(e);
  for (const auto& [kind, list] : byKind) {
    out << "    " << VxuPrimitiveDump::KindName(kind) << ": " << list.size() << "\n";
    if (!details) continue;
    for (const VxmPrimitiveElement* e : list) out << "      " << VxuPrimitiveDump::DescribeElement(*e) << "\n";
  }
}

}  // namespace

std::string VxuPrimitiveDump::KindName(int32_t kind) {
  // Codes outside the table still get a readable name, for example "Kind -1", and never index the
  // array.
  if (kind < 0 || kind > PRIMITIVE_DUCT_CONNECTION) return "Kind " + std::to_string(kind);
  return kKindNames[kind];
}

std::string VxuPrimitiveDump::DescribeElement(const VxmPrimitiveElement& element) {
  Fields f;
  f.Add("id", element.GetElementID());
  f.Add("name", st_Utf8(element.GetName()));
  f.Add("color", element.IsSetElementColor() ? st_ColorNumbers(element.GetElementColor()) : "(none)");
  f.Add("refPoint", element.GetRefPoint());
  const int32_t kind = element.GetElementType();
  // Same range test as in KindName, guarding the table of functions. An element with a code
  // outside it is described by its common fields alone.
  if (kind >= 0 && kind <= PRIMITIVE_DUCT_CONNECTION) kDescribers[kind](element, f);
  return f.Text();
}

void VxuPrimitiveDump::Print(const VxmFiles& files, std::ostream& out, bool details) {
  int n = 0;
  for (const VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
    out << "model " << ++n << ": kind " << model->GetModelKind() << ", default target CAD "
        << model->GetDefaultTargetCAD() << "\n";
    for (const VxmPrimitiveGroup* group : model->GetRootPrimitiveGroupArray()) st_PrintGroup(*group, out, 0);
    // Only the pointers are copied; the elements stay with the model.
    std::vector<const VxmPrimitiveElement*> all(model->GetPrimitiveElementArray().begin(),
                                                model->GetPrimitiveElementArray().end());
    // Steel elements are kept in an array of their own. Adding them before the grouping lets one
    // pass count and list both sets.
    all.insert(all.end(), model->GetPrimitiveElementSteelArray().begin(), model->GetPrimitiveElementSteelArray().end());
    out << "  elements by kind:\n";
    st_PrintElements(all, out, details);
  }
}

}  // namespace vxbase
