// Whole runs of sceneexport on one element of every kind and a placed mesh file, written in the
// test under one placement per row (identity, a skew rotation, axes a hair off the world axes,
// far from the origin, tiny and huge sizes, a mirror, the other axis rule and unit), binary and
// ASCII. The files are read back by fbx-check and fbxdump; each node is checked against values
// computed here from the parameters that went into the XML: one model per element, its bounding
// box within the chord error of the tessellation, unit normals, outward triangles, world
// positions exact to what the stored numbers can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "fixtures/meshfilefixtures.h"
#include "fixtures/scopedenv.h"
#include "sceneexport/fbxmeshes.h"
#include "sceneexport/sceneexport_run.h"

namespace fs = std::filesystem;
using namespace scenetest;
using varnox::testing::ScopedTempDir;

namespace {

constexpr double kPi = 3.14159265358979323846;

P3 Unit(P3 a) { return (1.0 / Norm(a)) * a; }

// A placement x -> t + s R x of the whole plant (R orthogonal, det -1 for a mirror), and the
// scene rule of the run: axis flag and unit selector.
struct Placement {
  const char* name;
  double r[3][3];
  double s;
  P3 t;
  const char* axisFlag;  // "1" axes kept, "0" z turned into y
  const char* unit;      // "0" mm, "1" m
  P3 Vec(P3 v) const {
    return s * P3{r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                  r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
  }
  P3 Pt(P3 p) const { return t + Vec(p); }
  // XML coordinates to the scene's: (x, y, z) or (x, z, -y), times the unit scale.
  P3 Scene(P3 p) const {
    const double k = std::string(unit) == "1" ? 0.001 : 1.0;
    return std::string(axisFlag) == "1" ? k * p : k * P3{p.x, p.z, -p.y};
  }
  P3 SceneDir(P3 n) const { return std::string(axisFlag) == "1" ? n : P3{n.x, n.z, -n.y}; }
};

// Rotation by angle about the axis (Rodrigues), optionally followed by the mirror x -> -x.
Placement Rotated(const char* name, P3 axis, double degrees, double s, P3 t, bool mirror = false,
                  const char* axisFlag = "1", const char* unit = "0") {
  const P3 k = Unit(axis);
  const double a = degrees * kPi / 180.0, c = std::cos(a), sn = std::sin(a), v = 1.0 - c;
  Placement p{name,
              {{c + k.x * k.x * v, k.x * k.y * v - k.z * sn, k.x * k.z * v + k.y * sn},
               {k.y * k.x * v + k.z * sn, c + k.y * k.y * v, k.y * k.z * v - k.x * sn},
               {k.z * k.x * v - k.y * sn, k.z * k.y * v + k.x * sn, c + k.z * k.z * v}},
              s,
              t,
              axisFlag,
              unit};
  if (mirror)
    for (int j = 0; j < 3; ++j) p.r[0][j] = -p.r[0][j];
  return p;
}

const std::vector<Placement>& Placements() {
  static const std::vector<Placement> rows = {
      Rotated("identity", {0, 0, 1}, 0, 1, {0, 0, 0}),
      Rotated("skew", {1, 2, 3}, 37, 1, {1234.5, -678.25, 91.125}),
      Rotated("nearly-axis-parallel", {1, 1, 1}, 1e-7, 1, {0, 0, 0}),  // axes about 1e-9 off the world axes
      Rotated("far-1e6", {3, -1, 2}, 71, 1, {1e6 + 0.375, -1e6 + 0.125, 1e6 - 0.625}),
      Rotated("far-2e7", {0, 0, 1}, 90, 1, {2e7 + 0.125, -2e7 - 0.25, 2e7 + 0.5}),
      Rotated("tiny", {2, 1, 0}, 23, 1e-3, {1.5, -2.5, 0.25}),
      Rotated("huge", {1, -1, 1}, 131, 1e4, {-3e5, 4e5, 1e5}),
      Rotated("upside-down", {1, 0, 0}, 180, 1, {-250, 125, 4000}),  // z down: rings about -z
      Rotated("mirror", {1, 2, 3}, 37, 1, {500, 600, 700}, true),
      Rotated("y-up-metres", {1, 0, 1}, 45, 1, {1e5, 2e5, 3e5}, false, "0", "1"),
  };
  return rows;
}

// An ideal feature of an element's surface: a point, or a circle (centre, unit normal, radius).
struct Feature {
  P3 c;
  P3 n;
  double r = 0.0;
};

// A piece of an open tube: the axis from a to b and the radius of its mantle.
struct Tube {
  P3 a, b;
  double r = 0.0;
};

// One element as the test knows it: its XML tag, the features whose box is the element's box,
// the pieces of an open tube for the outward test (none: the mesh is closed), its chord error.
struct Element {
  std::string file;  // the primitive XML file it goes to
  std::string name;
  std::string xml;
  std::vector<Feature> features;
  std::vector<Tube> spine;
  double chord = 0.0;
  bool flat = false;  // a plane: one polygon, no volume
};

std::string Num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string Vec(P3 v) { return Num(v.x) + " " + Num(v.y) + " " + Num(v.z); }
std::string Attr(const char* key, P3 v) { return std::string(" ") + key + "=\"" + Vec(v) + "\""; }
std::string Attr(const char* key, double v) { return std::string(" ") + key + "=\"" + Num(v) + "\""; }
std::string Attr(const char* key, const char* v) { return std::string(" ") + key + "=\"" + v + "\""; }

// Rings are cut into 36 and bends into 18 steps: a chord of a ring lies within r (1 - cos 5 deg)
// of the round surface, a bend's within R (1 - cos 2.5 deg).
double RingChord(double r) { return r * (1.0 - std::cos(kPi / 36.0)) * 1.01; }
double BendChord(double r) { return r * (1.0 - std::cos(kPi / 72.0)) * 1.01; }

void AddCircle(Element& e, P3 c, P3 axis, double r) { e.features.push_back({c, Unit(axis), r}); }
void AddPoint(Element& e, P3 p) { e.features.push_back({p, {0, 0, 1}, 0.0}); }
void AddSpine(Element& e, P3 a, P3 b, double r) { e.spine.push_back({a, b, r}); }
// The section corners c +- w r +- h.
void AddCorners(Element& e, P3 c, P3 w, P3 h) {
  for (double a : {-1.0, 1.0})
    for (double b : {-1.0, 1.0}) AddPoint(e, c + a * w + b * h);
}

// The elements of the plant placed by p, named "<kind>:<placement>" and numbered apart by the
// row: the parameters are those of a plant laid out along x in its own frame, placed; the
// features follow from the placed parameters alone. Directions (deviation, DirU, DirV) are
// turned, not scaled.
std::vector<Element> Plant(const Placement& p, size_t row) {
  std::vector<Element> plant;
  const double s = p.s;
  auto at = [&](double x, double y, double z) { return p.Pt({x, y, z}); };
  auto vec = [&](double x, double y, double z) { return p.Vec({x, y, z}); };
  // piping
  {
    Element e{"piping_system.xml", "Pipe", "", {}, {}, 0.0};
    const P3 ref = at(0, 0, 0), axis = vec(0, 0, 1000);
    const double r = 50 * s;
    e.xml = "<cylinder id=\"1\" name=\"Pipe\"" + Attr("refPoint", ref) + Attr("axis", axis) + Attr("radius", r) + "/>";
    AddCircle(e, ref, axis, r), AddCircle(e, ref + axis, axis, r), AddSpine(e, ref, ref + axis, r);
    e.chord = RingChord(r);
    plant.push_back(e);
  }
  {
    Element e{"piping_system.xml", "Flange", "", {}, {}, 0.0};
    const P3 ref = at(500, 0, 0), axis = vec(30, 40, 0);
    const double r = 105 * s;
    e.xml = "<flange id=\"2\" name=\"Flange\"" + Attr("refPoint", ref) + Attr("axis", axis) + Attr("radius", r) +
            Attr("width", 18 * s) + Attr("connection1", "-1") + Attr("connection2", "-1") + "/>";
    AddCircle(e, ref, axis, r), AddCircle(e, ref + axis, axis, r);
    e.chord = RingChord(r);
    plant.push_back(e);
  }
  {
    // a 90-degree elbow whose legs are its bend radius: the centre line is the arc about ref + axis2
    Element e{"piping_system.xml", "Elbow", "", {}, {}, 0.0};
    const P3 ref = at(1000, 0, 0), a1 = vec(150, 0, 0), a2 = vec(0, 0, 150);
    const double r = 57.15 * s, bend = 150 * s;
    e.xml = "<elbow id=\"3\" name=\"Elbow\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("radius", r) + Attr("majorRadius", bend) + "/>";
    const P3 centre = ref + a2, u1 = Unit(a1), u2 = Unit(a2);
    auto arc = [&](double th) { return centre + bend * (std::sin(th) * u1 - std::cos(th) * u2); };
    for (int i = 0; i <= 180; ++i) {
      const double th = kPi / 2 * i / 180.0;
      AddCircle(e, arc(th), std::cos(th) * u1 + std::sin(th) * u2, r);
      if (i % 10 == 0 && i > 0) AddSpine(e, arc(kPi / 2 * (i - 10) / 180.0), arc(th), r);
    }
    e.chord = RingChord(r) + BendChord(bend + r);
    plant.push_back(e);
  }
  {
    Element e{"piping_system.xml", "Tee", "", {}, {}, 0.0};
    const P3 ref = at(2000, 0, 0), a1 = vec(0, 150, 0), a3 = vec(0, 0, 150);
    const double r1 = 57.15 * s, r3 = 30 * s;
    e.xml = "<tee id=\"4\" name=\"Tee\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis3", a3) +
            Attr("axisRatio", 1.0) + Attr("radius1", r1) + Attr("radius3", r3) + "/>";
    AddCircle(e, ref + a1, a1, r1), AddCircle(e, ref - a1, a1, r1), AddCircle(e, ref + a3, a3, r3);
    AddSpine(e, ref - a1, ref + a1, r1), AddSpine(e, ref, ref + a3, r3);
    e.chord = RingChord(r1);
    plant.push_back(e);
  }
  {
    Element e{"piping_system.xml", "Box", "", {}, {}, 0.0};
    const P3 ref = at(3000, 0, 0), a1 = vec(0, 0, 300), a2 = vec(100, 0, 0), a3 = vec(0, 200, 0);
    e.xml = "<box id=\"5\" name=\"Box\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("axis3", a3) + "/>";
    for (int i = 0; i < 8; ++i)
      AddPoint(e, ref + (i & 1 ? 1.0 : 0.0) * a1 + (i & 2 ? 1.0 : 0.0) * a2 + (i & 4 ? 1.0 : 0.0) * a3);
    plant.push_back(e);
  }
  {
    // eccentric: the far ring moved along the deviation by the difference of the radii
    Element e{"piping_system.xml", "Reducer", "", {}, {}, 0.0};
    const P3 ref = at(4000, 0, 0), axis = vec(0, 120, 0), dev = (1.0 / s) * vec(0, 0, -1);
    const double r1 = 57.15 * s, r2 = 44.45 * s;
    e.xml = "<reducer id=\"6\" name=\"Reducer\"" + Attr("refPoint", ref) + Attr("axis", axis) + Attr("deviation", dev) +
            Attr("radius1", r1) + Attr("radius2", r2) + Attr("concentric", "false") + "/>";
    const P3 far = ref + axis + (r1 - r2) * Unit(dev);
    AddCircle(e, ref, axis, r1), AddCircle(e, far, axis, r2), AddSpine(e, ref, far, 0.5 * (r1 + r2));
    e.chord = RingChord(r1);
    plant.push_back(e);
  }
  {
    // three cones from the valve centre ref + axis1 to the two ends and the handle
    Element e{"piping_system.xml", "Valve", "", {}, {}, 0.0};
    const P3 ref = at(5000, 0, 0), a1 = vec(115, 0, 0), a2 = vec(115, 0, 0), ah = vec(0, 0, 320);
    const double r = 57.15 * s, rh = 100 * s;
    e.xml = "<valve id=\"7\" name=\"Valve\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("axisHandle", ah) + Attr("radius", r) + Attr("radiusHandle", rh) + "/>";
    AddCircle(e, ref, a1, r), AddCircle(e, ref + a1 + a2, a2, r), AddCircle(e, ref + a1 + ah, ah, rh),
        AddPoint(e, ref + a1);
    e.chord = RingChord(rh);
    plant.push_back(e);
  }
  // ducts
  const P3 w = vec(0, 100, 0), h = vec(0, 0, 50);
  {
    Element e{"duct_system.xml", "DS-rect", "", {}, {}, 0.0};
    const P3 ref = at(0, 2000, 0), axis = vec(1000, 0, 0);
    e.xml = "<ductStraight id=\"11\" name=\"DS-rect\"" + Attr("refPoint", ref) + Attr("axis", axis) + Attr("vecW", w) +
            Attr("vecH", h) + Attr("rectangular", "true") + "/>";
    AddCorners(e, ref, w, h), AddCorners(e, ref + axis, w, h);
    plant.push_back(e);
  }
  {
    Element e{"duct_system.xml", "DS-round", "", {}, {}, 0.0};
    const P3 ref = at(1500, 2000, 0), axis = vec(1000, 0, 0), w2 = vec(0, 150, 0);
    e.xml = "<ductStraight id=\"12\" name=\"DS-round\"" + Attr("refPoint", ref) + Attr("axis", axis) +
            Attr("vecW", w2) + Attr("vecH", vec(0, 0, 150)) + Attr("rectangular", "false") + "/>";
    AddCircle(e, ref, axis, Norm(w2)), AddCircle(e, ref + axis, axis, Norm(w2));
    e.chord = RingChord(Norm(w2));
    plant.push_back(e);
  }
  {
    // radius inside and out: the section swept along the arc about ref + axis2
    Element e{"duct_system.xml", "DE-rect", "", {}, {}, 0.0};
    const P3 ref = at(3000, 2000, 0), a1 = vec(1000, 0, 0), a2 = vec(0, 1000, 0);
    e.xml = "<ductElbow id=\"13\" name=\"DE-rect\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("vecW", w) + Attr("vecH", h) + Attr("rectangular", "true") + Attr("innerShape", "0") +
            Attr("outerShape", "0") + "/>";
    const P3 centre = ref + a2, u1 = Unit(a1), u2 = Unit(a2);
    for (int i = 0; i <= 180; ++i) {
      const double th = kPi / 2 * i / 180.0;
      const P3 radial = std::sin(th) * u1 - std::cos(th) * u2;
      AddCorners(e, centre + Norm(a2) * radial, Norm(w) * radial, h);
    }
    e.chord = BendChord(Norm(a2) + Norm(w));
    plant.push_back(e);
  }
  {
    Element e{"duct_system.xml", "DH-rect", "", {}, {}, 0.0};
    const P3 ref = at(5000, 2000, 0), axis = vec(600, 0, 0), dev = vec(0, 50, 0), w2 = vec(0, 200, 0),
             h2 = vec(0, 0, 100);
    e.xml = "<ductHopper id=\"14\" name=\"DH-rect\"" + Attr("refPoint", ref) + Attr("axis", axis) +
            Attr("vecDeviation", dev) + Attr("vecW1", w2) + Attr("vecH1", h2) + Attr("vecW2", w) + Attr("vecH2", h) +
            Attr("rectangular", "true") + "/>";
    AddCorners(e, ref, w2, h2), AddCorners(e, ref + axis + dev, w, h);
    plant.push_back(e);
  }
  {
    // the first bend leaves ref along axis 1 and ends at E / 2; the second is its mirror about E / 2
    Element e{"duct_system.xml", "SC-arc", "", {}, {}, 0.0};
    const P3 ref = at(6000, 2000, 0), a1 = vec(500, 0, 0), a2 = vec(707.10678118654755, 707.10678118654755, 0), a3 = a1;
    e.xml = "<ductScurve id=\"15\" name=\"SC-arc\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("axis3", a3) + Attr("vecW", w) + Attr("vecH", h) + Attr("rectangular", "true") + Attr("shape", "0") +
            "/>";
    const P3 half = 0.5 * (a1 + a2 + a3), u1 = Unit(a1);
    const double along = Dot(half, u1);
    const P3 across = half - along * u1;
    const double y = Norm(across), bend = (along * along + y * y) / (2 * y), end = std::atan2(along, bend - y);
    const P3 centre = ref + (bend / y) * across, uy = Unit(across);
    for (int i = 0; i <= 180; ++i) {
      const double th = end * i / 180.0;
      const P3 radial = std::sin(th) * u1 - std::cos(th) * uy;
      const P3 c = centre + bend * radial;
      AddCorners(e, c, Norm(w) * radial, h);
      AddCorners(e, 2.0 * (ref + half) - c, Norm(w) * radial, h);
    }
    e.chord = BendChord(bend + Norm(w));
    plant.push_back(e);
  }
  {
    Element e{"duct_system.xml", "DC", "", {}, {}, 0.0};
    const P3 ref = at(9000, 2000, 0), a1 = vec(400, 0, 0), a2 = vec(0, 300, 0), a3 = vec(0, 0, 200);
    e.xml = "<ductConnection id=\"16\" name=\"DC\"" + Attr("refPoint", ref) + Attr("axis1", a1) + Attr("axis2", a2) +
            Attr("axis3", a3) + Attr("rectangular", "true") + "/>";
    for (int i = 0; i < 8; ++i)
      AddPoint(e, ref + (i & 1 ? 1.0 : 0.0) * a1 + (i & 2 ? 1.0 : 0.0) * a2 + (i & 4 ? 1.0 : 0.0) * a3);
    plant.push_back(e);
  }
  // steel: a prism of the loops from ref along DirU x DirV (unit vectors here), the T section moved back by its shift
  struct Steel {
    const char* tag;
    const char* name;
    const char* sizes;
    std::vector<std::vector<double>> loops;
    double shift;
  };
  const std::vector<Steel> steel = {
      {"steelCustom",
       "ST-custom",
       "",
       {{-100, -100, 100, -100, 100, 100, -100, 100}, {-50, -50, -50, 0, 0, 0, 0, -50}},
       0},
      {"steelHSection",
       "ST-H",
       " b=\"100\" h=\"200\" t1=\"6\" t2=\"8\"",
       {{-100, -50, -92, -50, -92, -3, 92, -3, 92, -50, 100, -50, 100, 50, 92, 50, 92, 3, -92, 3, -92, 50, -100, 50}},
       0},
      {"steelISection",
       "ST-I",
       " b=\"100\" h=\"200\" t1=\"6\" t2=\"8\"",
       {{-100, -50, -92, -50, -92, -3, 92, -3, 92, -50, 100, -50, 100, 50, 92, 50, 92, 3, -92, 3, -92, 50, -100, 50}},
       0},
      {"steelTSection",
       "ST-T",
       " b=\"150\" h=\"150\" t1=\"7\" t2=\"10\"",
       {{-75, -75, 75, -75, 75, -65, 3.5, -65, 3.5, 75, -3.5, 75, -3.5, -65, -75, -65}},
       1000},
      {"steelAngle",
       "ST-L",
       " a=\"100\" b=\"100\" t1=\"10\" t2=\"10\"",
       {{-50, -50, -50, 50, -40, 50, -40, -40, 50, -40, 50, -50}},
       0},
      {"steelChannel",
       "ST-C",
       " b=\"75\" h=\"150\" t1=\"6.5\" t2=\"10\"",
       {{-75, -37.5, -75, 37.5, -65, 37.5, -65, -31, 65, -31, 65, 37.5, 75, 37.5, 75, -37.5, -75, -37.5}},
       0},
      {"steelFlat", "ST-FB", " w=\"100\" t=\"10\"", {{-5, -50, 5, -50, 5, 50, -5, 50}}, 0},
      {"steelSquarePipe",
       "ST-SQ",
       " a=\"100\" b=\"100\" t=\"5\"",
       {{-50, -50, 50, -50, 50, 50, -50, 50}, {-45, -45, -45, 45, 45, 45, 45, -45}},
       0},
      {"steelRoundPipe",
       "ST-O",
       "",
       {{50, 0, 35.355, 35.355, 0, 50, -35.355, 35.355, -50, 0, -35.355, -35.355, 0, -50, 35.355, -35.355},
        {45, 0, 31.82, 31.82, 0, 45, -31.82, 31.82, -45, 0, -31.82, -31.82, 0, -45, 31.82, -31.82}},
       0},
  };
  for (size_t i = 0; i < steel.size(); ++i) {
    const Steel& m = steel[i];
    Element e{"structure_system.xml", m.name, "", {}, {}, 0.0};
    const P3 ref = at(1000.0 * i, 4000, 0), dirU = (1.0 / s) * vec(1, 0, 0), dirV = (1.0 / s) * vec(0, 1, 0);
    const double length = 1000 * s, shift = m.shift * s;
    e.xml = std::string("<") + m.tag + " id=\"" + std::to_string(21 + i) + "\" name=\"" + m.name + "\"" +
            Attr("refPoint", ref) + Attr("dirU", dirU) + Attr("dirV", dirV) + Attr("length", length) + m.sizes;
    if (m.shift != 0) e.xml += Attr("tSectionShift", shift);
    e.xml += ">";
    const P3 u = Unit(dirU), n = Unit(Cross(dirU, dirV)), v = Cross(n, u);
    for (const auto& loop : m.loops) {
      e.xml += "<loop uv=\"";
      for (size_t k = 0; k < loop.size(); ++k) e.xml += (k ? " " : "") + Num(loop[k] * s);
      e.xml += "\"/>";
    }
    e.xml += std::string("</") + m.tag + ">";
    const P3 start = ref - shift * Cross(dirU, dirV);
    for (size_t k = 0; k + 1 < m.loops[0].size(); k += 2)
      for (double a : {0.0, length}) AddPoint(e, start + (m.loops[0][k] * s) * u + (m.loops[0][k + 1] * s) * v + a * n);
    plant.push_back(e);
  }
  {
    Element e{"plane.xml", "Mark", "", {}, {}, 0.0, true};
    const P3 a = at(0, 6000, 0), b = at(1000, 6000, 0), c = at(0, 6000, 1000);
    e.xml = "<plane id=\"31\" name=\"Mark\"><polygon points=\"" + Vec(a) + " " + Vec(b) + " " + Vec(c) + "\"/></plane>";
    AddPoint(e, a), AddPoint(e, b), AddPoint(e, c);
    plant.push_back(e);
  }
  for (Element& e : plant) {
    const std::string named = "name=\"" + e.name + "\"";
    e.name += std::string(":") + p.name;
    e.xml.replace(e.xml.find(named), named.size(), "name=\"" + e.name + "\"");
    const size_t id = e.xml.find(" id=\"") + 5;
    e.xml.insert(id, std::to_string(row + 1));
  }
  return plant;
}

// The model kind of each file.
const std::map<std::string, int>& ModelKinds() {
  static const std::map<std::string, int> kinds = {
      {"piping_system.xml", 3}, {"duct_system.xml", 3}, {"structure_system.xml", 2}, {"plane.xml", 1}};
  return kinds;
}

// The tank of the mesh fixture writer (radius 1200, height 2500, 32 columns, 6 rows, axis z), its
// points as the file stores them (floats).
const int kAround = 32, kUp = 6;
std::vector<P3> TankPoints() {
  std::vector<P3> points;
  for (int row = 0; row <= kUp; ++row)
    for (int column = 0; column < kAround; ++column) {
      const double angle = 2.0 * kPi * column / kAround;
      points.push_back({static_cast<float>(1200.0f * std::cos(angle)), static_cast<float>(1200.0f * std::sin(angle)),
                        2500.0f * static_cast<float>(row) / static_cast<float>(kUp)});
    }
  return points;
}

// The placement as a "polygon.txt" MATRIX: row-major, applied to column vectors.
std::string MatrixOf(const Placement& p) {
  const P3 c0 = p.Vec({1, 0, 0}), c1 = p.Vec({0, 1, 0}), c2 = p.Vec({0, 0, 1});
  return Num(c0.x) + " " + Num(c1.x) + " " + Num(c2.x) + " " + Num(p.t.x) + " " + Num(c0.y) + " " + Num(c1.y) + " " +
         Num(c2.y) + " " + Num(p.t.y) + " " + Num(c0.z) + " " + Num(c1.z) + " " + Num(c2.z) + " " + Num(p.t.z) +
         " 0 0 0 1";
}

// One folder of several placed plants: a group per placement in each primitive XML file, and a
// placed tank per placement.
void WriteFolder(const fs::path& folder, const std::vector<size_t>& rows) {
  fs::create_directories(folder);
  const mesh_fixture::Bytes tank = mesh_fixture::File(2, mesh_fixture::Tank(1200.0f, 2500.0f, kAround, kUp));
  std::map<std::string, std::string> xml;
  std::string records;
  for (size_t row : rows) {
    const Placement& p = Placements()[row];
    for (const auto& [file, kind] : ModelKinds())
      xml[file] += "<group number=\"" + std::to_string(row + 1) + "\" name=\"" + p.name + "\">\n";
    for (const Element& e : Plant(p, row)) xml[e.file] += e.xml + "\n";
    for (const auto& [file, kind] : ModelKinds()) xml[file] += "</group>\n";
    const std::string mesh = std::string("tank-") + p.name + ".tmsh_vx";
    std::ofstream(folder / mesh, std::ios::binary)
        .write(reinterpret_cast<const char*>(tank.data()), static_cast<std::streamsize>(tank.size()));
    records += "FILE=" + mesh + "\nMATRIX=" + MatrixOf(p) + "\nCOLOR=0 128 255 255\nNAME=Tank:" + p.name + "\n";
  }
  for (const auto& [file, kind] : ModelKinds())
    std::ofstream(folder / file)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\"><model kind=\"" << kind
        << "\">\n"
        << xml[file] << "</model></primitiveFile>\n";
  std::ofstream(folder / "polygon.txt") << records;
}

// Spacing of doubles and floats at the size of a coordinate.
double DoubleUlp(double v) { return std::max(std::fabs(v), 1.0) * 2.3e-16; }
double FloatUlp(double v) { return std::fabs(v) * 1.2e-7; }

// The exact box of the features in scene coordinates.
Box3 FeatureBox(const Placement& p, const std::vector<Feature>& features) {
  Box3 box;
  for (const Feature& f : features) {
    const P3 c = p.Scene(f.c), n = p.SceneDir(f.n);
    const double k = p.Scene({1, 0, 0}).x;
    const double e[3] = {k * f.r * std::sqrt(std::max(0.0, 1 - n.x * n.x)),
                         k * f.r * std::sqrt(std::max(0.0, 1 - n.y * n.y)),
                         k * f.r * std::sqrt(std::max(0.0, 1 - n.z * n.z))};
    box.min = {std::min(box.min.x, c.x - e[0]), std::min(box.min.y, c.y - e[1]), std::min(box.min.z, c.z - e[2])};
    box.max = {std::max(box.max.x, c.x + e[0]), std::max(box.max.y, c.y + e[1]), std::max(box.max.z, c.z + e[2])};
  }
  return box;
}

// Signed volume of the triangles seen from the mean of the points: positive for a closed surface
// whose triangles face outwards.
double SignedVolume(const FileMesh& mesh) {
  P3 mean;
  for (size_t i = 0; i < mesh.Points(); ++i) mean = mean + (1.0 / mesh.Points()) * mesh.Point(i);
  double volume = 0.0;
  for (const std::vector<int>& t : mesh.Polygons())
    volume += Dot(mesh.Point(t[0]) - mean, Cross(mesh.Point(t[1]) - mean, mesh.Point(t[2]) - mean)) / 6.0;
  return volume;
}

// Triangles of an open tube that face its axis: each triangle belongs to the piece on whose
// mantle it lies best and must face away from its foot on that piece's axis.
size_t InwardTriangles(const FileMesh& mesh, const std::vector<Tube>& tubes) {
  size_t inward = 0;
  for (const std::vector<int>& t : mesh.Polygons()) {
    const P3 a = mesh.Point(t[0]), b = mesh.Point(t[1]), c = mesh.Point(t[2]);
    const P3 centroid = (1.0 / 3.0) * (a + b + c);
    double best = std::numeric_limits<double>::max();
    P3 foot;
    for (const Tube& tube : tubes) {
      const P3 d = tube.b - tube.a;
      const double along = std::clamp(Dot(centroid - tube.a, d) / Dot(d, d), 0.0, 1.0);
      const P3 q = tube.a + along * d;
      const double misfit = std::fabs(Norm(centroid - q) - tube.r);
      if (misfit < best) best = misfit, foot = q;
    }
    if (!(Dot(Cross(b - a, c - a), centroid - foot) > 0.0)) ++inward;
  }
  return inward;
}

std::string Where(const char* what, P3 got, P3 want) {
  std::ostringstream s;
  s.precision(17);
  s << what << " (" << got.x << ", " << got.y << ", " << got.z << "), expected (" << want.x << ", " << want.y << ", "
    << want.z << ")";
  return s.str();
}

void ExpectElement(const Placement& p, const Element& e, const FileMesh& mesh) {
  SCOPED_TRACE(e.name);
  ASSERT_GT(mesh.Points(), 0u);
  for (double v : mesh.vertices) ASSERT_TRUE(std::isfinite(v));
  ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
  for (double v : mesh.normals) ASSERT_TRUE(std::isfinite(v));
  const Box3 want = FeatureBox(p, e.features), got = BoxOf(mesh);
  // the draw points are single precision: each coordinate within a float step of its value
  const double k = p.Scene({1, 0, 0}).x;
  double size = 0.0;
  for (const Feature& f : e.features) size = std::max({size, std::fabs(f.c.x), std::fabs(f.c.y), std::fabs(f.c.z)});
  const double rounding = k * (FloatUlp(size) + DoubleUlp(size) * 8);
  const double chord = k * e.chord;
  const double lo[3] = {got.min.x - want.min.x, got.min.y - want.min.y, got.min.z - want.min.z};
  const double hi[3] = {want.max.x - got.max.x, want.max.y - got.max.y, want.max.z - got.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    // the tessellation lies inside the ideal surface, within its chord error
    EXPECT_GE(lo[axis], -rounding) << "min "
                                   << "xyz"[axis] << ": " << Where("box min", got.min, want.min);
    EXPECT_LE(lo[axis], chord + rounding) << "min "
                                          << "xyz"[axis] << ": " << Where("box min", got.min, want.min);
    EXPECT_GE(hi[axis], -rounding) << "max "
                                   << "xyz"[axis] << ": " << Where("box max", got.max, want.max);
    EXPECT_LE(hi[axis], chord + rounding) << "max "
                                          << "xyz"[axis] << ": " << Where("box max", got.max, want.max);
  }
  if (e.flat) {
    // the plane's normal is that of its points in their order
    const P3 a = p.Scene(e.features[0].c), b = p.Scene(e.features[1].c), c = p.Scene(e.features[2].c);
    const P3 n = Unit(Cross(b - a, c - a));
    for (size_t i = 0; i < mesh.Points(); ++i)
      EXPECT_LT(Norm(mesh.Normal(i) - n), 1e-6) << Where("normal", mesh.Normal(i), n);
    return;
  }
  EXPECT_EQ(TriangleFaults(mesh), "");
  if (e.spine.empty()) {
    EXPECT_GT(SignedVolume(mesh), 0.0) << "triangles facing inwards";
  } else {
    std::vector<Tube> spine;
    for (const Tube& t : e.spine) spine.push_back({p.Scene(t.a), p.Scene(t.b), p.Scene({t.r, 0, 0}).x});
    EXPECT_EQ(InwardTriangles(mesh, spine), 0u);
  }
}

// The tank: every point at its placed position to double precision, every triangle facing away
// from the tank's axis.
void ExpectTank(const Placement& p, const FileMesh& mesh) {
  SCOPED_TRACE("Tank");
  const std::vector<P3> local = TankPoints();
  ASSERT_EQ(mesh.Points(), local.size());
  ASSERT_EQ(mesh.Polygons().size(), 2u * kAround * kUp);
  std::vector<P3> want;
  for (P3 q : local) want.push_back(p.Scene(p.Pt(q)));
  std::vector<bool> used(want.size(), false);
  for (size_t i = 0; i < mesh.Points(); ++i) {
    const P3 got = mesh.Point(i);
    size_t best = 0;
    for (size_t j = 1; j < want.size(); ++j)
      if (Norm(want[j] - got) < Norm(want[best] - got)) best = j;
    const double tolerance =
        16 * DoubleUlp(std::max({std::fabs(want[best].x), std::fabs(want[best].y), std::fabs(want[best].z)}));
    EXPECT_LE(Norm(want[best] - got), tolerance) << Where("point", got, want[best]);
    EXPECT_FALSE(used[best]) << "two control points at one tank point";
    used[best] = true;
  }
  const std::vector<Tube> axis = {
      {p.Scene(p.Pt({0, 0, 0})), p.Scene(p.Pt({0, 0, 2500})), p.Scene({1200.0 * p.s, 0, 0}).x}};
  EXPECT_EQ(InwardTriangles(mesh, axis), 0u) << "mesh triangles facing the tank's axis";
}

}  // namespace

