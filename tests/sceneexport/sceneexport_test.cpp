// Whole runs of sceneexport on fixture folders; the FBX files are read back by fbx-check and fbx-summary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "fixtures/scopedenv.h"
#include "fixtures/textwith.h"
#include "sceneexport/sceneexport_run.h"

namespace fs = std::filesystem;
using namespace scenetest;
using varnox::testing::ScopedTempDir;
using varnox::testing::TextWith;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> MaterialNames(const nlohmann::json& summary) {
  std::set<std::string> names;
  for (const auto& m : summary["materials"]) names.insert(m["name"].get<std::string>());
  return names;
}

// A GlobalSettings property of fbxdump's tree: the number after its type letters.
double PropertyValue(const std::string& dump, const std::string& name) {
  const size_t at = dump.find("S:'" + name + "'");
  if (at == std::string::npos) return -1.0;
  const size_t line = dump.find('\n', at);
  const size_t colon = dump.rfind(':', line);
  return std::stod(dump.substr(colon + 1, line - colon - 1));
}

// Whether text has the shape of pattern, where '#' stands for one digit and every other character
// for itself.
bool HasShape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
  }
  return true;
}

// A log record "[hh:mm:ss] [LEVEL]...: text" of the given level: the text, or nothing.
std::optional<std::string> RecordText(const std::string& line, const std::string& level) {
  const std::string head = "[##:##:##] " + level;
  if (line.size() < head.size() || !HasShape(line.substr(0, head.size()), head)) return std::nullopt;
  return line.substr(head.size());
}

const std::vector<std::string> kPlaneNames = {"Floor", "Glass", "壁 Wall"};

}  // namespace

// Both writers in every version that the selectors name; Plane.xml, notes.txt and the sub-folder are not read.
TEST(SceneExportRun, WritersAndVersionsPassTheCheckers) {
  struct Case {
    const char* binary;
    const char* version;
    const char* form;
    int fileVersion;
  };
  const Case cases[] = {
      {"0", "0", "ascii", 7700},  {"0", "1", "ascii", 7500},  {"0", "2", "ascii", 7500},
      {"1", "0", "binary", 7700}, {"1", "1", "binary", 7500}, {"1", "2", "binary", 7500},
  };
  ScopedTempDir dir;
  std::string files;
  for (const Case& c : cases) {
    const std::string out = (dir.path() / (std::string(c.form) + c.version + ".fbx")).string();
    const RunResult run = RunSceneExport({Fixture("planes"), out, c.version, c.binary}, "");
    ASSERT_EQ(run.status, 0) << run.output;
    files += " " + Quote(out);
  }
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender" + files + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back((dir.path() / (std::string(c.form) + c.version + ".fbx")).string());
  const std::vector<nlohmann::json> summaries = Summaries(paths);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.form) + " selector " + c.version);
    const nlohmann::json& s = summaries[i];
    EXPECT_EQ(s["form"], c.form);
    EXPECT_EQ(s["version"], c.fileVersion);
    EXPECT_EQ(ModelNames(s), kPlaneNames);
    // the group-coloured plane has a material of its own
    EXPECT_EQ(MaterialNames(s), (std::set<std::string>{"material_Plane", "material_壁 Wall"}));
    for (const auto& m : s["models"]) EXPECT_EQ(m["geometry"]["uv_sets"].size(), 0u);
  }
}

