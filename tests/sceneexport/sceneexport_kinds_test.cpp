// Whole runs of sceneexport on one element of every kind: the file passes fbx-check with every
// reader, and each node's mesh, read back from the file, lies on the element's surface with unit
// normals and outward triangles; bimexport's shapes of the same elements (as web-ifc reads them)
// have the same bounding boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fixtures/scopedenv.h"
#include "sceneexport/fbxmeshes.h"
#include "sceneexport/sceneexport_run.h"

namespace fs = std::filesystem;
using namespace scenetest;
using varnox::testing::ScopedTempDir;

namespace {

P3 Unit(P3 a) { return (1.0 / Norm(a)) * a; }

// Relative distance of p from the ring of radius r about centre in the plane across the axis;
// with `tube` the distance along the axis does not count (a point of the mantle).
double RingError(P3 p, P3 centre, P3 axis, double r, bool tube = false) {
  const P3 n = Unit(axis);
  const P3 d = p - centre;
  const double along = Dot(d, n);
  const double across = Norm(d - along * n);
  const double error = std::fabs(across - r) / r;
  return tube ? error : std::max(error, std::fabs(along) / r);
}

double PointError(P3 p, P3 q, double scale) { return Norm(p - q) / scale; }

// Distance of p from the torus of pipe radius rho about the circle of radius bend about centre in
// the plane of the normal.
double TorusError(P3 p, P3 centre, P3 normal, double bend, double rho) {
  const P3 n = Unit(normal);
  const P3 d = p - centre;
  const P3 inPlane = d - Dot(d, n) * n;
  const P3 spine = (bend / Norm(inPlane)) * inPlane;
  return std::fabs(Norm(d - spine) - rho) / rho;
}

// The foot of p on the axis line through centre.
P3 OnAxis(P3 p, P3 centre, P3 axis) {
  const P3 n = Unit(axis);
  return centre + Dot(p - centre, n) * n;
}

struct KindCase {
  const char* name;
  size_t controlPoints;
  size_t triangles;
  std::function<double(P3)> surfaceError;  // 0 for a point on the element's surface
  // Points inside the convex pieces near p: an outward normal at p points away from one of them.
  std::function<std::vector<P3>(P3)> inside;
};

const P3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// The elements of tests/fixtures/sceneexport/pipe-kinds/piping_system.xml, their documented
// draw-point counts with 36 divisions around and 18 along the bend, and their surfaces.
const std::vector<KindCase>& PipeKindCases() {
  static const std::vector<KindCase> cases = {
      {"Pipe", 2 * 37, 72,
       [](P3 p) {
         return RingError(p, {100, 200, 300}, kZ, 50, true);
       },
       [](P3 p) {
         return std::vector<P3>{OnAxis(p, {100, 200, 300}, kZ)};
       }},
      // two discs: a rim strip and two centred fans each
      {"Flange", 2 * (2 * 37 + 2 * 38), 2 * (72 + 2 * 36),
       [](P3 p) {
         const P3 n{0.6, 0.8, 0};
         double e = 1e9;
         for (double s : {0.0, 18.0, 32.0, 50.0}) {
           const P3 c = P3{0, 500, 0} + s * n;
           e = std::min({e, RingError(p, c, n, 105), PointError(p, c, 105)});
         }
         return e;
       },
       [](P3) {
         return std::vector<P3>{P3{0, 500, 0} + 9.0 * P3{0.6, 0.8, 0}, P3{0, 500, 0} + 41.0 * P3{0.6, 0.8, 0}};
       }},
      {"Elbow", 18 * 2 * 37, 18 * 72,
       [](P3 p) {
         return TorusError(p, {1000, 106.06601717798213, 106.06601717798213}, {0, -1, 1}, 150, 57.15);
       },
       [](P3 p) {
         const P3 centre{1000, 106.06601717798213, 106.06601717798213}, n = Unit({0, -1, 1});
         const P3 d = p - centre, inPlane = d - Dot(d, n) * n;
         return std::vector<P3>{centre + (150 / Norm(inPlane)) * inPlane};
       }},
      {"Tee", 2 * 2 * 37, 2 * 72,
       [](P3 p) {
         return std::min(RingError(p, {2000, 0, 0}, kX, 30, true), RingError(p, {2000, 0, 0}, kY, 57.15, true));
       },
       [](P3 p) {
         const bool branch = RingError(p, {2000, 0, 0}, kX, 30, true) < RingError(p, {2000, 0, 0}, kY, 57.15, true);
         return std::vector<P3>{branch ? OnAxis(p, {2000, 0, 0}, kX) : OnAxis(p, {2000, 0, 0}, kY)};
       }},
      {"Box", 6 * 4, 12,
       [](P3 p) {
         double e = 1e9;
         for (int i = 0; i < 8; ++i)
           e = std::min(e, PointError(p, {3000.0 + (i & 1 ? 100 : 0), i & 2 ? 200.0 : 0.0, i & 4 ? 300.0 : 0.0}, 100));
         return e;
       },
       [](P3) {
         return std::vector<P3>{{3050, 100, 150}};
       }},
      // eccentric: the far ring moved by the deviation (0, 0, -1) times (57.15 - 44.45)
      {"Reducer", 2 * 37, 72,
       [](P3 p) {
         return std::min(RingError(p, {4000, 0, 0}, kY, 57.15), RingError(p, {4000, 120, -12.7}, kY, 44.45));
       },
       [](P3 p) {
         return std::vector<P3>{p.y < 60 ? P3{4000, 0, 0} : P3{4000, 120, -12.7}};
       }},
      // three cones with the apex at the valve centre (5115, 0, 0): a triangle per ring segment, the base as a fan
      {"Valve", 3 * (36 * 3 + 38), 3 * (36 + 36),
       [](P3 p) {
         const P3 apex{5115, 0, 0};
         return std::min({PointError(p, apex, 57.15), RingError(p, {5000, 0, 0}, kX, 57.15),
                          PointError(p, {5000, 0, 0}, 57.15), RingError(p, {5230, 0, 0}, kX, 57.15),
                          PointError(p, {5230, 0, 0}, 57.15), RingError(p, {5115, 0, 320}, kZ, 100),
                          PointError(p, {5115, 0, 320}, 100)});
       },
       [](P3) {
         return std::vector<P3>{{5057, 0, 0}, {5172, 0, 0}, {5115, 0, 160}};
       }},
  };
  return cases;
}

// Converts the folder (axes kept, millimetres, textures on) into out; true on exit 0.
bool ConvertKinds(const std::string& folder, const std::string& out, const char* binary, const std::string& log = "") {
  return RunSceneExport({folder, out, "0", binary, "1", "0", "1", "0", "0"}, log).status == 0;
}

}  // namespace

