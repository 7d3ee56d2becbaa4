#pragma once
// CVIfcLog: the conversion log of bimexport, one text file per run.
//
// Every operation is static and acts on the one instance. A message is written only while
// the file is open and the debug level given to Open is at least 1; the message's level
// only chooses the prefix of its line. Each message is one write of prefix, text and line
// break followed by a flush, so a run that dies leaves every line written so far.

#include <string>

#include "bimexport/cvsingleton.h"
#include "platform/common/savetarget.h"

class CVIfcLog : public CVSingleton<CVIfcLog> {
public:
  // Message levels and their prefixes.
  enum Level : int {
    LEVEL_PLAIN = 0,    // no prefix
    LEVEL_INFO = 1,     // "[INFO]    : "
    LEVEL_STAT = 2,     // "[STAT]    : "
    LEVEL_WARNING = 3,  // "[WARNING] : "
    LEVEL_ERROR = 4,    // "[ERROR]   : "
  };

  ~CVIfcLog() override;
  CVIfcLog(const CVIfcLog&) = delete;
  CVIfcLog& operator=(const CVIfcLog&) = delete;

  // The one log, created on first use (closed, empty path, level 0).
  static CVIfcLog& GetInstance();

  // Closes a file left open, keeps path and level, creates the file anew (truncating it)
  // and, when it opened, writes "#### IFC export log ####". An empty or unwritable path
  // leaves the log closed: every later message is dropped.
  static void Open(std::string path, int debugLevel);
  // Closes the file (the next Open may reopen).
  static void Close();
  static bool IsOpen();
  static std::string GetPath();
  static int GetDebugLevel();

  // Writes one message at the level (the entry point of all logging).
  static void Write(std::string text, int level);
  static void WriteLine(std::string text, int level);
  // A failure's reason at level 4; when the log cannot take it (no log, or its disk is full)
  // it goes to standard error as one line instead.
  static void WriteReason(const std::string& text);
  // The prefix of a level; empty for 0 and for unknown levels.
  static std::string GetLevelPrefix(int level);
  // "/" + step + "/ start." and "/" + step + "/ end." at level 1; step is "Class::Method".
  static void WriteStart(const char* step);
  static void WriteEnd(const char* step);
  // "File=(" + file + "), Line=(" + line + ")" at level 4, after a failed internal check.
  static void WriteSourcePosition(const char* file, int line);
  // An empty message at level 0.
  static void WriteBlankLine();
  // "Output    : " + output path and "LogFile   : " + log path, one message of two lines.
  static void WriteSummary(std::string outputPath);

private:
  CVIfcLog() = default;
  // Writes one message; false when the log did not take it.
  static bool Took(const std::string& text, int level);
  // Whether a message would be written now (the log is open at a debug level of 1 or more): the
  // start and end of a step, asked for every element, make no text otherwise.
  static bool Takes();

  std::string m_path;
  platform::SavedTextFile m_file;
  int m_debugLevel = 0;
};

// Logs the source position of the statement where an internal check failed.
#define CVIFC_LOG_SOURCE_POSITION() CVIfcLog::WriteSourcePosition(__FILE__, __LINE__)
