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
      {"Pipe", 2 * 37, 72, [](P3 p) { return RingError(p, {100, 200, 300}, kZ, 50, true); },
       [](P3 p) { return std::vector<P3>{OnAxis(p, {100, 200, 300}, kZ)}; }},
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
       [](P3) { return std::vector<P3>{P3{0, 500, 0} + 9.0 * P3{0.6, 0.8, 0}, P3{0, 500, 0} + 41.0 * P3{0.6, 0.8, 0}}; }},
      {"Elbow", 18 * 2 * 37, 18 * 72,
       [](P3 p) { return TorusError(p, {1000, 106.06601717798213, 106.06601717798213}, {0, -1, 1}, 150, 57.15); },
       [](P3 p) {
         const P3 centre{1000, 106.06601717798213, 106.06601717798213}, n = Unit({0, -1, 1});
         const P3 d = p - centre, inPlane = d - Dot(d, n) * n;
         return std::vector<P3>{centre + (150 / Norm(inPlane)) * inPlane};
       }},
      {"Tee", 2 * 2 * 37, 2 * 72,
       [](P3 p) { return std::min(RingError(p, {2000, 0, 0}, kX, 30, true), RingError(p, {2000, 0, 0}, kY, 57.15, true)); },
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
       [](P3) { return std::vector<P3>{{3050, 100, 150}}; }},
      // eccentric: the far ring moved by the deviation (0, 0, -1) times (57.15 - 44.45)
      {"Reducer", 2 * 37, 72,
       [](P3 p) {
         return std::min(RingError(p, {4000, 0, 0}, kY, 57.15), RingError(p, {4000, 120, -12.7}, kY, 44.45));
       },
       [](P3 p) { return std::vector<P3>{p.y < 60 ? P3{4000, 0, 0} : P3{4000, 120, -12.7}}; }},
      // three cones with the apex at the valve centre (5115, 0, 0): a triangle per ring segment, the base as a fan
      {"Valve", 3 * (36 * 3 + 38), 3 * (36 + 36),
       [](P3 p) {
         const P3 apex{5115, 0, 0};
         return std::min({PointError(p, apex, 57.15), RingError(p, {5000, 0, 0}, kX, 57.15),
                          PointError(p, {5000, 0, 0}, 57.15), RingError(p, {5230, 0, 0}, kX, 57.15),
                          PointError(p, {5230, 0, 0}, 57.15), RingError(p, {5115, 0, 320}, kZ, 100),
                          PointError(p, {5115, 0, 320}, 100)});
       },
       [](P3) { return std::vector<P3>{{5057, 0, 0}, {5172, 0, 0}, {5115, 0, 160}}; }},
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
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict " + Quote(binary) + " " + Quote(ascii) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("has no draw points"), std::string::npos) << text;
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;

  const nlohmann::json summary = Summary(binary);
  std::vector<std::string> names = {"Pipe", "Flange", "Elbow", "Tee", "Box", "Reducer", "Valve", "Mark"};
  EXPECT_EQ(ModelNames(summary), names);
  for (const auto& m : summary["models"]) EXPECT_EQ(m["geometry"]["name"], "mesh");

  const std::map<std::string, FileMesh> meshes = MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(binary)).output);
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

// The same elements converted by bimexport, faceted and swept, have the boxes of the FBX nodes
// within the chord error of the coarser tessellation.
TEST(SceneExportKinds, BoundingBoxesAgreeWithBimexport) {
  ScopedTempDir dir;
  const std::string fbx = (dir.path() / "kinds.fbx").string();
  ASSERT_TRUE(ConvertKinds(Fixture("pipe-kinds"), fbx, "1"));
  const std::map<std::string, FileMesh> meshes = MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(fbx)).output);

  struct Form {
    const char* name;
    const char* facet;
    std::vector<std::string> kinds;
  };
  const Form forms[] = {
      {"faceted", "1", {"Pipe", "Flange", "Elbow", "Tee", "Box", "Reducer", "Valve"}},
      {"swept", "0", {"Pipe", "Flange", "Elbow", "Tee", "Box"}},
  };
  // the largest radius of each element: rings of 16 (faceted) or 15 (web-ifc's swept circles)
  // points lie within r (1 - cos(pi / 15)) of the round surface; bends of 8 steps within
  // (R + r) (1 - cos(theta / 16))
  const std::map<std::string, double> chord = {
      {"Pipe", 50 * 0.0219}, {"Flange", 105 * 0.0219}, {"Elbow", 57.15 * 0.0219 + 207.15 * 0.0049},
      {"Tee", 57.15 * 0.0219}, {"Box", 0.0}, {"Reducer", 57.15 * 0.0219}, {"Valve", 100 * 0.0219}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string ifc = (dir.path() / (std::string(form.name) + ".ifc")).string();
    const RunResult run = scenetest::Run("cd " + Quote(dir.path().string()) + " && env XDG_CONFIG_HOME=" +
                                         Quote(dir.path().string()) + " CVN_IFC_PRIORITIZE_FACET_PIPE=" + form.facet +
                                         " " + Quote(std::string(VARNOX_BIN_DIR) + "/bimexport") + " " +
                                         Quote(Fixture("pipe-kinds/piping_system.xml")) + " " + Quote(ifc));
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json dump =
        ParseJson(scenetest::Run(Quote(std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump") + " " + Quote(ifc) + " --json").output);
    ASSERT_TRUE(dump.contains("products"));
    std::map<std::string, nlohmann::json> products;
    for (const auto& [id, product] : dump["products"].items()) products[product["name"].get<std::string>()] = product;
    for (const std::string& kind : form.kinds) {
      SCOPED_TRACE(kind);
      ASSERT_TRUE(products.count(kind)) << "web-ifc shows no " << kind;
      const Box3 box = BoxOf(meshes.at(kind));
      const double tolerance = chord.at(kind) + 1e-3;
      const double mine[2][3] = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
      for (int side = 0; side < 2; ++side)
        for (int axis = 0; axis < 3; ++axis)
          EXPECT_NEAR(mine[side][axis], products[kind][side == 0 ? "min" : "max"][axis].get<double>(), tolerance)
              << (side == 0 ? "min " : "max ") << "xyz"[axis];
    }
  }
}