TEST(SceneExportKinds, PipeKindsReadBackFromTheFile) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string binary = (dir.path() / "kinds.fbx").string();
  const std::string ascii = (dir.path() / "kinds-ascii.fbx").string();
  ASSERT_TRUE(ConvertKinds(Fixture("pipe-kinds"), binary, "1", log));
  ASSERT_TRUE(ConvertKinds(Fixture("pipe-kinds"), ascii, "0"));
  // every reader (Blender too, where it is installed) reads both files with the same counts
  const RunResult check =
      scenetest::Run(Tool("fbx-check") + " --strict --with-three " + Quote(binary) + " " + Quote(ascii) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("has no draw points"), std::string::npos) << text;
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;

  for (const std::string& file : {binary, ascii}) EXPECT_EQ(ShapeFaultsOfRun(file, Fixture("pipe-kinds")), "") << file;

  const nlohmann::json summary = Summary(binary);
  std::vector<std::string> names = {"Pipe", "Flange", "Elbow", "Tee", "Box", "Reducer", "Valve", "Mark"};
  EXPECT_EQ(ModelNames(summary), names);
  for (const auto& m : summary["models"]) EXPECT_EQ(m["geometry"]["name"], "mesh");

  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(binary)).output);
  for (const KindCase& c : PipeKindCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(meshes.count(c.name));
    const FileMesh& mesh = meshes.at(c.name);
    EXPECT_EQ(mesh.Points(), c.controlPoints);
    EXPECT_EQ(mesh.Polygons().size(), c.triangles);
    EXPECT_EQ(mesh.normals.size(), mesh.vertices.size());
    EXPECT_EQ(TriangleFaults(mesh), "");
    double worst = 0.0;
    for (size_t i = 0; i < mesh.Points(); ++i) worst = std::max(worst, c.surfaceError(mesh.Point(i)));
    EXPECT_LT(worst, 1e-4);
    size_t inward = 0;
    for (size_t i = 0; i < mesh.Points(); ++i) {
      bool out = false;
      for (P3 q : c.inside(mesh.Point(i))) out = out || Dot(mesh.Normal(i), mesh.Point(i) - q) > 0.0;
      if (!out) ++inward;
    }
    EXPECT_EQ(inward, 0u) << "normals pointing into the element";
  }

  // The textured pipe: u around from 0 to 1, v along (flipped: 1 at the reference point), one UV
  // index per triangle corner in the order the corners were added.
  const FileMesh& pipe = meshes.at("Pipe");
  ASSERT_EQ(pipe.uv.size(), 2 * pipe.Points());
  ASSERT_EQ(pipe.uvIndex.size(), 3 * (pipe.Points() - 2));
  for (size_t k = 0; k + 2 < pipe.Points(); ++k) {
    const std::vector<int> corners = {pipe.uvIndex[3 * k], pipe.uvIndex[3 * k + 1], pipe.uvIndex[3 * k + 2]};
    const std::vector<int> expected = k % 2 == 0 ? std::vector<int>{int(k), int(k + 1), int(k + 2)}
                                                 : std::vector<int>{int(k), int(k + 2), int(k + 1)};
    EXPECT_EQ(corners, expected) << "triangle " << k;
  }
  for (size_t i = 0; i < pipe.Points(); ++i) {
    const double u = pipe.uv[2 * i], v = pipe.uv[2 * i + 1];
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
    EXPECT_EQ(v, pipe.Point(i).z == 300.0 ? 1.0 : 0.0) << "point " << i;
    EXPECT_NEAR(u, static_cast<double>(i / 2) / 36.0, 1e-6) << "point " << i;
  }
}

