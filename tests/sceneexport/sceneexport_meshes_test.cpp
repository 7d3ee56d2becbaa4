// Whole runs of sceneexport on folders of mesh files (".tmsh_vx", written byte by byte by the
// fixture writer, not by the kernel) and their placement list "polygon.txt"; the FBX files are
// read back by fbx-check, fbx-summary and fbxdump.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

const std::string kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

void WriteBytes(const fs::path& path, const mesh_fixture::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A "polygon.txt" record.
std::string Record(const std::string& file, const std::string& name, const std::string& matrix = kIdentity,
                   const std::string& color = "255 0 0 255") {
  return "FILE=" + file + "\nMATRIX=" + matrix + "\nCOLOR=" + color + "\nNAME=" + name + "\n";
}

// The run with the conversion log and standard error beside the output; at most two minutes.
RunResult RunFolder(const fs::path& folder, const fs::path& out, const std::vector<std::string>& more = {}) {
  std::string command = "timeout 120 env SCENEEXPORT_CONVERT_LOG=" + Quote(out.string() + ".log") + " " +
                        Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " + Quote(folder.string()) + " " +
                        Quote(out.string());
  for (const std::string& a : more) command += " " + Quote(a);
  return scenetest::Run(command + " 2>" + Quote(out.string() + ".err"));
}

RunResult Check(const std::string& files, const std::string& options = "--strict --no-blender --with-three") {
  return scenetest::Run(Tool("fbx-check") + " " + options + " " + files + " 2>&1");
}

// The triangles of a mesh as lists of corner points, in polygon order.
std::vector<std::vector<double>> TrianglePoints(const FileMesh& mesh) {
  std::vector<std::vector<double>> triangles;
  for (const std::vector<int>& corners : mesh.Polygons()) {
    std::vector<double> t;
    for (int c : corners) {
      const P3 p = mesh.Point(static_cast<size_t>(c));
      t.insert(t.end(), {p.x, p.y, p.z});
    }
    triangles.push_back(t);
  }
  return triangles;
}

// The one-triangle mesh with a deleted (free) vertex at local index 1: the live vertices are
// locals 0, 2 and 3, so dense numbering must close the gap.
mesh_fixture::Mesh OneTriangleWithADeletedVertex() {
  mesh_fixture::Mesh m = mesh_fixture::OneTriangle();
  mesh_fixture::Section& s = m.sections[0];
  s.vertices.insert(s.vertices.begin() + 1, mesh_fixture::Vertex(0, -30002, {9, 9, 9}));
  s.edges = {{0, -30001, {2, 3}}, {0, -30001, {3, 0}}, {0, -30001, {2, 0}}};
  s.triangles = {{{0, 1, 2}, {2, 3, 0}}};
  return m;
}

}  // namespace