// The unit selector scales every point and is declared as the scene's unit; the axis flag turns z up into y up.
TEST(SceneExportRun, UnitsAndAxes) {
  struct Case {
    const char* name;
    const char* unit;
    const char* axis;
    double scale;  // model millimetres to scene units
    double centimetresPerUnit;
    int upAxis;  // 1 Y, 2 Z (axis numbers of the file)
  };
  const Case cases[] = {
      {"millimetre", "0", "0", 1.0, 0.1, 1},
      {"metre", "1", "0", 0.001, 100.0, 1},
      {"centimetre", "2", "0", 0.1, 1.0, 1},
      {"inch", "3", "0", 0.0393701, 2.54, 1},
      {"foot", "4", "0", 0.00328084, 30.48, 1},
      {"selector 5", "5", "0", 1.0, 0.1, 1},
      {"not a number", "m", "0", 1.0, 0.1, 1},
      {"z kept", "0", "1", 1.0, 0.1, 2},
      {"any other axis value", "1", "7", 0.001, 100.0, 2},
  };
  ScopedTempDir dir;
  std::vector<std::string> outs;
  for (const Case& c : cases) {
    outs.push_back((dir.path() / (std::string(c.name) + ".fbx")).string());
    ASSERT_EQ(RunSceneExport({Fixture("point"), outs.back(), "0", "0", c.axis, c.unit}, "").status, 0) << c.name;
  }
  ForEachFile(Tool("fbxdump.py") + " --full", outs, ".dump");
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string dump = ReadText(outs[k] + ".dump");
    EXPECT_DOUBLE_EQ(PropertyValue(dump, "UnitScaleFactor"), c.centimetresPerUnit);
    EXPECT_EQ(PropertyValue(dump, "UpAxis"), c.upAxis);
    const bool yUp = c.upAxis == 1;
    // (1, 2, 3), (1001, 2, 3), (1, 2, 1003) with the normal (0, -1, 0)
    const std::vector<double> model = {1, 2, 3, 1001, 2, 3, 1, 2, 1003};
    std::vector<double> expected;
    for (size_t i = 0; i < model.size(); i += 3) {
      const double x = model[i], y = model[i + 1], z = model[i + 2];
      for (double v : yUp ? std::vector<double>{x, z, -y} : std::vector<double>{x, y, z})
        expected.push_back(v * c.scale);
    }
    const std::vector<double> points = FirstArray(dump, "Vertices");
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) EXPECT_DOUBLE_EQ(points[i], expected[i]) << "coordinate " << i;
    const std::vector<double> normals = FirstArray(dump, "Normals");
    ASSERT_EQ(normals.size(), 9u);
    const std::vector<double> normal = yUp ? std::vector<double>{0, 0, 1} : std::vector<double>{0, -1, 0};
    for (size_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(normals[i], normal[i % 3]) << "normal component " << i;
  }
}

