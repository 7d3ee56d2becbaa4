/*
 * Checks the text, file handling and level prefixes of the conversion log. CVIfcLog is used
 * through static calls, so the open log, its path and its debug level are shared by the whole
 * process: Open replaces them, Write and its companions add lines, and Close gives the file its
 * final name. The tests therefore read an open log through LogTextSoFar and use ReadFile once it
 * is closed.
 */
#include "bimexport/cvifclog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/openlog.h"
#include "fixtures/scopedenv.h"

namespace {

using varnox::testing::LogTextSoFar;
using varnox::testing::ScopedTempDir;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would then be found at every
// position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class CVIfcLogTest : public ::testing::Test {
protected:
  // Closing here keeps an open log from reaching the next test, and happens before dir_ and named_
  // are destroyed.
  void TearDown() override { CVIfcLog::Close(); }
  ScopedTempDir dir_;
  varnox::testing::LogsNamedWhileOpen named_;  // the log is read while it is open
};

TEST_F(CVIfcLogTest, EveryRecordKindMatchesGoldenLog) {
  const auto path = dir_.path() / "out.ifc.log";
  CVIfcLog::Open(path.string(), 1);
  CVIfcLog::WriteSummary("/data/out.ifc");
  CVIfcLog::Write("Start IFC export process.", CVIfcLog::LEVEL_PLAIN);
  CVIfcLog::WriteStart("IfcBuilder::Write");
  CVIfcLog::Write("3 elements", CVIfcLog::LEVEL_STAT);
  CVIfcLog::Write("a warning", CVIfcLog::LEVEL_WARNING);
  CVIfcLog::Write("an error", CVIfcLog::LEVEL_ERROR);
  CVIfcLog::WriteSourcePosition("ifcbuilder.cpp", 163);
  CVIfcLog::Write("level seven", 7);
  CVIfcLog::Write("level minus one", -1);
  CVIfcLog::WriteEnd("IfcBuilder::Write");
  CVIfcLog::WriteBlankLine();
  CVIfcLog::Write("Completed IFC export.", CVIfcLog::LEVEL_PLAIN);
  // Each line is in the file before the next message, without closing; the log gets its name
  // when it is closed.
  const std::string golden = ReadFile(std::filesystem::path(VARNOX_FIXTURES) / "bimexport" / "conversion.log.golden");
  // The path lies in a temporary folder, so it is replaced by a fixed mark to keep the golden text
  // constant.
  EXPECT_EQ(ReplaceAll(LogTextSoFar(path), path.string(), "<LOG>"), golden);
  EXPECT_FALSE(std::filesystem::exists(path));
  CVIfcLog::Close();
  EXPECT_EQ(ReplaceAll(ReadFile(path), path.string(), "<LOG>"), golden);
}

// Level 0 silences even errors and leaves out the header line, but the file is still created.
TEST_F(CVIfcLogTest, DebugLevelZeroKeepsAnEmptyFile) {
  const auto path = dir_.path() / "quiet.log";
  CVIfcLog::Open(path.string(), 0);
  CVIfcLog::Write("dropped", CVIfcLog::LEVEL_ERROR);
  CVIfcLog::Close();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(CVIfcLogTest, ReopeningTruncatesAndReplacesPathAndLevel) {
  const auto first = dir_.path() / "a.log";
  const auto second = dir_.path() / "b.log";
  CVIfcLog::Open(first.string(), 2);
  CVIfcLog::Write("run one", CVIfcLog::LEVEL_INFO);
  CVIfcLog::Open(first.string(), 3);
  CVIfcLog::Write("run two", CVIfcLog::LEVEL_INFO);
  EXPECT_EQ(ReadFile(first), "#### IFC export log ####\n[INFO]    : run one\n") << "closed by the second open";
  EXPECT_EQ(LogTextSoFar(first), "#### IFC export log ####\n[INFO]    : run two\n");
  EXPECT_EQ(CVIfcLog::GetDebugLevel(), 3);
  CVIfcLog::Open(second.string(), 1);
  CVIfcLog::Write("elsewhere", CVIfcLog::LEVEL_PLAIN);
  EXPECT_EQ(CVIfcLog::GetPath(), second.string());
  EXPECT_EQ(ReadFile(first), "#### IFC export log ####\n[INFO]    : run two\n");
  EXPECT_EQ(LogTextSoFar(second), "#### IFC export log ####\nelsewhere\n");
}

TEST_F(CVIfcLogTest, UnopenablePathDropsMessagesQuietly) {
  // Three ways to fail: no path, a parent folder that does not exist, and a path that is itself a
  // folder. Open must not create the missing folder.
  for (const std::string& path : {std::string(), (dir_.path() / "missing" / "x.log").string(), dir_.path().string()}) {
    SCOPED_TRACE(path);
    CVIfcLog::Open(path, 1);
    EXPECT_FALSE(CVIfcLog::IsOpen());
    CVIfcLog::Write("nowhere", CVIfcLog::LEVEL_ERROR);
    CVIfcLog::WriteSummary("out.ifc");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

TEST(CVIfcLogPrefix, LevelPrefixesAreTwelveCharacters) {
  // Padding makes the messages line up: [INFO] has 6 characters and 4 blanks, [WARNING] 9 and 1,
  // and the colon with its blank brings both to 12.
  const struct {
    int level;
    const char* prefix;
  } cases[] = {{0, ""},  {1, "[INFO]    : "}, {2, "[STAT]    : "}, {3, "[WARNING] : "}, {4, "[ERROR]   : "}, {5, ""},
               {-1, ""}, {1000, ""}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(CVIfcLog::GetLevelPrefix(row.level), row.prefix);
  }
}

}  // namespace