// The one-triangle file "a.tmsh_vx" placed by its record: node "Tank" with the mesh "mesh", the
// points by the axis rule and moved by a translation in MATRIX, the corners as FBX writes them
// (the last negated), one colour by polygon vertex through an index.
TEST(SceneExportMeshes, MeshFilesBecomePlacedColouredNodes) {
  struct Case {
    const char* name;
    const char* axis;
    const char* binary;
    std::string matrix;
    std::vector<double> points;
  };
  const std::string moved = "1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1";
  const Case cases[] = {
      {"identity, axis flag 1", "1", "0", kIdentity, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"identity, axis flag 0", "0", "0", kIdentity, {0, 0, 0, 1, 0, 0, 0, 0, -1}},
      {"translation, axis flag 1", "1", "0", moved, {10, 20, 30, 11, 20, 30, 10, 21, 30}},
      {"translation, axis flag 0, binary", "0", "1", moved, {10, 30, -20, 11, 30, -20, 10, 30, -21}},
      // the worked example of docs/sceneexport.md: 90 degrees about z, then moved by (100, 200, 300)
      {"rotation and translation, axis flag 0",
       "0",
       "0",
       "0 -1 0 100 1 0 0 200 0 0 1 300 0 0 0 1",
       {100, 300, -200, 100, 300, -201, 99, 300, -200}},
  };
  ScopedTempDir dir;
  std::vector<std::string> outs;
  std::string files;
  for (const Case& c : cases) {
    const fs::path folder = dir.path() / std::to_string(outs.size());
    fs::create_directory(folder);
    WriteBytes(folder / "a.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
    std::ofstream(folder / "polygon.txt") << Record("a.tmsh_vx", "Tank", c.matrix);
    outs.push_back((folder / "out.fbx").string());
    const RunResult run = RunFolder(folder, outs.back(), {"0", c.binary, c.axis, "0"});
    ASSERT_EQ(run.status, 0) << c.name << "\n" << ReadText(outs.back() + ".log");
    files += " " + Quote(outs.back());
  }
  // Blender reads the binary file when it is installed.
  const RunResult check = Check(files, "--strict --with-three");
  EXPECT_EQ(check.status, 0) << check.output;
  ForEachFile(Tool("fbxdump.py") + " --full", outs, ".dump");
  const std::vector<nlohmann::json> summaries = Summaries(outs);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const nlohmann::json& s = summaries[k];
    ASSERT_EQ(ModelNames(s), std::vector<std::string>{"Tank"});
    const nlohmann::json& geometry = s["models"][0]["geometry"];
    EXPECT_EQ(geometry["name"], "mesh");
    ASSERT_EQ(geometry["vertex_colors"].size(), 1u);
    EXPECT_EQ(geometry["vertex_colors"][0]["mapping"], "ByPolygonVertex");
    EXPECT_EQ(geometry["vertex_colors"][0]["reference"], "IndexToDirect");
    EXPECT_EQ(geometry["normals"].size(), 0u);
    EXPECT_EQ(s["models"][0]["materials"].size(), 0u);
    const std::string dump = ReadText(outs[k] + ".dump");
    EXPECT_EQ(FirstArray(dump, "Vertices"), c.points);
    EXPECT_EQ(FirstArray(dump, "PolygonVertexIndex"), (std::vector<double>{1, 2, -1}));
    EXPECT_EQ(FirstArray(dump, "Colors"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(FirstArray(dump, "ColorIndex"), (std::vector<double>{0, 0, 0}));
  }
}

// Versions 1 to 3 are read (one, several and split sections, rings of merged vertices, double
// coordinates), 0 and 4 are skipped with their record; deleted vertices leave no gap in the
// numbering; a file without record, and one whose record does not match it exactly, give the
// start record and an error record and no node; an empty NAME makes "child"; a file name that is
// not UTF-8 is matched byte for byte, and its node name is made valid UTF-8.
TEST(SceneExportMeshes, VersionsRecordsAndDenseNumbering) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "plant";
  fs::create_directory(folder);
  mesh_fixture::Bytes v0 = mesh_fixture::File(1, mesh_fixture::OneTriangle()), v4 = v0;
  v0[0] = 0;
  v4[0] = 4;
  WriteBytes(folder / "v0.tmsh_vx", v0);
  WriteBytes(folder / "v1.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  WriteBytes(folder / "v2.tmsh_vx", mesh_fixture::File(2, mesh_fixture::SplitTree()));
  WriteBytes(folder / "v3.tmsh_vx", mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()));
  WriteBytes(folder / "v4.tmsh_vx", v4);
  WriteBytes(folder / "deleted.tmsh_vx", mesh_fixture::File(2, OneTriangleWithADeletedVertex()));
  WriteBytes(folder / "unnamed.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  WriteBytes(folder / "unplaced.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  WriteBytes(folder / "spaced.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  WriteBytes(folder / "caf\xe9.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));  // a Latin-1 name
  std::ofstream(folder / "polygon.txt") << Record("v0.tmsh_vx", "V0") << Record("v1.tmsh_vx", "V1")
                                        << Record("v2.tmsh_vx", "V2") << Record("v3.tmsh_vx", "V3")
                                        << Record("v4.tmsh_vx", "V4") << Record("deleted.tmsh_vx", "Deleted")
                                        << Record("unnamed.tmsh_vx", "") << Record("v1.tmsh_vx", "Second record of v1")
                                        << Record("caf\xe9.tmsh_vx", "Caf\xe9 \xe6\xb0\xb4")  // same bytes as the name
                                        << "FILE = spaced.tmsh_vx\nNAME=Spaced\n";  // a key with blanks: no FILE line
  const fs::path out = dir.path() / "out.fbx";
  ASSERT_EQ(RunFolder(folder, out, {"0", "0", "1", "0"}).status, 0);
  const RunResult check = Check(Quote(out.string()));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(ShapeFaultsOfRun(out.string(), folder.string()), "");
  const std::vector<std::string> names = ModelNames(Summary(out.string()));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"V1", "V2", "V3", "Deleted", "child", "Caf\uFFFD \u6c34"}));
  EXPECT_EQ(names.size(), 6u);
  const std::map<std::string, FileMesh> meshes =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(out.string())).output);
  const std::vector<std::vector<double>> oneTriangle = {{1, 0, 0, 0, 1, 0, 0, 0, 0}};  // corners: locals 1, 2, 0
  struct Expected {
    const char* model;
    size_t points;
    std::vector<std::vector<double>> triangles;  // corner points in corner order
  };
  const Expected expected[] = {
      {"V1", 3, oneTriangle},
      {"Deleted", 3, oneTriangle},
      {"child", 3, oneTriangle},
      {"V2",
       12,
       {{0, 0, 0, 1, 0, 0, 0, 1, 2},
        {2, 0, 0, 3, 0, 0, 2, 1, 2},
        {4, 0, 0, 5, 0, 0, 4, 1, 2},
        {6, 0, 0, 7, 0, 0, 6, 1, 2}}},
      // section 1's first vertex is merged into section 0's second: corners go to the representative
      {"V3", 6, {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, -1, 0}, {1, 0, 0, 0, 0, 1, 1, 0, 1}}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.model);
    ASSERT_EQ(meshes.count(e.model), 1u);
    const FileMesh& mesh = meshes.at(e.model);
    EXPECT_EQ(mesh.Points(), e.points);
    std::vector<std::vector<double>> triangles = TrianglePoints(mesh), want = e.triangles;
    std::sort(triangles.begin(), triangles.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(triangles, want);
  }
  EXPECT_EQ(meshes.at("Deleted").polygonIndex, (std::vector<int>{1, 2, -1}));
  const std::string log = ReadText(out.string() + ".log");
  for (const char* skipped :
       {"v0.tmsh_vx: mesh file not read: version 0: ", "v4.tmsh_vx: mesh file not read: version 4: "})
    EXPECT_NE(log.find(std::string("/") + skipped + "An unsupported version of the file has been specified."),
              std::string::npos)
        << skipped << "\n"
        << log;
  for (const char* unplaced : {"unplaced.tmsh_vx", "spaced.tmsh_vx"}) {
    SCOPED_TRACE(unplaced);
    const size_t at = log.find(std::string("mesh file \"") + unplaced + "\" has no record in \"polygon.txt\"");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t start = log.rfind("/AddPolygonToScene/ start.", at);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(log.find("/AddPolygonToScene/ end.", start), log.find("/AddPolygonToScene/ end.", at));
    EXPECT_NE(log.find("[ERROR]   : File=(", at), std::string::npos);
  }
}

