/*
 * Writes the run's log through a single gate. Each message ends in Took, which adds the level
 * prefix, repairs the UTF-8 and reports whether the file accepted the line. While the log is
 * closed or the debug level is below 1, messages are dropped, except that WriteReason sends its
 * text to standard error.
 */
#include "bimexport/cvifclog.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/common/savetarget.h"
#include "platform/common/utf8text.h"

CVIfcLog::~CVIfcLog() { Close(); }

CVIfcLog& CVIfcLog::GetInstance() {
  static CVIfcLog instance;
  return instance;
}

void CVIfcLog::Open(std::string path, int debugLevel) {
  CVIfcLog& log = GetInstance();
  log.Close();
  log.m_path = std::move(path);
  log.m_debugLevel = debugLevel;
  if (log.m_path.empty()) return;
  if (std::string why; !platform::IsFileToWriteLogAt(log.m_path, why)) {
    std::fprintf(stderr, "The log is not written: %s.\n", why.c_str());
    return;
  }
  std::string why;  // a log that cannot be made stays closed; its failure reasons go to standard error
  // Path and level are stored before this point because the heading passes the same gate: at debug
  // level 0 the file is opened but gets no heading.
  if (log.m_file.Open(log.m_path, why)) Write("#### IFC export log ####", LEVEL_PLAIN);
}

void CVIfcLog::Close() {
  CVIfcLog& log = GetInstance();
  log.m_file.Close();
}

bool CVIfcLog::IsOpen() { return GetInstance().m_file.IsOpen(); }

std::string CVIfcLog::GetPath() { return GetInstance().m_path; }

int CVIfcLog::GetDebugLevel() { return GetInstance().m_debugLevel; }

void CVIfcLog::Write(std::string text, int level) { WriteLine(std::move(text), level); }

void CVIfcLog::WriteLine(std::string text, int level) { Took(text, level); }

bool CVIfcLog::Takes() {
  const CVIfcLog& log = GetInstance();
  return log.m_file.IsOpen() && log.m_debugLevel >= 1;
}

bool CVIfcLog::Took(const std::string& text, int level) {
  if (!Takes()) return false;
  CVIfcLog& log = GetInstance();
  return log.m_file.Write(GetLevelPrefix(level) + platform::MakeValidUtf8(text) + '\n');  // paths may not be UTF-8
}

void CVIfcLog::WriteReason(const std::string& text) {
  if (!Took(text, LEVEL_ERROR)) std::fprintf(stderr, "bimexport: %s\n", platform::MakeValidUtf8(text).c_str());
}

std::string CVIfcLog::GetLevelPrefix(int level) {
  static constexpr std::array<const char*, 5> kPrefixes = {
      "", "[INFO]    : ", "[STAT]    : ", "[WARNING] : ", "[ERROR]   : "};
  // Guards the array index: 3 gives the warning prefix, while -1 and 5 give an empty one.
  if (level < 0 || level >= static_cast<int>(kPrefixes.size())) return {};
  return kPrefixes[static_cast<std::size_t>(level)];
}

void CVIfcLog::WriteStart(const char* step) {
  // Asks Takes before joining the text, and a null step is written as an empty one.
  if (Takes()) Write(std::string("/") + (step ? step : "") + "/ start.", LEVEL_INFO);
}

void CVIfcLog::WriteEnd(const char* step) {
  if (Takes()) Write(std::string("/") + (step ? step : "") + "/ end.", LEVEL_INFO);
}

void CVIfcLog::WriteSourcePosition(const char* file, int line) {
  Write(std::string("File=(") + (file ? file : "") + "), Line=(" + std::to_string(line) + ")", LEVEL_ERROR);
}

void CVIfcLog::WriteBlankLine() { Write(std::string(), LEVEL_PLAIN); }

void CVIfcLog::WriteSummary(std::string outputPath) {
  // The text ends in a line break and Took adds another, so a blank line follows the summary.
  Write("Output    : " + outputPath + "\nLogFile   : " + GetInstance().m_path + "\n", LEVEL_PLAIN);
}
