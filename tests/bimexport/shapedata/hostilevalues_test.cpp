// One bad element never costs the rest of the file: hostile values (0, -0, negative, values whose
// products overflow, extreme integers) put into each numeric attribute of one element of every
// kind in a copy of the sample plant. For each, bimexport exits 0, its file passes ifc-check, every
// other element is in the file, and the element itself is either in the file or named in the log.
//
// To keep the runs few, each run holds the whole sample plant untouched plus one changed copy of
// an element per (kind, attribute) pair, all with the hostile value of the same rank; every copy
// has a name and id of its own, so that each is checked on its own.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "fixtures/hostilecopies.h"
#include "fixtures/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using namespace bimexporttest;
using namespace varnox::testing::hostile;

// The values of these ranks (HostileValues' common set) for every numeric attribute.
constexpr int kRanks = 5;

// ifc-dump's report written to a file: a long report through a pipe can come out cut short.
nlohmann::json DumpThroughFile(const fs::path& file) {
  const fs::path report = file.string() + ".json";
  const ProgramRun run = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" --json > \"$2\"",
                                     std::string(VARNOX_TOOLS) + "/ifc-check/ifc-dump", file.string(), report.string()},
                                    file.parent_path());
  if (run.exitCode != 0) return nlohmann::json();
  return nlohmann::json::parse(ReadText(report), nullptr, false);
}

struct Setting {
  const char* name;
  EnvList env;
};

const std::vector<Setting>& Settings() {
  const std::string config = std::string(VARNOX_SOURCE_ROOT) + "/config/";
  static const std::vector<Setting> settings = {
      {"general, swept solids", {{"CVN_IFC_TARGET_CAD", "General"}}},
      {"Revit, faceted pipes and ducts",
       {{"CVN_IFC_TARGET_CAD", "Revit"},
        {"CVN_IFC_PRIORITIZE_FACET_PIPE", "1"},
        {"CVN_IFC_PRIORITIZE_FACET_DUCT", "1"}}},
      {"Tfas, BE-Bridge sets",
       {{"CVN_IFC_TARGET_CAD", "Tfas"},
        {"CVN_IFC_PIPE_MODEL_LIBRARY", config + "PipeModelLibrary.ini"},
        {"CVN_IFC_DUCT_MODEL_LIBRARY", config + "DuctModelLibrary.ini"}}},
  };
  return settings;
}

// What one run found wrong; empty when it holds.
std::string RunOne(const Setting& setting, int rank) {
  pugi::xml_document plant;
  if (!plant.load_file((std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml").c_str()))
    return "no sample plant";
  if (AddKinds(plant, kMoreKinds) != 3) return "cannot add the kinds the sample plant lacks";
  // planes are not converted
  const std::vector<std::string> originals = ElementNames(plant, false);
  const std::vector<Changed> changed = AddHostileCopies(FirstOfEachKind(plant, false), rank, 100000 + rank * 1000);
  if (changed.empty()) return "nothing changed";

  const varnox::testing::ScopedTempDir folder;
  const fs::path input = folder.path() / "hostile.xml", output = folder.path() / "hostile.ifc";
  if (!plant.save_file(input.c_str())) return "cannot write the input";
  EnvList env = setting.env;
  env.push_back({"CVN_IFC_DEBUG_LEVEL", "1"});
  const ProgramRun run = RunProgram({Program(), input.string(), output.string()}, folder.path(), env);
  std::string problems;
  if (run.exitCode != 0) return "exit code " + std::to_string(run.exitCode) + ": " + run.output;
  const ProgramRun check = Check(output);
  if (check.exitCode != 0) problems += "ifc-check: " + check.output.substr(0, 3000) + "\n";

  const nlohmann::json dump = DumpThroughFile(output);
  if (!dump.is_object()) return problems + "ifc-dump could not read the file";
  std::set<std::string> shown;
  for (const auto& [key, product] : dump.at("products").items())
    if (product.at("name").is_string()) shown.insert(product.at("name").get<std::string>());
  for (const std::string& name : originals)
    if (!shown.count(name)) problems += "untouched element missing: " + name + "\n";
  const std::string log = ReadText(output.string() + ".log");
  for (const Changed& c : changed) {
    if (shown.count(c.name)) continue;
    if (log.find("[WARNING] : ") == std::string::npos ||
        log.find("\"" + c.name + "\", ID : " + c.id + ",") == std::string::npos)
      problems += "changed element missing without a warning naming it: " + c.name + "\n";
  }
  return problems;
}

TEST(HostileValues, OneBadElementNeverCostsTheRestOfTheFile) {
  struct Job {
    std::string name;
    const Setting* setting;
    int rank;
    std::future<std::string> problems;
  };
  std::vector<Job> jobs;
  for (const Setting& setting : Settings())
    for (int rank = 0; rank < kRanks; ++rank)
      jobs.push_back({std::string(setting.name) + ", values of rank " + std::to_string(rank), &setting, rank, {}});
  // A few runs at a time: each starts the converter and two readers.
  constexpr size_t kAtOnce = 5;
  for (size_t first = 0; first < jobs.size(); first += kAtOnce) {
    const size_t last = std::min(jobs.size(), first + kAtOnce);
    for (size_t i = first; i < last; ++i)
      jobs[i].problems = std::async(std::launch::async, RunOne, std::cref(*jobs[i].setting), jobs[i].rank);
    for (size_t i = first; i < last; ++i) {
      SCOPED_TRACE(jobs[i].name);
      EXPECT_EQ(jobs[i].problems.get(), "");
    }
  }
}

}  // namespace
