// bimexport and unusual paths: what is at the output path decides whether it is replaced, a
// path's bytes reach the file system as given (also when they are not UTF-8), and the
// temporary file is short enough for any legal output name.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "fixtures/killedsaves.h"
#include "fixtures/outputpaths.h"
#include "fixtures/scopedenv.h"
#include "fixtures/smalldisk.h"
#include "platform/common/utf8text.h"

namespace {

using namespace bimexporttest;
using namespace varnox::testing;

TEST(BimexportPaths, OutputPathsAreReplacedOnlyWhenTheyNameARegularFile_SpecialOutputGuard) {
  for (const OutputPathCase& row : OutputPathCases("ifc")) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    const fs::path out = folder.path() / row.output;
    if (!MakeOutputPath(row, folder.path())) continue;
    const mode_t before = TypeAt(out);
    const fs::path log = folder.path() / "run.log";
    const ProgramRun run = Convert("builder-mixed.xml", folder.path(), row.output, {{"CVN_IFC_OUTPUT_LOG", log}});
    EXPECT_EQ(run.exitCode, row.refused ? 3 : 0) << run.output;
    ExpectOutputPathOutcome(row, folder.path(), before, ReadText(log), "Completed IFC export.");
    if (row.refused) continue;
    const fs::path ifc = folder.path() / row.writtenAt;
    EXPECT_EQ(ReadText(ifc).rfind("ISO-10303-21;", 0), 0u);
    const fs::path plainName = folder.path() / "checked" / "checked.ifc";  // the checker wants a UTF-8 name
    fs::create_directory(plainName.parent_path());
    fs::copy_file(ifc, plainName);
    const ProgramRun check = Check(plainName);
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// A name that is not UTF-8 is saved under its own bytes; the texts in the file show U+FFFD.
TEST(BimexportPaths, Latin1NamesKeepTheirBytes_NonUtf8PathGuard) {
  ScopedTempDir folder;
  const std::string input = kLatin1Name + ".xml";
  fs::copy_file(Fixture("builder-mixed.xml"), folder.path() / input);
  const std::string output = kLatin1Name + ".ifc";
  const ProgramRun run = RunProgram({Program(), input, output}, folder.path(), {{"CVN_IFC_DEBUG_LEVEL", "1"}});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_TRUE(fs::is_regular_file(folder.path() / output));
  EXPECT_FALSE(fs::exists(folder.path() / "caf\xEF\xBF\xBD.ifc")) << "not saved under a converted name";
  const std::string ifc = ReadText(folder.path() / output);
  EXPECT_NE(ifc.find("FILE_NAME('caf\\X2\\FFFD\\X0\\'"), std::string::npos) << ifc.substr(0, 600);
  const std::string log = ReadText(folder.path() / (output + ".log"));
  EXPECT_NE(log.find("Output    : caf\xEF\xBF\xBD.ifc"), std::string::npos) << log.substr(0, 200);
  EXPECT_NE(log.find("Completed IFC export."), std::string::npos);
}

// A named pipe at the log path is not opened (it would wait for a reader): the file is written unlogged.
TEST(BimexportPaths, NamedPipeAtTheLogPathIsNotWaitedOn_LogFifoGuard) {
  ScopedTempDir folder;
  fs::copy_file(Fixture("builder-mixed.xml"), folder.path() / "in.xml");
  ASSERT_EQ(::mkfifo((folder.path() / "out.ifc.log").c_str(), 0600), 0);
  const ProgramRun run = RunProgram({"/usr/bin/timeout", "60", Program(), "in.xml", "out.ifc"}, folder.path(),
                                    {{"CVN_IFC_DEBUG_LEVEL", "1"}});
  ASSERT_EQ(run.exitCode, 0) << "a status of 124 means the run blocked\n" << run.output;
  EXPECT_EQ(ReadText(folder.path() / "out.ifc").rfind("ISO-10303-21;", 0), 0u);
  EXPECT_NE(run.output.find("The log is not written: \"out.ifc.log\" exists and is a FIFO"), std::string::npos)
      << run.output;
}

// A log that would take the place of the IFC file or of the input is not written (it is named
// when it closes, after both); the run goes on and says so.
TEST(BimexportPaths, TheLogNeverReplacesTheOutputOrTheInput_LogOntoRunFileGuard) {
  struct Row {
    const char* name;
    const char* output;  // saved as "out.ifc"
    const char* log;     // CVN_IFC_OUTPUT_LOG, in the run's folder
  };
  const Row rows[] = {{"the output", "out.ifc", "out.ifc"},
                      {"the output, spelt otherwise", "out.ifc", "./out.ifc"},
                      {"the output as saved, its \".ifc\" added", "out", "out.ifc"},
                      {"the input", "out.ifc", "in.xml"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    fs::copy_file(Fixture("builder-mixed.xml"), folder.path() / "in.xml");
    const ProgramRun run =
        RunProgram({Program(), "in.xml", row.output}, folder.path(), {{"CVN_IFC_OUTPUT_LOG", row.log}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadText(folder.path() / "out.ifc").rfind("ISO-10303-21;", 0), 0u);
    EXPECT_EQ(ReadText(folder.path() / "in.xml"), ReadText(Fixture("builder-mixed.xml")));
    EXPECT_NE(run.output.find("The log is not written: \"" + std::string(row.log) + "\" would replace"),
              std::string::npos)
        << run.output;
  }
}

// The IFC file never replaces its own input, whatever path leads there: exit 3, the input kept.
TEST(BimexportPaths, TheOutputNeverReplacesTheInput_InputAsOutputGuard) {
  struct Row {
    const char* name;
    const char* input;   // the fixture's copy in the run's folder
    const char* output;  // "link.ifc" is made a link to the input
  };
  const Row rows[] = {{"an input named as the output", "in.ifc", "in.ifc"},
                      {"the output spelt otherwise", "in.IFC", "./in.IFC"},
                      {"an input named as the output is saved, \".ifc\" added", "in.ifc", "in"},
                      {"a link to the input", "in.xml", "link.ifc"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    fs::copy_file(Fixture("builder-mixed.xml"), folder.path() / row.input);
    fs::create_symlink(row.input, folder.path() / "link.ifc");
    const ProgramRun run = RunProgram({Program(), row.input, row.output}, folder.path());
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_EQ(ReadText(folder.path() / row.input), ReadText(Fixture("builder-mixed.xml")));
    EXPECT_NE(run.output.find(": it is the input file " + std::string(row.input) + "; it was left untouched"),
              std::string::npos)
        << run.output;
  }
}

// The sample plant at debug level 3 (output, log and input copy) into a folder that holds an
// earlier run's three files; the command for sh, its configuration folder outside the folder.
struct EarlierRunFolder {
  ScopedTempDir folder;
  ScopedTempDir config;
  EarlierRunFolder() {
    fs::copy_file(std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml", folder.path() / "in.xml");
    std::ofstream(folder.path() / "out.ifc") << "earlier output";
    std::ofstream(folder.path() / "out.ifc.log") << "earlier log";
    std::ofstream(folder.path() / "out.ifc_input.xml") << "earlier copy";
  }
  std::string Command(const std::string& before = "", int debugLevel = 3) const {
    return before + "exec env -u CVN_IFC_OUTPUT_LOG CVN_IFC_DEBUG_LEVEL=" + std::to_string(debugLevel) +
           " XDG_CONFIG_HOME='" + config.path().string() + "' '" + Program() + "' in.xml out.ifc >/dev/null 2>&1";
  }
  // A file as a whole run leaves it: the log too is named only when the run ends.
  bool Whole(const std::string& name, const std::string& bytes) const {
    if (name == "out.ifc") return bytes.size() > 18 && bytes.compare(bytes.size() - 18, 18, "END-ISO-10303-21;\n") == 0;
    if (name == "out.ifc.log")
      return bytes.rfind("#### IFC export log ####\n", 0) == 0 && bytes.find("Copy input file.") != std::string::npos;
    if (name == "out.ifc_input.xml") return bytes == ReadText(folder.path() / "in.xml");
    return false;
  }
};

// Killed at moments spread over its run, bimexport leaves each of the earlier files as it was
// or whole and new (the log too), and never a temporary or half-written file.
TEST(BimexportPaths, KilledRunsLeaveNoTemporaryOrHalfWrittenFile_KilledSaveGuard) {
  const EarlierRunFolder run;
  ExpectKilledRunsLeaveNoTrace(
      run.Command(), run.folder.path(), 12,
      [&](const std::string& name, const std::string& bytes) { return run.Whole(name, bytes); });
}

// A file-size limit (whose signal ends the run) leaves the folder exactly as it was, with the
// earlier log.
TEST(BimexportPaths, AFileSizeLimitLeavesTheFolderAsItWas_FileSizeLimitGuard) {
  const EarlierRunFolder run;
  const FolderFiles before = FilesIn(run.folder.path());
  // 8 blocks of 512 bytes: less than the IFC file and the log need
  const ProgramRun limited = RunProgram({"/bin/sh", "-c", run.Command("ulimit -f 8; ")}, run.folder.path());
  EXPECT_EQ(limited.exitCode, -1) << "ended by the limit's signal\n" << limited.output;
  EXPECT_EQ(FilesIn(run.folder.path()), before);
}

// With the default settings (no log) a save that fails on a full disk says on standard error
// which file failed and why, in one line.
TEST(BimexportPaths, AFullDiskIsToldOnStandardErrorWhenNoLogTakesIt_FullDiskGuard) {
  ScopedTempDir folder;
  ExpectAFullDiskToldInOneLine(
      folder.path(),
      [&](const fs::path& disk) {
        const ProgramRun r =
            RunProgram({Program(), std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml", "out.ifc"}, disk, {},
                       folder.path() / "config");
        return std::make_pair(r.exitCode, r.output);
      },
      3, "bimexport: Failed to save the IFC file ", "out.ifc");
}

}  // namespace