// Every hostile mesh file of the mesh reader's own tests, every cut of a sound file, a named pipe,
// a link to a device and a placement that no number can hold: each is skipped with a record naming
// it, and the sound file beside them is converted (exit 0, the checker passes).
TEST(SceneExportMeshes, HostileMeshFilesAreSkippedWhileTheRestConverts_HostileMeshGuard) {
  ScopedTempDir dir;
  const fs::path folder = dir.path() / "plant";
  fs::create_directory(folder);
  std::ostringstream placements;
  std::vector<std::pair<std::string, std::string>> skipped;  // file, reason
  const auto add = [&](const std::string& file, const mesh_fixture::Bytes& bytes, const std::string& reason) {
    WriteBytes(folder / file, bytes);
    placements << Record(file, file);
    skipped.emplace_back(file, reason);
  };
  int n = 0;
  std::vector<mesh_fixture::HostileFile> hostile = mesh_fixture::HostileBodies();
  for (mesh_fixture::HostileFile& f : mesh_fixture::TreeDamages()) hostile.push_back(f);
  for (const mesh_fixture::HostileFile& f : hostile)
    add("hostile" + std::to_string(n++) + ".tmsh_vx", f.bytes,
        "mesh file not read: the mesh data are cut short or damaged");
  const mesh_fixture::Bytes whole = mesh_fixture::File(3, mesh_fixture::OneTriangle());
  for (size_t cut = 0; cut < whole.size(); ++cut)
    add("cut" + std::to_string(cut) + ".tmsh_vx",
        mesh_fixture::Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
        "mesh file not read: the mesh data are cut short or damaged (archive error endOfFile)");
  ASSERT_EQ(::mkfifo((folder / "fifo.tmsh_vx").c_str(), 0600), 0);
  placements << Record("fifo.tmsh_vx", "fifo");
  skipped.emplace_back("fifo.tmsh_vx", "mesh file not read: not a regular file");
  fs::create_symlink("/dev/zero", folder / "zero.tmsh_vx");
  placements << Record("zero.tmsh_vx", "zero");
  skipped.emplace_back("zero.tmsh_vx", "mesh file not read: not a regular file");
  WriteBytes(folder / "far.tmsh_vx", whole);
  placements << Record("far.tmsh_vx", "far", "1e999 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  WriteBytes(folder / "sound.tmsh_vx", whole);
  placements << Record("sound.tmsh_vx", "Sound");
  std::ofstream(folder / "polygon.txt") << placements.str();

  const fs::path out = dir.path() / "out.fbx";
  const RunResult run = RunFolder(folder, out, {"0", "1"});
  ASSERT_EQ(run.status, 0) << "124: the run blocked\n" << ReadText(out.string() + ".log");
  const RunResult check = Check(Quote(out.string()), "--strict --with-three");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(ModelNames(Summary(out.string())), std::vector<std::string>{"Sound"});
  const std::string log = ReadText(out.string() + ".log"), err = ReadText(out.string() + ".err");
  for (const auto& [file, reason] : skipped) {
    SCOPED_TRACE(file);
    const std::string record = (folder / file).string() + ": " + reason;
    EXPECT_NE(log.find(record), std::string::npos) << log;
    EXPECT_NE(err.find("sceneexport: " + record), std::string::npos);
  }
  EXPECT_NE(log.find("mesh file \"far.tmsh_vx\" has a point that is not a finite number after its placement"),
            std::string::npos)
      << log;
}

// A mesh file below 65,536 vertex and triangle records is walked on the calling thread, one of
// more (three tanks in three sections, a file of some 3 MB, more than the 1 MiB read buffer) on
// all threads: either way, at 1 and at 8 threads, the node's control points are the file's
// vertices in walking order (sections in order, slots in order) and its corners the triangles'
// slots numbered from their section's first point, the last one of each negated.
TEST(SceneExportMeshes, MeshFilesOnEitherSideOfTheThreadsThresholdAtOneAndEightThreads) {
  struct Row {
    const char* name;
    size_t tanks;
    int around, up;
  } rows[] = {{"one small tank: on the calling thread", 1, 32, 6}, {"three large tanks: on all threads", 3, 96, 96}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    mesh_fixture::Mesh m;
    m.rootBits = 2;
    m.sections.resize(4);
    for (size_t k = 0; k < row.tanks; ++k)
      mesh_fixture::TankSection(m, k, 1200.0f, 2500.0f, row.around, row.up, 3000.0f * static_cast<float>(k));
    std::vector<double> vertices, corners;
    for (const mesh_fixture::Section& section : m.sections) {
      const auto first = static_cast<double>(vertices.size() / 3);
      for (const mesh_fixture::Vertex& v : section.vertices)
        vertices.insert(vertices.end(), v.xyz.begin(), v.xyz.end());
      for (const mesh_fixture::Triangle& t : section.triangles)
        corners.insert(corners.end(), {first + (t.slots[0] & 0xFFFF), first + t.slots[1], -(first + t.slots[2]) - 1});
    }
    ScopedTempDir dir;
    const fs::path folder = dir.path() / "plant";
    fs::create_directory(folder);
    WriteBytes(folder / "tanks.tmsh_vx", mesh_fixture::File(1, m));
    std::ofstream(folder / "polygon.txt") << Record("tanks.tmsh_vx", "Tanks");
    for (const char* threads : {"1", "8"}) {
      SCOPED_TRACE(std::string(threads) + " threads");
      const varnox::testing::ScopedEnv count("OMP_NUM_THREADS", threads);
      const fs::path out = dir.path() / (std::string(threads) + ".fbx");
      ASSERT_EQ(RunFolder(folder, out, {"0", "1", "1", "0"}).status, 0) << ReadText(out.string() + ".log");
      const std::string dump = scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(out.string())).output;
      EXPECT_EQ(FirstArray(dump, "Vertices"), vertices);
      EXPECT_EQ(FirstArray(dump, "PolygonVertexIndex"), corners);
    }
  }
}