// Exit codes as the shell sees them (-99 is 157) and what each argument's reading does.
TEST(SceneExportRun, ArgumentsAndExitCodes) {
  ScopedTempDir dir;
  const std::string out = (dir.path() / "out.fbx").string();
  const std::string errors = (dir.path() / "stderr.txt").string();
  const std::string planes = Fixture("planes");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* form;  // written file's form, "" when no file may exist
    const char* stdoutText;
    bool exact;                   // standard output is stdoutText and nothing else (else it holds it)
    std::string stderrText = "";  // standard error, exactly: a failure says why when no log takes it
  };
  // What the program prints: the SDK line once the manager exists, the file format line once the
  // exporter is set up, the success line once the file is written.
  const std::string sdk = "Autodesk FBX SDK version 2020.0.1 (Varnox FBX writer)\n";
  const std::string success = sdk + "FBX file format version 7.7.0\n\nProgram Success!\n";
  const std::string usage =
      " given; usage: sceneexport <input folder> <output.fbx> [version] [binary] [axis] [unit] [texture] [embed] "
      "[texture set]\n";
  const std::string missing = (dir.path() / "missing").string();
  const std::string noFolder = (dir.path() / "no").string();
  const std::string fileAsFolder = planes + "/plane.xml";  // a file where the folder belongs
  const Case cases[] = {
      {"no arguments", {}, 157, "", "", true, "sceneexport: no input folder" + usage},
      {"no output path", {planes}, 157, "", "", true, "sceneexport: no output path" + usage},
      {"empty output path", {planes, ""}, 157, "", "", true, "sceneexport: no output path" + usage},
      {"empty input folder", {"", out}, 157, "", "", true, "sceneexport: no input folder" + usage},
      {"input folder missing",
       {missing, out},
       157,
       "",
       sdk.c_str(),
       true,
       "sceneexport: cannot list the input folder \"" + missing + "\": No such file or directory\n"},
      {"input folder is a file",
       {fileAsFolder, out},
       157,
       "",
       sdk.c_str(),
       true,
       "sceneexport: cannot list the input folder \"" + fileAsFolder + "\": Not a directory\n"},
      {"output folder missing",
       {planes, noFolder + "/out.fbx"},
       157,
       "",
       "Call to FbxExporter::Initialize() failed.\nError returned: ",
       false,
       "sceneexport: FBX export failed: cannot write \"" + noFolder + "/out.fbx\": the folder \"" + noFolder +
           "\" does not exist\n"},
      {"defaults", {planes, out}, 0, "ascii", success.c_str(), true},
      {"binary flag 2 is off", {planes, out, "0", "2"}, 0, "ascii", success.c_str(), true},
      {"binary flag 1", {planes, out, "0", "1"}, 0, "binary", success.c_str(), true},
      // a tenth argument that would turn the binary writer on, the version to 7.5 or the axes
      // round if it were read in place of one of the nine
      {"tenth argument ignored",
       {planes, out, "0", "0", "1", "0", "0", "0", "0", "1"},
       0,
       "ascii",
       success.c_str(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool fails = std::string(c.form).empty();
    // A failed run leaves no file where there was none, and an earlier output as it was.
    for (const char* earlier : {"", "earlier output"}) {
      if (!fails && *earlier != '\0') continue;
      fs::remove(out);
      if (*earlier != '\0') std::ofstream(out, std::ios::binary) << earlier;
      const RunResult run = RunSceneExport(c.args, "", errors);
      EXPECT_EQ(run.status, c.status);
      if (c.exact) {
        EXPECT_EQ(run.output, c.stdoutText);
      } else {
        EXPECT_NE(run.output.find(c.stdoutText), std::string::npos) << run.output;
      }
      EXPECT_EQ(ReadText(errors), c.stderrText);
      if (fails) {
        EXPECT_EQ(fs::exists(out), *earlier != '\0');
        if (*earlier != '\0') {
          EXPECT_EQ(ReadText(out), earlier);
        }
      } else {
        // the binary form opens with its magic text; the whole file is checked by the writer tests above
        const bool binary = ReadText(out).rfind("Kaydara FBX Binary  ", 0) == 0;
        EXPECT_EQ(binary ? "binary" : "ascii", std::string(c.form));
      }
    }
  }
  // the last row's file is what its nine arguments say (axes kept: Z up; version 7.7)
  const nlohmann::json nine = Summary(out);
  ASSERT_TRUE(nine.contains("global_settings"));
  EXPECT_EQ(nine["global_settings"]["UpAxis"], 2);
  EXPECT_EQ(nine["version"], 7700);
}

// The document information of a run, as fbxdump reads it from both forms: title, subject and
// author of the converter, the other three fields empty.
TEST(SceneExportRun, DocumentInformation) {
  ScopedTempDir dir;
  for (const char* binary : {"0", "1"}) {
    SCOPED_TRACE(std::string("binary flag ") + binary);
    const std::string out = (dir.path() / (std::string("info-") + binary + ".fbx")).string();
    ASSERT_EQ(RunSceneExport({Fixture("planes"), out, "0", binary}, "").status, 0);
    const std::string dump = scenetest::Run(Tool("fbxdump.py") + " " + Quote(out)).output;
    const size_t info = dump.find("SceneInfo: ");
    ASSERT_NE(info, std::string::npos) << dump.substr(0, 2000);
    std::string meta;
    const size_t start = dump.find("MetaData:", info);
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(dump.substr(start, dump.find('}', start) - start));
    for (std::string line; std::getline(lines, line);) {
      const size_t text = line.find_first_not_of(' ');
      // the record's own version is an integer of another width in each form
      if (text != std::string::npos && line.find("MetaData") == std::string::npos &&
          line.compare(text, 8, "Version:") != 0)
        meta += line.substr(text) + "\n";
    }
    EXPECT_EQ(meta,
              "Title: S:'Varnox to Fbx'\nSubject: S:'Export from Varnox.'\nAuthor: S:'Varnox.'\n"
              "Keywords: S:''\nRevision: S:''\nComment: S:''\n");
  }
}

TEST(SceneExportRun, LogLines) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  ASSERT_EQ(RunSceneExport({Fixture("planes"), (dir.path() / "out.fbx").string(), "0", "0", "0", "0", "1"}, log).status,
            0);
  const std::vector<std::string> lines = Lines(ReadText(log));
  ASSERT_GE(lines.size(), 6u);
  const std::string stamp = "####-##-## ##:##:##";
  EXPECT_EQ(lines[0], "#### Varnox to Fbx convert log ####");
  EXPECT_EQ(lines[1].substr(0, 13), "Start time : ");
  EXPECT_TRUE(HasShape(lines[1].substr(13), stamp)) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 11), "End time : ");
  EXPECT_TRUE(HasShape(lines[lines.size() - 2].substr(11), stamp));
  EXPECT_EQ(lines.back(), "");
  std::vector<std::string> steps;
  for (size_t i = 3; i + 2 < lines.size(); ++i) {
    const std::optional<std::string> text = RecordText(lines[i], "[INFO]    : ");
    ASSERT_TRUE(text) << lines[i];
    steps.push_back(*text);
  }
  const std::vector<std::string> firstSteps = {
      "/ConvertMain/ start.",
      "/CreateScene/ start.",
      "/CreateSceneInfo/ start.",
      "/CreateSceneInfo/ end.",
      // "Plane.xml" and "notes.txt" come first in byte order and are not read: no end record
      "/LoadXmlFile/ start.",
      "/LoadXmlFile/ start.",
      "/LoadXmlFile/ start.",
      "/LoadXmlFile/ end.",
      "/AddPlaneToScene/ start.",
      "/CreateTexture/ start.",
      "/CreateTexture/ end.",
      "/CreateMaterial/ start.",
      "/CreateMaterial/ end.",
      "/AddMaterial/ start.",
      "/AddMaterial/ end.",
      "/AddPlaneToScene/ end.",
  };
  ASSERT_GE(steps.size(), firstSteps.size());
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + firstSteps.size()), firstSteps);
  EXPECT_EQ(steps.back(), "/ConvertMain/ end.");
}

