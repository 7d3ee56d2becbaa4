/*
 * Checks how the debug level and the log path are settled from the user configuration file and two
 * environment variables, and that later readings do not change them. The table calls
 * DecideLogSettings, which returns its result and so can be run for many inputs in one process.
 * The last test goes through SetApplicationIdentity, which keeps the settings for the getters and
 * opens the log.
 */
#include "bimexport/cvifclogsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bimexport/cvifclog.h"
#include "fixtures/scopedenv.h"
#include "fixtures/userconfig.h"

namespace {

using varnox::testing::ScopedEnv;
using varnox::testing::ScopedUserConfig;

// Each unit is written low byte first, so '[' (U+005B) becomes 5B 00 after the mark FF FE.
std::string Utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// An empty optional and an empty string are different inputs: the first means no file or variable,
// the second one that is there but holds nothing.
struct LogSettingsCase {
  const char* name;
  std::optional<std::string> config;  // the whole Varnox.ini, or no file
  std::optional<std::string> debugLevelEnv;
  std::optional<std::string> outputLogEnv;
  int32_t level;
  std::string path;
};

TEST(CVIfcLogSettings, DebugLevelAndLogPathRules) {
  const std::string out = "/o/model.ifc";
  const std::string defaultLog = "/o/model.ifc.log";
  // A level variable beats the file if it parses: -1 over a configured 2 gives 0, but 2x is
  // ignored. A path that is not empty then raises level 0 to 1, while without a path the output
  // name plus .log is used only above level 0. An empty path variable removes the configured path
  // before that step, so the level can stay 0.
  const LogSettingsCase cases[] = {
      {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt, 0, ""},
      {"configured level 2", "[ExportIFC]\nDebugLevel=2\n", std::nullopt, std::nullopt, 2, defaultLog},
      {"configured level clamped to 3", "[ExportIFC]\nDebugLevel=9\n", std::nullopt, std::nullopt, 3, defaultLog},
      {"configured level clamped to 0", "[ExportIFC]\nDebugLevel=-4\n", std::nullopt, std::nullopt, 0, ""},
      {"configured level not a number", "[ExportIFC]\nDebugLevel=high\n", std::nullopt, std::nullopt, 0, ""},
      {"configured in UTF-16LE", Utf16LeWithBom(u"[ExportIFC]\r\nDebugLevel=3\r\n"), std::nullopt, std::nullopt, 3,
       defaultLog},
      {"variable 2", std::nullopt, "2", std::nullopt, 2, defaultLog},
      {"variable 2x ignored", "[ExportIFC]\nDebugLevel=1\n", "2x", std::nullopt, 1, defaultLog},
      {"variable 7 gives 3", std::nullopt, "7", std::nullopt, 3, defaultLog},
      {"variable -1 gives 0", "[ExportIFC]\nDebugLevel=2\n", "-1", std::nullopt, 0, ""},
      {"empty variable parses as 0", "[ExportIFC]\nDebugLevel=2\n", "", std::nullopt, 0, ""},
      {"configured path raises level to 1", "[ExportIFC]\nOutputLog=/l/c.log\n", std::nullopt, std::nullopt, 1,
       "/l/c.log"},
      {"configured Japanese path", "[ExportIFC]\nOutputLog=/l/\xE3\x83\xAD\xE3\x82\xB0.log\n", std::nullopt,
       std::nullopt, 1, "/l/\xE3\x83\xAD\xE3\x82\xB0.log"},
      {"configured empty path", "[ExportIFC]\nDebugLevel=1\nOutputLog=\n", std::nullopt, std::nullopt, 1, defaultLog},
      {"path variable wins", "[ExportIFC]\nOutputLog=/l/c.log\n", std::nullopt, "/l/e.log", 1, "/l/e.log"},
      {"path variable with level 0 everywhere", "[ExportIFC]\nDebugLevel=0\n", "0", "/l/e.log", 1, "/l/e.log"},
      {"empty path variable discards configured path", "[ExportIFC]\nDebugLevel=2\nOutputLog=/l/c.log\n", std::nullopt,
       "", 2, defaultLog},
      {"empty path variable at level 0", "[ExportIFC]\nOutputLog=/l/c.log\n", std::nullopt, "", 0, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScopedUserConfig config;
    if (row.config) config.Write(*row.config);
    ScopedEnv level("CVN_IFC_DEBUG_LEVEL", row.debugLevelEnv);
    ScopedEnv log("CVN_IFC_OUTPUT_LOG", row.outputLogEnv);
    const CVIfcLogSettings settings = DecideLogSettings(out);
    EXPECT_EQ(settings.debugLevel, row.level);
    EXPECT_EQ(settings.logPath, row.path);
  }
}

TEST(CVIfcLogSettings, IdentityOpensLogAndSettingsAreReadOnce) {
  varnox::testing::ScopedTempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  ScopedEnv log("CVN_IFC_OUTPUT_LOG", std::nullopt);
  const std::string out = (dir.path() / "out.ifc").string();
  {
    // The variable is set only within this block, so the getters below must answer from stored
    // settings.
    ScopedEnv level("CVN_IFC_DEBUG_LEVEL", "1");
    SetApplicationIdentity(out);
  }
  EXPECT_EQ(vxbase::VarnoxBaseEnv::GetUserConfigFilePath(), (dir.path() / "CORVANE/Varnox/Varnox.ini").string());
  EXPECT_EQ(GetDebugLevel(), 1);
  EXPECT_EQ(GetLogFilePath(), out + ".log");
  EXPECT_TRUE(CVIfcLog::IsOpen());
  // The log gets its name on closing, so it can be read by that name only afterwards.
  CVIfcLog::Close();
  std::ifstream written(out + ".log");
  std::string header;
  std::getline(written, header);
  EXPECT_EQ(header, "#### IFC export log ####");

  // A second reading would give level 3 and /elsewhere.ifc.log; the first values must stay.
  ScopedEnv level("CVN_IFC_DEBUG_LEVEL", "3");
  ReadLogSettings("/elsewhere.ifc");
  EXPECT_EQ(GetDebugLevel(), 1);
  EXPECT_EQ(GetLogFilePath(), out + ".log");
}

}  // namespace
