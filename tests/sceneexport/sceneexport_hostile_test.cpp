// One bad element never costs the rest of the scene: hostile values put into each numeric
// attribute of one element of every kind (planes included) of a copy of the sample plant folder,
// with also the values aimed at single-precision draw points (1e39 in a double, 3e38 sums, values
// whose squares overflow or underflow). For each, sceneexport exits 0, its file passes fbx-check --strict,
// every untouched element and the tank are nodes, and each changed element is either a node or
// named in an error record of the log.
//
// As in bimexport's test, each run holds the whole plant untouched plus one changed copy per
// (kind, attribute) pair, all with the value of one rank. NaN and infinity are no values of the
// format: the reader refuses them for the whole file, by design, so they are not fed.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "fixtures/hostilecopies.h"
#include "fixtures/scopedtempdir.h"
#include "sceneexport/sceneexport_run.h"

namespace {

namespace fs = std::filesystem;
using namespace scenetest;
using namespace varnox::testing::hostile;

const fs::path kPlant = fs::path(VARNOX_SOURCE_ROOT) / "examples/sample-plant";
const char* const kXmlFiles[] = {"piping_system.xml", "duct_system.xml", "structure_system.xml", "plane.xml"};
const char* const kTank = "TK-1 受水槽";

// The steel kind that bimexport does not shape but sceneexport draws.
const char* const kRoundPipe = R"(<extra><steel>
    <steelRoundPipe id="908" name="RP-908" refPoint="8000 5000 0" dirU="1 0 0" dirV="0 1 0" length="1500">
      <loop uv="50 0 35.36 35.36 0 50 -35.36 35.36 -50 0 -35.36 -35.36 0 -50 35.36 -35.36"/>
      <loop uv="45 0 31.82 31.82 0 45 -31.82 31.82 -45 0 -31.82 -31.82 0 -45 31.82 -31.82"/>
    </steelRoundPipe>
  </steel></extra>)";

// Highest rank of any value (vectors have the most).
constexpr int kRanks = 10;

struct Setting {
  const char* name;
  std::vector<std::string> arguments;  // version, binary, axis, unit, texture, embed, texture set
};

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"binary, y up, millimetres, textures copied", {"0", "1", "0", "0", "1", "0", "0"}},
      {"ASCII, z up, metres, textures embedded", {"1", "0", "1", "1", "1", "1", "0"}},
  };
  return settings;
}

struct Plant {
  std::vector<std::string> originals;  // every element of the XML files
  std::vector<Changed> changed;
};

// The folder's copy with the hostile copies of `rank` in `folder`; what it holds, or an empty
// list of originals when it cannot be made.
Plant WriteHostileFolder(const fs::path& folder, int rank) {
  Plant plant;
  fs::create_directories(folder / "Texture/Simple");
  std::error_code error;
  for (const char* file : {"tank.tmsh_vx", "polygon.txt"}) fs::copy_file(kPlant / file, folder / file, error);
  fs::copy_file(fs::path(VARNOX_FIXTURES) / "sceneexport/pipe-kinds/Texture/Simple/3a.png",
                folder / "Texture/Simple/0a.png", error);
  if (error) return {};
  int placed = 0;
  for (size_t f = 0; f < std::size(kXmlFiles); ++f) {
    pugi::xml_document file;
    if (!file.load_file((kPlant / kXmlFiles[f]).c_str())) return {};
    placed += AddKinds(file, kMoreKinds);
    AddKinds(file, kRoundPipe);
    std::vector<pugi::xml_node> elements = FirstOfEachKind(file, true);
    for (pugi::xml_node element : Elements(file, true)) {
      // a textured pipe, so that its texture number gets values too; a T section whose shift is
      // given and whose vectors are long, so that a shift moves its points by |DirU x DirV| = 1e300
      const std::string name = element.attribute("name").value();
      if (name == "P-101") element.append_attribute("textureNumber") = "0";
      if (name == "T-903") {
        element.attribute("dirU") = "1e150 0 0";
        element.attribute("dirV") = "0 0 1e150";
        element.append_attribute("tSectionShift") = "0";
      }
      // and the textured plane beside the first one
      if (name == "WALL 壁") elements.push_back(element);
    }
    for (const std::string& name : ElementNames(file, true)) plant.originals.push_back(name);
    for (Changed& c : AddHostileCopies(elements, rank, 100000 + 10000 * static_cast<int>(f), Values::singlePrecision))
      plant.changed.push_back(std::move(c));
    if (!file.save_file((folder / kXmlFiles[f]).c_str(), "  ")) return {};
  }
  if (placed != 3) return {};
  return plant;
}

