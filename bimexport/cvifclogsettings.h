#pragma once
// The process-wide log settings of a bimexport run: debug level and log path, decided once
// from the user configuration (section "ExportIFC") and the environment, and the set-up of
// the application identity and the conversion log.

#include <cstdint>
#include <string>
#include <vector>

// Debug level (0..3) and log path as decided for one output path.
struct CVIfcLogSettings {
  int32_t debugLevel = 0;
  std::string logPath;
};

// Decides the settings without storing them: "DebugLevel" then CVN_IFC_DEBUG_LEVEL (whole
// decimal text only), "OutputLog" then CVN_IFC_OUTPUT_LOG (taken as is, also when empty);
// a log path raises level 0 to 1, a level above 0 without a path logs to outputPath + ".log".
CVIfcLogSettings DecideLogSettings(const std::string& outputPath);

// Names the user configuration (CORVANE / Varnox / "Varnox.ini"), reads the log settings and
// opens the conversion log, unless it would replace one of the run's files (the IFC file as it is
// saved, the input): then standard error says so and the run goes on without a log.
void SetApplicationIdentity(std::string outputPath, const std::vector<std::string>& runFiles = {});
// Decides and stores the settings on the first call; later calls do nothing.
void ReadLogSettings(std::string outputPath);
std::string GetLogFilePath();
int32_t GetDebugLevel();
