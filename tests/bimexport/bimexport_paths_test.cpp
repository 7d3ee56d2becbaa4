// bimexport and unusual paths: what is at the output path decides whether it is replaced, a
// path's bytes reach the file system as given (also when they are not UTF-8), and the
// temporary file is short enough for any legal output name.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "fixtures/outputpaths.h"
#include "fixtures/scopedenv.h"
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
  const ProgramRun run =
      RunProgram({"/usr/bin/timeout", "60", Program(), "in.xml", "out.ifc"}, folder.path(), {{"CVN_IFC_DEBUG_LEVEL", "1"}});
  ASSERT_EQ(run.exitCode, 0) << "a status of 124 means the run blocked\n" << run.output;
  EXPECT_EQ(ReadText(folder.path() / "out.ifc").rfind("ISO-10303-21;", 0), 0u);
  EXPECT_NE(run.output.find("The log is not written: \"out.ifc.log\" exists and is a FIFO"), std::string::npos)
      << run.output;
}

}  // namespace
