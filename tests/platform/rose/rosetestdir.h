// Scratch folders of the toolkit tests, removed when the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace rosetest {

// Makes an empty folder under the system temp directory, named from the process id and the given
// name; objects alive together in one process need different names.
class ScratchDir {
public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / ("rose_test_" + std::to_string(::getpid()) + "_" + name)) {
    Remove();
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { Remove(); }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

private:
  void Remove() {
    std::error_code ec;
    // Owner rights come back first, so a folder a test locked can be emptied.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path path_;
};

}  // namespace rosetest
