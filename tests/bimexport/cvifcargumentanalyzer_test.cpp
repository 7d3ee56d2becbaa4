/*
 * Checks how the two model library paths are picked out of a list of command-line words. A table
 * drives Analyze from end to end and compares both getters of its result, while the second test
 * calls the static MatchOption alone. Both hold the matching to exact, literal keys.
 */
#include "bimexport/cvifcargumentanalyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string pipe;
  std::string duct;
};

TEST(CVIfcArgumentAnalyzer, OptionTable) {
  // A key takes the next word as its value whatever that word looks like, and the word is still
  // tested as a key itself. So for --pipingmodellibpath --ductmodellibpath d.ini the pipe path is
  // --ductmodellibpath and the duct path is d.ini.
  const OptionCase cases[] = {
      {"no options", {}, "", ""},
      {"both with double dash", {"--pipingmodellibpath", "p.ini", "--ductmodellibpath", "d.ini"}, "p.ini", "d.ini"},
      {"duct with slash", {"/ductmodellibpath", "d.ini"}, "", "d.ini"},
      {"pipe option last", {"--pipingmodellibpath"}, "", ""},
      {"single dash", {"-pipingmodellibpath", "p.ini"}, "", ""},
      {"other letter case", {"--PipingModelLibPath", "p.ini"}, "", ""},
      {"value in the same argument", {"--pipingmodellibpath=p.ini"}, "", ""},
      {"slash and dashes together", {"/--pipingmodellibpath", "p.ini"}, "", ""},
      {"key with trailing text", {"--pipingmodellibpathx", "p.ini"}, "", ""},
      {"given twice: first wins", {"--pipingmodellibpath", "a.ini", "--pipingmodellibpath", "b.ini"}, "a.ini", ""},
      {"pipe followed by duct option",
       {"--pipingmodellibpath", "--ductmodellibpath", "d.ini"},
       "--ductmodellibpath",
       "d.ini"},
      {"empty value keeps empty", {"--ductmodellibpath", ""}, "", ""},
      {"unknown arguments ignored", {"x", "--other", "y", "/ductmodellibpath", "d d.ini"}, "", "d d.ini"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CVIfcArgumentParameter parameter = CVIfcArgumentAnalyzer().Analyze(row.arguments);
    EXPECT_EQ(parameter.GetPipingModelLibPath(), row.pipe);
    EXPECT_EQ(parameter.GetDuctModelLibPath(), row.duct);
  }
}

TEST(CVIfcArgumentAnalyzer, KeyIsNeverAPattern) {
  // A key with pattern characters matches only itself.
  EXPECT_TRUE(CVIfcArgumentAnalyzer::MatchOption("--a.b", "a.b"));
  // Read as a regular expression, a.b would accept axb and a* would accept aaa.
  EXPECT_FALSE(CVIfcArgumentAnalyzer::MatchOption("--axb", "a.b"));
  EXPECT_FALSE(CVIfcArgumentAnalyzer::MatchOption("--aaa", "a*"));
}

}  // namespace
