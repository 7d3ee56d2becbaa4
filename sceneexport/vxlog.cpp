/*
 * Builds the records of the conversion log and writes them to one text file held by the single
 * process-wide instance. Records from the static calls end in Took, which adds time and level tag,
 * makes the text valid UTF-8 and hands it to the file. Open must come first: it sets the path and
 * raises the level above zero, and without an open file Took turns a record away. Only WriteReason
 * acts on that answer.
 */
#include "sceneexport/vxlog.h"

#include <cstdio>
#include <ctime>

#include "platform/common/savetarget.h"
#include "platform/common/utf8text.h"

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

const char* LevelPrefix(int level) {
  switch (level) {
    case 1: return "[INFO]    : ";
    case 2: return "[STAT]    : ";
    case 3: return "[WARNING] : ";
    case 4: return "[ERROR]   : ";
    default: return "";
  }
}

}  // namespace

VXLog::~VXLog() { file_.Close(); }

void VXLog::Open(std::string path) {
  // Ends the log of an earlier Open before its path is replaced.
  file_.Close();
  path_ = std::move(path);
  level_ = 1;
  if (std::string why; !platform::IsFileToWriteLogAt(path_, why)) {
    std::fprintf(stderr, "The log is not written: %s.\n", why.c_str());
    return;
  }
  std::string why;  // a log that cannot be made stays closed; failure reasons go to standard error
  if (!file_.Open(path_, why)) return;
  WriteLine("#### Varnox to Fbx convert log ####", 0);
  WriteTime("Start time");
}

void VXLog::Close() { file_.Close(); }

void VXLog::WriteLine(const std::string& text, int level) { Took(text, level); }

bool VXLog::Took(const std::string& text, int level) {
  if (!file_.IsOpen() || level_ < 1) return false;
  std::string line;
  if (level != 0) {
    const std::tm now = LocalNow();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d] ", now.tm_hour, now.tm_min, now.tm_sec);
    line = prefix;
  }
  // Level 0 has neither time nor tag, so its text stands alone; level 3 gives "[09:05:07]
  // [WARNING] : text".
  line += LevelPrefix(level) + platform::MakeValidUtf8(text) + '\n';  // paths may not be UTF-8
  return file_.Write(line);
}

void VXLog::WriteReason(const std::string& text) {
  if (!GetInstance().Took(text, 4)) std::fprintf(stderr, "sceneexport: %s\n", platform::MakeValidUtf8(text).c_str());
}

void VXLog::WriteTime(const std::string& caption) {
  const std::tm now = LocalNow();
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  const std::string head = caption.empty() ? std::string() : caption + " : ";
  // The added newline comes on top of the record's own, which leaves a blank line under the stamp.
  WriteLine(head + stamp + "\n", 0);
}

void VXLog::Write(const std::string& text, int level) { GetInstance().WriteLine(text, level); }

void VXLog::WriteStart(const std::string& step) { Write("/" + step + "/ start.", 1); }

void VXLog::WriteEnd(const std::string& step) { Write("/" + step + "/ end.", 1); }

void VXLog::WriteError(const char* sourceFile, int line) {
  Write("File=(" + std::string(sourceFile) + "), Line=(" + std::to_string(line) + ")", 4);
}
