/*
 * Exercises the FBX exporter end to end: scenes are built in memory, written to a temporary
 * folder, and the results are read back as bytes or through the external fbx-check and fbx-summary
 * scripts. The FbxExportedFiles suite writes one shared set of files before its first test, and
 * its tests then only read them. The other tests build their own scene, mostly a SmallScene, then
 * damage it, destroy parts of it or limit the disk space, and look at the status text and at what
 * is left in the folder. ExportScene is the common path to the writer and reports success as an
 * empty string. Writer indexes matter throughout: 0 is the binary writer and 1 the ASCII one, an
 * order that the registry test pins down.
 */
#include "platform/fbx/fbxexporter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "fbxscenecases.h"
#include "platform/fbx/fbxsdk.h"
#include "platform/fbx/writer/fbxfileversions.h"

using namespace fbxsdk;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// A 2 x 2 RGB PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                              0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd,
                              0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
                              0xcf, 0xc0, 0x00, 0x44, 0x60, 0xe2, 0x3f, 0x03, 0x00, 0x1d, 0xf0, 0x03, 0xfd, 0xa0, 0x33,
                              0x09, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Property path of the switch that puts texture files inside the FBX file. The suite set-up turns
// it on or off for each scene case.
const char* const kEmbedded = "Export|AdvOptGrp|Fbx|EMBEDDED";

// `status` is the exit code, or -1 if the command could not be started or did not exit by itself,
// for example when a signal ended it. `output` mixes standard output and standard error.
struct CommandResult {
  int status;
  std::string output;
};

// Runs the text through the shell. The appended redirection binds to the last simple command of
// the text, so in "a; b" the errors of `a` would not be captured.
CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The pipe has been read to its end by now. Closing it earlier could kill a command that is
  // still printing with SIGPIPE and turn a good run into status -1.
  const int status = pclose(pipe);
  // pclose returns a wait status and not the exit code, so it has to be taken apart before it can
  // be compared with 0 or another code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Debian's own python starts ten times faster than a version manager's shim.
std::string Tool(const char* name) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // VARNOX_TOOLS has to come from the build as the path of the tools folder. The result ends with
  // the script name, so callers append arguments that start with a space.
  return python + " " + std::string(VARNOX_TOOLS) + "/fbx-check/" + name;
}

// Creates a new, uniquely named folder under TMPDIR, or under /tmp when that variable is unset or
// empty. The caller removes it. An empty path means that it could not be created.
fs::path MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fbxtest.XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why it gets the string's own buffer
  // and why `pattern` holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, so comparing
// the result with known content also detects a missing file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the direct entries, without their folder. They are sorted because directory iteration
// has no defined order and the tests compare whole lists.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// `format` indexes the writer table without a range check, so it has to be between 0 and the
// writer count minus 1; -1 is not allowed here, although Initialize is called with it elsewhere.
bool IsBinaryWriter(int format) {
  return detail::Writers()[static_cast<size_t>(format)].form == detail::FileForm::Binary;
}

// Writes `scene` with one writer and version; the status text on failure.
std::string ExportScene(FbxManager& manager, FbxScene* scene, const fs::path& path, int format,
                        const char* version = "FBX202000") {
  // A new exporter for each call, so no status or version setting carries over from an earlier
  // export.
  FbxExporter* exporter = FbxExporter::Create(&manager, "");
  std::string error;
  // The three steps have to run in this order, and the first that fails stops the chain, so the
  // status read below belongs to that step.
  if (!exporter->Initialize(path.c_str(), format, manager.GetIOSettings()) ||
      !exporter->SetFileExportVersion(version, FbxSceneRenamer::eNone) || !exporter->Export(scene)) {
    error = exporter->GetStatus().GetErrorString();
    // Callers take an empty string for success, so a failure that left no text needs one of its
    // own or it would pass unnoticed.
    if (error.empty()) error = "failed without a status text";
  }
  // The error text was copied into `error` first, since the status is reached through the exporter
  // that goes away here.
  exporter->Destroy();
  return error;
}