// A second draw-point call gives the same arrays (the run converts each element once; the
// converter test calls twice): see tests/platform/vxbase for the arrays themselves.

namespace {

// The boxes of web-ifc's products (read from bimexport's file of the XML, converted with the
// environment settings) against the boxes of the FBX nodes of the same names, within each kind's
// chord error.
void ExpectBoxesAgree(const fs::path& dir, const std::map<std::string, FileMesh>& meshes, const std::string& xml,
                      const std::string& name, const std::string& environment, const std::vector<std::string>& kinds,
                      const std::map<std::string, double>& chord) {
  SCOPED_TRACE(name);
  const std::string ifc = (dir / (name + ".ifc")).string();
  const RunResult run = scenetest::Run("cd " + Quote(dir.string()) + " && env XDG_CONFIG_HOME=" + Quote(dir.string()) +
                                       " " + environment + " " + Quote(std::string(VARNOX_BIN_DIR) + "/bimexport") +
                                       " " + Quote(xml) + " " + Quote(ifc));
  ASSERT_EQ(run.status, 0) << run.output;
  const nlohmann::json dump = ParseJson(
      scenetest::Run(Quote(std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump") + " " + Quote(ifc) + " --json").output);
  ASSERT_TRUE(dump.contains("products"));
  std::map<std::string, nlohmann::json> products;
  for (const auto& [id, product] : dump["products"].items()) products[product["name"].get<std::string>()] = product;
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(products.count(kind)) << "web-ifc shows no " << kind;
    ASSERT_TRUE(meshes.count(kind)) << "the FBX file has no " << kind;
    const Box3 box = BoxOf(meshes.at(kind));
    const double tolerance = chord.at(kind) + 1e-2;
    const double mine[2][3] = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
    for (int side = 0; side < 2; ++side)
      for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(mine[side][axis], products[kind][side == 0 ? "min" : "max"][axis].get<double>(), tolerance)
            << (side == 0 ? "min " : "max ") << "xyz"[axis];
  }
}

}  // namespace

// The same elements converted by bimexport, faceted and swept, have the boxes of the FBX nodes
// within the chord error of the coarser tessellation.
TEST(SceneExportKinds, BoundingBoxesAgreeWithBimexport) {
  ScopedTempDir dir;
  const std::string fbx = (dir.path() / "kinds.fbx").string();
  ASSERT_TRUE(ConvertKinds(Fixture("pipe-kinds"), fbx, "1"));
  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output);
  // the largest radius of each element: rings of 16 (faceted) or 15 (web-ifc's swept circles)
  // points lie within r (1 - cos(pi / 15)) of the round surface; bends of 8 steps within
  // (R + r) (1 - cos(theta / 16))
  const std::map<std::string, double> chord = {{"Pipe", 50 * 0.0219},
                                               {"Flange", 105 * 0.0219},
                                               {"Elbow", 57.15 * 0.0219 + 207.15 * 0.0049},
                                               {"Tee", 57.15 * 0.0219},
                                               {"Box", 0.0},
                                               {"Reducer", 57.15 * 0.0219},
                                               {"Valve", 100 * 0.0219}};
  const std::string xml = Fixture("pipe-kinds/piping_system.xml");
  ExpectBoxesAgree(dir.path(), meshes, xml, "faceted", "CVN_IFC_PRIORITIZE_FACET_PIPE=1",
                   {"Pipe", "Flange", "Elbow", "Tee", "Box", "Reducer", "Valve"}, chord);
  ExpectBoxesAgree(dir.path(), meshes, xml, "swept", "CVN_IFC_PRIORITIZE_FACET_PIPE=0",
                   {"Pipe", "Flange", "Elbow", "Tee", "Box"}, chord);
}

// Every duct kind that bimexport shapes (rectangular ducts faceted, straights and connections also
// swept, round straights only swept) and every steel member on both profile paths: the boxes
// agree with the FBX nodes. A round straight of radius |W| on its axis and a rectangular one
// centred on its reference point are the same in both programs.
TEST(SceneExportKinds, BoundingBoxesOfDuctsAndSteelAgreeWithBimexport) {
  ScopedTempDir dir;
  const std::string fbx = (dir.path() / "kinds.fbx").string();
  ASSERT_TRUE(ConvertKinds(Fixture("all-kinds"), fbx, "1"));
  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output);
  // faceted bends of 8 steps: (R + w) (1 - cos(theta / 16)); web-ifc's swept circles of 15 points: r (1 - cos(pi / 15))
  std::map<std::string, double> chord = {{"DS-rect", 0.0}, {"DS-round", 150 * 0.0219}, {"DH-rect", 0.0},
                                         {"DC", 0.0},      {"SC-arc", 1308 * 0.0012},  {"SC-square", 0.0}};
  for (const char* elbow : {"DE-00", "DE-01", "DE-10", "DE-11", "DE-20", "DE-21"}) chord[elbow] = 1100 * 0.0049;
  const std::vector<std::string> steel = {"ST-custom", "ST-H", "ST-I", "ST-T", "ST-L", "ST-C", "ST-FB", "ST-SQ"};
  for (const std::string& member : steel) chord[member] = 0.0;
  const std::string ducts = Fixture("all-kinds/duct_system.xml");
  ExpectBoxesAgree(
      dir.path(), meshes, ducts, "ducts-faceted", "CVN_IFC_PRIORITIZE_FACET_DUCT=1",
      {"DS-rect", "DE-00", "DE-01", "DE-10", "DE-11", "DE-20", "DE-21", "DH-rect", "SC-arc", "SC-square", "DC"}, chord);
  ExpectBoxesAgree(dir.path(), meshes, ducts, "ducts-swept", "CVN_IFC_PRIORITIZE_FACET_DUCT=0",
                   {"DS-rect", "DS-round", "DC"}, chord);
  const std::string structure = Fixture("all-kinds/structure_system.xml");
  ExpectBoxesAgree(dir.path(), meshes, structure, "steel", "CVN_IFC_PRIORITIZE_ARBITRARY_STEEL=0", steel, chord);
  ExpectBoxesAgree(dir.path(), meshes, structure, "steel-arbitrary", "CVN_IFC_PRIORITIZE_ARBITRARY_STEEL=1", steel,
                   chord);
}