struct HostileRun {
  std::string name;
  const Setting* setting;
  int rank;
  fs::path fbx, log;
  Plant plant;
  int status = -1;
};

// Writes the run's folder and converts it.
void Convert(HostileRun& run, const fs::path& folder) {
  run.plant = WriteHostileFolder(folder, run.rank);
  if (run.plant.originals.empty()) return;
  std::vector<std::string> arguments = {folder.string(), run.fbx.string()};
  arguments.insert(arguments.end(), run.setting->arguments.begin(), run.setting->arguments.end());
  run.status = RunSceneExport(arguments, run.log.string()).status;
}

// Whether a line of the log is an error record naming the element.
bool NamedInAnError(const std::string& log, const std::string& name) {
  const std::string quoted = "element \"" + name + "\"";
  for (size_t at = log.find(quoted); at != std::string::npos; at = log.find(quoted, at + 1)) {
    const size_t start = log.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
    if (log.substr(start, at - start).find("[ERROR]") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(SceneExportHostile, OneBadElementNeverCostsTheRestOfTheScene) {
  const varnox::testing::ScopedTempDir dir;
  std::vector<HostileRun> runs;
  for (const Setting& setting : Settings())
    for (int rank = 0; rank < kRanks; ++rank) {
      const std::string id = std::to_string(runs.size());
      runs.push_back({std::string(setting.name) + ", values of rank " + std::to_string(rank),
                      &setting,
                      rank,
                      dir.path() / ("hostile-" + id + ".fbx"),
                      dir.path() / ("hostile-" + id + ".log"),
                      {}});
    }
  // A few conversions at a time, then the readers on all files at once (Blender starts once).
  constexpr size_t kAtOnce = 4;
  for (size_t first = 0; first < runs.size(); first += kAtOnce) {
    std::vector<std::future<void>> done;
    for (size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i)
      done.push_back(
          std::async(std::launch::async, Convert, std::ref(runs[i]), dir.path() / ("plant-" + std::to_string(i))));
    for (std::future<void>& d : done) d.get();
  }
  std::vector<std::string> written;
  for (const HostileRun& run : runs)
    if (run.status == 0) written.push_back(run.fbx.string());
  std::string files;
  for (const std::string& f : written) files += " " + Quote(f);
  const RunResult check =
      written.empty() ? RunResult{} : scenetest::Run(Tool("fbx-check") + " --strict --with-three" + files + " 2>&1");
  const std::vector<nlohmann::json> summaries = Summaries(written);

  size_t next = 0;
  for (const HostileRun& run : runs) {
    SCOPED_TRACE(run.name);
    if (run.plant.originals.empty() || run.plant.changed.empty()) {
      ADD_FAILURE() << "cannot write the folder";
      continue;
    }
    if (run.status != 0) {
      ADD_FAILURE() << "exit status " << run.status << ": " << ReadText(run.log.string()).substr(0, 4000);
      continue;
    }
    const nlohmann::json& summary = summaries[next++];
    // fbx-check's findings about this file, one line each
    std::string findings;
    for (size_t at = check.output.find(run.fbx.string() + ":"); at != std::string::npos;
         at = check.output.find(run.fbx.string() + ":", at + 1))
      findings += check.output.substr(at, check.output.find('\n', at) - at) + "\n";
    EXPECT_EQ(findings, "");
    // every node has the shape of its kind: a copy whose sizes are zero, below zero or too small
    // to tell apart at its place in single precision has no draw points, so its node is empty
    const size_t index = static_cast<size_t>(&run - runs.data());
    EXPECT_EQ(ShapeFaultsOfRun(run.fbx.string(), (dir.path() / ("plant-" + std::to_string(index))).string()), "");
    if (!summary.contains("models")) {
      ADD_FAILURE() << "fbx-summary could not read the file";
      continue;
    }
    const std::vector<std::string> models = ModelNames(summary);
    const std::set<std::string> nodes(models.begin(), models.end());
    std::vector<std::string> untouched = run.plant.originals;
    untouched.push_back(kTank);
    for (const std::string& name : untouched) EXPECT_TRUE(nodes.count(name)) << "untouched element missing: " << name;
    const std::string log = ReadText(run.log.string());
    for (const Changed& c : run.plant.changed)
      EXPECT_TRUE(nodes.count(c.name) || NamedInAnError(log, c.name))
          << "changed element neither a node nor named in an error record: " << c.name << " (" << c.value << ")";
  }
  EXPECT_EQ(check.status, 0) << check.output.substr(0, 4000);
}