TEST(SceneExportRun, FailedRunLogsTheStartAndAnErrorRecord) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  ASSERT_EQ(RunSceneExport({}, log).status, 157);
  const std::vector<std::string> lines = Lines(ReadText(log));
  ASSERT_EQ(lines.size(), 7u) << ReadText(log);
  EXPECT_EQ(RecordText(lines[3], "[INFO]    : "), "/ConvertMain/ start.") << lines[3];
  const std::optional<std::string> error = RecordText(lines[4], "[ERROR]   : ");
  ASSERT_TRUE(error) << lines[4];
  const std::string file = "File=(", fileEnd = "sceneexportconverter.cpp), Line=(";
  const size_t end = error->find(fileEnd);
  EXPECT_EQ(error->rfind(file, 0), 0u);
  ASSERT_NE(end, std::string::npos);
  const std::string line = error->substr(end + fileEnd.size());
  EXPECT_TRUE(
      line.size() >= 2 && line.back() == ')' &&
      std::all_of(line.begin(), line.end() - 1, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      << lines[4];
}

TEST(SceneExportRun, EmptyLogVariableWritesNoLog) {
  ScopedTempDir dir;
  const RunResult run =
      scenetest::Run("cd " + Quote(dir.path().string()) + " && env SCENEEXPORT_CONVERT_LOG= " +
                     Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " + Quote(Fixture("point")) + " out.fbx");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}),
            std::vector<fs::path>{dir.path() / "out.fbx"});
}

// Textures copied beside the output (without sub-folders) or embedded; transparent ones share one material.
TEST(SceneExportRun, Textures) {
  struct Case {
    const char* name;
    const char* output;
    const char* textureFlag;
    const char* embed;
    const char* textureSet;
    const char* mediaFolder;  // "" none
    const char* imageFolder;  // where the images are referenced
    bool embedded;
  };
  const Case cases[] = {
      {"copied", "scene.fbx", "1", "0", "0", "scene.fbm", "scene.fbm", false},
      {"flag written 01", "scene.fbx", "01", "0", "0", "scene.fbm", "scene.fbm", false},
      {"two dots in the name", "scene.v2.fbx", "1", "0", "1", "scene.v2.fbm", "scene.v2.fbm", false},
      {"embedded", "scene.fbx", "1", "1", "0", "", "Texture/Simple", true},
  };
  ScopedTempDir dir;
  std::vector<std::string> outs;
  std::string files;
  for (const Case& c : cases) {
    const fs::path folder = dir.path() / (std::to_string(outs.size()));
    fs::create_directory(folder);
    outs.push_back((folder / c.output).string());
    files += " " + Quote(outs.back());
    ASSERT_EQ(
        RunSceneExport({Fixture("planes"), outs.back(), "0", "1", "0", "0", c.textureFlag, c.embed, c.textureSet}, "")
            .status,
        0);
  }
  const RunResult check = scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender" + files + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::vector<nlohmann::json> summaries = Summaries(outs);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const nlohmann::json& s = summaries[k];
    EXPECT_EQ(ModelNames(s), kPlaneNames);
    EXPECT_EQ(MaterialNames(s), (std::set<std::string>{"material_Floor", "material_PlaneTransparent"}));
    ASSERT_EQ(s["textures"].size(), 2u);  // 3a.png and the shared transparent.png
    for (const auto& t : s["textures"]) {
      EXPECT_EQ(t["embedded"].get<bool>(), c.embedded);
      EXPECT_NE(t["FileName"].get<std::string>().find(std::string(c.imageFolder) + "/"), std::string::npos)
          << t["FileName"];
    }
    for (const auto& m : s["models"]) EXPECT_EQ(m["geometry"]["uv_sets"].size(), 1u);
    const fs::path folder = fs::path(outs[k]).parent_path();
    if (std::string(c.mediaFolder).empty()) {
      EXPECT_FALSE(fs::exists(folder / "scene.fbm"));
    } else {
      const fs::path media = folder / c.mediaFolder;
      EXPECT_TRUE(fs::exists(media / "3a.png"));
      EXPECT_TRUE(fs::exists(media / "transparent.png"));
      EXPECT_FALSE(fs::exists(media / "unused"));
    }
  }
}

