// The sample plant's IFC files stay the same bytes: each run's file, with its GlobalIds and
// time stamps masked, against fingerprints taken from the program before its point and
// value caches became hash tables, with swept and with faceted shapes, for both target CADs
// and for one and eight OpenMP threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bimexport/bimexportrun.h"

namespace {

using namespace bimexporttest;
using varnox::testing::ScopedTempDir;

const char* const kGlobalIdDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// The line with the run's own values replaced by '*': the GlobalId that opens an instance
// ("#1=IFCPROJECT('2n7fzOLGb6h8Ln4PXcMk_V',"), the time stamp of FILE_NAME and the creation
// date of IFCOWNERHISTORY.
std::string Masked(std::string line) {
  if (line.rfind("FILE_NAME(", 0) == 0) {
    const std::size_t open = line.find("','");  // after the name
    const std::size_t close = open == std::string::npos ? open : line.find('\'', open + 3);
    if (close != std::string::npos) line.replace(open + 3, close - open - 3, "*");
    return line;
  }
  if (line.rfind("#", 0) != 0) return line;
  const std::size_t open = line.find("('");
  if (open != std::string::npos && open + 25 <= line.size() && line[open + 24] == '\'' &&
      line.find_first_of("(,'", line.find('=')) == open &&
      line.find_first_not_of(kGlobalIdDigits, open + 2) == open + 24) {
    line.replace(open + 2, 22, 22, '*');
  }
  if (line.find("=IFCOWNERHISTORY(") != std::string::npos) {
    const std::size_t comma = line.rfind(',');
    if (comma != std::string::npos) line = line.substr(0, comma + 1) + "*);";
  }
  return line;
}

// Size and 64-bit FNV-1a hash of the masked lines.
std::string Fingerprint(const fs::path& file) {
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t size = 0;
  for (const std::string& line : ReadLines(file)) {
    for (const char c : Masked(line) + "\n") {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      ++size;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", size, static_cast<unsigned long long>(hash));
  return text;
}

TEST(BimexportByteIdentity, MaskedMasksOnlyGlobalIdsAndTimeStamps) {
  EXPECT_EQ(Masked("#1=IFCPROJECT('2n7fzOLGb6h8Ln4PXcMk_V',#2,'',$);"), "#1=IFCPROJECT('**********************',#2,'',$);");
  EXPECT_EQ(Masked("#9=IFCLABEL('a name of 22 character');"), "#9=IFCLABEL('a name of 22 character');");
  EXPECT_EQ(Masked("#2=IFCOWNERHISTORY(#4,#6,$,.NOCHANGE.,$,$,$,1797407164);"),
            "#2=IFCOWNERHISTORY(#4,#6,$,.NOCHANGE.,$,$,$,*);");
  EXPECT_EQ(Masked("FILE_NAME('plant','2026-12-16T07:46:04',(''),(''),'Model Exporter','Varnox','');"),
            "FILE_NAME('plant','*',(''),(''),'Model Exporter','Varnox','');");
  EXPECT_EQ(Masked("#7=IFCCARTESIANPOINT((0.,0.,0.));"), "#7=IFCCARTESIANPOINT((0.,0.,0.));");
}

TEST(BimexportByteIdentity, SamplePlantFilesAreTheBytesOfTheProgramBeforeHashTables) {
  const struct {
    const char* name;
    const char* targetCad;
    const char* faceted;
    const char* fingerprint;
  } rows[] = {
      {"General, swept", "General", "0", "97562 e4ffc0b3a2194798"},
      {"General, faceted", "General", "1", "233811 c5dab5bc3c20cddc"},
      {"Revit, swept", "Revit", "0", "203720 36f28780e8990c14"},
      {"Revit, faceted", "Revit", "1", "261405 7acf387ade6e19b7"},
  };
  const std::string sample = std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml";
  for (const auto& row : rows) {
    for (const char* threads : {"1", "8"}) {
      SCOPED_TRACE(std::string(row.name) + ", threads " + threads);
      ScopedTempDir folder;
      EnvList env = ShippedModelLibrary();
      env.insert(env.end(), {{"CVN_IFC_TARGET_CAD", row.targetCad},
                             {"CVN_IFC_PRIORITIZE_FACET_PIPE", row.faceted},
                             {"CVN_IFC_PRIORITIZE_FACET_DUCT", row.faceted},
                             {"OMP_NUM_THREADS", threads}});
      const ProgramRun run = RunProgram({Program(), sample, "plant.ifc"}, folder.path(), env);
      ASSERT_EQ(run.exitCode, 0) << run.output;
      EXPECT_EQ(Fingerprint(folder.path() / "plant.ifc"), row.fingerprint);
    }
  }
}

}  // namespace