// Every placement: the plants convert binary and ASCII with exit 0 and no error record (one run
// per axis rule and unit, the placements of a rule side by side), the files pass every reader,
// and every node in both is where its parameters put it.
TEST(SceneExportTransforms, EveryKindUnderEveryPlacement) {
  ScopedTempDir dir;
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> byRule;
  for (size_t row = 0; row < Placements().size(); ++row)
    byRule[{Placements()[row].axisFlag, Placements()[row].unit}].push_back(row);
  std::vector<std::string> files;
  std::vector<const std::vector<size_t>*> rowsOf;
  for (const auto& [rule, rows] : byRule) {
    const std::string name = "axis" + rule.first + "-unit" + rule.second;
    const fs::path folder = dir.path() / name;
    WriteFolder(folder, rows);
    for (const char* binary : {"1", "0"}) {
      const std::string fbx = (dir.path() / (name + (binary[0] == '1' ? ".fbx" : "-ascii.fbx"))).string();
      const RunResult run =
          RunSceneExport({folder.string(), fbx, "0", binary, rule.first, rule.second, "0", "0", "0"}, fbx + ".log");
      const std::string log = ReadText(fbx + ".log");
      ASSERT_EQ(run.status, 0) << log;
      EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
      files.push_back(fbx);
      rowsOf.push_back(&rows);
    }
  }
  // every reader on all files, beside the full tree and the summary of each file
  const std::string checked = (dir.path() / "check.txt").string();
  std::string list, script;
  for (const std::string& f : files) {
    list += " " + Quote(f);
    script += Tool("fbxdump.py") + " --full " + Quote(f) + " > " + Quote(f + ".dump") + " 2>&1 & " +
              Tool("fbx-summary") + " --json " + Quote(f) + " > " + Quote(f + ".json") + " 2>&1 & ";
  }
  scenetest::Run("(" + Tool("fbx-check") + " --strict --with-three" + list + " > " + Quote(checked) +
                 " 2>&1; echo $? >> " + Quote(checked) + ") & " + script + "wait");
  const std::string check = ReadText(checked);
  EXPECT_NE(check.find("0 failed; 0 errors, 0 warnings"), std::string::npos) << check;
  EXPECT_EQ(check.substr(check.find_last_of('\n', check.size() - 2) + 1), "0\n") << check;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const nlohmann::json summary = ParseJson(ReadText(files[i] + ".json"));
    const std::map<std::string, FileMesh> meshes = MeshesOfDump(ReadText(files[i] + ".dump"));
    std::multiset<std::string> want;
    for (size_t row : *rowsOf[i]) {
      const Placement& p = Placements()[row];
      SCOPED_TRACE(p.name);
      const std::string tank = std::string("Tank:") + p.name;
      want.insert(tank);
      for (const Element& e : Plant(p, row)) {
        want.insert(e.name);
        ASSERT_TRUE(meshes.count(e.name)) << e.name;
        ExpectElement(p, e, meshes.at(e.name));
      }
      ASSERT_TRUE(meshes.count(tank));
      ExpectTank(p, meshes.at(tank));
    }
    // one model per element and tank, each without a transform of its own: the vertices are in
    // the scene's coordinates
    const std::vector<std::string> names = ModelNames(summary);
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()), want);
    for (const auto& m : summary["models"]) {
      EXPECT_EQ(m["Lcl Translation"], nlohmann::json({0.0, 0.0, 0.0})) << m["name"];
      EXPECT_EQ(m["Lcl Rotation"], nlohmann::json({0.0, 0.0, 0.0})) << m["name"];
      EXPECT_EQ(m["Lcl Scaling"], nlohmann::json({1.0, 1.0, 1.0})) << m["name"];
    }
  }
}