TEST(SceneExportRun, TextureSetWithoutFolderExportsUntextured) {
  ScopedTempDir dir;
  const std::string out = (dir.path() / "scene.fbx").string();
  ASSERT_EQ(RunSceneExport({Fixture("planes"), out, "0", "0", "0", "0", "1", "0", "2"}, "").status, 0);
  const nlohmann::json s = Summary(out);
  EXPECT_EQ(MaterialNames(s), (std::set<std::string>{"material_Plane", "material_壁 Wall"}));
  EXPECT_EQ(s["textures"].size(), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "scene.fbm"));
}

// Files and elements that cannot be converted are left out with an error record, an element whose
// draw-point call gives no array at all becomes a node with an empty mesh (its record kept); the
// rest is exported.
TEST(SceneExportRun, UnconvertibleInputIsLoggedAndSkipped) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string err = (dir.path() / "stderr.txt").string();
  const std::string out = (dir.path() / "out.fbx").string();
  ASSERT_EQ(RunSceneExport({Fixture("no-drawpoints"), out}, log, err).status, 0);
  const nlohmann::json summary = Summary(out);
  EXPECT_EQ(ModelNames(summary), (std::vector<std::string>{"E-8", "Floor"}));
  ASSERT_TRUE(summary["models"][0]["geometry"].is_object());
  EXPECT_EQ(summary["models"][0]["geometry"]["control_points"], 0);
  EXPECT_EQ(summary["models"][0]["geometry"]["polygons"], 0);
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("duct_system.xml: primitive XML file not read: "), std::string::npos) << text;
  EXPECT_NE(ReadText(err).find("duct_system.xml: primitive XML file not read: "), std::string::npos);
  EXPECT_NE(text.find("/AddPipeCylinderToScene/ start.\n"), std::string::npos);
  for (const char* record : {"element \"P-7\" has no draw points", "element \"E-8\" has no draw points",
                             "element \"P-9\" has a draw point that single precision cannot hold"})
    EXPECT_NE(text.find(std::string("[ERROR]   : ") + record), std::string::npos) << record << "\n" << text;
  EXPECT_EQ(text.find("/AddPipeCylinderToScene/ end."), std::string::npos);
  EXPECT_NE(text.find("/AddPipeElbowToScene/ end."), std::string::npos);
  // what was left out never reached the scene: the file holds the rest and passes the check
  const RunResult check =
      scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender " + Quote(out) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
}

namespace {

// A small sound piping file: one cylinder; the hostile files below are made from it.
const std::string kSoundPiping = R"(<?xml version="1.0" encoding="UTF-8"?>
<primitiveFile formatVersion="1">
  <model kind="3">
    <group number="1" name="g">
      <cylinder id="2" name="tube" refPoint="0 0 0" axis="1000 0 0" radius="30"/>
    </group>
  </model>
</primitiveFile>
)";

