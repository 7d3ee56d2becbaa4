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
#include "fixtures/smalldisk.h"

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
  struct stat info {};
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
      {"regular file",
       [](const fs::path&, const fs::path& out) {
         WriteFile(out, "old");
         return true;
       },
       true, "out.ifc", ""},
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
      {"link to nothing",
       [](const fs::path&, const fs::path& out) {
         fs::create_symlink("missing.ifc", out);
         return true;
       },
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

TEST(SaveTarget, SavesOntoTellsWhenTwoPathsNameOneFile) {
  struct Row {
    const char* name;
    const char* files;  // made in the folder first: "f" a file, "sub/" a folder, "l>f" a link, "h=f" a hard link
    const char* path;
    const char* other;
    bool onto;
  };
  const Row rows[] = {
      {"one file, one spelling", "f", "f", "f", true},
      {"one file through another folder spelling", "sub/ f", "sub/../f", "./f", true},
      {"a link to the file", "f l>f", "l", "f", true},
      {"a hard link to the file", "f h=f", "h", "f", true},
      {"two files", "f g", "f", "g", false},
      {"nothing at either, one name", "sub/", "sub/../x", "x", true},
      {"nothing at either, two names", "", "x", "y", false},
      {"nothing at either, one name in two folders", "sub/", "sub/x", "x", false},
      {"a file and nothing", "f", "f", "x", false},
      {"a link to nothing", "l>x", "l", "x", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    std::istringstream files(row.files);
    for (std::string file; files >> file;) {
      const size_t link = file.find('>'), hard = file.find('=');
      if (file.back() == '/')
        fs::create_directory(dir.path() / file);
      else if (link != std::string::npos)
        fs::create_symlink(file.substr(link + 1), dir.path() / file.substr(0, link));
      else if (hard != std::string::npos)
        fs::create_hard_link(dir.path() / file.substr(hard + 1), dir.path() / file.substr(0, hard));
      else
        WriteFile(dir.path() / file, "old");
    }
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(platform::SavesOnto(folder + row.path, folder + row.other), row.onto);
    EXPECT_EQ(platform::SavesOnto(folder + row.other, folder + row.path), row.onto);
  }
}

// As on a file system without nameless files, for the scope.
struct NamedTemporaryFiles {
  NamedTemporaryFiles() { platform::SetNamelessTemporaryFiles(false); }
  ~NamedTemporaryFiles() { platform::SetNamelessTemporaryFiles(true); }
};

TEST(SaveTarget, TemporaryNameIsShortAndSaysWhatItIsSoA255ByteNameCanBeWritten) {
  NamedTemporaryFiles named;  // the name a file gets from the start where files cannot be nameless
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
  for (const char c : temporary.substr(prefix.size()))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << temporary;
  EXPECT_EQ(fs::path(target.TemporaryPath()).parent_path(), dir.path());
  struct stat info {};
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
    NamedTemporaryFiles named;
    platform::SaveTarget target;
    ASSERT_TRUE(target.Resolve((dir.path() / "out.fbx").string()));
    const int fd = target.CreateTemporary("fbx");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(fs::exists(target.TemporaryPath()));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Where the file system allows it, the file being written has no name at all: a run that dies
// before Commit (a kill, a file-size limit) leaves the folder as it was; a committed one holds
// exactly the output, mode 0666 less the umask.
TEST(SaveTarget, TheFileBeingWrittenHasNoNameUntilItIsCommitted) {
  ScopedTempDir dir;
  const fs::path out = dir.path() / "out.ifc";
  WriteFile(out, "old");
  {
    platform::SaveTarget target;
    ASSERT_TRUE(target.Resolve(out.string()));
    const int fd = target.CreateTemporary("ifc");
    ASSERT_GE(fd, 0) << target.Error();
    EXPECT_EQ(target.TemporaryPath(), "");
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.ifc"}) << "nothing named while it is written";
    EXPECT_EQ(ReadFile(out), "old");
  }  // not committed: the nameless file is gone with its descriptor
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.ifc"});
  EXPECT_EQ(ReadFile(out), "old");

  std::string error;
  ASSERT_TRUE(Save(out.string(), "new", error)) << error;
  EXPECT_EQ(ReadFile(out), "new");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.ifc"});
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A log and a copy beside the output appear whole or not at all: while a log is written the earlier
// log stays under the name, and closing it names what it took. On a full disk both fail with the
// system's reason, the earlier copy stays, and the log keeps what it took.
TEST(SaveTarget, LogsAndCopiesAppearWholeOrNotAtAllAndAFullDiskIsTold) {
  ScopedTempDir dir;
  const fs::path log = dir.path() / "out.log";
  WriteFile(log, "earlier log\n");
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named from the start");
    platform::SetNamelessTemporaryFiles(nameless);
    platform::SavedTextFile file;
    std::string why;
    ASSERT_TRUE(file.Open(log.string(), why)) << why;
    EXPECT_TRUE(file.Write("line 1\n"));
    EXPECT_EQ(ReadFile(log), "earlier log\n") << "the earlier log stays until the close";
    EXPECT_EQ(Names(dir.path()).size(), nameless ? 1u : 2u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(log), "line 1\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.log"});
    WriteFile(log, "earlier log\n");
  }
  platform::SetNamelessTemporaryFiles(true);
  std::string why;
  ASSERT_TRUE(platform::CopyFileAsSave(log.string(), (dir.path() / "copy.txt").string(), "copy", why)) << why;
  EXPECT_EQ(ReadFile(dir.path() / "copy.txt"), "earlier log\n");
  EXPECT_FALSE(
      platform::CopyFileAsSave((dir.path() / "missing").string(), (dir.path() / "copy.txt").string(), "copy", why));
  EXPECT_EQ(ReadFile(dir.path() / "copy.txt"), "earlier log\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"copy.txt", "out.log"}));

  // 64 KB of disk: a log of 100 KB cannot be written; a copy then finds the disk full and
  // leaves the earlier copy.
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  const fs::path big = dir.path() / "big.txt";
  WriteFile(big, std::string(20000, 'b'));
  const int status = varnox::testing::InChildOnSmallDisk(disk, 65536, [&] {
    WriteFile(disk / "copy.txt", "earlier");
    platform::SavedTextFile file;
    std::string reason;
    if (!file.Open((disk / "out.log").string(), reason)) return 1;
    bool wrote = true;
    for (int i = 0; i < 100 && wrote; ++i) wrote = file.Write(std::string(1023, 'x') + "\n");
    if (wrote) return 2;
    if (file.Error().find("No space left on device") == std::string::npos) return 3;
    if (file.Write("more\n")) return 4;  // a failed log stays failed
    if (platform::CopyFileAsSave(big.string(), (disk / "copy.txt").string(), "copy", reason)) return 5;
    if (reason.find("No space left on device") == std::string::npos) return 6;
    if (file.Close()) return 7;
    if (ReadFile(disk / "out.log").rfind(std::string(1023, 'x') + "\n", 0) != 0) return 9;  // what it took
    return ReadFile(disk / "copy.txt") == "earlier" && Names(disk) == std::set<std::string>{"copy.txt", "out.log"} ? 0
                                                                                                                   : 8;
  });
  if (status == varnox::testing::kNoSmallDisk) GTEST_SKIP() << "no small disk can be mounted here";
  EXPECT_EQ(status, 0);
}

// Staged copies have no name, and their folder is not made, until they are committed; dropped,
// they leave nothing. Committed, they join what the folder held.
TEST(SaveTarget, StagedCopiesAndTheirFolderAppearOnlyWhenCommitted) {
  ScopedTempDir dir;
  const fs::path source = dir.path() / "source";
  fs::create_directory(source);
  WriteFile(source / "1a.png", "one");
  WriteFile(source / "2a.png", "two");
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless" : "named from the start");
    platform::SetNamelessTemporaryFiles(nameless);
    const fs::path out = dir.path() / (nameless ? "nameless" : "named");
    fs::create_directory(out);
    const std::string media = (out / "scene.fbm").string();
    std::string why;
    {
      platform::StagedCopies copies;
      ASSERT_TRUE(copies.Add((source / "1a.png").string(), media, "1a.png", why)) << why;
      EXPECT_EQ(Names(out).count("scene.fbm"), 0u);
    }
    EXPECT_TRUE(Names(out).empty()) << "dropped copies leave nothing";

    platform::StagedCopies copies;
    ASSERT_TRUE(copies.Add((source / "1a.png").string(), media + "/", "1a.png", why)) << why;
    ASSERT_TRUE(copies.Add((source / "2a.png").string(), media + "/", "2a.png", why)) << why;
    EXPECT_FALSE(copies.Add((source / "missing.png").string(), media, "missing.png", why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    EXPECT_EQ(Names(out).count("scene.fbm"), 0u);
    ASSERT_TRUE(copies.Commit(why)) << why;
    EXPECT_EQ(Names(out), std::set<std::string>{"scene.fbm"});
    EXPECT_EQ(Names(media), (std::set<std::string>{"1a.png", "2a.png"}));
    EXPECT_EQ(ReadFile(out / "scene.fbm" / "2a.png"), "two");

    // Again, into the folder that is there now: the copies replace their files, others stay.
    WriteFile(out / "scene.fbm" / "own.txt", "mine");
    WriteFile(source / "1a.png", "one, new");
    ASSERT_TRUE(copies.Add((source / "1a.png").string(), media, "1a.png", why)) << why;
    EXPECT_EQ(ReadFile(out / "scene.fbm" / "1a.png"), "one");
    ASSERT_TRUE(copies.Commit(why)) << why;
    EXPECT_EQ(Names(media), (std::set<std::string>{"1a.png", "2a.png", "own.txt"}));
    EXPECT_EQ(ReadFile(out / "scene.fbm" / "1a.png"), "one, new");
    WriteFile(source / "1a.png", "one");
  }
  platform::SetNamelessTemporaryFiles(true);
}

}  // namespace
