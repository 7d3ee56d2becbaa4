// The input of a fuzz target as a file, for readers that take a path: one file for the whole
// run in the temporary folder, written anew for each input and removed at exit; or a folder of
// the run for readers that take a folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// Writes the bytes into the file at path, anew; false when it cannot be written.
inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  // a new file each time: rewriting one by truncation makes some file systems flush on close
  std::remove(path.c_str());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool bOk = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && bOk;
}

// Writes the input into the file; false when it cannot be written.
inline bool WriteInputFile(const uint8_t* data, size_t size) { return WriteFile(InputFilePath(), data, size); }

// A new folder for the whole run in the temporary folder, its name starting with prefix; it is
// removed with all it holds at exit. For readers that take a folder or a fixed path.
inline std::string MakeRunFolder(const char* prefix) {
  const char* acTmp = std::getenv("TMPDIR");
  std::string path = std::string(acTmp != nullptr && *acTmp ? acTmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) std::abort();
  static std::vector<std::string> folders;
  if (folders.empty())
    std::atexit([] {
      for (const std::string& folder : folders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
      }
    });
  folders.push_back(path);
  return path;
}

}  // namespace fuzztest
