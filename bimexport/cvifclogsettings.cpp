/*
 * Settles the debug level and log path once per process and opens the log with them. The
 * environment overrides the user configuration, and level and path then complete each other.
 * SetApplicationIdentity must name the application before the settings are read, and it checks the
 * path against the run's files before opening.
 */
#include "bimexport/cvifclogsettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bimexport/cvifclog.h"
#include "platform/common/savetarget.h"
#include "platform/common/utf8text.h"
#include "platform/vxbase/varnoxbaseenv.h"

namespace {

CVIfcLogSettings g_settings;
bool g_settingsRead = false;

// Clamps while still a long, so a huge value cannot wrap when narrowed: 7 becomes 3 and -2 becomes
// 0.
int32_t ClampDebugLevel(long level) { return static_cast<int32_t>(std::clamp(level, 0L, 3L)); }

}  // namespace

CVIfcLogSettings DecideLogSettings(const std::string& outputPath) {
  using vxbase::VarnoxBaseEnv;
  CVIfcLogSettings settings;

  int32_t configured = 0;
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"DebugLevel", configured, nullptr, true)) {
    settings.debugLevel = ClampDebugLevel(configured);
  }
  if (const char* env = std::getenv("CVN_IFC_DEBUG_LEVEL")) {
    char* end = nullptr;
    const long parsed = std::strtol(env, &end, 10);
    // For "2x" the end pointer stops at the x and the configured level stays; an empty variable
    // sets level 0.
    if (*end == '\0') settings.debugLevel = ClampDebugLevel(parsed);  // whole text only; "" is 0
  }

  std::u16string configuredPath;
  if (VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"OutputLog", configuredPath, nullptr, true) &&
      !configuredPath.empty()) {
    settings.logPath = VarnoxBaseEnv::ConvertStringUCS2IntoAcp(configuredPath);
  }
  if (const char* env = std::getenv("CVN_IFC_OUTPUT_LOG")) settings.logPath = env;

  // At most one of these two lines acts: a path at level 0 gives level 1, and level 2 without a
  // path gives the default file. With neither, logging stays off.
  if (!settings.logPath.empty() && settings.debugLevel == 0) settings.debugLevel = 1;
  if (settings.logPath.empty() && settings.debugLevel > 0) settings.logPath = outputPath + ".log";
  return settings;
}

void SetApplicationIdentity(std::string outputPath, const std::vector<std::string>& runFiles) {
  vxbase::VarnoxBaseEnv::SetCompanyName(u"CORVANE");
  vxbase::VarnoxBaseEnv::SetApplicationName(u"Varnox");
  vxbase::VarnoxBaseEnv::SetApplicationConfigFileName(u"Varnox.ini");
  ReadLogSettings(outputPath);
  // The log, named when it closes, would take the place of a file of the run.
  std::string logPath = GetLogFilePath();
  for (const std::string& taken : runFiles) {
    if (logPath.empty() || taken.empty() || !platform::SavesOnto(logPath, taken)) continue;
    std::fprintf(stderr, "The log is not written: \"%s\" would replace \"%s\", a file of the run.\n",
                 platform::MakeValidUtf8(logPath).c_str(), platform::MakeValidUtf8(taken).c_str());
    // An empty path also ends the checks for the remaining files and makes Open leave the log
    // closed.
    logPath.clear();
  }
  CVIfcLog::Open(logPath, GetDebugLevel());
}

void ReadLogSettings(std::string outputPath) {
  if (g_settingsRead) return;
  g_settings = DecideLogSettings(outputPath);
  g_settingsRead = true;
}

std::string GetLogFilePath() { return g_settings.logPath; }

int32_t GetDebugLevel() { return g_settings.debugLevel; }
