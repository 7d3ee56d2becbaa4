// Both converters draw every element as the same solid. Five plants (the sample plant, the
// all-kinds fixture, a fixture of one element of every kind with the sections that are easy to
// get wrong and hoppers whose far section is turned, one of slender shapes and a steel hole
// without area, and one of bends from 0.5 to 179.5 degrees, sizes from 1 mm to 100 m, extreme
// ratios, tees, reducers and valves of the less common forms, a steel hole and an element 2e7 mm
// out), each turned by its own oblique rotation
// and moved about 1e5 mm from the origin, three of them also mirrored (placements of the other
// hand), one moved about 1e7 mm away and one written in inches, are converted by sceneexport and
// by bimexport (with its defaults, and with faceted pipes and ducts and arbitrary steel profiles).
// Every element's world box in the IFC file and in the FBX file (three.js's FBXLoader, through
// fbx-check's script) must agree, and so must the volume its mesh encloses (sign by orientation)
// and the centroid of that volume, web-ifc's meshes (through ifcmesh.cjs) against those of
// fbxdump's tree; every element of one file must be in the other unless one program leaves its
// kind out, and the solids of the kinds that the two programs draw differently by design are
// named below (ShapeDiffersByDesign, SolidDiffersByDesign). Every node of the FBX files also passes the shape check.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/scopedtempdir.h"
#include "sceneexport/fbxmeshes.h"
#include "sceneexport/sceneexport_run.h"

namespace fs = std::filesystem;
using namespace scenetest;
using varnox::testing::ScopedTempDir;

