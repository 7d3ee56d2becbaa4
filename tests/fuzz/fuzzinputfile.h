// The input of a fuzz target as a file, for readers that take a path: one file for the whole
// run in the temporary folder, written anew for each input and removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzztest {

inline const std::string& InputFilePath() {
  static const std::string path = [] {
    const char* acTmp = std::getenv("TMPDIR");
    std::string s = std::string(acTmp != nullptr && *acTmp ? acTmp : "/tmp") + "/fuzzinputXXXXXX";
    const int fd = ::mkstemp(s.data());
    if (fd >= 0) ::close(fd);
    std::atexit([] { std::remove(InputFilePath().c_str()); });
    return s;
  }();
  return path;
}

// Writes the input into the file; false when it cannot be written.
inline bool WriteInputFile(const uint8_t* data, size_t size) {
  // a new file each time: rewriting one by truncation makes some file systems flush on close
  std::remove(InputFilePath().c_str());
  std::FILE* f = std::fopen(InputFilePath().c_str(), "wb");
  if (f == nullptr) return false;
  const bool bOk = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && bOk;
}

}  // namespace fuzztest