// The sample plant folder of examples/: its tank is the fixture writer's output
// (VARNOX_WRITE_MESH_FIXTURES=1 writes it again) and the whole folder becomes one scene with the
// pipe run and the placed, coloured tank.
TEST(SceneExportMeshes, SamplePlantFolderConverts) {
  const fs::path folder = fs::path(VARNOX_SOURCE_ROOT) / "examples" / "sample-plant";
  const mesh_fixture::Bytes tank = mesh_fixture::File(2, mesh_fixture::Tank(1200.0f, 2500.0f, 32, 6));
  if (std::getenv("VARNOX_WRITE_MESH_FIXTURES") != nullptr) WriteBytes(folder / "tank.tmsh_vx", tank);
  const std::string stored = ReadText((folder / "tank.tmsh_vx").string());
  EXPECT_EQ(mesh_fixture::Bytes(stored.begin(), stored.end()), tank);
  ScopedTempDir dir;
  const fs::path out = dir.path() / "sample-plant.fbx";
  ASSERT_EQ(RunFolder(folder, out, {"0", "1", "0", "1"}).status, 0) << ReadText(out.string() + ".log");
  const RunResult check = Check(Quote(out.string()));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(ShapeFaultsOfRun(out.string(), folder.string()), "");
  const std::vector<std::string> names = ModelNames(Summary(out.string()));
  EXPECT_NE(std::find(names.begin(), names.end(), "P-101"), names.end());
  ASSERT_NE(std::find(names.begin(), names.end(), "TK-1 受水槽"), names.end());
  const FileMesh wall =
      MeshesOfDump(scenetest::Run(Tool("fbxdump.py") + " --full " + Quote(out.string())).output).at("TK-1 受水槽");
  EXPECT_EQ(wall.Points(), 32u * 7u);
  EXPECT_EQ(wall.Polygons().size(), 2u * 32u * 6u);
  // metres, y up: the tank stands at (8, 2) on the floor, 2.5 m high
  const Box3 box = BoxOf(wall);
  EXPECT_NEAR(box.min.x, 6.8, 1e-6);
  EXPECT_NEAR(box.max.x, 9.2, 1e-6);
  EXPECT_NEAR(box.min.y, 0.0, 1e-6);
  EXPECT_NEAR(box.max.y, 2.5, 1e-6);
  EXPECT_NEAR(box.min.z, -3.2, 1e-6);
  EXPECT_NEAR(box.max.z, -0.8, 1e-6);
}