// Every scene case written by every writer of the registry in every version text.
class FbxExportedFiles : public ::testing::Test {
protected:
  // One exported file and what it was made from. `scene` points into the list that SceneCases()
  // hands out, so that list has to stay alive until the last test of the suite has run.
  struct Written {
    const fbxtest::SceneCase* scene;
    bool binary;
    int fileVersion;
    fs::path path;
  };

  // Runs once before the first test of the suite, since writing the full product of cases, writers
  // and versions for each test would repeat the same work. Each scene is built once and exported
  // many times, so an export that changed its scene would show up in the later files.
  static void SetUpTestSuite() {
    folder_ = MakeTempFolder();
    fs::create_directories(folder_ / "textures");
    fs::create_directories(folder_ / "out");
    texture_ = (folder_ / "textures" / "checker.png").string();
    // The temporary stream is closed at the end of this statement, so the picture is complete on
    // disk before a scene refers to it.
    std::ofstream(texture_, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    FbxManager* manager = FbxManager::Create();
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    for (const fbxtest::SceneCase& c : fbxtest::SceneCases()) {
      FbxScene* scene = fbxtest::BuildScene(*manager, c, texture_);
      // The settings object is shared by all cases, so the switch is written for false as well;
      // otherwise one embedding case would make the following ones embed too.
      settings->SetBoolProp(kEmbedded, c.textures == fbxtest::TextureUse::Embedded);
      for (int format = 0; format < registry->GetWriterFormatCount(); ++format) {
        for (const detail::VersionText& version : detail::VersionTexts()) {
          // Case name, file form and version text together keep the paths apart, as in
          // "<case>_bin_FBX202000.fbx". Two cases with the same name would overwrite each other's
          // files.
          const fs::path path =
              folder_ / "out" /
              (std::string(c.name) + (IsBinaryWriter(format) ? "_bin_" : "_ascii_") + version.text + ".fbx");
          const std::string error = ExportScene(*manager, scene, path, format, version.text);
          // Failures are collected instead of stopping at the first, so one run lists each
          // combination that could not be written.
          if (!error.empty()) failures_ += path.string() + ": " + error + "\n";
          written_.push_back({&c, IsBinaryWriter(format), version.fileVersion, path});
        }
      }
    }
    manager->Destroy();
  }

  static void TearDownTestSuite() {
    fs::remove_all(folder_);
    // The list is static and SetUpTestSuite appends to it. Without this, repeating the suite in
    // one process would keep paths from the removed folder.
    written_.clear();
  }

  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads files from an
  // incomplete export and the message lists what failed.
  void SetUp() override { ASSERT_EQ(failures_, ""); }

  // Each path gets a leading space, so the list can be appended straight to a command. The paths
  // are not quoted, so the temporary folder's path must not contain spaces.
  static std::string FileList(bool binaryOnly) {
    std::string list;
    for (const Written& w : written_) {
      if (!binaryOnly || w.binary) list += " " + w.path.string();
    }
    return list;
  }

  static inline fs::path folder_;
  static inline std::string texture_;
  static inline std::vector<Written> written_;
  static inline std::string failures_;
};

TEST_F(FbxExportedFiles, EveryFilePassesFbxCheck) {
  // All files go to one process, which pays the start-up cost once. The tool's whole output
  // becomes the failure message.
  const CommandResult check = RunCommand(Tool("fbx-check") + " --strict --with-three --no-blender" + FileList(false));
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(FbxExportedFiles, SummaryShowsWhatTheSceneHolds) {
  // One fbx-summary per file, eight at a time; each summary goes beside its file.
  const fs::path list = folder_ / "files.txt";
  {
    // The inner block closes the stream, and so flushes the list, before xargs opens it.
    std::ofstream out(list);
    for (const Written& w : written_) out << w.path.string() << "\n";
  }
  // sh -c takes the first word after its script as $0, so "_" fills that place and the path from
  // xargs arrives as $1. If one of the summaries fails, xargs itself ends with a non-zero code,
  // which the assertion below catches.
  const CommandResult run = RunCommand("xargs -P 8 -n 1 sh -c '" + Tool("fbx-summary") +
                                       " --json \"$1\" > \"$1.json\"' _ < " + list.string());
  ASSERT_EQ(run.status, 0) << run.output;
  for (const Written& w : written_) {
    SCOPED_TRACE(w.path.filename().string());
    json summary = json::parse(Slurp(w.path.string() + ".json"));
    // The expectation is computed from the scene case and not from the file. It also takes the
    // texture path, the output folder and the byte size of the picture.
    const json expected = fbxtest::ExpectedSummary(*w.scene, texture_, (folder_ / "out").string(), sizeof kPng);
    EXPECT_EQ(summary["form"], w.binary ? "binary" : "ascii");
    EXPECT_EQ(summary["version"], w.fileVersion);
    EXPECT_EQ(summary["global_settings"], expected["global_settings"]) << summary["global_settings"].dump();
    // Object ids are removed before the comparison, so models, materials and textures are matched
    // by content and order and not by how the writer numbered them.
    for (json& model : summary["models"]) {
      model.erase("id");
      model.erase("parent_id");
    }
    for (json& material : summary["materials"]) material.erase("id");
    for (json& texture : summary["textures"]) {
      for (const char* key : {"id", "video", "video_id"}) texture.erase(key);
    }
    for (const char* key : {"models", "materials", "textures"}) {
      // EXPECT_TRUE on a comparison, with both sides printed as indented JSON, makes a difference
      // easier to find than two values on single lines.
      EXPECT_TRUE(summary[key] == expected[key]) << key << " read back:\n"
                                                 << summary[key].dump(1) << "\nput in:\n"
                                                 << expected[key].dump(1);
    }
    if (w.binary) {
      // The time differs from run to run, so the length of the text is compared and not its value.
      EXPECT_EQ(summary["creation_time"].get<std::string>().size(), 23u);
    }
  }
}

TEST_F(FbxExportedFiles, BinaryFilesOpenInBlender) {
  // `command -v` succeeds only if the shell can find the program, so a machine without Blender
  // skips this test instead of failing it.
  if (RunCommand("command -v blender").status != 0)
    GTEST_SKIP() << "blender is not installed (scripts/setup.d/40-blender.sh installs it)";
  // Blender's importer reads binary FBX but not the ASCII form, hence the list of binary files.
  const CommandResult check = RunCommand(Tool("fbx-check") + " --strict --with-three --with-blender" + FileList(true));
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(FbxExporter, RegistryHoldsTheBinaryAndTheAsciiWriter) {
  FbxManager* manager = FbxManager::Create();
  const FbxIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
  // The row position is the writer index. Other tests in this file pass 0 for binary and 1 for
  // ASCII, so a new writer must not move these two.
  struct Row {
    const char* description;
    detail::FileForm form;
  } rows[] = {{"FBX binary (*.fbx)", detail::FileForm::Binary}, {"FBX ascii (*.fbx)", detail::FileForm::Ascii}};
  ASSERT_EQ(registry.GetWriterFormatCount(), static_cast<int>(std::size(rows)));
  for (int format = 0; format < registry.GetWriterFormatCount(); ++format) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(registry.WriterIsFBX(format));
    EXPECT_STREQ(registry.GetWriterFormatDescription(format), rows[format].description);
    EXPECT_EQ(IsBinaryWriter(format), rows[format].form == detail::FileForm::Binary);
  }
  EXPECT_TRUE(IsBinaryWriter(registry.GetNativeWriterFormat()));
  // The count itself is the first index past the end. This query and the next one with -1 show
  // that out-of-range indexes get a plain "no" or an empty text.
  EXPECT_FALSE(registry.WriterIsFBX(registry.GetWriterFormatCount()));
  EXPECT_STREQ(registry.GetWriterFormatDescription(-1), "");
  manager->Destroy();
}

TEST(FbxExporter, VersionTextsDecideTheFileVersion) {
  struct Row {
    const char* name;
    const char* text;
    // Rejected rows differ from a good text in one respect each: an unsupported number, nothing at
    // all, letter case, or one trailing space. The match therefore has to be exact.
    bool accepted;
  } rows[] = {{"2018", "FBX201800", true},      {"2019", "FBX201900", true}, {"2020", "FBX202000", true},
              {"older", "FBX201600", false},    {"empty", "", false},        {"lower_case", "fbx202000", false},
              {"trailing", "FBX202000 ", false}};
  FbxManager* manager = FbxManager::Create();
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exporter->SetFileExportVersion(row.text, FbxSceneRenamer::eNone), row.accepted);
    const std::string status = exporter->GetStatus().GetErrorString();
    if (row.accepted) {
      EXPECT_EQ(status, "");
    } else {
      // The message has to quote the refused text, which makes even the empty one visible: for
      // that row the search is for two quotation marks in a row.
      EXPECT_NE(status.find(std::string("\"") + row.text + "\""), std::string::npos) << status;
      EXPECT_NE(status.find("FBX202000"), std::string::npos) << status;
    }
  }
  int major, minor, revision;
  FbxManager::GetFileFormatVersion(major, minor, revision);
  // Joins the three parts into the number used in file headers: 7, 7 and 0 give 7000 + 700 + 0 =
  // 7700, the same value that FBX202000 puts into its header.
  EXPECT_EQ(major * 1000 + minor * 100 + revision, 7700);
  manager->Destroy();
}

