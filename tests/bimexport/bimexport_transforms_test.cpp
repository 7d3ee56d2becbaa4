// One element of every kind that bimexport shapes, placed under every transform of a table (the
// identity, a skew rotation, axes a hair off the world axes, far from the origin, tiny and huge
// sizes), converted by whole runs in both shape modes and both schemas. Each file must pass
// ifc-check, and web-ifc's meshes (read by ifcmesh.cjs) of each product must exist under its name,
// have triangles and no NaN, close with outward faces (no unpaired edge, positive volume), and
// fill the box of the element's ideal body, worked out here from the element's own parameters:
// round ends as discs, flat sides by their corners. A mirrored transform gives every element a
// left-handed set of axes (and steel members clockwise outlines); degenerate elements (no length,
// no bend, a straight-through bend, equal reducer ends, a steel outline or hole on one line) must
// either keep a sound shape or be left out with their name in the log.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "bimexport/shapedata/idealbody.h"
#include "bimexport/shapedata/readerbox.h"
#include "fixtures/scopedtempdir.h"

namespace {

namespace fs = std::filesystem;
using idealbody::Body;
using idealbody::Corners;
using idealbody::Disc;
using idealbody::Rotation;
using readerbox::V3;
using namespace bimexporttest;

using idealbody::kPi;

// A section outline (u along x, v along y) swept along z from z0 to z1.
std::vector<V3> Section(const std::vector<std::pair<double, double>>& outline, double z0, double z1) {
  std::vector<V3> points;
  for (const auto& [u, v] : outline) {
    points.push_back({u, v, z0});
    points.push_back({u, v, z1});
  }
  return points;
}

enum class Model { Pipe, Duct, Steel };

// Where a row gets a product: always, only when swept solids are asked for, or never (then the
// log names the element).
enum class Shown { Always, SweptOnly, Never };

struct KindRow {
  const char* name;
  const char* tag;
  Model model;
  std::vector<std::pair<const char*, V3>> vectors;            // vector attributes in the element's own frame
  std::vector<std::pair<const char*, double>> sizes;          // length attributes, scaled with the element
  std::string other;                                          // attributes written as they are
  std::vector<std::vector<std::pair<double, double>>> loops;  // steel section loops (u, v)
  Body body;
  bool round;  // has round surfaces: the reader's polygons lie up to a few per cent inside
  Shown shown = Shown::Always;
};

// A rectangle outline of half sizes hu (along u) and hv (along v).
std::vector<std::pair<double, double>> Rectangle(double hu, double hv) {
  return {{-hu, -hv}, {hu, -hv}, {hu, hv}, {-hu, hv}};
}

std::vector<KindRow> KindRows() {
  const V3 x{1, 0, 0}, z{0, 0, 1}, dirU{1, 0, 0}, dirV{0, 1, 0};
  const double leg = 300.0 * std::tan(kPi / 6), wide = 300.0 * std::tan(kPi / 3);
  std::vector<KindRow> rows = {
      {"cylinder",
       "cylinder",
       Model::Pipe,
       {{"axis", {0, 0, 400}}},
       {{"radius", 50}},
       "",
       {},
       {{{{0, 0, 0}, z, 50}, {{0, 0, 400}, z, 50}}, {}},
       true},
      {"flange",
       "flange",
       Model::Pipe,
       {{"axis", {0, 0, 50}}},
       {{"radius", 80}, {"width", 10}},
       "connection1=\"-1\" connection2=\"-1\"",
       {},
       {{{{0, 0, 0}, z, 80}, {{0, 0, 50}, z, 80}}, {}},
       true},
      // A bend of 60 degrees: legs of 300 tan(30 degrees) to the corner.
      {"elbow",
       "elbow",
       Model::Pipe,
       {{"axis1", {leg, 0, 0}}, {"axis2", {leg * std::cos(kPi / 3), leg * std::sin(kPi / 3), 0}}},
       {{"radius", 40}, {"majorRadius", 300}},
       "",
       {},
       idealbody::BendBody(300, 40, kPi / 3),
       true},
      // A bend of 120 degrees: legs of 300 tan(60 degrees).
      {"wide elbow",
       "elbow",
       Model::Pipe,
       {{"axis1", {wide, 0, 0}}, {"axis2", {wide * std::cos(2 * kPi / 3), wide * std::sin(2 * kPi / 3), 0}}},
       {{"radius", 40}, {"majorRadius", 300}},
       "",
       {},
       idealbody::BendBody(300, 40, 2 * kPi / 3),
       true},
      // The branch leaves the run at 60 degrees.
      {"oblique tee",
       "tee",
       Model::Pipe,
       {{"axis1", {400, 0, 0}}, {"axis3", {75, 0, 75 * std::sqrt(3.0)}}},
       {{"radius1", 60}, {"radius3", 30}},
       "axisRatio=\"1\"",
       {},
       {{{{-400, 0, 0}, x, 60}, {{400, 0, 0}, x, 60}, {{75, 0, 75 * std::sqrt(3.0)}, {0.5, 0, std::sqrt(0.75)}, 30}},
        {}},
       true},
      {"tee",
       "tee",
       Model::Pipe,
       {{"axis1", {400, 0, 0}}, {"axis3", {0, 0, 150}}},
       {{"radius1", 60}, {"radius3", 30}},
       "axisRatio=\"0.5\"",
       {},
       {{{{-200, 0, 0}, x, 60}, {{400, 0, 0}, x, 60}, {{0, 0, 150}, z, 30}}, {}},
       true},
      {"box",
       "box",
       Model::Pipe,
       {{"axis1", {300, 0, 0}}, {"axis2", {0, 200, 0}}, {"axis3", {0, 0, 100}}},
       {},
       "",
       {},
       {{}, Corners({0, 0, 0}, {300, 0, 0}, {0, 200, 0}, {0, 0, 100})},
       false},
      // A plate 1 mm thick and 100 m long keeps its thickness.
      {"thin plate",
       "box",
       Model::Pipe,
       {{"axis1", {100000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"axis3", {0, 0, 1}}},
       {},
       "",
       {},
       {{}, Corners({0, 0, 0}, {100000, 0, 0}, {0, 1000, 0}, {0, 0, 1})},
       false},
      {"reducer",
       "reducer",
       Model::Pipe,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       {{"radius1", 80}, {"radius2", 40}},
       "concentric=\"true\"",
       {},
       {{{{0, 0, 0}, z, 80}, {{0, 0, 300}, z, 40}}, {}},
       true},
      // Connected at end 1 only: the disc at the origin.
      {"flange at one end",
       "flange",
       Model::Pipe,
       {{"axis", {0, 0, 50}}},
       {{"radius", 80}, {"width", 10}},
       "connection1=\"7\" connection2=\"-1\"",
       {},
       {{{{0, 0, 0}, z, 80}, {{0, 0, 10}, z, 80}}, {}},
       true},
      // Eccentric: end 2 moves towards the deviation by the difference of the radii.
      {"eccentric reducer",
       "reducer",
       Model::Pipe,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       {{"radius1", 80}, {"radius2", 40}},
       "concentric=\"false\"",
       {},
       {{{{0, 0, 0}, z, 80}, {{0, 40, 300}, z, 40}}, {}},
       true},
      {"valve",
       "valve",
       Model::Pipe,
       {{"axis1", {150, 0, 0}}, {"axis2", {150, 0, 0}}, {"axisHandle", {0, 0, 120}}},
       {{"radius", 50}, {"radiusHandle", 30}},
       "",
       {},
       {{{{0, 0, 0}, x, 50}, {{300, 0, 0}, x, 50}, {{150, 0, 120}, z, 30}}, {{150, 0, 0}}},
       true},
      // A straight duct lies about its reference point: W and H are half sizes.
      {"duct straight",
       "ductStraight",
       Model::Duct,
       {{"axis", {2000, 0, 0}}, {"vecW", {0, 200, 0}}, {"vecH", {0, 0, 100}}},
       {},
       "rectangular=\"true\"",
       {},
       {{}, Corners({0, -200, -100}, {2000, 0, 0}, {0, 400, 0}, {0, 0, 200})},
       false},
      {"round duct straight",
       "ductStraight",
       Model::Duct,
       {{"axis", {2000, 0, 0}}, {"vecW", {0, 200, 0}}, {"vecH", {0, 0, 100}}},
       {},
       "rectangular=\"false\"",
       {},
       {{{{0, 0, 0}, x, 200}, {{2000, 0, 0}, x, 200}}, {}},
       true,
       Shown::SweptOnly},
      {"duct connection",
       "ductConnection",
       Model::Duct,
       {{"axis1", {0, 0, 300}}, {"axis2", {400, 0, 0}}, {"axis3", {0, 200, 0}}},
       {},
       "rectangular=\"true\"",
       {},
       {{}, Corners({0, 0, 0}, {0, 0, 300}, {400, 0, 0}, {0, 200, 0})},
       false},
      {"duct hopper",
       "ductHopper",
       Model::Duct,
       {{"axis", {0, 0, 600}},
        {"vecDeviation", {0, 50, 0}},
        {"vecW1", {200, 0, 0}},
        {"vecH1", {0, 150, 0}},
        {"vecW2", {100, 0, 0}},
        {"vecH2", {0, 75, 0}}},
       {},
       "rectangular=\"true\"",
       {},
       [] {
         std::vector<V3> corners = Corners({-200, -150, 0}, {400, 0, 0}, {0, 300, 0}, {0, 0, 0});
         const std::vector<V3> end = Corners({-100, 50 - 75, 600}, {200, 0, 0}, {0, 150, 0}, {0, 0, 0});
         corners.insert(corners.end(), end.begin(), end.end());
         return Body{{}, corners};
       }(),
       false},
  };
  // Duct elbows of arcs and of square corners, S-curves of arcs and of square corners.
  for (const auto& [inner, outer] : {std::pair{0, 0}, std::pair{1, 1}}) {
    rows.push_back({inner == 0 ? "duct elbow of arcs" : "duct elbow of square corners",
                    "ductElbow",
                    Model::Duct,
                    {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, 100, 0}}, {"vecH", {0, 0, 50}}},
                    {},
                    "rectangular=\"true\" innerShape=\"" + std::to_string(inner) + "\" outerShape=\"" +
                        std::to_string(outer) + "\"",
                    {},
                    idealbody::DuctElbowBody(inner, outer),
                    inner == 0});
  }
  for (const int shape : {0, 1}) {
    rows.push_back({shape == 0 ? "duct S-curve of arcs" : "duct S-curve of square corners",
                    "ductScurve",
                    Model::Duct,
                    {{"axis1", {1000, 0, 0}},
                     {"axis2", {idealbody::kDiagonal, idealbody::kDiagonal, 0}},
                     {"axis3", {1000, 0, 0}},
                     {"vecW", {0, 100, 0}},
                     {"vecH", {0, 0, 50}}},
                    {},
                    "rectangular=\"true\" shape=\"" + std::to_string(shape) + "\"",
                    {},
                    idealbody::ScurveBody(shape),
                    shape == 0});
  }
  // The same bends with W across the bend plane and H in it (given away from the centre): the
  // section is +-W +-H as given, so the body is the same.
  for (const auto& [inner, outer] : {std::pair{0, 0}, std::pair{1, 1}}) {
    rows.push_back({inner == 0 ? "duct elbow of arcs, W across" : "duct elbow of square corners, W across",
                    "ductElbow",
                    Model::Duct,
                    {{"axis1", {1000, 0, 0}}, {"axis2", {0, 1000, 0}}, {"vecW", {0, 0, 50}}, {"vecH", {0, -100, 0}}},
                    {},
                    "rectangular=\"true\" innerShape=\"" + std::to_string(inner) + "\" outerShape=\"" +
                        std::to_string(outer) + "\"",
                    {},
                    idealbody::DuctElbowBody(inner, outer),
                    inner == 0});
  }
  for (const int shape : {0, 1}) {
    rows.push_back({shape == 0 ? "duct S-curve of arcs, W across" : "duct S-curve of square corners, W across",
                    "ductScurve",
                    Model::Duct,
                    {{"axis1", {1000, 0, 0}},
                     {"axis2", {idealbody::kDiagonal, idealbody::kDiagonal, 0}},
                     {"axis3", {1000, 0, 0}},
                     {"vecW", {0, 0, -50}},
                     {"vecH", {0, 100, 0}}},
                    {},
                    "rectangular=\"true\" shape=\"" + std::to_string(shape) + "\"",
                    {},
                    idealbody::ScurveBody(shape),
                    shape == 0});
  }
  // Steel members in the frame DirU = x, DirV = y: the section depth along u, its width along v,
  // centred on the reference point; the member runs its length along DirU x DirV (a T section
  // along DirV x DirU).
  struct Steel {
    const char* name;
    const char* tag;
    std::vector<std::pair<const char*, double>> sizes;
    double depth, width, length;
    std::vector<std::vector<std::pair<double, double>>> loops;
    std::vector<std::pair<double, double>> outline = {};  // (u, v) where the rectangle is not its hull
    Shown shown = Shown::Always;
  };
  const std::vector<Steel> steel = {
      {"H section",
       "steelHSection",
       {{"b", 100}, {"h", 200}, {"t1", 5.5}, {"t2", 8}},
       200,
       100,
       3000,
       {{{-100, -50},
         {-92, -50},
         {-92, -2.75},
         {92, -2.75},
         {92, -50},
         {100, -50},
         {100, 50},
         {92, 50},
         {92, 2.75},
         {-92, 2.75},
         {-92, 50},
         {-100, 50}}}},
      {"I section",
       "steelISection",
       {{"b", 125}, {"h", 250}, {"t1", 7.5}, {"t2", 12.5}},
       250,
       125,
       2500,
       {Rectangle(125, 62.5)}},
      // The flange at the far end of u, as the parameterized profile puts it; the loop maps -u.
      {"T section",
       "steelTSection",
       {{"b", 150}, {"h", 150}, {"t1", 7}, {"t2", 10}},
       150,
       150,
       4000,
       {{{75, -3.5}, {-65, -3.5}, {-65, -75}, {-75, -75}, {-75, 75}, {-65, 75}, {-65, 3.5}, {75, 3.5}}},
       {{-75, -3.5}, {65, -3.5}, {65, -75}, {75, -75}, {75, 75}, {65, 75}, {65, 3.5}, {-75, 3.5}}},
      // The legs along the low end of u and the high end of v (the profile's x runs along -v).
      {"angle",
       "steelAngle",
       {{"a", 65}, {"b", 65}, {"t1", 6}, {"t2", 6}},
       65,
       65,
       1500,
       {{{-32.5, 32.5}, {-32.5, -32.5}, {-26.5, -32.5}, {-26.5, 26.5}, {32.5, 26.5}, {32.5, 32.5}}},
       {{-32.5, 32.5}, {-32.5, -32.5}, {-26.5, -32.5}, {-26.5, 26.5}, {32.5, 26.5}, {32.5, 32.5}}},
      {"channel",
       "steelChannel",
       {{"b", 50}, {"h", 100}, {"t1", 5}, {"t2", 7.5}},
       100,
       50,
       1200,
       {{{-50, -25}, {50, -25}, {50, 25}, {42.5, 25}, {42.5, -20}, {-42.5, -20}, {-42.5, 25}, {-50, 25}}}},
      {"flat", "steelFlat", {{"w", 50}, {"t", 6}}, 6, 50, 800, {Rectangle(3, 25)}},
      {"square pipe",
       "steelSquarePipe",
       {{"a", 100}, {"b", 50}, {"t", 3.2}},
       100,
       50,
       2000,
       {Rectangle(50, 25), Rectangle(46.8, 21.8)}},
      // No shape of its own in either mode (a warning in the log), so no product.
      {"round pipe",
       "steelRoundPipe",
       {},
       60.5,
       60.5,
       600,
       {{{30.25, 0}, {0, 30.25}, {-30.25, 0}, {0, -30.25}}},
       {},
       Shown::Never},
  };
  for (const Steel& s : steel) {
    const bool t = std::string(s.tag) == "steelTSection";
    rows.push_back(
        {s.name,
         s.tag,
         Model::Steel,
         {{"dirU", dirU}, {"dirV", dirV}},
         s.sizes,
         "",
         s.loops,
         {{},
          Section(s.outline.empty() ? Rectangle(s.depth / 2, s.width / 2) : s.outline, 0, t ? -s.length : s.length)},
         false,
         s.shown});
    rows.back().sizes.push_back({"length", s.length});
  }
  // A custom member has only its loop: an off-centre triangle maps point by point.
  rows.push_back({"custom",
                  "steelCustom",
                  Model::Steel,
                  {{"dirU", dirU}, {"dirV", dirV}},
                  {{"length", 100}},
                  "",
                  {{{0, 0}, {10, 0}, {0, 10}}},
                  {{}, Section({{0, 0}, {10, 0}, {0, 10}}, 0, 100)},
                  false});
  // Degenerate elements users produce: a reducer with equal ends is a cylinder; no length and
  // no bend (or one that doubles back) leave nothing to shape.
  const auto& hLoops = std::find_if(rows.begin(), rows.end(), [](const KindRow& r) {
                         return std::string(r.tag) == "steelHSection";
                       })->loops;
  const std::vector<KindRow> degenerate = {
      {"even reducer",
       "reducer",
       Model::Pipe,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       {{"radius1", 60}, {"radius2", 60}},
       "concentric=\"true\"",
       {},
       {{{{0, 0, 0}, z, 60}, {{0, 0, 300}, z, 60}}, {}},
       true},
      {"even eccentric reducer",
       "reducer",
       Model::Pipe,
       {{"axis", {0, 0, 300}}, {"deviation", {0, 1, 0}}},
       {{"radius1", 60}, {"radius2", 60}},
       "concentric=\"false\"",
       {},
       {{{{0, 0, 0}, z, 60}, {{0, 0, 300}, z, 60}}, {}},
       true},
      {"zero-length pipe",
       "cylinder",
       Model::Pipe,
       {{"axis", {0, 0, 0}}},
       {{"radius", 50}},
       "",
       {},
       {},
       true,
       Shown::Never},
      {"unbent elbow",
       "elbow",
       Model::Pipe,
       {{"axis1", {100, 0, 0}}, {"axis2", {100, 0, 0}}},
       {{"radius", 40}, {"majorRadius", 300}},
       "",
       {},
       {},
       true,
       Shown::Never},
      {"doubled-back elbow",
       "elbow",
       Model::Pipe,
       {{"axis1", {100, 0, 0}}, {"axis2", {-100, 0, 0}}},
       {{"radius", 40}, {"majorRadius", 300}},
       "",
       {},
       {},
       true,
       Shown::Never},
      {"zero-length member",
       "steelHSection",
       Model::Steel,
       {{"dirU", dirU}, {"dirV", dirV}},
       {{"b", 100}, {"h", 200}, {"t1", 5.5}, {"t2", 8}, {"length", 0}},
       "",
       hLoops,
       {},
       false,
       Shown::Never},
      // An outline whose points lie on one line has no area: no flat, open solid.
      {"custom member on one line",
       "steelCustom",
       Model::Steel,
       {{"dirU", dirU}, {"dirV", dirV}},
       {{"length", 100}},
       "",
       {{{0, 0}, {10, 10}, {30, 30}}},
       {},
       false,
       Shown::Never},
      // A hole whose points lie on one line has no area: left out, the outline's solid closed.
      {"custom member with a hole on one line",
       "steelCustom",
       Model::Steel,
       {{"dirU", dirU}, {"dirV", dirV}},
       {{"length", 100}},
       "",
       {Rectangle(50, 30), {{-20, -10}, {0, 0}, {20, 10}}},
       {{}, Section(Rectangle(50, 30), 0, 100)},
       false},
  };
  rows.insert(rows.end(), degenerate.begin(), degenerate.end());
  return rows;
}