// A folder "in" in dir with piping_system.xml holding text (empty: piping_system.xml is a folder)
// and the sound plane file of the fixture "planes" beside it; its path.
fs::path FolderWithPiping(const fs::path& dir, const std::string& text) {
  const fs::path in = dir / "in";
  fs::create_directory(in);
  if (text.empty()) {
    fs::create_directory(in / "piping_system.xml");
  } else {
    std::ofstream(in / "piping_system.xml", std::ios::binary) << text;
  }
  fs::copy_file(Fixture("planes/plane.xml"), in / "plane.xml");
  return in;
}

}  // namespace

// A primitive XML file that cannot be read is named with its reason in the log and on standard
// error and skipped; the run converts the rest and ends with exit code 0 (the files of a folder
// are independent of one another).
TEST(SceneExportRun, HostileXmlFileIsSkippedWithItsReasonWhileTheRestConverts) {
  const struct {
    const char* name;
    std::string text;  // of piping_system.xml; empty: a folder
    std::string reason;
  } rows[] = {
      {"entity expansion (billion laughs)",
       TextWith(kSoundPiping, "<primitiveFile",
                "<!DOCTYPE primitiveFile [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                "]>\n<primitiveFile"),
       "piping_system.xml:2: malformed XML: a reference to the entity &a;, which the format does not define"},
      {"name that is not UTF-8",
       TextWith(kSoundPiping, "tube",
                "tu\xC3\x28"
                "be"),
       "piping_system.xml:5: <cylinder>: 'name' is not valid UTF-8"},
      {"reference to a lone surrogate", TextWith(kSoundPiping, "tube", "&#xD800;"),
       "piping_system.xml:5: malformed XML: a character reference to U+D800, which XML does not allow"},
      {"UTF-16 file", std::string("\xFF\xFE<\0?\0", 6),
       "piping_system.xml:1: malformed XML: the file is UTF-16 encoded; the format is UTF-8"},
      {"NaN coordinate", TextWith(kSoundPiping, "refPoint=\"0 0 0\"", "refPoint=\"0 NaN 0\""),
       "piping_system.xml:5: <cylinder>: 'refPoint' holds a non-numeric value \"NaN\""},
      {"radius beyond single precision", TextWith(kSoundPiping, "radius=\"30\"", "radius=\"1e300\""),
       "piping_system.xml:5: <cylinder>: 'radius' is not a number in single-precision range: \"1e300\""},
      {"cut inside a tag", kSoundPiping.substr(0, kSoundPiping.find("radius")), "piping_system.xml:5: malformed XML: "},

  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path in = FolderWithPiping(dir.path(), row.text);
    const std::string log = (dir.path() / "convert.log").string();
    const std::string err = (dir.path() / "stderr.txt").string();
    const std::string out = (dir.path() / "out.fbx").string();
    ASSERT_EQ(RunSceneExport({in.string(), out}, log, err).status, 0);
    const std::string record =
        (in / "piping_system.xml").string() + ": primitive XML file not read: " + (in / "").string() + row.reason;
    EXPECT_NE(ReadText(err).find("sceneexport: " + record), std::string::npos) << ReadText(err);
    EXPECT_NE(ReadText(log).find("[ERROR]   : " + record), std::string::npos) << ReadText(log);
    EXPECT_EQ(ModelNames(Summary(out)), kPlaneNames);
  }
}

// A folder named as an input file or as "polygon.txt" is no input: it is named in a warning, and
// the rest converts.
TEST(SceneExportRun, FoldersNamedAsInputFilesAreNamedAndPassedOver) {
  ScopedTempDir dir;
  const fs::path in = FolderWithPiping(dir.path(), "");
  fs::create_directory(in / "polygon.txt");
  fs::create_directory(in / "tank.tmsh_vx");
  fs::create_directory(in / "notes.xml");  // no input name: not named
  const std::string log = (dir.path() / "convert.log").string();
  const std::string err = (dir.path() / "stderr.txt").string();
  const std::string out = (dir.path() / "out.fbx").string();
  ASSERT_EQ(RunSceneExport({in.string(), out}, log, err).status, 0);
  std::string warnings, named, said;
  for (const std::string& line : Lines(ReadText(log)))
    if (const auto text = RecordText(line, "[WARNING] : ")) warnings += *text + "\n";
  for (const char* name : {"piping_system.xml", "polygon.txt", "tank.tmsh_vx"}) {
    const std::string record = (in / name).string() + ": is a folder, not a file; it is passed over\n";
    named += record;
    said += "sceneexport: " + record;
  }
  EXPECT_EQ(warnings, named);
  EXPECT_NE(ReadText(err).find(said), std::string::npos) << ReadText(err);
  EXPECT_EQ(ModelNames(Summary(out)), kPlaneNames);
}