// The version a text selects is the one in the binary header: the 32-bit little-endian number
// after the 23 bytes of the magic text (7500 = 4C 1D 00 00, 7700 = 14 1E 00 00).
TEST(FbxExporter, EachVersionTextWritesItsFileVersionIntoTheHeader) {
  const struct {
    const char* text;
    std::string bytes;
  } rows[] = {{"FBX201800", std::string("\x4C\x1D\x00\x00", 4)},
              {"FBX201900", std::string("\x4C\x1D\x00\x00", 4)},
              {"FBX202000", std::string("\x14\x1E\x00\x00", 4)}};
  const fs::path folder = MakeTempFolder();
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const fs::path path = folder / (std::string(row.text) + ".fbx");
    ASSERT_EQ(ExportScene(*manager, scene, path, 0, row.text), "");
    // Offset 23 is the first byte after the magic text. For FBX202000 the bytes 14 1E read as 0x14
    // + 0x1E * 256 = 20 + 7680 = 7700.
    EXPECT_EQ(Slurp(path).substr(23, 4), row.bytes);
  }
  manager->Destroy();
  fs::remove_all(folder);
}

// A model is shaded unless its node is drawn as a wire frame.
TEST(FbxExporter, OnlyAWireFrameNodeIsWrittenUnshaded) {
  const fs::path folder = MakeTempFolder();
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  for (const auto& [name, mode] : {std::pair{"wire", FbxNode::eWireFrame}, std::pair{"lit", FbxNode::eLightShading},
                                   std::pair{"textured", FbxNode::eTextureShading}}) {
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetShadingMode(mode);
    scene->GetRootNode()->AddChild(node);
  }
  const fs::path path = folder / "shading.fbx";
  // Writer 1 is the ASCII one, so the flags can be found by searching the text.
  ASSERT_EQ(ExportScene(*manager, scene, path, 1), "");
  std::vector<std::string> flags;
  const std::string text = Slurp(path);
  // "Shading: " is 9 characters long, so the 10 taken at each match end with the flag letter. The
  // matches come in file order, which has to equal the order in which the nodes were added: wire,
  // lit, textured.
  for (size_t at = text.find("Shading: "); at != std::string::npos; at = text.find("Shading: ", at + 1))
    flags.push_back(text.substr(at, 10));
  EXPECT_EQ(flags, (std::vector<std::string>{"Shading: F", "Shading: T", "Shading: T"}));
  manager->Destroy();
  fs::remove_all(folder);
}

