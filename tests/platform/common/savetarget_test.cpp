#include "platform/common/savetarget.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "fixtures/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using varnox::testing::ScopedTempDir;

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The file type of what is at path, without following a link.
mode_t TypeAt(const fs::path& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Writes text through a save of path; false with the error when the save is refused.
bool Save(const std::string& path, const std::string& text, std::string& error) {
  platform::SaveTarget target;
  if (!target.Resolve(path)) {
    error = target.Error();
    return false;
  }
  const int fd = target.CreateTemporary("ifc");
  if (fd < 0) {
    error = target.Error();
    return false;
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || !target.Commit()) {
    error = target.Error();
    return false;
  }
  return true;
}

struct TargetRow {
  const char* name;
  // Makes what is at the output path; false when this machine cannot (the row is skipped).
  std::function<bool(const fs::path& folder, const fs::path& out)> make;
  bool replaced;          // the save writes the text
  const char* written;    // where the text lands, relative to the folder (the output or a link's target)
  const char* errorText;  // part of the error when refused
};

TEST(SaveTarget, ReplacesOnlyRegularFilesAndLeavesAnythingElseUntouched) {
  const TargetRow rows[] = {
      {"nothing there", [](const fs::path&, const fs::path&) { return true; }, true, "out.ifc", ""},
      {"regular file", [](const fs::path&, const fs::path& out) { WriteFile(out, "old"); return true; }, true,
       "out.ifc", ""},
      {"link to a regular file",
       [](const fs::path& folder, const fs::path& out) {
         fs::create_directory(folder / "real");
         WriteFile(folder / "real" / "model.ifc", "old");
         fs::create_symlink("real/model.ifc", out);
         return true;
       },
       true, "real/model.ifc", ""},
      {"directory", [](const fs::path&, const fs::path& out) { return fs::create_directory(out); }, false, "",
       "is a directory"},
      {"FIFO", [](const fs::path&, const fs::path& out) { return mkfifo(out.c_str(), 0600) == 0; }, false, "",
       "is a FIFO"},
      {"character device (as root only)",
       [](const fs::path&, const fs::path& out) {
         return geteuid() == 0 && mknod(out.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
       },
       false, "", "is a character device"},
      {"link to a FIFO",
       [](const fs::path& folder, const fs::path& out) {
         fs::create_symlink("pipe", out);
         return mkfifo((folder / "pipe").c_str(), 0600) == 0;
       },
       false, "", "symbolic link to a FIFO"},
      {"link to nothing", [](const fs::path&, const fs::path& out) { fs::create_symlink("missing.ifc", out); return true; },
       false, "", "symbolic link to nothing"},
  };
  for (const TargetRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path out = dir.path() / "out.ifc";
    if (!row.make(dir.path(), out)) {
      std::printf("skipped row \"%s\": cannot be made here\n", row.name);
      continue;
    }
    const mode_t before = TypeAt(out);
    const std::set<std::string> namesBefore = Names(dir.path());
    std::string error;
    EXPECT_EQ(Save(out.string(), "new", error), row.replaced) << error;
    if (row.replaced) {
      EXPECT_EQ(ReadFile(dir.path() / row.written), "new");
      if (before == S_IFLNK) {
        EXPECT_EQ(TypeAt(out), S_IFLNK) << "the link itself stays";
      }
    } else {
      EXPECT_NE(error.find(row.errorText), std::string::npos) << error;
      EXPECT_EQ(TypeAt(out), before);
    }
    // No temporary file is left behind, whatever the outcome.
    std::set<std::string> namesAfter = Names(dir.path());
    std::set<std::string> expected = namesBefore;
    namesAfter.erase("out.ifc");
    expected.erase("out.ifc");
    EXPECT_EQ(namesAfter, expected);
  }
}

TEST(SaveTarget, TemporaryNameIsShortAndSaysWhatItIsSoA255ByteNameCanBeWritten) {
  ScopedTempDir dir;
  const std::string name = std::string(251, 'n') + ".ifc";  // the longest name a folder holds
  const fs::path out = dir.path() / name;
  platform::SaveTarget target;
  ASSERT_TRUE(target.Resolve(out.string())) << target.Error();
  const int fd = target.CreateTemporary("ifc");
  ASSERT_GE(fd, 0) << target.Error();
  const std::string temporary = fs::path(target.TemporaryPath()).filename().string();
  const std::string prefix = ".ifc-partial-";
  ASSERT_EQ(temporary.size(), prefix.size() + 6) << temporary;
  EXPECT_EQ(temporary.rfind(prefix, 0), 0u) << temporary;
  for (const char c : temporary.substr(prefix.size())) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << temporary;
  EXPECT_EQ(fs::path(target.TemporaryPath()).parent_path(), dir.path());
  struct stat info{};
  ASSERT_EQ(fstat(fd, &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  close(fd);
  EXPECT_TRUE(target.Commit()) << target.Error();
  EXPECT_TRUE(fs::is_regular_file(out));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{name});
}

TEST(SaveTarget, CommitLooksAgainAndLeavesAFifoMadeMeanwhile) {
  ScopedTempDir dir;
  const fs::path out = dir.path() / "out.fbx";
  platform::SaveTarget target;
  ASSERT_TRUE(target.Resolve(out.string()));
  const int fd = target.CreateTemporary("fbx");
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  EXPECT_FALSE(target.Commit());
  EXPECT_NE(target.Error().find("is a FIFO"), std::string::npos) << target.Error();
  EXPECT_EQ(TypeAt(out), S_IFIFO);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.fbx"});
}

TEST(SaveTarget, AnUncommittedTemporaryFileIsRemoved) {
  ScopedTempDir dir;
  {
    platform::SaveTarget target;
    ASSERT_TRUE(target.Resolve((dir.path() / "out.fbx").string()));
    const int fd = target.CreateTemporary("fbx");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(fs::exists(target.TemporaryPath()));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