// A listed name is one name: "\" in it is an ordinary byte. A mesh file "A\x.tmsh_vx" beside
// "a.tmsh_vx" leaves "polygon.txt" where it is, so "a.tmsh_vx" is still placed (and the other, which
// has no record, is left out with its record); a folder holding only "old\plane.xml" has no
// primitive XML file, since "old\plane.xml" is not "plane.xml".
TEST(SceneExportMeshes, BackslashInAListedNameIsAByteOfTheName_BackslashNameGuard) {
  ScopedTempDir dir;
  const fs::path meshes = dir.path() / "meshes";
  fs::create_directory(meshes);
  WriteBytes(meshes / "a.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  WriteBytes(meshes / "A\\x.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle()));
  std::ofstream(meshes / "polygon.txt") << Record("a.tmsh_vx", "Tank");
  const fs::path out = dir.path() / "meshes.fbx";
  ASSERT_EQ(RunFolder(meshes, out).status, 0);
  EXPECT_EQ(ModelNames(Summary(out.string())), std::vector<std::string>{"Tank"}) << ReadText(out.string() + ".log");
  EXPECT_EQ(ReadText(out.string() + ".log").find("placement list not read"), std::string::npos);

  const fs::path planes = dir.path() / "planes";
  fs::create_directory(planes);
  fs::copy_file(Fixture("planes/plane.xml"), planes / "old\\plane.xml");
  const fs::path planesOut = dir.path() / "planes.fbx";
  ASSERT_EQ(RunFolder(planes, planesOut).status, 0);
  EXPECT_EQ(ModelNames(Summary(planesOut.string())), std::vector<std::string>{});
  // the same file under its own name is read
  fs::copy_file(Fixture("planes/plane.xml"), planes / "plane.xml");
  ASSERT_EQ(RunFolder(planes, planesOut).status, 0);
  EXPECT_FALSE(ModelNames(Summary(planesOut.string())).empty());
}