TEST(FbxExporter, InitializeRefusesWhatCannotBeWritten) {
  const fs::path folder = MakeTempFolder();
  // `reason` is a part of the expected status text. Format 2 is the first index past the two
  // registered writers.
  struct Row {
    const char* name;
    std::string path;
    int format;
    const char* reason;
  } rows[] = {{"empty_name", "", -1, "no file name"},
              {"missing_folder", (folder / "no" / "such" / "x.fbx").string(), -1, "does not exist"},
              {"unknown_format", (folder / "x.fbx").string(), 2, "unknown writer format 2"}};
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    EXPECT_FALSE(exporter->Initialize(row.path.c_str(), row.format));
    EXPECT_NE(std::string(exporter->GetStatus().GetErrorString()).find(row.reason), std::string::npos)
        << exporter->GetStatus().GetErrorString();
    // Export after a refused Initialize has to fail as well, and not write with half-prepared
    // state.
    EXPECT_FALSE(exporter->Export(scene));
  }
  // Also proves that the missing folders "no/such" were not created on the way.
  EXPECT_TRUE(FolderEntries(folder).empty());
  manager->Destroy();
  fs::remove_all(folder);
}

// A small valid scene: one node "Cube" with 4 control points, 2 triangles, normals, a UV
// set and one material; the handles let a test break one part of it.
struct SmallScene {
  // Members are initialized in the order of declaration, and each object below is created on the
  // manager, the scene or the mesh, so this order has to stay.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxNode* node = FbxNode::Create(scene, "Cube");
  FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(mesh, "Normal");
  // Filled in by the constructor, because the UV and material elements are created through the
  // mesh once its layer is there.
  FbxLayerElementUV* uv = nullptr;
  FbxLayerElementMaterial* materials = nullptr;

