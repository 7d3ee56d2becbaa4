#pragma once

#include <fstream>
#include <string>

#include "sceneexport/vrsingleton.h"

// The conversion log of sceneexport: records with a time prefix and a level tag, flushed one by one.
// Nothing is written until Open succeeded; a log that cannot be opened drops every record.
class VXLog : public VRSingleton<VXLog> {
 public:
  ~VXLog() override;

  void Open(std::string path);
  void Close();
  bool IsOpen() const { return stream_.is_open(); }
  void WriteLine(const std::string& text, int level);
  void WriteTime(const std::string& caption);

  static void Write(const std::string& text, int level);
  static void WriteStart(const std::string& step);
  static void WriteEnd(const std::string& step);
  // The internal-check record: names the source file and line of the check that failed.
  static void WriteError(const char* sourceFile, int line);

 private:
  friend class VRSingleton<VXLog>;
  VXLog() = default;

  std::string path_;
  std::ofstream stream_;
  int level_ = 0;
};