namespace {

constexpr double kPi = 3.14159265358979323846;
// sceneexport scales millimetres to inches by the rounded factor 0.0393701, not by 1 / 25.4: a
// coordinate of 2e7 mm is 0.43 inch (10.8 mm) from the true inch, so the file is read back by its
// own factor.
constexpr double kMmPerFileInch = 1.0 / 0.0393701;

// Box tolerance. Flat sides: both readers hold single-precision vertices, a step of about 0.008 mm
// at 1e5 mm, and bimexport's faceted arithmetic is single precision about the element's origin.
// Round sides: sceneexport divides a section into 36 and a bend (at most 180 degrees) into 18, so
// its polygons lie within r (1 - cos(pi / 36)) inside the surface; web-ifc's circles of 16 and
// bimexport's faceted rings of 16 and bends of 8 lie within 2.5 % (ifc-dump's own bound). Every
// radius of an element (a bend radius with its half width too) is at most its largest extent.
constexpr double kFlatTolerance = 0.1;
const double kRoundFraction = (1.0 - std::cos(kPi / 36.0)) + 0.025;

// The tags with round sections.
const std::set<std::string> kRoundTags = {"cylinder",   "flange",     "elbow",         "tee",
                                          "reducer",    "valve",      "ductStraight",  "ductElbow",
                                          "ductHopper", "ductScurve", "steelRoundPipe"};

// Elements that one program leaves out by design: bimexport gives no shape to a steel round pipe
// (no converter for kind 17) or to a plane (it converts pipes, ducts and steel), nor to a round
// duct elbow, hopper or S-curve (its duct tessellation makes rectangular sections only, and these
// have no swept form); a round duct straight has a shape only as a swept cylinder. The unknown
// kind is in neither file.
bool OnlyInTheScene(const std::string& tag, bool round, bool faceted) {
  if (tag == "steelRoundPipe" || tag == "plane") return true;
  if (round && (tag == "ductElbow" || tag == "ductHopper" || tag == "ductScurve")) return true;
  return round && faceted && tag == "ductStraight";
}

struct Rotation {
  double m[3][3];
  P3 operator()(P3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

// The turn by `degrees` about `axis` (Rodrigues).
Rotation Turn(P3 axis, double degrees) {
  const P3 k = (1.0 / Norm(axis)) * axis;
  const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  return {{{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
           {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
           {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}}};
}

// The turn followed by the mirror image in the plane z = 0: a placement of the other hand.
Rotation Mirrored(Rotation r) {
  for (double& v : r.m[2]) v = -v;
  return r;
}

struct Placement {
  Rotation turn;
  P3 at;
};

std::string Text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

std::vector<double> Numbers(const char* text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// The attribute's triples moved as points (turned, then moved) or turned as directions.
void Move(pugi::xml_attribute attribute, const Placement& p, bool point) {
  const std::vector<double> v = Numbers(attribute.value());
  std::string out;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    P3 q = p.turn({v[i], v[i + 1], v[i + 2]});
    if (point) q = q + p.at;
    out += (out.empty() ? "" : " ") + Text(q.x) + " " + Text(q.y) + " " + Text(q.z);
  }
  attribute.set_value(out.c_str());
}

// The attributes that are sizes.
const std::set<std::string> kSizes = {"radius", "radius1", "radius2", "radius3", "radiusHandle", "width", "b", "h", "t",
                                      "t1",     "t2",      "a",       "w",       "length"};

const std::set<std::string> kDirections = {"axis",      "axis1", "axis2",        "axis3", "axisHandle",
                                           "deviation", "vecW",  "vecH",         "vecW1", "vecH1",
                                           "vecW2",     "vecH2", "vecDeviation", "dirU",  "dirV"};

// The whole plant turned and moved: reference points and plane corners as points, the element
// vectors as directions; section loops, sizes and colours as they are.
void PlaceAll(pugi::xml_node node, const Placement& p) {
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string name = a.name();
    if (name == "refPoint" || (name == "points" && std::string(node.name()) == "polygon"))
      Move(a, p, true);
    else if (kDirections.count(name))
      Move(a, p, false);
  }
  for (pugi::xml_node child : node.children()) PlaceAll(child, p);
}

struct Element {
  std::string tag;
  bool round = false;            // a round section (pipes always; ducts by their flag)
  bool curved = false;           // round surfaces: a round section or a bend
  double bend = 0.0;             // a bend's angle (radians), between axis 1 and axis 2
  double bendRadius = 0.0;       // at most the radius of the arc of a duct bend's centre line
  double halfWidth = 0.0;        // at most a duct bend's half width
  double sectionRadius = 0.0;    // a pipe elbow's radius, or at most a duct bend's half width
  double majorSlip = 0.0;        // an elbow: its major radius less the radius of the arc tangent to its legs
  bool legsInProportion = true;  // an S-curve: axis 3 is axis 1 and axis 2 twice as long
  bool equalLegs = true;         // a bend: axis 1 and axis 2 of one length L
  bool sweptAlongLegs = true;    // an elbow: equal legs and the major radius L / tan(theta / 2)
  int holes = 0;                 // a steel member: the loops after its outline
  bool rightAngles = true;       // a box, duct connection or straight duct: its three vectors;
                                 // a steel member: DirU and DirV
  bool endAlongStart = true;     // an S-curve: axis 3 is axis 1
  bool parameterized = false;    // a steel member with a parameterized profile under bimexport's defaults
  bool flangesMeet = false;      // a channel whose IFC flanges, T2 + T1 tan(5 degrees) / 2 thick, reach h / 2
  double thinnest = 0.0;         // the least of its sizes (radii, thicknesses, vector lengths)
  double farthest = 0.0;         // the length of its reference point
  P3 offset;                     // where the draw points lie against bimexport's solid by design
};

double Angle(P3 a, P3 b) { return std::acos(std::clamp(Dot(a, b) / (Norm(a) * Norm(b)), -1.0, 1.0)); }

// Every named element of the plant with its tag, whether its section is round and whether it has
// round surfaces.
std::map<std::string, Element> Elements(const pugi::xml_document& plant) {
  std::map<std::string, Element> elements;
  for (pugi::xpath_node found : plant.select_nodes("//model//*[@name and not(self::group)]")) {
    const pugi::xml_node e = found.node();
    const std::string tag = e.name();
    const pugi::xml_attribute rectangular = e.attribute("rectangular");
    const bool round =
        tag.rfind("duct", 0) == 0
            ? !(rectangular && (std::string(rectangular.value()) == "true" || std::string(rectangular.value()) == "1"))
            : kRoundTags.count(tag) > 0;
    const bool sectionRound = round && tag != "ductConnection";
    Element& element = elements[e.attribute("name").value()];
    element.tag = tag, element.round = sectionRound;
    element.curved = sectionRound || tag == "ductElbow" || tag == "ductScurve";
    element.holes =
        std::max(0, static_cast<int>(std::distance(e.children("loop").begin(), e.children("loop").end())) - 1);
    auto vector = [&](const char* name) {
      const std::vector<double> v = Numbers(e.attribute(name).value());
      return v.size() == 3 ? P3{v[0], v[1], v[2]} : P3{};
    };
    if (tag == "box" || tag == "ductConnection" || tag == "ductStraight") {
      const bool straight = tag == "ductStraight";
      const P3 v[3] = {vector(straight ? "axis" : "axis1"), vector(straight ? "vecW" : "axis2"),
                       vector(straight ? "vecH" : "axis3")};
      for (int k = 0; k < 3; ++k)
        if (std::abs(Dot(v[k], v[(k + 1) % 3])) > 1e-9 * Norm(v[k]) * Norm(v[(k + 1) % 3])) element.rightAngles = false;
    }
    if (tag.rfind("steel", 0) == 0) {
      const P3 u = vector("dirU"), v = vector("dirV");
      element.rightAngles = std::abs(Dot(u, v)) <= 1e-9 * Norm(u) * Norm(v);
      // bimexport's rules: a custom or I section is always arbitrary, so is an angle of two thicknesses
      element.parameterized = tag != "steelCustom" && tag != "steelISection" &&
                              !(tag == "steelAngle" && e.attribute("t1").as_double() != e.attribute("t2").as_double());
    }
    if (tag == "steelChannel")
      element.flangesMeet =
          e.attribute("t2").as_double() + e.attribute("t1").as_double() * std::tan(kPi / 36.0) / 2.0 >=
          e.attribute("h").as_double() / 2.0;
    element.farthest = Norm(vector("refPoint"));
    element.thinnest = HUGE_VAL;
    for (pugi::xml_attribute a : e.attributes()) {
      const std::string name = a.name();
      const std::vector<double> v = Numbers(a.value());
      double size = kDirections.count(name) && v.size() == 3 ? Norm({v[0], v[1], v[2]})
                    : kSizes.count(name)                     ? v.at(0)
                                                             : 0.0;
      // a round section's finest part is the chord of its ring of 36
      const bool radius = name.rfind("radius", 0) == 0 || (sectionRound && (name == "vecW" || name == "vecH"));
      if (radius && name != "radiusHandle") size *= 2.0 * std::sin(kPi / 36.0);
      if (size > 0.0) element.thinnest = std::min(element.thinnest, size);
    }
    if (tag == "steelTSection") {
      // the draw points run the length along DirU x DirV and are moved by -shift (DirU x DirV);
      // bimexport's T profile runs the length along -(DirU x DirV) and takes no shift
      const P3 across = Cross(vector("dirU"), vector("dirV"));
      const double length = e.attribute("length").as_double();
      element.offset = length / Norm(across) * across - e.attribute("tSectionShift").as_double(length) * across;
    }
    if (tag != "elbow" && tag != "ductElbow" && tag != "ductScurve") continue;
    const P3 a1 = vector("axis1"), a2 = vector("axis2");
    element.bend = Angle(a1, a2);
    // the first bend of an S-curve is the elbow of axis 1 and half axis 2; equal legs L meet the
    // arc tangent to them, of radius L / tan(theta / 2)
    const double leg = std::max(Norm(a1), (tag == "ductScurve" ? 0.5 : 1.0) * Norm(a2));
    element.bendRadius = leg / std::tan(0.5 * element.bend);
    element.halfWidth = std::min(Norm(vector("vecW")), Norm(vector("vecH")));
    element.sectionRadius = tag == "elbow" ? e.attribute("radius").as_double() : element.halfWidth;
    if (tag == "elbow") element.majorSlip = std::abs(e.attribute("majorRadius").as_double() - element.bendRadius);
    element.equalLegs = std::abs(Norm(a1) - Norm(a2)) <= 1e-6 * Norm(a1);
    element.sweptAlongLegs = element.equalLegs && std::abs(e.attribute("majorRadius").as_double() -
                                                           element.bendRadius) <= 1e-6 * element.bendRadius;
    element.endAlongStart = tag != "ductScurve" || Norm(vector("axis3") - a1) <= 1e-6 * Norm(a1);
    element.legsInProportion = tag != "ductScurve" || (Norm(vector("axis3") - a1) <= 1e-6 * Norm(a1) &&
                                                       std::abs(Norm(a2) - 2.0 * Norm(a1)) <= 1e-6 * Norm(a1));
  }
  return elements;
}

// The share of a circle's area that a regular n-gon inscribed in it covers, and of a sector of
// angle theta that n equal chords cover.
double PolygonShare(int n) { return n / (2.0 * kPi) * std::sin(2.0 * kPi / n); }
double ChordShare(int n, double theta) { return theta > 0.0 ? n / theta * std::sin(theta / n) : 1.0; }

struct WorldBox {
  double min[3], max[3];
};

// What web-ifc builds of a product: its world box and its solid.
struct Product {
  WorldBox box;
  Solid solid;
};

// web-ifc's products (through ifcmesh.cjs) by name.
std::map<std::string, Product> IfcProducts(const std::string& ifc) {
  std::map<std::string, Product> products;
  const std::string report = ifc + ".mesh.json";
  const RunResult run =
      scenetest::Run("node " + Quote(std::string(VARNOX_SOURCE_ROOT) + "/tests/bimexport/ifcmesh.cjs") + " " +
                     Quote(ifc) + " " + Quote(report) + " 2>&1");
  if (run.status != 0) return products;
  const nlohmann::json mesh = ParseJson(ReadText(report));
  if (!mesh.contains("products")) return products;
  for (const auto& [id, product] : mesh["products"].items()) {
    if (!product["name"].is_string()) continue;
    Product& p = products[product["name"].get<std::string>()];
    for (int k = 0; k < 3; ++k)
      p.box.min[k] = product["min"][k].get<double>(), p.box.max[k] = product["max"][k].get<double>();
    p.solid.volume = product["volume"].get<double>();
    p.solid.area = product["area"].get<double>();
    // a product that encloses no volume has no centroid (null in the report): not a number here
    auto number = [](const nlohmann::json& v) { return v.is_number() ? v.get<double>() : std::nan(""); };
    const auto& c = product["centroid"];
    p.solid.centroid = {number(c[0]), number(c[1]), number(c[2])};
  }
  return products;
}

std::string ThreeFolder() {
  if (const char* set = std::getenv("FBX_CHECK_THREE")) return set;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  return (cache != nullptr && *cache ? std::string(cache) : std::string(std::getenv("HOME")) + "/.cache") +
         "/fbx-check/three";
}

// The mesh boxes of three.js's scene, by model name, in the plant's axes: the file keeps the
// plant's axes (Z up) and three.js turns Z up into Y up, (x, y, z) into (x, z, -y).
std::map<std::string, WorldBox> SceneBoxes(const std::string& fbx, std::string& failure) {
  std::map<std::string, WorldBox> boxes;
  const RunResult run = scenetest::Run("node " + Quote(std::string(VARNOX_TOOLS) + "/fbx-check/three_fbxinfo.mjs") +
                                       " " + Quote(ThreeFolder()) + " " + Quote(fbx) + " 2>&1");
  const size_t at = run.output.find("FBXINFO ");
  const nlohmann::json info = at == std::string::npos
                                  ? nlohmann::json()
                                  : ParseJson(run.output.substr(at + 8, run.output.find('\n', at) - at - 8));
  if (!info.is_object() || !info.value("ok", false)) {
    failure = "three.js did not read the file: " + run.output.substr(0, 2000);
    return boxes;
  }
  for (const auto& model : info["models"]) {
    if (!model.contains("mesh")) continue;
    const auto& box = model["mesh"]["box"];
    if (box.is_null()) {
      boxes[model["name"].get<std::string>()];  // an empty mesh: present, without a box
      continue;
    }
    WorldBox b;
    b.min[0] = box[0][0].get<double>(), b.max[0] = box[1][0].get<double>();
    b.min[1] = -box[1][2].get<double>(), b.max[1] = -box[0][2].get<double>();
    b.min[2] = box[0][1].get<double>(), b.max[2] = box[1][1].get<double>();
    boxes[model["name"].get<std::string>()] = b;
  }
  return boxes;
}

// The flat-side tolerance of a box: kFlatTolerance, or far from the origin two steps of single
// precision at its largest coordinate (the draw points are single precision in plant coordinates,
// and both readers round once more), a step of 0.5 mm from about 4.2e6 to 8.4e6 mm.
double FlatTolerance(const WorldBox& box) {
  double largest = 0.0;
  for (int k = 0; k < 3; ++k) largest = std::max({largest, std::abs(box.min[k]), std::abs(box.max[k])});
  const double step = largest > 0.0 ? std::ldexp(1.0, std::ilogb(largest) - 23) : 0.0;
  return std::max(kFlatTolerance, 2.0 * step);
}

// Shapes that the two programs draw differently by design (neither box nor solid compared): a
// swept elbow (bimexport's defaults) whose legs are not of one length, as the swept solid turns
// about the major radius and the draw points (and the faceted elbow) follow the arc of the
// half-angle rule on the legs. A T section whose shift is not its length is compared where the
// shift puts its draw points (Element::offset). A box, duct connection or rectangular straight
// duct whose three vectors are not at right angles: bimexport's swept form (its defaults) is a
// rectangle of the vectors' lengths swept along the first, which fills the parallelepiped they
// span only when they are at right angles; the draw points and the faceted form span it. A steel
// member whose DirU and DirV are not at right angles, with a parameterized profile: that profile
// has its x axis along -DirV (its depth across it), the arbitrary profile and the draw points their
// u along DirU, so the two sections are turned against each other in their plane. An S-curve
// whose axis 3 is not axis 1: both programs draw the second bend as the first turned about E / 2,
// which then lies off the middle of axis 2, and their first bends (bimexport's centred by the
// half-angle rule on E / 4, the draw points' arc from the origin to E / 2) part along their whole
// course. A channel with its parameterized profile whose IFC flanges (see SolidDiffersByDesign)
// are as thick as half its depth or more: they meet, and web-ifc draws the profile beyond the
// section's outline.
bool ShapeDiffersByDesign(const Element& e, bool faceted) {
  if (!e.endAlongStart) return true;
  if (faceted) return false;
  if (e.tag.rfind("steel", 0) == 0) return e.parameterized && (!e.rightAngles || e.flangesMeet);
  return (e.tag == "elbow" && !e.equalLegs) || !e.rightAngles;
}

// An element some size of which is under eight steps of single precision at its place: the draw
// points are single precision in plant coordinates and may fold it flat there, and sceneexport then
// gives it an empty node or, for a pipe, none (with the "has no draw points" record), while
// bimexport's shapes are single precision about the element's own origin. Such an element is
// compared only when it has a mesh. The finest part of a round section is the chord of its ring.
bool TooFineForItsPlace(const Element& e) {
  return e.farthest > 0.0 && e.thinnest < 8.0 * std::ldexp(1.0, std::ilogb(e.farthest) - 23);
}

// Solids that the two programs draw differently by design, beyond their tessellations (their boxes
// are compared, their volumes and centroids not):
// - a steel channel with its parameterized profile (bimexport's defaults): the IFC U profile has
//   flanges of T2 + T1 tan(5 degrees) / 2 with a slope of 5 degrees, which web-ifc draws as flat
//   flanges of that thickness, while the draw points follow the section loop;
// - a swept elbow whose major radius is not L / tan(theta / 2) for its legs of length L (see
//   above): the sample plant's EL-101 (152.4 for 150) differs by 1.6 per cent;
// - an S-curve whose legs are not in the proportion 1 : 2 : 1 (axis 3 = axis 1, |axis 2| = 2 |axis 1|):
//   bimexport's bends are centred by the half-angle rule on a quarter of the end point, so that its
//   first bend ends at half the end point (and its corners' mitres lie along the bisector) only for
//   such legs; sceneexport's first bend is the arc that leaves the origin along axis 1 and ends at
//   half the end point, and its mitres lie along the bisector of the legs.
// - a steel member with holes and bimexport's parameterized profile (every steel kind but the
//   custom one): the profile is made from the member's dimensions and has no holes (the square
//   pipe's own hollow aside), while the draw points follow the loops with their holes;
// - a bend of less than a degree in bimexport's faceted form (a pipe elbow with faceted pipes, a
//   duct elbow always): the faceted breps are computed in single precision, and such a bend's
//   centre, hundreds of metres away, comes from the difference of two nearly equal legs (A1 + (A2
//   - A1) / 2 times a factor of some 1e4), which moves it by millimetres: the 0.5-degree elbows
//   here differ by 0.17 per cent in volume and by 2 to 9 mm in centroid (their boxes agree).
bool SolidDiffersByDesign(const Element& e, bool faceted) {
  const bool parameterized = e.tag.rfind("steel", 0) == 0 && e.tag != "steelCustom" && !faceted;
  const bool faceBend = e.tag == "ductElbow" || (e.tag == "elbow" && faceted);
  return (e.tag == "steelChannel" && !faceted) || (e.tag == "elbow" && !faceted && !e.sweptAlongLegs) ||
         !e.legsInProportion || (parameterized && e.holes > (e.tag == "steelSquarePipe" ? 1 : 0)) ||
         (faceBend && e.bend < kPi / 180.0);
}

// Solid tolerance. The vertices are exact to Precision(box): two steps of single precision at the
// box's largest coordinate (the draw points are single precision in plant coordinates) and at its
// extent (bimexport's faceted arithmetic is single precision about the element's origin). A
// surface of area A moved by that changes the volume V by up to Precision A and the centroid by up
// to Precision A extent / V.
// Round sections: every section of a round kind is a regular polygon inscribed in its circle,
// sceneexport's of 36 sides, bimexport's faceted rings of 16, web-ifc's circles of 16 points of
// which the last is the first (15 sides). Each keeps PolygonShare(n) of the circle, so the volumes
// are compared divided by the share of their polygons (exact for the straight kinds: all their
// sections shrink alike).
// Bends: a tube bent in n equal steps keeps ChordShare(n, theta) of its volume (the wedge between
// two rings is sin(phi) / phi of the true one). sceneexport bends in 18 steps, bimexport's faceted
// elbow in 8, web-ifc turns a revolved solid in floor(16 theta / 2 pi) + 1, so pipe elbows may
// differ by 1 - the least of the two shares. A rectangular duct bend's walls are arcs of radius at
// most R + w, of 8 chords or more (its plan at least 2 R w theta): the chords leave out up to
// (R + w)^2 / (2 R w) (1 - ChordShare(8, theta)) of its volume (an outer wall of radius 2 w about a
// square inner corner, whose two end chords span two steps, leaves out no more while R >= 1.24 w,
// as in every plant here). A bend's centroid moves by up to the sagitta of its coarsest step,
// (1 - cos(step / 2)) max(extent, R + r), the step theta / 4 in a duct bend.
struct SolidTolerance {
  double sceneShare = 1.0, ifcShare = 1.0;  // of the sections' polygons
  double volume = 0.0, centroid = 0.0;
};

double Precision(const WorldBox& box) {
  double largest = 0.0, extent = 0.0;
  for (int k = 0; k < 3; ++k) {
    largest = std::max({largest, std::abs(box.min[k]), std::abs(box.max[k])});
    extent = std::max(extent, box.max[k] - box.min[k]);
  }
  auto step = [](double v) { return v > 0.0 ? std::ldexp(1.0, std::ilogb(v) - 23) : 0.0; };
  return 2.0 * (step(largest) + step(extent));
}

SolidTolerance SolidToleranceOf(const Element& e, bool faceted, const WorldBox& box, const Solid& ifc) {
  SolidTolerance t;
  double extent = 0.0;
  for (int k = 0; k < 3; ++k) extent = std::max(extent, box.max[k] - box.min[k]);
  // a valve and a reducer have no swept form: bimexport's defaults facet them too
  const bool webIfcCircles = !faceted && e.tag != "valve" && e.tag != "reducer";
  if (e.round) t.sceneShare = PolygonShare(36), t.ifcShare = PolygonShare(webIfcCircles ? 15 : 16);
  const double volume = std::abs(ifc.volume) / t.ifcShare;
  t.volume = Precision(box) * ifc.area / t.ifcShare;
  t.centroid = Precision(box) * ifc.area * extent / std::abs(ifc.volume);
  if (e.bend > 0.0) {
    const double theta = e.bend;
    double coarsest = theta / 4.0;
    if (e.tag == "elbow") {
      const int steps = webIfcCircles ? static_cast<int>(std::floor(16.0 * theta / (2.0 * kPi))) + 1 : 8;
      coarsest = theta / steps;
      t.volume += (1.0 - std::min(ChordShare(18, theta), ChordShare(steps, theta))) * volume;
    } else {
      const double r = e.bendRadius, w = e.halfWidth;
      t.volume += (r + w) * (r + w) / (2.0 * r * w) * (1.0 - ChordShare(8, theta)) * volume;
    }
    // (the sagitta of the arc of the outer side, of radius R + r: a bend of a few degrees has an
    // extent of R theta, far less than R)
    t.centroid += (1.0 - std::cos(coarsest / 2.0)) * std::max(extent, e.bendRadius + e.sectionRadius);
    if (!faceted && e.tag == "elbow") {
      // the swept elbow turns by the angle of its legs in single precision, from a cosine held to
      // 2^-24: the angle may be off by 2^-23 / sin(theta), a large share of a bend of a degree
      const double slip = std::ldexp(1.0, -23) / std::sin(theta);
      t.volume += slip / theta * volume;
      t.centroid += slip * (e.bendRadius + e.sectionRadius);
    } else {
      // bimexport's faceted bend (a duct bend always) finds its centre, R / cos(theta / 2) away,
      // through the factor 1 / sin^2(theta / 2) in single precision, from the angle's cosine and
      // cos(theta / 2), each held to 2^-24: the centre may slip by that distance times
      // 2^-23 / sin^2(theta / 2), which moves the solid and changes its radius alike
      const double s = std::sin(0.5 * theta);
      const double slip = e.bendRadius / std::cos(0.5 * theta) * std::ldexp(1.0, -23) / (s * s);
      t.centroid += slip;
      t.volume += slip / e.bendRadius * volume;
    }
  }
  return t;
}

struct PlantRow {
  std::string name;
  std::string file;
  Placement place;
  int unit = 0;            // sceneexport's unit selector
  double mmPerUnit = 1.0;  // of that unit, as the file's coordinates hold it
  bool ifc4 = false;       // bimexport writes IFC4 (its target CAD Revit), else IFC2X3
};

class ConvertersAgree : public testing::TestWithParam<PlantRow> {};

TEST_P(ConvertersAgree, EveryElementIsOneSolidInBothFiles) {
  const PlantRow& row = GetParam();
  ScopedTempDir dir;
  pugi::xml_document plant;
  ASSERT_TRUE(plant.load_file(row.file.c_str())) << row.file;
  PlaceAll(plant.document_element(), row.place);
  const fs::path folder = dir.path() / "plant";
  fs::create_directories(folder);
  // sceneexport reads every model of a primitive XML file under one of its names
  const fs::path xml = folder / "structure_system.xml";
  ASSERT_TRUE(plant.save_file(xml.c_str()));
  const std::map<std::string, Element> elements = Elements(plant);
  ASSERT_FALSE(elements.empty());

  const std::string fbx = (dir.path() / "plant.fbx").string();
  ASSERT_EQ(RunSceneExport({folder.string(), fbx, "0", "1", "1", std::to_string(row.unit), "0", "0", "0"}, "").status,
            0);
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict --with-three " + Quote(fbx) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output);
  ASSERT_FALSE(meshes.empty()) << "no mesh read from the file";
  EXPECT_EQ(ShapeFaultsOfNodes(meshes, ElementTags(ReadText(xml.string()))), "");
  std::string failure;
  std::map<std::string, WorldBox> scene = SceneBoxes(fbx, failure);
  for (auto& [name, box] : scene)
    for (int k = 0; k < 3; ++k) box.min[k] *= row.mmPerUnit, box.max[k] *= row.mmPerUnit;
  ASSERT_TRUE(failure.empty()) << failure;
  std::map<std::string, Solid> sceneSolids;
  for (const auto& [name, mesh] : meshes) {
    Solid& solid = sceneSolids[name] = SolidOf(mesh);
    solid.volume *= std::pow(row.mmPerUnit, 3);
    solid.centroid = row.mmPerUnit * solid.centroid;
  }

  for (const bool faceted : {false, true}) {
    SCOPED_TRACE(faceted ? "faceted pipes and ducts, arbitrary steel" : "bimexport's defaults");
    const std::string ifc = (dir.path() / (faceted ? "faceted.ifc" : "default.ifc")).string();
    const std::string flags =
        faceted ? "CVN_IFC_PRIORITIZE_FACET_PIPE=1 CVN_IFC_PRIORITIZE_FACET_DUCT=1 CVN_IFC_PRIORITIZE_ARBITRARY_STEEL=1"
                : "";
    const RunResult run = scenetest::Run(
        "cd " + Quote(dir.path().string()) +
        " && env -u CVN_IFC_PRIORITIZE_FACET_PIPE -u CVN_IFC_PRIORITIZE_FACET_DUCT "
        "-u CVN_IFC_PRIORITIZE_ARBITRARY_STEEL -u CVN_IFC_TARGET_CAD XDG_CONFIG_HOME=" +
        Quote(dir.path().string()) + " " + flags + (row.ifc4 ? " CVN_IFC_TARGET_CAD=Revit " : " ") +
        Quote(std::string(VARNOX_BIN_DIR) + "/bimexport") + " " + Quote(xml.string()) + " " + Quote(ifc) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    // IFC4 is written for the target CAD Revit (of the row, or of the plant's model)
    const bool revit = ReadText(ifc).find("FILE_SCHEMA(('IFC4'));") != std::string::npos;
    ASSERT_TRUE(revit || !row.ifc4);
    const std::map<std::string, Product> products = IfcProducts(ifc);
    ASSERT_FALSE(products.empty());
    for (const auto& [name, e] : elements) {
      SCOPED_TRACE(name + " (" + e.tag + ")");
      const bool inScene = scene.count(name) > 0, inIfc = products.count(name) > 0;
      if (e.tag == "unknown") {
        EXPECT_FALSE(inScene || inIfc);
        continue;
      }
      EXPECT_EQ(inIfc, !OnlyInTheScene(e.tag, e.round, faceted))
          << (inIfc ? "unexpected in the IFC file" : "not in the IFC file");
      // a pipe without draw points has no node, the other kinds an empty one
      const bool drawn = inScene && meshes.count(name) && meshes.at(name).Points() > 0;
      if (!drawn && TooFineForItsPlace(e)) continue;
      EXPECT_TRUE(inScene) << "not in the FBX file";
      // the target CAD Revit facets every pipe elbow, also under bimexport's defaults
      const bool facetedHere = faceted || (revit && e.tag == "elbow");
      if (!inScene || !inIfc || ShapeDiffersByDesign(e, facetedHere)) continue;
      const WorldBox& a = scene.at(name);
      const WorldBox& b = products.at(name).box;
      double extent = 0.0;
      for (int k = 0; k < 3; ++k) extent = std::max(extent, b.max[k] - b.min[k]);
      // a swept elbow turns about its major radius R' from where the legs' arc of radius R starts,
      // along the same tangent: the two centre lines part by |R' - R| 2 sin(phi / 2) after phi
      const double majorSlip = !facetedHere && e.tag == "elbow" ? 2.0 * e.majorSlip * std::sin(0.5 * e.bend) : 0.0;
      const double tolerance = FlatTolerance(b) + (e.curved ? kRoundFraction * extent : 0.0) + majorSlip;
      const double offset[3] = {e.offset.x, e.offset.y, e.offset.z};
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a.min[k], b.min[k] + offset[k], tolerance) << "min "
                                                               << "xyz"[k];
        EXPECT_NEAR(a.max[k], b.max[k] + offset[k], tolerance) << "max "
                                                               << "xyz"[k];
      }
      ASSERT_TRUE(sceneSolids.count(name));
      if (SolidDiffersByDesign(e, facetedHere)) continue;
      const Solid& sceneSolid = sceneSolids.at(name);
      const Solid& ifcSolid = products.at(name).solid;
      const SolidTolerance t = SolidToleranceOf(e, facetedHere, b, ifcSolid);
      EXPECT_NEAR(sceneSolid.volume / t.sceneShare, ifcSolid.volume / t.ifcShare, t.volume)
          << "enclosed volume (divided by the share of its sections' polygons)";
      EXPECT_LE(Norm(sceneSolid.centroid - (ifcSolid.centroid + e.offset)), t.centroid) << "centroid";
    }
    for (const auto& [name, product] : products)
      EXPECT_TRUE(elements.count(name)) << name << ": a product of no element";
  }
}

// sceneexport's unit selectors for inches and feet, and the millimetres of a unit as the file's
// coordinates hold it (sceneexport scales by the rounded factors).
constexpr int kInch = 3, kFoot = 4;
constexpr double kMmPerFileFoot = 1.0 / 0.00328084;

// The plants, and a plant of one's own (say a random plant of tests/sceneexport/randomplant.py)
// named by VARNOX_AGREEMENT_PLANT: in millimetres as it is, turned and mirrored in inches with
// IFC4, and turned in feet.
std::vector<PlantRow> Plants() {
  std::vector<PlantRow> rows = {PlantRow{"SamplePlant",
                                         std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml",
                                         {Turn({1, 2, 3}, 37), {1.0e5, -0.7e5, 0.5e5}}},
                                PlantRow{"AllKinds",
                                         std::string(VARNOX_FIXTURES) + "/primitive/all-kinds.xml",
                                         {Turn({-2, 1, 0.5}, 113), {-0.9e5, 1.1e5, 0.3e5}}},
                                PlantRow{"EveryKind",
                                         std::string(VARNOX_FIXTURES) + "/primitive/every-kind.xml",
                                         {Turn({0.3, -1, 2}, 251), {0.6e5, 0.8e5, -1.0e5}}},
                                PlantRow{"SlenderAndHoles",
                                         std::string(VARNOX_FIXTURES) + "/primitive/slender-and-holes.xml",
                                         {Turn({1, -1, 0.7}, 71), {0.4e5, -0.6e5, 0.9e5}}},
                                PlantRow{"EveryKindMirrored",
                                         std::string(VARNOX_FIXTURES) + "/primitive/every-kind.xml",
                                         {Mirrored(Turn({0.3, -1, 2}, 251)), {0.6e5, 0.8e5, -1.0e5}}},
                                PlantRow{"AllKindsMirrored",
                                         std::string(VARNOX_FIXTURES) + "/primitive/all-kinds.xml",
                                         {Mirrored(Turn({1, 0, 0}, 0)), {0.2e5, 0.1e5, -0.3e5}}},
                                PlantRow{"BendsAndExtremes",
                                         std::string(VARNOX_FIXTURES) + "/primitive/bends-and-extremes.xml",
                                         {Turn({0.8, 0.1, -1}, 163), {-0.7e5, -0.2e5, 0.6e5}}},
                                PlantRow{"BendsAndExtremesInInches",
                                         std::string(VARNOX_FIXTURES) + "/primitive/bends-and-extremes.xml",
                                         {Mirrored(Turn({1, 1, 1}, 1e-4)), {3.0e4, 2.0e4, -1.0e4}},
                                         kInch,
                                         kMmPerFileInch},
                                PlantRow{"EveryKindFar",
                                         std::string(VARNOX_FIXTURES) + "/primitive/every-kind.xml",
                                         {Turn({0.3, -1, 2}, 251), {6.0e6, -8.0e6, 3.0e6}}},
                                PlantRow{"RandomInFeetIfc4",
                                         std::string(VARNOX_FIXTURES) + "/primitive/random-plant.xml",
                                         {Turn({-0.4, 0.9, 0.2}, 127), {-2.0e4, 3.0e4, 1.0e4}},
                                         kFoot,
                                         kMmPerFileFoot,
                                         true}};
  if (const char* own = std::getenv("VARNOX_AGREEMENT_PLANT"); own != nullptr && *own) {
    rows.push_back({"Own", own, {Turn({1, 0, 0}, 0), {}}});
    rows.push_back({"OwnInInchesIfc4",
                    own,
                    {Mirrored(Turn({2, -1, 3}, 211)), {5.0e5, 1.0e5, -3.0e5}},
                    kInch,
                    kMmPerFileInch,
                    true});
    rows.push_back({"OwnInFeet", own, {Turn({-1, 3, 1}, 59), {-2.0e6, 1.0e6, 4.0e6}}, kFoot, kMmPerFileFoot});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Plants, ConvertersAgree, testing::ValuesIn(Plants()),
                         [](const testing::TestParamInfo<PlantRow>& info) { return info.param.name; });

}  // namespace