namespace {

bool HasPoint(const FileMesh& mesh, P3 p) {
  for (size_t i = 0; i < mesh.Points(); ++i)
    if (Norm(mesh.Point(i) - p) < 1e-2) return true;
  return false;
}

// The section corners of a duct at c +- w +- h.
std::vector<P3> Corners(P3 c, P3 w, P3 h) { return {c + w + h, c + w - (1.0 * h), c - w + h, c - w - h}; }

struct SteelMember {
  std::string name;
  P3 ref, dirU, dirV;
  double length = 0.0, shift = 0.0;
  std::vector<std::vector<std::array<double, 2>>> loops;
  bool tSection = false;  // its loops lie with u along -DirU
};

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

std::string Attribute(const std::string& tag, const std::string& key) {
  const size_t at = tag.find(" " + key + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

P3 Vector(const std::string& text) {
  const std::vector<double> v = Numbers(text);
  return v.size() == 3 ? P3{v[0], v[1], v[2]} : P3{};
}

// The steel members of a structure file, read from its text (one member per "<steel" tag, its
// loops up to the closing tag).
std::vector<SteelMember> SteelMembers(const std::string& xml) {
  std::vector<SteelMember> members;
  for (size_t at = xml.find("<steel"); at != std::string::npos; at = xml.find("<steel", at + 1)) {
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    SteelMember m{Attribute(tag, "name"),
                  Vector(Attribute(tag, "refPoint")),
                  Vector(Attribute(tag, "dirU")),
                  Vector(Attribute(tag, "dirV")),
                  std::stod(Attribute(tag, "length")),
                  0.0,
                  {}};
    m.tSection = tag.rfind("<steelTSection", 0) == 0;
    // a T section without a shift of its own is moved back by its length
    m.shift = !Attribute(tag, "tSectionShift").empty() ? std::stod(Attribute(tag, "tSectionShift"))
              : m.tSection                             ? m.length
                                                       : 0.0;
    const size_t end = xml.find("</steel", at);
    for (size_t loop = xml.find("<loop", at); loop < end; loop = xml.find("<loop", loop + 1)) {
      const std::vector<double> uv = Numbers(Attribute(xml.substr(loop, xml.find('>', loop) - loop), "uv"));
      auto& points = m.loops.emplace_back();
      for (size_t i = 0; i + 1 < uv.size(); i += 2) points.push_back({uv[i], uv[i + 1]});
    }
    members.push_back(std::move(m));
  }
  return members;
}

double LoopArea(const std::vector<std::array<double, 2>>& loop) {
  double area = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const auto& a = loop[i];
    const auto& b = loop[(i + 1) % loop.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return std::fabs(0.5 * area);
}

// Inside the section: inside an odd number of its loops (the outline and no hole).
bool InSection(const std::vector<std::vector<std::array<double, 2>>>& loops, double u, double v) {
  bool inside = false;
  for (const auto& loop : loops)
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
      if ((loop[i][1] > v) != (loop[j][1] > v) &&
          u < (loop[j][0] - loop[i][0]) * (v - loop[i][1]) / (loop[j][1] - loop[i][1]) + loop[i][0])
        inside = !inside;
  return inside;
}

}  // namespace

// One element of every kind 1 to 8, 18 to 22 and every steel kind, converted binary and ASCII:
// every reader reads both with one model per element; from the file, every node has unit normals
// and outward triangles, the ducts their section corners at +-W +-H, each steel end cap the area
// of its section and no triangle outside it, and the T section is moved back by its shift.
TEST(SceneExportKinds, EveryKindReadBackFromTheFile) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string binary = (dir.path() / "all.fbx").string();
  const std::string ascii = (dir.path() / "all-ascii.fbx").string();
  ASSERT_TRUE(ConvertKinds(Fixture("all-kinds"), binary, "1", log));
  ASSERT_TRUE(ConvertKinds(Fixture("all-kinds"), ascii, "0"));
  const RunResult check =
      scenetest::Run(Tool("fbx-check") + " --strict --with-three " + Quote(binary) + " " + Quote(ascii) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("has no draw points"), std::string::npos) << text;
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;

  // the files in name order: ducts, pipes, the plane, steel
  const std::vector<std::string> names = {
      "DS-rect",  "DS-round", "DE-00",    "DE-01",  "DE-10",     "DE-11",    "DE-20", "DE-21",
      "DE-round", "DH-rect",  "DH-round", "SC-arc", "SC-square", "SC-round", "DC",    "Pipe",
      "Flange",   "Elbow",    "Tee",      "Box",    "Reducer",   "Valve",    "Mark",  "ST-custom",
      "ST-H",     "ST-I",     "ST-T",     "ST-L",   "ST-C",      "ST-FB",    "ST-SQ", "ST-O"};
  for (const std::string& file : {binary, ascii}) {
    EXPECT_EQ(ModelNames(Summary(file)), names) << file;
    EXPECT_EQ(ShapeFaultsOfRun(file, Fixture("all-kinds")), "") << file;
  }

  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(binary)).output);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(meshes.count(name));
    EXPECT_EQ(meshes.at(name).normals.size(), meshes.at(name).vertices.size());
    if (name != "Mark") {
      EXPECT_EQ(TriangleFaults(meshes.at(name)), "");
    }
  }

  // Section corners: straights centred on the reference point, elbows and S-curves from the
  // origin (+-W +-H) to the end (E +- D2 +- H, D2 the half width across axis 2), hoppers from
  // +-W1 +-H1 to F +- W2 +- H2, the connection's box.
  const P3 w{0, 100, 0}, h{0, 0, 50};
  std::map<std::string, std::vector<P3>> corners = {
      {"DS-rect", Corners({0, 0, 0}, w, h)},
      {"DH-rect", Corners({0, 8000, 0}, {0, 200, 0}, {0, 0, 100})},
      {"DC", {}},
  };
  for (P3 c : Corners({1000, 0, 0}, w, h)) corners["DS-rect"].push_back(c);
  for (P3 c : Corners({600, 8050, 0}, {0, 100, 0}, {0, 0, 80})) corners["DH-rect"].push_back(c);
  for (int i = 0; i < 8; ++i)
    corners["DC"].push_back({i & 1 ? 400.0 : 0.0, 12000.0 + (i & 2 ? 300 : 0), i & 4 ? 200.0 : 0.0});
  const double xs[] = {0, 3000, 6000, 9000, 12000, 15000};
  const char* elbows[] = {"DE-00", "DE-01", "DE-10", "DE-11", "DE-20", "DE-21"};
  for (int e = 0; e < 6; ++e) {
    corners[elbows[e]] = Corners({xs[e], 4000, 0}, w, h);
    for (P3 c : Corners({xs[e] + 1000, 5000, 0}, {-100, 0, 0}, h)) corners[elbows[e]].push_back(c);
  }
  const double s = 707.10678118654755;
  for (const auto& [name, x] : {std::pair<std::string, double>{"SC-arc", 0.0}, {"SC-square", 3000.0}}) {
    corners[name] = Corners({x, 10000, 0}, w, h);
    for (P3 c : Corners({x + 1000 + s, 10000 + s, 0}, w, h)) corners[name].push_back(c);
  }
  for (const auto& [name, points] : corners) {
    SCOPED_TRACE(name);
    for (P3 p : points)
      EXPECT_TRUE(HasPoint(meshes.at(name), p)) << "no corner (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
  // Round ducts: the half width is the radius.
  struct Round {
    const char* name;
    P3 centre, axis;
    double radius;
  };
  for (const Round& r :
       {Round{"DS-round", {0, 2000, 0}, {1, 0, 0}, 150}, Round{"DH-round", {2000, 8000, 0}, {1, 0, 0}, 200}}) {
    SCOPED_TRACE(r.name);
    const FileMesh& mesh = meshes.at(r.name);
    double widest = 0.0;
    for (size_t i = 0; i < mesh.Points(); ++i) {
      const P3 d = mesh.Point(i) - r.centre;
      widest = std::max(widest, Norm(d - Dot(d, r.axis) * r.axis));
    }
    EXPECT_NEAR(widest, r.radius, 1e-3);
  }

  // Steel: the triangles across the member's length are its two end caps.
  for (const SteelMember& m : SteelMembers(ReadText(Fixture("all-kinds/structure_system.xml")))) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(meshes.count(m.name));
    const FileMesh& mesh = meshes.at(m.name);
    const P3 du = (1.0 / Norm(m.dirU)) * m.dirU;
    const P3 n = (1.0 / Norm(Cross(m.dirU, m.dirV))) * Cross(m.dirU, m.dirV);
    const P3 v = Cross(n, du);
    const P3 u = (m.tSection ? -1.0 : 1.0) * du;
    double section = LoopArea(m.loops[0]);
    for (size_t i = 1; i < m.loops.size(); ++i) section -= LoopArea(m.loops[i]);
    std::map<long, double> caps;  // by the cap's position along the member
    size_t outside = 0;
    for (const std::vector<int>& t : mesh.Polygons()) {
      const P3 a = mesh.Point(t[0]), b = mesh.Point(t[1]), c = mesh.Point(t[2]);
      const P3 g = Cross(b - a, c - a);
      if (std::fabs(Dot(g, n)) < 0.999 * Norm(g)) continue;  // a side face
      const P3 centroid = (1.0 / 3.0) * (a + b + c) - m.ref;
      caps[std::lround(Dot(centroid, n))] += 0.5 * Norm(g);
      if (!InSection(m.loops, Dot(centroid, u), Dot(centroid, v))) ++outside;
    }
    // the T section moved back by its shift along DirU x DirV (the vectors as given)
    const long start = std::lround(-m.shift * Norm(Cross(m.dirU, m.dirV)));
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps.begin()->first, start);
    EXPECT_EQ(caps.rbegin()->first, start + std::lround(m.length));
    for (const auto& [at, area] : caps) EXPECT_NEAR(area, section, 1e-4 * section) << "cap at " << at;
    EXPECT_EQ(outside, 0u) << "cap triangles outside the section";
  }
}