double Determinant(const Rotation& r) {
  const auto& m = r.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Rotation operator*(const Rotation& a, const Rotation& b) {
  Rotation r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Rodrigues' rotation through `angle` radians about `axis`.
Rotation AboutAxis(V3 axis, double angle) {
  const V3 a = readerbox::Unit(axis);
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return {{{c + a.x * a.x * t, a.x * a.y * t - a.z * s, a.x * a.z * t + a.y * s},
           {a.y * a.x * t + a.z * s, c + a.y * a.y * t, a.y * a.z * t - a.x * s},
           {a.z * a.x * t - a.y * s, a.z * a.y * t + a.x * s, c + a.z * a.z * t}}};
}

struct TransformRow {
  const char* name;
  Rotation turn;  // a rotation, or a rotation with a mirror
  double scale;
  V3 at;
};

std::vector<TransformRow> TransformRows() {
  const Rotation identity = AboutAxis({0, 0, 1}, 0.0);
  const Rotation skew = AboutAxis({1, 2, 3}, 37.0 * kPi / 180.0);
  return {
      {"identity", identity, 1.0, {0, 0, 0}},
      {"skew", skew, 1.0, {1234.5, -678.25, 910.125}},
      {"near-axes", AboutAxis({1, 0, 0}, kPi / 2) * AboutAxis({1, 2, 3}, 1e-9), 1.0, {10, 20, 30}},
      {"far 1e6", skew, 1.0, {1e6 + 0.125, -1e6 + 0.375, 1e6 + 0.625}},
      {"far 2e7", skew, 1.0, {2e7 + 0.5, 2e7 + 0.25, -2e7 + 0.125}},
      {"tiny", skew, 1e-4, {1, 2, 3}},
      {"huge", skew, 1e9, {-5, 7, 11}},
      {"mirrored", skew * Rotation{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1.0, {-2345.5, 876.25, -410.5}},
  };
}

std::string Text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}
std::string Vector(V3 v) { return Text(v.x) + " " + Text(v.y) + " " + Text(v.z); }

struct Expected {
  std::string name;
  const KindRow* kind;
  readerbox::Box box;
  double reach;  // the largest distance of the transform's placement from the origin
};

// The primitive file of every kind under every transform, and what each element should show.
std::string Plant(const std::vector<KindRow>& kinds, std::vector<Expected>& expected) {
  std::string models[3];
  int id = 1;
  for (const TransformRow& t : TransformRows()) {
    const bool mirrored = Determinant(t.turn) < 0;
    for (const KindRow& row : kinds) {
      const std::string name = std::string(row.name) + " @ " + t.name;
      std::string element = "      <" + std::string(row.tag) + " id=\"" + std::to_string(id++) + "\" name=\"" + name +
                            "\" refPoint=\"" + Vector(t.at) + "\"";
      for (const auto& [attribute, v] : row.vectors) {
        // Directions (a steel frame, a reducer's deviation, a unit vector) are turned, never scaled.
        const std::string a = attribute;
        const bool direction = a == "dirU" || a == "dirV" || a == "deviation";
        const V3 turned = direction ? t.turn(v) : t.turn(t.scale * v);
        element += " " + std::string(attribute) + "=\"" + Vector(turned) + "\"";
      }
      for (const auto& [attribute, size] : row.sizes)
        element += " " + std::string(attribute) + "=\"" + Text(t.scale * size) + "\"";
      if (!row.other.empty()) element += " " + row.other;
      if (row.loops.empty()) {
        element += "/>\n";
      } else {
        element += ">\n";
        for (auto loop : row.loops) {
          // A mirrored member gets its outlines the other way round.
          if (mirrored) std::reverse(loop.begin(), loop.end());
          std::string uv;
          for (const auto& [u, v] : loop) uv += (uv.empty() ? "" : " ") + Text(t.scale * u) + " " + Text(t.scale * v);
          element += "        <loop uv=\"" + uv + "\"/>\n";
        }
        element += "      </" + std::string(row.tag) + ">\n";
      }
      models[static_cast<int>(row.model)] += element;
      // A member runs along dirU x dirV, which a mirror does not carry over: its length goes to
      // the other side of the mirrored section.
      Body body = row.body;
      if (mirrored && row.model == Model::Steel)
        for (V3& p : body.points) p.z = -p.z;
      expected.push_back({name, &row, idealbody::WorldBox(body, t.turn, t.scale, t.at),
                          std::max({std::fabs(t.at.x), std::fabs(t.at.y), std::fabs(t.at.z)})});
    }
  }
  const auto model = [](const char* kind, const char* group, const std::string& elements) {
    return std::string("  <model kind=\"") + kind + "\">\n    <group number=\"1\" name=\"" + group + "\">\n" +
           elements + "    </group>\n  </model>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n" +
         model("3", "pipes", models[0]) + model("0", "ducts", models[1]) + model("2", "steel", models[2]) +
         "</primitiveFile>\n";
}

struct RunRow {
  const char* name;
  const char* targetCad;
  const char* schema;
  bool faceted;  // facet priority for pipes and ducts, arbitrary profiles for steel
};

class TransformedKinds : public testing::TestWithParam<RunRow> {};

TEST_P(TransformedKinds, EveryKindUnderEveryTransformKeepsItsClosedBodyInItsBox) {
  const RunRow& param = GetParam();
  const varnox::testing::ScopedTempDir folder;
  const fs::path input = folder.path() / "plant.xml", output = folder.path() / "plant.ifc";
  const std::vector<KindRow> kinds = KindRows();
  std::vector<Expected> expected;
  std::ofstream(input) << Plant(kinds, expected);
  const std::string flag = param.faceted ? "1" : "0";
  EnvList env = ShippedModelLibrary();
  env.insert(env.end(), {{"CVN_IFC_PRIORITIZE_FACET_PIPE", flag},
                         {"CVN_IFC_PRIORITIZE_FACET_DUCT", flag},
                         {"CVN_IFC_PRIORITIZE_ARBITRARY_STEEL", flag},
                         {"CVN_IFC_TARGET_CAD", param.targetCad},
                         {"CVN_IFC_DEBUG_LEVEL", "1"}});
  const ProgramRun run = RunProgram({Program(), input.string(), output.string()}, folder.path(), env);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string log = ReadText(output.string() + ".log");
  EXPECT_EQ(log.find("does not close"), std::string::npos) << log;

  const ProgramRun check = Check(output);
  EXPECT_EQ(check.exitCode, 0) << check.output.substr(0, 4000);
  const nlohmann::json checked = nlohmann::json::parse(check.output, nullptr, false);
  ASSERT_TRUE(checked.is_object()) << check.output.substr(0, 4000);
  EXPECT_EQ(checked.at("files").at(0).at("fileSchema").get<std::string>(), param.schema);

  const fs::path report = folder.path() / "mesh.json";
  const ProgramRun read =
      RunProgram({"/usr/bin/env", "node", std::string(VARNOX_SOURCE_ROOT) + "/tests/bimexport/ifcmesh.cjs",
                  output.string(), report.string()},
                 folder.path());
  ASSERT_EQ(read.exitCode, 0) << read.output;
  const nlohmann::json mesh = nlohmann::json::parse(ReadText(report), nullptr, false);
  ASSERT_TRUE(mesh.is_object());
  std::map<std::string, nlohmann::json> shown;
  for (const auto& [key, product] : mesh.at("products").items())
    if (product.at("name").is_string()) shown[product.at("name").get<std::string>()] = product;

  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const Shown when = e.kind->shown;
    const bool present = when == Shown::Always || (when == Shown::SweptOnly && !param.faceted);
    ASSERT_EQ(shown.count(e.name), present ? 1u : 0u)
        << (present ? "no product with geometry" : "an unexpected product");
    if (when == Shown::Never) {
      EXPECT_NE(log.find("(Name : \"" + e.name + "\""), std::string::npos) << "the log does not name the element";
    }
    if (!present) continue;
    const nlohmann::json& p = shown.at(e.name);
    EXPECT_GT(p.at("triangles").get<double>(), 0.0);
    EXPECT_FALSE(p.at("nan").get<bool>());
    EXPECT_EQ(p.at("openEdges").get<int>(), 0) << "the mesh does not close";
    EXPECT_GT(p.at("volume").get<double>(), 0.0) << "the faces point inwards";

    const double size = std::max({e.box.max.x - e.box.min.x, e.box.max.y - e.box.min.y, e.box.max.z - e.box.min.z});
    // Outwards only the reader's single-precision vertices; inwards also its circle polygons.
    const double outwards = 2e-6 * size + 1e-9 * e.reach;
    const double inwards = outwards + (e.kind->round ? 0.025 * size : 0.0);
    const double want[2][3] = {{e.box.min.x, e.box.min.y, e.box.min.z}, {e.box.max.x, e.box.max.y, e.box.max.z}};
    for (int k = 0; k < 3; ++k) {
      const double low = p.at("min").at(k).get<double>(), high = p.at("max").at(k).get<double>();
      EXPECT_TRUE(low >= want[0][k] - outwards && low <= want[0][k] + inwards)
          << "min "
          << "xyz"[k] << ": " << Text(low) << ", want " << Text(want[0][k]);
      EXPECT_TRUE(high <= want[1][k] + outwards && high >= want[1][k] - inwards)
          << "max "
          << "xyz"[k] << ": " << Text(high) << ", want " << Text(want[1][k]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, TransformedKinds,
                         testing::Values(RunRow{"SweptIfc2x3", "General", "IFC2X3", false},
                                         RunRow{"FacetedIfc2x3", "General", "IFC2X3", true},
                                         RunRow{"SweptIfc4", "Revit", "IFC4", false},
                                         RunRow{"FacetedIfc4", "Revit", "IFC4", true}),
                         [](const testing::TestParamInfo<RunRow>& info) { return std::string(info.param.name); });

}  // namespace
