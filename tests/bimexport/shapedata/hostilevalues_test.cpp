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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "fixtures/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using namespace bimexporttest;

// Elements of the kinds that the sample plant lacks, added to the copy so that every kind that
// gets a shape is there.
const char* const kMoreKinds = R"(<extra>
  <pipes>
    <box id="901" name="BX-901" refPoint="5000 0 0" axis1="300 0 0" axis2="0 200 0" axis3="0 0 100"/>
  </pipes>
  <ducts>
    <ductConnection id="902" name="DC-902" refPoint="5000 6000 3000" axis1="0 0 300" axis2="400 0 0" axis3="0 200 0" rectangular="true"/>
  </ducts>
  <steel>
    <steelTSection id="903" name="T-903" refPoint="8000 0 0" dirU="1 0 0" dirV="0 0 1" length="2000" b="150" h="150" t1="7" t2="10">
      <loop uv="-75 0 75 0 75 10 3.5 10 3.5 150 -3.5 150 -3.5 10 -75 10"/>
    </steelTSection>
    <steelISection id="904" name="I-904" refPoint="8000 1000 0" dirU="1 0 0" dirV="0 1 0" length="2500" b="125" h="250" t1="7.5" t2="12.5">
      <loop uv="-62.5 -125 62.5 -125 62.5 125 -62.5 125"/>
    </steelISection>
    <steelFlat id="905" name="FB-905" refPoint="8000 2000 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6">
      <loop uv="0 0 50 0 50 6 0 6"/>
    </steelFlat>
    <steelSquarePipe id="906" name="BX-906" refPoint="8000 3000 0" dirU="1 0 0" dirV="0 0 -1" length="2000" a="100" b="50" t="3.2">
      <loop uv="-25 -50 25 -50 25 50 -25 50"/>
      <loop uv="-21.8 -46.8 21.8 -46.8 21.8 46.8 -21.8 46.8"/>
    </steelSquarePipe>
    <steelCustom id="907" name="X-907" refPoint="8000 4000 0" dirU="0 1 0" dirV="-1 0 0" length="100">
      <loop uv="0 0 10 0 0 10"/>
    </steelCustom>
  </steel>
</extra>)";

// How an attribute's value is made hostile, by what the attribute holds.
enum class Holds { number, integer, vector, colour, integers, uv };

