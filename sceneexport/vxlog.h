#pragma once

#include <string>

#include "platform/common/savetarget.h"
#include "sceneexport/vrsingleton.h"

// The conversion log of sceneexport: records with a time prefix and a level tag, flushed one by one.
// Nothing is written until Open succeeded; a log that cannot be opened drops every record.
class VXLog : public VRSingleton<VXLog> {
public:
  ~VXLog() override;

  void Open(std::string path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  void WriteLine(const std::string& text, int level);
  void WriteTime(const std::string& caption);

  static void Write(const std::string& text, int level);
  // A failure's reason at level 4; when the log cannot take it (no log, or its disk is full)
  // it goes to standard error as one line instead.
  static void WriteReason(const std::string& text);
  static void WriteStart(const std::string& step);
  static void WriteEnd(const std::string& step);
  // The internal-check record: names the source file and line of the check that failed.
  static void WriteError(const char* sourceFile, int line);

private:
  friend class VRSingleton<VXLog>;
  VXLog() = default;
  // Writes one record; false when the log did not take it.
  bool Took(const std::string& text, int level);

  std::string path_;
  platform::SavedTextFile file_;
  int level_ = 0;
};