namespace {

struct MatrixCase {
  const char* name;
  double m[16];  // MATRIX, row-major
};

// A point placed by MATRIX, divided by w.
P3 PlacedBy(const double (&m)[16], P3 q) {
  const double w = m[12] * q.x + m[13] * q.y + m[14] * q.z + m[15];
  return (1.0 / w) * P3{m[0] * q.x + m[1] * q.y + m[2] * q.z + m[3], m[4] * q.x + m[5] * q.y + m[6] * q.z + m[7],
                        m[8] * q.x + m[9] * q.y + m[10] * q.z + m[11]};
}

}  // namespace

// Placements that mirror the tank (a plane mirror, a negative w: the point reflection, a swap of
// two axes with w scaling) and two that do not (a turn, and a plane mirror with a negative w: a
// half turn): the triangles face away from the placed axis in every case.
TEST(SceneExportTransforms, MirroringMatricesKeepMeshTrianglesOutward) {
  const std::vector<MatrixCase> cases = {
      {"plane-mirror", {-1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1}},
      {"negative-w", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}},
      {"mirror-w-half", {0, 1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 0.5}},
      {"turn", {0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1}},
      {"negative-w-mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}},
  };
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "plant";
  fs::create_directories(folder);
  const mesh_fixture::Bytes tank = mesh_fixture::File(1, mesh_fixture::Tank(1200.0f, 2500.0f, kAround, kUp));
  std::string records;
  for (const MatrixCase& c : cases) {
    std::ofstream(folder / (std::string(c.name) + ".tmsh_vx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tank.data()), static_cast<std::streamsize>(tank.size()));
    records += std::string("FILE=") + c.name + ".tmsh_vx\nMATRIX=";
    for (double v : c.m) records += Num(v) + " ";
    records += std::string("\nCOLOR=255 255 255 255\nNAME=") + c.name + "\n";
  }
  std::ofstream(folder / "polygon.txt") << records;
  const std::string fbx = (dir.path() / "mirrors.fbx").string();
  ASSERT_EQ(RunSceneExport({folder.string(), fbx, "0", "1", "1", "0", "0", "0", "0"}, fbx + ".log").status, 0)
      << ReadText(fbx + ".log");
  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output);
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(meshes.count(c.name));
    const P3 foot = PlacedBy(c.m, {0, 0, 0}), head = PlacedBy(c.m, {0, 0, 2500});
    const double radius = Norm(PlacedBy(c.m, {1200, 0, 0}) - foot);
    EXPECT_EQ(InwardTriangles(meshes.at(c.name), {{foot, head, radius}}), 0u);
  }
}