// Mesh files are recognised by their last extension and read only when "polygon.txt" places something.
TEST(SceneExportRun, MeshFilesAreRecognisedAndSkippedWithAReason) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  const std::string err = (dir.path() / "stderr.txt").string();
  const std::string out = (dir.path() / "out.fbx").string();
  ASSERT_EQ(RunSceneExport({Fixture("meshes"), out}, log, err).status, 0);
  EXPECT_EQ(ModelNames(Summary(out)), std::vector<std::string>{"Floor"});
  // Both hold a version word and nothing more.
  const std::string reason = ": mesh file not read: the mesh data are cut short or damaged (archive error endOfFile)";
  for (const std::string& text : {ReadText(log), ReadText(err)}) {
    EXPECT_NE(text.find("/a.tmsh_vx" + reason), std::string::npos) << text;
    EXPECT_NE(text.find("/b.part.tmsh_vx" + reason), std::string::npos) << text;
    EXPECT_EQ(text.find("c.tmsh_vx.bak"), std::string::npos) << text;
  }
}

TEST(SceneExportRun, MeshFilesWithoutPlacementListArePassedOver) {
  ScopedTempDir dir;
  const std::string log = (dir.path() / "convert.log").string();
  ASSERT_EQ(RunSceneExport({Fixture("meshes-unplaced"), (dir.path() / "out.fbx").string()}, log).status, 0);
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;
}

TEST(SceneExportRun, ElementsBesideChildGroupsBecomeNodes_ElementsBesideSubgroupsGuard) {
  ScopedTempDir dir;
  const std::string out = (dir.path() / "out.fbx").string();
  const RunResult run = RunSceneExport({Fixture("beside-subgroups"), out}, "");
  ASSERT_EQ(run.status, 0) << run.output;
  // A node each, the group's own elements before those of its child group.
  EXPECT_EQ(ModelNames(Summary(out)), (std::vector<std::string>{"Own 1", "Own 2", "In child"}));
}

