// The sample plant's IFC files stay the same bytes: each run's file, with its GlobalIds and
// time stamps masked, against fingerprints taken from the program before its point and
// value caches became hash tables, with swept and with faceted shapes, for both target CADs
// and for one and eight OpenMP threads. A generated plant, large enough (several MB) that the file is
// written while the conversion goes on and the memory of written instances is used again,
// against fingerprints of the program that wrote the whole design at the end. The fingerprints
// were taken again when the S-curves whose W lies across the bend plane (SA-S1 and the generated
// plant's S-curves) became solids instead of flat sheets: only their points changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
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
  EXPECT_EQ(Masked("#1=IFCPROJECT('2n7fzOLGb6h8Ln4PXcMk_V',#2,'',$);"),
            "#1=IFCPROJECT('**********************',#2,'',$);");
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
      {"General, swept", "General", "0", "97737 00e5ce87d14e428f"},
      {"General, faceted", "General", "1", "233986 c8ea837b3d86e5ed"},
      {"Revit, swept", "Revit", "0", "203895 3f3da16a98c34a4b"},
      {"Revit, faceted", "Revit", "1", "261580 977427884e08521a"},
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

// A plant of every pipe and duct kind and three steel kinds, 50 elements to a group over a
// grid, in the primitive XML format: every sixth element a steel member.
std::string GeneratedPlant(int elements) {
  static const char* const kPiping[] = {
      R"(<cylinder id="%d" name="P-%d" refPoint="%g %g 0" axis="1000 0 0" radius="50"/>)",
      R"(<flange id="%d" name="FL-%d" refPoint="%g %g 0" axis="20 0 0" radius="90" width="20"/>)",
      R"(<elbow id="%d" name="EL-%d" refPoint="%g %g 0" axis1="150 0 0" axis2="0 150 0" radius="50" majorRadius="150"/>)",
      R"(<tee id="%d" name="TE-%d" refPoint="%g %g 0" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="50" radius3="30"/>)",
      R"(<box id="%d" name="BX-%d" refPoint="%g %g 0" axis1="100 0 0" axis2="0 100 0" axis3="0 0 100"/>)",
      R"(<ductStraight id="%d" name="D-%d" refPoint="%g %g 0" axis="0 1000 0" vecW="200 0 0" vecH="0 0 150" rectangular="true"/>)",
      R"(<ductConnection id="%d" name="DC-%d" refPoint="%g %g 0" axis1="300 0 0" axis2="0 300 0" axis3="0 0 300" rectangular="true"/>)",
      R"(<valve id="%d" name="V-%d" refPoint="%g %g 0" axis1="-115 0 0" axis2="115 0 0" axisHandle="0 0 320" radius="57.15" radiusHandle="100"/>)",
      R"(<reducer id="%d" name="R-%d" refPoint="%g %g 0" axis="0 120 0" deviation="0 0 -1" radius1="57.15" radius2="44.45" concentric="false"/>)",
      R"(<ductElbow id="%d" name="DE-%d" refPoint="%g %g 0" axis1="400 0 0" axis2="0 400 0" vecW="0 200 0" vecH="0 0 150" rectangular="true" innerShape="0" outerShape="0"/>)",
      R"(<ductHopper id="%d" name="DH-%d" refPoint="%g %g 0" axis="0 600 0" vecDeviation="0 0 0" vecW1="200 0 0" vecH1="0 0 150" vecW2="150 0 0" vecH2="0 0 100" rectangular="true"/>)",
      R"(<ductScurve id="%d" name="DS-%d" refPoint="%g %g 0" axis1="0 200 0" axis2="0 300 -300" axis3="0 200 0" vecW="150 0 0" vecH="0 0 100" rectangular="true" shape="0"/>)",
      R"(<elbow id="%d" name="EL2-%d" refPoint="%g %g 0" axis1="150.3 0 0" axis2="0 150 7" radius="50.7" majorRadius="150"/>)",
      R"(<ductStraight id="%d" name="DR-%d" refPoint="%g %g 0" axis="0 1000 0" vecW="200 0 0" vecH="0 0 200" rectangular="false"/>)",
  };
  static const char* const kSteel[] = {
      R"(<steelHSection id="%d" name="H-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="4000" b="200" h="400" t1="8" t2="13">)"
      R"(<loop uv="-100 -200 100 -200 100 -187 4 -187 4 187 100 187 100 200 -100 200 -100 187 -4 187 -4 -187 -100 -187"/></steelHSection>)",
      R"(<steelAngle id="%d" name="L-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 0 1" length="1500" a="65" b="65" t1="6" t2="6">)"
      R"(<loop uv="0 0 65 0 65 6 6 6 6 65 0 65"/></steelAngle>)",
      R"(<steelFlat id="%d" name="FB-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6">)"
      R"(<loop uv="0 0 50 0 50 6 0 6"/></steelFlat>)",
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n";
  char line[1024];
  auto appendElements = [&](int count, int firstId, const char* const* kinds, int kindCount) {
    for (int i = 0; i < count; ++i) {
      if (i % 50 == 0) {
        if (i) xml += "</group>\n";
        std::snprintf(line, sizeof line, "<group number=\"%d\" name=\"G-%d\">\n", firstId + i, firstId + i);
        xml += line;
      }
      std::snprintf(line, sizeof line, kinds[i % kindCount], firstId + i, firstId + i, (i % 300) * 2500.0,
                    (i / 300) * 2500.0);
      xml += line;
      xml += '\n';
    }
    if (count) xml += "</group>\n";
  };
  const int steel = elements / 6;
  xml += "<model kind=\"3\" defaultTargetCad=\"0\">\n";
  appendElements(elements - steel, 1, kPiping, sizeof kPiping / sizeof kPiping[0]);
  xml += "</model>\n<model kind=\"2\" defaultTargetCad=\"0\">\n";
  appendElements(steel, 1000000, kSteel, sizeof kSteel / sizeof kSteel[0]);
  xml += "</model>\n</primitiveFile>\n";
  return xml;
}

TEST(BimexportByteIdentity, GeneratedPlantFilesWrittenWhileConvertingAreTheBytesOfTheWholeDesignSave) {
  const struct {
    const char* name;
    const char* targetCad;
    const char* faceted;
    const char* layers;  // PipeLayer and DuctLayer: 0 none, 1 one for all, 2 one per group
    const char* fingerprint;
  } rows[] = {
      {"General, faceted, a layer per group", "General", "1", "2", "10018051 6053d40e9a59f65b"},
      {"General, swept, a layer per group", "General", "0", "2", "4039363 9239504ea6611543"},
      {"Revit, faceted, one layer for all", "Revit", "1", "1", "10748134 ad51c632ba19b78d"},
      {"General, faceted, no layers", "General", "1", "0", "10008570 db53b73df3c74070"},
  };
  ScopedTempDir input;
  const std::string plant = input.File("plant.xml");
  std::ofstream(plant) << GeneratedPlant(1200);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    EnvList env = ShippedModelLibrary();
    env.insert(env.end(), {{"CVN_IFC_TARGET_CAD", row.targetCad},
                           {"CVN_IFC_PRIORITIZE_FACET_PIPE", row.faceted},
                           {"CVN_IFC_PRIORITIZE_FACET_DUCT", row.faceted},
                           {"CVN_IFC_PIPE_LAYER", row.layers},
                           {"CVN_IFC_DUCT_LAYER", row.layers}});
    const ProgramRun run = RunProgram({Program(), plant, "plant.ifc"}, folder.path(), env);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Fingerprint(folder.path() / "plant.ifc"), row.fingerprint);
  }
}

}  // namespace