// What the folder holds that the scene leaves out is named by a warning in the log and on
// standard error, and the rest converts (exit 0): a mesh file that "polygon.txt" places and the
// folder does not hold as a mesh file (never copied, misspelt, a folder of that name, a file of
// another kind), once however many records place it, and a folder without any input file. A
// folder without any mesh file has its placement list read for this alone.
TEST(SceneExportMeshes, WhatTheFolderLeavesOutIsNamed) {
  const std::string kNoInput =
      ": holds no primitive XML file (structure_system.xml, piping_system.xml, duct_system.xml, plane.xml) and no "
      "mesh file (.tmsh_vx); the scene is empty";
  const auto lacking = [](const std::string& file) {
    return "/polygon.txt: places mesh file \"" + file + "\", which the folder does not hold; nothing is drawn for it";
  };
  struct Row {
    const char* name;
    std::vector<std::string> files;     // mesh files get a mesh, "plane.xml" the fixture, a name
                                        // ending in "/" is a folder, others get text
    std::vector<std::string> placed;    // FILE of the records of "polygon.txt" ("polygon.txt" is
                                        // written when there is one)
    std::vector<std::string> warnings;  // after the folder's path
  };
  const Row rows[] = {
      {"one placed file missing", {"a.tmsh_vx"}, {"a.tmsh_vx", "gone.tmsh_vx"}, {lacking("gone.tmsh_vx")}},
      {"no mesh file",
       {"plane.xml"},
       {"gone.tmsh_vx", "tank.tmsh_vx"},
       {lacking("gone.tmsh_vx"), lacking("tank.tmsh_vx")}},
      {"placed twice", {"a.tmsh_vx"}, {"gone.tmsh_vx", "a.tmsh_vx", "gone.tmsh_vx"}, {lacking("gone.tmsh_vx")}},
      {"another kind of file", {"a.tmsh_vx", "a.tmsh_vx.bak"}, {"a.tmsh_vx.bak"}, {lacking("a.tmsh_vx.bak")}},
      {"a folder of the name",
       {"a.tmsh_vx", "sub.tmsh_vx/"},
       {"a.tmsh_vx", "sub.tmsh_vx"},
       {"/sub.tmsh_vx: is a folder, not a file; it is passed over", lacking("sub.tmsh_vx")}},
      {"every placed file there", {"a.tmsh_vx", "b.tmsh_vx"}, {"b.tmsh_vx", "a.tmsh_vx"}, {}},
      {"an empty folder", {}, {}, {kNoInput}},
      {"names that are not the input files'", {"Plane.xml", "piping.xml", "a.TMSH_VX", "plane.xml.d/"}, {}, {kNoInput}},
      {"only a placement list", {}, {"gone.tmsh_vx"}, {kNoInput, lacking("gone.tmsh_vx")}},
      {"a primitive XML file alone", {"plane.xml"}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path folder = dir.path() / "plant";
    fs::create_directories(folder);
    for (const std::string& file : row.files) {
      if (file.back() == '/')
        fs::create_directory(folder / file);
      else if (file == "plane.xml")
        fs::copy_file(Fixture("planes/plane.xml"), folder / file);
      else if (fs::path(file).extension() == ".tmsh_vx")
        WriteBytes(folder / file, mesh_fixture::File(1, mesh_fixture::OneTriangle()));
      else
        std::ofstream(folder / file) << "text\n";
    }
    std::string placements;
    for (const std::string& file : row.placed) placements += Record(file, "Node of " + file);
    if (!row.placed.empty()) std::ofstream(folder / "polygon.txt") << placements;
    const fs::path out = dir.path() / "out.fbx";
    ASSERT_EQ(RunFolder(folder, out).status, 0);
    const std::string log = ReadText(out.string() + ".log"), err = ReadText(out.string() + ".err");
    size_t warnings = 0;
    for (size_t at = log.find("[WARNING]"); at != std::string::npos; at = log.find("[WARNING]", at + 1)) ++warnings;
    EXPECT_EQ(warnings, row.warnings.size()) << log;
    for (const std::string& warning : row.warnings) {
      const std::string record = folder.string() + warning;
      EXPECT_NE(log.find("[WARNING] : " + record), std::string::npos) << log;
      EXPECT_NE(err.find("sceneexport: " + record + "\n"), std::string::npos) << err;
    }
  }
}