Holds WhatItHolds(const std::string& name, const std::string& value) {
  static const std::set<std::string> integers = {"connection1", "connection2", "connection3", "innerShape",
                                                 "outerShape",  "shape",       "textureNumber"};
  if (name == "color") return Holds::colour;
  if (name == "connectionArray") return Holds::integers;
  if (name == "uv") return Holds::uv;
  if (integers.count(name)) return Holds::integer;
  std::istringstream in(value);
  int count = 0;
  for (std::string token; in >> token;) ++count;
  return count == 3 ? Holds::vector : Holds::number;
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> numbers;
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

// The hostile values of each rank for an attribute holding `holds`, given its present value;
// the primitive format holds no NaN or infinity, and a float beyond single precision is refused
// by the reader, so these are the hostile values it lets through.
std::vector<std::string> HostileValues(Holds holds, const std::string& value) {
  switch (holds) {
    case Holds::number:
      return {"0", "-0", "-5", "3e38", "-3e38"};
    case Holds::integer:
      return {"0", "-1", "-2147483648", "2147483647"};
    case Holds::vector: {
      std::vector<std::string> negated;
      for (double v : Numbers(value)) negated.push_back(std::to_string(-v));
      return {"0 0 0", "-0 -0 -0", Joined(negated), "1e308 1e308 1e308", "-1e308 1e308 -1e308"};
    }
    case Holds::colour:
      return {"0 0 0", "-0 -0 -0"};
    case Holds::integers:
      return {"", "-1 -2147483648 2147483647"};
    case Holds::uv: {
      const size_t count = Numbers(value).size();
      std::vector<std::string> zeros(count, "0"), negative, huge;
      for (size_t i = 0; i < count; ++i) huge.push_back(i % 3 == 0 ? "3e38" : "-3e38");
      for (double v : Numbers(value)) negative.push_back(std::to_string(-v));
      return {Joined(zeros), "-0 " + Joined(std::vector<std::string>(count - 1, "-0")), Joined(negative), Joined(huge)};
    }
  }
  return {};
}

constexpr int kRanks = 5;

struct Changed {
  std::string name, id, attribute, value;
};

// Copies of the first element of each kind, each with one attribute made hostile (values of one
// rank), appended beside the original in its group; what was changed, by copy.
std::vector<Changed> AddHostileCopies(pugi::xml_document& plant, int rank) {
  std::vector<Changed> changed;
  std::set<std::string> kinds;
  std::vector<pugi::xml_node> firsts;
  for (pugi::xml_node model : plant.child("primitiveFile").children("model")) {
    if (std::string(model.attribute("kind").value()) == "1") continue;  // planes: not converted
    for (pugi::xpath_node found : model.select_nodes(".//*[@id]")) {
      pugi::xml_node element = found.node();
      if (kinds.insert(element.name()).second) firsts.push_back(element);
    }
  }
  int id = 100000 + rank * 1000;
  for (pugi::xml_node element : firsts) {
    std::vector<std::pair<pugi::xml_node, std::string>> targets;  // (node of the attribute, name)
    for (pugi::xml_attribute a : element.attributes()) targets.push_back({element, a.name()});
    for (pugi::xml_node loop : element.children("loop")) targets.push_back({loop, "uv"});
    int loopNumber = 0;
    for (const auto& [owner, attribute] : targets) {
      if (attribute == "id" || attribute == "name") continue;
      const std::string value = owner.attribute(attribute.c_str()).value();
      if (value == "true" || value == "false") continue;
      const std::vector<std::string> values = HostileValues(WhatItHolds(attribute, value), value);
      const bool isLoop = owner != element;
      const int thisLoop = isLoop ? loopNumber++ : -1;
      if (rank >= static_cast<int>(values.size())) continue;
      pugi::xml_node copy = element.parent().insert_copy_after(element, element);
      const std::string copyId = std::to_string(++id);
      // The name says what was changed; the value is the rank's (a long value would make a long name).
      const std::string label = attribute + (isLoop ? std::to_string(thisLoop) : "") + " #" + std::to_string(rank);
      const std::string copyName = std::string(element.attribute("name").value()) + " ~ " + label;
      copy.attribute("id").set_value(copyId.c_str());
      copy.attribute("name").set_value(copyName.c_str());
      pugi::xml_node target = copy;
      if (isLoop) {
        target = copy.child("loop");
        for (int i = 0; i < thisLoop; ++i) target = target.next_sibling("loop");
      }
      target.attribute(attribute.c_str()).set_value(values[rank].c_str());
      changed.push_back({copyName, copyId, label, values[rank]});
    }
  }
  return changed;
}

// The sample plant with the elements of the kinds it lacks; false when that cannot be done.
bool AddMoreKinds(pugi::xml_document& plant) {
  pugi::xml_document more;
  if (!more.load_string(kMoreKinds)) return false;
  const std::map<std::string, const char*> modelOf = {{"pipes", "3"}, {"ducts", "0"}, {"steel", "2"}};
  for (pugi::xml_node part : more.child("extra").children()) {
    // The first group without child groups of the model.
    pugi::xml_node group =
        plant.child("primitiveFile").find_child_by_attribute("model", "kind", modelOf.at(part.name())).child("group");
    while (group && group.child("group")) group = group.child("group");
    if (!group) return false;
    for (pugi::xml_node element : part.children()) group.append_copy(element);
  }
  return true;
}

// Every element name of the file (ids and names are unique in it).
std::vector<std::string> ElementNames(const pugi::xml_document& plant) {
  std::vector<std::string> names;
  for (pugi::xml_node model : plant.child("primitiveFile").children("model")) {
    if (std::string(model.attribute("kind").value()) == "1") continue;
    for (pugi::xpath_node found : model.select_nodes(".//*[@id]")) names.push_back(found.node().attribute("name").value());
  }
  return names;
}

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
       {{"CVN_IFC_TARGET_CAD", "Revit"}, {"CVN_IFC_PRIORITIZE_FACET_PIPE", "1"}, {"CVN_IFC_PRIORITIZE_FACET_DUCT", "1"}}},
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
  if (!plant.load_file((std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml").c_str())) return "no sample plant";
  if (!AddMoreKinds(plant)) return "cannot add the kinds the sample plant lacks";
  const std::vector<std::string> originals = ElementNames(plant);
  const std::vector<Changed> changed = AddHostileCopies(plant, rank);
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
    for (size_t i = first; i < last; ++i) jobs[i].problems = std::async(std::launch::async, RunOne, std::cref(*jobs[i].setting), jobs[i].rank);
    for (size_t i = first; i < last; ++i) {
      SCOPED_TRACE(jobs[i].name);
      EXPECT_EQ(jobs[i].problems.get(), "");
    }
  }
}

}  // namespace