// Named pipes called like input files are logged as not read and skipped, never waited on.
TEST(SceneExportRun, NamedPipesInTheFolderAreSkippedWithoutBlocking_FifoGuard) {
  ScopedTempDir dir;
  const fs::path in = dir.path() / "in";
  fs::create_directory(in);
  fs::copy_file(Fixture("planes") + "/plane.xml", in / "structure_system.xml");
  ASSERT_EQ(::mkfifo((in / "plane.xml").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((in / "polygon.txt").c_str(), 0600), 0);
  std::ofstream(in / "a.tmsh_vx") << "";  // a mesh file makes the run look for polygon.txt
  const std::string log = (dir.path() / "convert.log").string();
  const std::string out = (dir.path() / "out.fbx").string();
  const RunResult run = scenetest::Run("env SCENEEXPORT_CONVERT_LOG=" + Quote(log) + " timeout 60 " +
                                       Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " + Quote(in.string()) +
                                       " " + Quote(out) + " 2>/dev/null");
  ASSERT_EQ(run.status, 0) << "a status of 124 means the run blocked";
  EXPECT_EQ(ModelNames(Summary(out)), kPlaneNames);
  const std::string text = ReadText(log);
  EXPECT_NE(
      text.find("plane.xml: primitive XML file not read: " + (in / "plane.xml").string() + ": not a regular file"),
      std::string::npos)
      << text;

  // A named pipe at the log path is not opened (it would wait for a reader): the run goes on unlogged.
  const std::string fifoLog = (dir.path() / "convert-fifo.log").string();
  const std::string out2 = (dir.path() / "out2.fbx").string();
  ASSERT_EQ(::mkfifo(fifoLog.c_str(), 0600), 0);
  const RunResult unlogged = scenetest::Run("env SCENEEXPORT_CONVERT_LOG=" + Quote(fifoLog) + " timeout 60 " +
                                            Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " +
                                            Quote(in.string()) + " " + Quote(out2) + " 2>&1");
  ASSERT_EQ(unlogged.status, 0) << "a status of 124 means the run blocked\n" << unlogged.output;
  EXPECT_EQ(ModelNames(Summary(out2)), kPlaneNames);
  EXPECT_NE(unlogged.output.find("The log is not written: \"" + fifoLog + "\" exists and is a FIFO"), std::string::npos)
      << unlogged.output;
}

// Element names reach both forms character for character, as fbxdump reads them; the ASCII
// form writes '"' as "&quot;" and a line break as a blank. The readers (assimp, three.js) read
// the ASCII file of every name they can hold (assimp's names end at 1023 bytes).
TEST(SceneExportRun, ElementNamesReachBothFormsWhole_AsciiLineBreakGuard) {
  const std::string tenThousand = [] {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "長";
    return text;
  }();
  const struct {
    const char* name;
    std::string attribute;  // the name attribute as the XML file holds it
    std::string binary;     // the model's name read from the binary form
    std::string ascii;      // and from the ASCII form
    bool readers;           // in the file that assimp and three.js read
  } rows[] = {
      {"Japanese", "配管ライン①", "配管ライン①", "配管ライン①", true},
      {"outside the BMP", "🚰pipe😀", "🚰pipe😀", "🚰pipe😀", true},
      {"quote, apostrophe, backslash", "a&quot;b'c\\d", "a\"b'c\\d", "a&quot;b'c\\d", true},
      {"ISO 10303-21 escapes as text", "\\X2\\0041\\X0\\ &amp; \\S\\A", "\\X2\\0041\\X0\\ & \\S\\A",
       "\\X2\\0041\\X0\\ & \\S\\A", true},
      {"character references", "&#x41;&#x1F600;&#233;", "A😀é", "A😀é", true},
      {"tab", "a&#9;b", "a\tb", "a\tb", true},
      {"line breaks", "a&#10;b&#13;c&#13;&#10;d", "a\nb\rc\r\nd", "a b c  d", true},
      {"FBX name separators", "Model::pipe::x", "Model::pipe::x", "Model::pipe::x", true},
      {"two of one name", "same", "same", "same", true},
      {"two of one name, second", "same", "same", "same", true},
      {"blanks around", "  P 1  ", "  P 1  ", "  P 1  ", true},
      {"empty", "", "", "", false},
      {"10,000 characters", tenThousand, tenThousand, tenThousand, false},
  };
  ScopedTempDir dir;
  const auto writeFolder = [&](const fs::path& folder, bool readersOnly) {
    fs::create_directories(folder);
    std::ofstream xml(folder / "piping_system.xml", std::ios::binary);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n"
           "<model kind=\"3\"><group number=\"1\" name=\"G\">\n";
    int id = 0;
    for (const auto& row : rows) {
      if (readersOnly && !row.readers) continue;
      ++id;
      xml << "<cylinder id=\"" << id << "\" name=\"" << row.attribute << "\" refPoint=\"" << id * 1000
          << " 0 0\" axis=\"500 0 0\" radius=\"50\"/>\n";
    }
    xml << "</group></model>\n</primitiveFile>\n";
  };
  writeFolder(dir.path() / "all", false);
  writeFolder(dir.path() / "readers", true);
  std::vector<std::string> files;
  for (const char* folder : {"all", "readers"}) {
    for (const char* binary : {"1", "0"}) {
      files.push_back((dir.path() / (std::string(folder) + binary + ".fbx")).string());
      const RunResult run = RunSceneExport({(dir.path() / folder).string(), files.back(), "0", binary}, "");
      ASSERT_EQ(run.status, 0) << run.output;
    }
  }
  const std::vector<nlohmann::json> summaries = Summaries({files[0], files[1]});
  const std::vector<std::string> binaryNames = ModelNames(summaries[0]), asciiNames = ModelNames(summaries[1]);
  ASSERT_EQ(binaryNames.size(), std::size(rows));
  ASSERT_EQ(asciiNames.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(binaryNames[i], rows[i].binary);
    EXPECT_EQ(asciiNames[i], rows[i].ascii);
  }
  const RunResult check =
      scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender " + Quote(files[3]) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
}