  SmallScene() {
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    node->AddNodeAttribute(mesh);
    mesh->CreateLayer();
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; ++i) {
      // The points form a zigzag: (0,0), (1,1), (2,0), (3,1).
      mesh->GetControlPoints()[i] = FbxVector4(i, i % 2, 0.0, 1.0);
      normals->GetDirectArray().Add(FbxVector4(0.0, 0.0, 1.0, 1.0));
    }
    mesh->GetLayer(0)->SetNormals(normals);
    for (int k = 0; k < 2; ++k) {
      mesh->BeginPolygon(-1, -1, -1, true);
      // Polygon k uses the points k, k + 1 and k + 2, which gives the triangles 0-1-2 and 1-2-3.
      for (int c = 0; c < 3; ++c) mesh->AddPolygon(k + c);
      mesh->EndPolygon();
    }
    uv = mesh->CreateElementUV("DiffuseUV");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uv->GetDirectArray().Add(FbxVector2(0.0, 0.0));
    // Two triangles have six corners, and each needs an index. The single UV above makes 0 the
    // only valid value, so this relies on new items being zero.
    uv->GetIndexArray().SetCount(6);
    materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    node->AddMaterial(FbxSurfacePhong::Create(scene, "material"));
    // One index for each of the two polygons, both left at 0, the node's only material. A test
    // that sets another value has to add a material or expect a refusal.
    materials->GetIndexArray().SetCount(2);
    scene->GetRootNode()->AddChild(node);
  }
  // Destroying the manager also frees the objects created under it, so tests do not destroy them
  // one by one. A copy of this struct would destroy the same manager twice.
  ~SmallScene() { manager->Destroy(); }
};