// The sample plant in sceneexport's folder layout is the plant of examples/sample-plant.xml with
// the scanned tank that its "polygon.txt" places: it converts with exit 0, passes every reader,
// and every element of the XML and the tank are nodes of their names.
TEST(SceneExportKinds, SamplePlantFolderHasANodePerElement) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string fbx = (dir.path() / "sample-plant.fbx").string();
  const RunResult run = RunSceneExport(
      {std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant", fbx, "1", "1", "0", "0", "0", "0", "0"}, log);
  ASSERT_EQ(run.status, 0) << run.output;
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict --with-three " + Quote(fbx) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;
  EXPECT_EQ(ShapeFaultsOfRun(fbx, std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant"), "");
  // every element tag of the plant file: an id and a name
  const std::string plant = ReadText(std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml");
  std::vector<std::string> expected;
  for (size_t at = plant.find(" id=\""); at != std::string::npos; at = plant.find(" id=\"", at + 1)) {
    const std::string tag = plant.substr(plant.rfind('<', at), plant.find('>', at) - plant.rfind('<', at));
    expected.push_back(Attribute(tag, "name"));
  }
  EXPECT_EQ(expected.size(), 32u);
  expected.push_back("TK-1 受水槽");
  std::vector<std::string> models = ModelNames(Summary(fbx));
  std::sort(expected.begin(), expected.end());
  std::sort(models.begin(), models.end());
  EXPECT_EQ(models, expected);
}

// Ducts and steel members with values at the edge of what the XML holds (sizes near the largest
// float, zero vectors, a half width beyond the bend, vectors along each other) never cost the
// other elements: the run ends with exit 0, the file passes every reader, the sound duct is in it,
// and every element left out has its record.
TEST(SceneExportKinds, HostileDuctsAndSteelNeverCostTheOthers) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "plant";
  fs::create_directories(folder);
  const char* big = "3e38";
  const std::string ducts =
      std::string(
          R"(<?xml version="1.0" encoding="UTF-8"?><primitiveFile formatVersion="1"><model kind="3"><group number="1" name="G">)") +
      R"(<ductStraight id="1" name="sound" refPoint="0 0 0" axis="1000 0 0" vecW="0 100 0" vecH="0 0 50" rectangular="true"/>)" +
      R"(<ductStraight id="2" name="huge straight" refPoint="0 0 0" axis=")" + big + R"( 0 0" vecW="0 )" + big +
      R"( 0" vecH="0 0 1" rectangular="true"/>)" + R"(<ductStraight id="3" name="huge round" refPoint="0 0 0" axis=")" +
      big + R"( 0 0" vecW="0 )" + big + R"( 0" vecH="0 0 1" rectangular="false"/>)" +
      R"(<ductElbow id="4" name="huge elbow" refPoint="0 0 0" axis1=")" + big + R"( 0 0" axis2="0 )" + big +
      R"( 0" vecW="0 1 0" vecH="0 0 1" rectangular="true" innerShape="0" outerShape="0"/>)" +
      R"(<ductElbow id="5" name="wide elbow" refPoint="0 0 0" axis1="100 0 0" axis2="0 100 0" vecW="0 1e30 0" vecH="0 0 1" rectangular="true" innerShape="1" outerShape="1"/>)" +
      R"(<ductElbow id="6" name="zero elbow" refPoint="0 0 0" axis1="0 0 0" axis2="0 0 0" vecW="0 0 0" vecH="0 0 0" rectangular="false" innerShape="7" outerShape="9"/>)" +
      R"(<ductHopper id="7" name="huge hopper" refPoint="0 0 0" axis="1 0 0" vecDeviation="0 )" + big +
      R"( 0" vecW1="0 )" + big + R"( 0" vecH1="0 0 1" vecW2="0 1 0" vecH2="0 0 1" rectangular="false"/>)" +
      R"(<ductScurve id="8" name="folded S-curve" refPoint="0 0 0" axis1="100 0 0" axis2="-100 1 0" axis3="100 0 0" vecW="0 50 0" vecH="0 0 10" rectangular="true" shape="3"/>)" +
      R"(<ductScurve id="9" name="huge S-curve" refPoint="0 0 0" axis1=")" + big + R"( 0 0" axis2="0 )" + big +
      R"( 0" axis3=")" + big + R"( 0 0" vecW="0 1 0" vecH="0 0 1" rectangular="false" shape="0"/>)" +
      R"(<ductConnection id="10" name="flat connection" refPoint="0 0 0" axis1="0 0 0" axis2="0 0 0" axis3="0 0 0" rectangular="true"/>)" +
      "</group></model></primitiveFile>\n";
  const std::string steel =
      std::string(
          R"(<?xml version="1.0" encoding="UTF-8"?><primitiveFile formatVersion="1"><model kind="2"><group number="1" name="S">)") +
      R"(<steelFlat id="1" name="long flat" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length=")" + big +
      R"(" w="1" t="1"><loop uv="0 0 1 0 1 1 0 1"/></steelFlat>)" +
      R"(<steelFlat id="2" name="folded flat" refPoint="0 0 0" dirU="1 0 0" dirV="1 0 0" length="10" w="1" t="1"><loop uv="0 0 1 0 1 1 0 1"/></steelFlat>)" +
      R"(<steelCustom id="3" name="crossing loops" refPoint="0 0 0" dirU="0 0 1" dirV="0 1 0" length="10"><loop uv="0 0 10 10 10 0 0 10"/><loop uv="5 5 20 5 20 20"/><loop uv="1 1 1 1 1 1"/></steelCustom>)" +
      R"(<steelTSection id="4" name="huge T" refPoint="0 0 0" dirU="1 0 0" dirV="0 1 0" length="10" b="1" h="1" t1="1" t2="1" tSectionShift=")" +
      big + R"("><loop uv="0 0 1 0 1 1"/></steelTSection>)" +
      // long vectors: the shift moves the points by 1e10 |DirU x DirV| = 1e310, infinite
      R"(<steelTSection id="5" name="far T" refPoint="0 0 0" dirU="1e150 0 0" dirV="0 1e150 0" length="10" b="1" h="1" t1="1" t2="1" tSectionShift="1e10"><loop uv="0 0 1 0 1 1"/></steelTSection>)" +
      "</group></model></primitiveFile>\n";
  std::ofstream(folder / "duct_system.xml") << ducts;
  std::ofstream(folder / "structure_system.xml") << steel;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string fbx = (dir.path() / "hostile.fbx").string();
  const RunResult run = RunSceneExport({folder.string(), fbx, "0", "1", "1", "0", "0", "0", "0"}, log);
  ASSERT_EQ(run.status, 0) << run.output;
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict --with-three " + Quote(fbx) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  // every node has the shape of its kind (the degenerate ones are empty)
  EXPECT_EQ(ShapeFaultsOfRun(fbx, folder.string()), "");
  const std::vector<std::string> models = ModelNames(Summary(fbx));
  EXPECT_NE(std::find(models.begin(), models.end(), "sound"), models.end());
  const std::string text = ReadText(log);
  for (const char* name :
       {"huge straight", "huge round", "huge elbow", "wide elbow", "zero elbow", "huge hopper", "huge S-curve",
        "flat connection", "long flat", "folded flat", "crossing loops", "huge T", "far T", "folded S-curve"}) {
    SCOPED_TRACE(name);
    const bool written = std::find(models.begin(), models.end(), name) != models.end();
    const bool recorded = text.find("element \"" + std::string(name) + "\"") != std::string::npos;
    EXPECT_TRUE(written || recorded) << "neither in the scene nor in the log";
  }
}