TEST(FbxExporter, SceneThatReadersWouldMisreadIsRefusedAndNoFileIsLeft) {
  struct Row {
    const char* name;
    std::function<void(SmallScene&)> breakIt;
    const char* reason;
    bool packs;  // the broken mesh can still be packed (the refusal is made when it is written)
  } rows[] = {
      {"polygon_past_control_points",
       [](SmallScene& s) {
         // The points are numbered 0 to 3, so 4 is the first invalid index.
         s.mesh->BeginPolygon();
         s.mesh->AddPolygon(4);
         s.mesh->EndPolygon();
       },
       "control point 4 of 4", false},
      {"empty_polygon",
       [](SmallScene& s) {
         // The scene already has polygons 0 and 1, so this empty one is reported as polygon 2.
         s.mesh->BeginPolygon();
         s.mesh->EndPolygon();
       },
       "polygon 2 has no vertex", false},
      {"normals_fewer_than_control_points", [](SmallScene& s) { s.normals->GetDirectArray().SetCount(3); },
       "normals holds 3 items where its mapping needs 4", false},
      {"uv_index_outside_uvs", [](SmallScene& s) { s.uv->GetIndexArray().SetAt(5, 1); }, "index 1 lies outside", false},
      {"material_index_without_material", [](SmallScene& s) { s.materials->GetIndexArray().SetAt(1, 1); },
       "material index 1 but the node has 1 materials", true},
      {"material_index_negative", [](SmallScene& s) { s.materials->GetIndexArray().SetAt(0, -1); },
       "material index -1 but the node has 1 materials", false},
      {"material_indices_fewer_than_polygons", [](SmallScene& s) { s.materials->GetIndexArray().SetCount(1); },
       "material indices: 1 where 2 are needed", false},
      {"control_point_not_a_number", [](SmallScene& s) { s.mesh->GetControlPoints()[2][1] = std::nan(""); },
       "control point is not a finite number", false},
      {"unit_not_positive", [](SmallScene& s) { s.scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit(0.0)); },
       "unit scale factor", true},
  };
  const fs::path folder = MakeTempFolder();
  const fs::path target = folder / "scene.fbx";
  for (const Row& row : rows) {
    // Runs 0 to 3 are binary, ASCII, binary packed and ASCII packed: the lowest bit picks the
    // writer, the upper half packs the mesh first.
    for (int run = 0; run < 4; ++run) {
      const int format = run % 2;
      const bool pack = run >= 2;  // the broken mesh packed before the export
      SCOPED_TRACE(std::string(row.name) + (IsBinaryWriter(format) ? " binary" : " ascii") + (pack ? " packed" : ""));
      std::ofstream(target) << "earlier file";
      SmallScene s;
      // Without this check a fault in SmallScene itself could cause the refusal below. It also
      // shows that a good export may replace an existing file.
      EXPECT_EQ(ExportScene(*s.manager, s.scene, target, format), "") << "the small scene itself must be sound";
      // The sound export has just replaced the target, so the marker text is written again before
      // the scene is broken.
      std::ofstream(target) << "earlier file";
      row.breakIt(s);
      if (pack) {
        // Packing sees the mesh alone. It accepts an index beyond the node's material list or a
        // bad unit, since those depend on the node and the scene, and the export still has to
        // refuse them.
        EXPECT_EQ(s.mesh->Pack(), row.packs);
        EXPECT_EQ(s.mesh->IsPacked(), row.packs);
      }
      const std::string error = ExportScene(*s.manager, s.scene, target, format);
      EXPECT_NE(error.find(row.reason), std::string::npos) << error;
      // A refused export must leave the earlier file untouched, and the folder listing below shows
      // that no partly written file stays beside it.
      EXPECT_EQ(Slurp(target), "earlier file");
      EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"scene.fbx"});
    }
  }
  fs::remove_all(folder);
}

// With many nodes the meshes are checked on several threads (10,000 nodes of seven items each, a
// node and its points and corners, pass the writer's 65,536 items for threads): the refusal still
// names the first broken node in pre-order (a child comes before its parent's later siblings).
TEST(FbxExporter, RefusalOfAManyNodeSceneNamesTheFirstBrokenNodeInPreOrder) {
  struct Row {
    const char* name;
    // Both rows build the same tree and differ in which nodes are damaged. With both broken,
    // "inner" has to win: it comes after n100 but before n101, and so before n200.
    bool nestedBroken, laterBroken;  // the child of node 100; root child 200
    const char* reason;
  } rows[] = {
      {"child_before_later_sibling", true, true, "node \"inner\": a control point is not a finite number"},
      {"only_the_later_sibling", false, true, "node \"n200\": a polygon refers to control point 9 of 3"},
  };
  const fs::path folder = MakeTempFolder();
  const fs::path target = folder / "scene.fbx";
  for (const Row& row : rows) {
    FbxManager* manager = FbxManager::Create();
    manager->SetIOSettings(FbxIOSettings::Create(manager, "IOSRoot"));
    FbxScene* scene = FbxScene::Create(manager, "Many");
    // Adds a sound node with one triangle under `parent` and returns the node with its mesh, so
    // the loop can nest another node or damage the mesh.
    auto addNode = [&](FbxNode* parent, const std::string& name) {
      FbxNode* node = FbxNode::Create(scene, name.c_str());
      FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
      node->AddNodeAttribute(mesh);
      mesh->InitControlPoints(3);
      for (int i = 0; i < 3; ++i) mesh->GetControlPoints()[i] = FbxVector4(i, i % 2, 0.0, 1.0);
      mesh->BeginPolygon(-1, -1, -1, true);
      for (int c = 0; c < 3; ++c) mesh->AddPolygon(c);
      mesh->EndPolygon();
      parent->AddChild(node);
      return std::pair{node, mesh};
    };
    for (int i = 0; i < 10000; ++i) {
      auto [node, mesh] = addNode(scene->GetRootNode(), "n" + std::to_string(i));
      if (i == 100) {
        FbxMesh* inner = addNode(node, "inner").second;
        if (row.nestedBroken) inner->GetControlPoints()[1][0] = std::nan("");
      }
      if (i == 200 && row.laterBroken) {
        mesh->BeginPolygon(-1, -1, -1, true);
        // The mesh has the points 0 to 2, so 9 is out of range and gives the "9 of 3" in the
        // expected text.
        mesh->AddPolygon(9);
        mesh->EndPolygon();
      }
    }
    for (int format = 0; format < 2; ++format) {
      SCOPED_TRACE(std::string(row.name) + (IsBinaryWriter(format) ? " binary" : " ascii"));
      // The same broken scene goes through both writers, so the first refusal must not change it
      // or the second message would differ.
      const std::string error = ExportScene(*manager, scene, target, format);
      EXPECT_NE(error.find(row.reason), std::string::npos) << error;
      EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{});
    }
    manager->Destroy();
  }
  fs::remove_all(folder);
}

// Limits the size of files this process may write; writes past it fail with EFBIG.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write returns an error that the exporter can report. The destructor restores the limit
    // but leaves the signal ignored.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
  rlimit saved_{};
};

TEST(FbxExporter, WriteFailureAtAnyByteIsReportedAndLeavesNoFile) {
  const fs::path folder = MakeTempFolder();
  const fs::path target = folder / "scene.fbx";
  for (int format = 0; format < 2; ++format) {
    SCOPED_TRACE(IsBinaryWriter(format) ? "binary" : "ascii");
    SmallScene s;
    ASSERT_EQ(ExportScene(*s.manager, s.scene, target, format), "");
    // The size of a complete file sets the range of limits to try. The file is then removed so
    // that the folder checks below start from an empty folder.
    const auto size = static_cast<rlim_t>(fs::file_size(target));
    fs::remove(target);
    // The ASCII time stamp's numbers vary in length by a few digits from one run to the next.
    const rlim_t last = IsBinaryWriter(format) ? size - 1 : size - 16;
    std::vector<rlim_t> limits;
    // Spreads about 97 limits over the file. For a binary file of 9700 bytes the step is 100,
    // giving 0, 100, ... 9600, and then 9699 is added. The minimum step of 1 keeps the loop moving
    // if size / 97 rounds down to 0.
    for (rlim_t limit = 0; limit < last; limit += std::max<rlim_t>(1, size / 97)) limits.push_back(limit);
    limits.push_back(last);
    for (const rlim_t limit : limits) {
      SCOPED_TRACE(limit);
      std::string error;
      {
        // The limit applies to the whole process, test output written to a file included, so the
        // guard covers the export alone and ends before the checks.
        FileSizeLimit guard(limit);
        error = ExportScene(*s.manager, s.scene, target, format);
      }
      EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
      EXPECT_TRUE(FolderEntries(folder).empty());
    }
  }
  fs::remove_all(folder);
}

TEST(FbxExporter, DestroyedObjectsAreForgottenByTheScene) {
  struct Row {
    const char* name;
    std::function<void(SmallScene&)> destroy;
    // How many models and materials the file should hold once the object is gone. Textures have no
    // column, as each row expects none.
    std::size_t models, materials;
  } rows[] = {
      {"texture",
       [](SmallScene& s) {
         FbxFileTexture* texture = FbxFileTexture::Create(s.scene, "Diffuse Texture");
         texture->SetFileName("/nonexistent/1a.png");
         auto* material = FbxSurfacePhong::Create(s.scene, "textured");
         material->Diffuse.ConnectSrcObject(texture);
         // The second triangle gets the new material, so both materials are in use and are
         // expected in the file. Only the destroyed texture has to disappear.
         s.materials->GetIndexArray().SetAt(1, s.node->AddMaterial(material));
         texture->Destroy();
       },
       1, 2},
      {"child_node",
       [](SmallScene& s) {
         FbxNode* child = FbxNode::Create(s.scene, "child");
         s.node->AddChild(child);
         child->Destroy();
       },
       1, 1},
      {"parent_node_takes_its_subtree_out",
       [](SmallScene& s) {
         FbxNode* parent = FbxNode::Create(s.scene, "parent");
         s.scene->GetRootNode()->AddChild(parent);
         // Moves the small scene's node below the new parent. Destroying the parent then takes out
         // the node and its mesh, and the material no longer belongs to a node, hence 0 and 0.
         parent->AddChild(s.node);
         parent->Destroy();
       },
       0, 0},
      {"mesh", [](SmallScene& s) { s.mesh->Destroy(); }, 1, 1},
      {"scene_info",
       [](SmallScene& s) {
         FbxDocumentInfo* info = FbxDocumentInfo::Create(s.manager, "SceneInfo");
         s.scene->SetSceneInfo(info);
         info->Destroy();
       },
       1, 1},
  };
  const fs::path folder = MakeTempFolder();
  std::string files;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SmallScene s;
    // Destroyed before the export, so a reference that the scene still held would reach the
    // writer.
    row.destroy(s);
    const fs::path target = folder / (std::string(row.name) + ".fbx");
    ASSERT_EQ(ExportScene(*s.manager, s.scene, target, 0), "");
    const CommandResult run = RunCommand(Tool("fbx-summary") + " --json " + target.string());
    ASSERT_EQ(run.status, 0) << run.output;
    const json summary = json::parse(run.output);
    EXPECT_EQ(summary["models"].size(), row.models);
    EXPECT_EQ(summary["materials"].size(), row.materials);
    EXPECT_TRUE(summary["textures"].empty());
    files += " " + target.string();
  }
  // The files of all rows are checked in one go, which starts the tool once. The counts above do
  // not show whether the links between the remaining objects are intact.
  const CommandResult check = RunCommand(Tool("fbx-check") + " --strict --with-three --no-blender" + files);
  EXPECT_EQ(check.status, 0) << check.output;
  fs::remove_all(folder);
}

TEST(FbxExporter, MaterialAndTextureSwitchesLeaveThemOut) {
  const fs::path folder = MakeTempFolder();
  SmallScene s;
  // Changes the settings that the SmallScene constructor put on the manager; ExportScene hands the
  // same object to Initialize.
  s.manager->GetIOSettings()->SetBoolProp("Export|AdvOptGrp|Fbx|Material", false);
  const fs::path target = folder / "scene.fbx";
  ASSERT_EQ(ExportScene(*s.manager, s.scene, target, 0), "");
  const CommandResult run = RunCommand(Tool("fbx-summary") + " --json " + target.string());
  ASSERT_EQ(run.status, 0) << run.output;
  const json summary = json::parse(run.output);
  EXPECT_TRUE(summary["materials"].empty());
  EXPECT_TRUE(summary["models"][0]["materials"].empty());
  // The mesh still has its material element in memory. It has to stay out of the file too, or its
  // indexes would refer to materials that were not written.
  EXPECT_TRUE(summary["models"][0]["geometry"]["material_layers"].empty());
  EXPECT_EQ(RunCommand(Tool("fbx-check") + " --strict --with-three --no-blender " + target.string()).status, 0);
  fs::remove_all(folder);
}

}  // namespace
