// sceneexport and unusual paths: what is at the output path decides whether it is replaced,
// path bytes reach the file system as given, "polygon.txt" is read only when it is a regular
// file within its limits, and a texture that cannot be read is left out of an embedded scene.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/killedsaves.h"
#include "fixtures/outputpaths.h"
#include "fixtures/scopedenv.h"
#include "fixtures/smalldisk.h"
#include "platform/common/utf8text.h"
#include "sceneexport/sceneexport_run.h"

namespace fs = std::filesystem;
using namespace scenetest;
using namespace varnox::testing;

namespace {

const std::vector<std::string> kPlaneNames = {"Floor", "Glass", "壁 Wall"};
constexpr int kFailed = 157;  // -99 as the shell sees it

// Runs sceneexport with a log, bounded in time so that a read that blocks fails the test instead of
// hanging it; `prefix` goes before the program (another user, for example).
RunResult RunBounded(const std::vector<std::string>& args, const std::string& log, const std::string& prefix = "") {
  std::string command = "timeout 120 " + prefix + " env SCENEEXPORT_CONVERT_LOG=" + Quote(log) + " " +
                        Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport");
  for (const std::string& a : args) command += " " + Quote(a);
  return Run(command + " 2>/dev/null");
}

TEST(SceneExportPaths, OutputPathsAreReplacedOnlyWhenTheyNameARegularFile_SpecialOutputGuard) {
  for (const OutputPathCase& row : OutputPathCases("fbx")) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path out = dir.path() / row.output;
    if (!MakeOutputPath(row, dir.path())) continue;
    const mode_t before = TypeAt(out);
    const std::string log = (dir.path() / "convert.log").string();
    const RunResult run = RunBounded({Fixture("planes"), out.string(), "0", "1"}, log);
    EXPECT_EQ(run.status, row.refused ? kFailed : 0) << run.output;
    ExpectOutputPathOutcome(row, dir.path(), before, ReadText(log), "/ConvertMain/ end.");
    if (row.refused) {
      // the textures to copy beside it, into "out.fbm", come only with a saved scene
      EXPECT_EQ(RunBounded({Fixture("planes"), out.string(), "0", "1", "0", "0", "1", "0", "0"}, log).status, kFailed);
      EXPECT_FALSE(fs::exists(out.parent_path() / (out.stem().string() + ".fbm")));
      continue;
    }
    const fs::path fbx = dir.path() / "checked.fbx";  // the checkers want a UTF-8 name
    fs::copy_file(dir.path() / row.writtenAt, fbx);
    const RunResult check =
        scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender " + Quote(fbx.string()) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(ModelNames(Summary(fbx.string())), kPlaneNames);
  }
}

// An input folder and an output name that are not UTF-8 are used with their own bytes.
TEST(SceneExportPaths, Latin1NamesKeepTheirBytes_NonUtf8PathGuard) {
  ScopedTempDir dir;
  const fs::path input = dir.path() / kLatin1Name;
  fs::copy(Fixture("planes"), input, fs::copy_options::recursive);
  const fs::path out = dir.path() / (kLatin1Name + ".fbx");
  const std::string log = (dir.path() / "convert.log").string();
  const RunResult run = RunBounded({input.string(), out.string(), "0", "0", "0", "0", "1", "1", "0"}, log);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fs::is_regular_file(out));
  EXPECT_FALSE(fs::exists(dir.path() / "caf\xEF\xBF\xBD.fbx")) << "not saved under a converted name";
  const nlohmann::json summary = Summary(out.string());
  EXPECT_EQ(ModelNames(summary), kPlaneNames) << "the primitive XML of the folder was read";
  ASSERT_EQ(summary["textures"].size(), 2u) << "the images were found and embedded";
  for (const auto& t : summary["textures"]) {
    EXPECT_TRUE(t["embedded"].get<bool>());
    EXPECT_NE(t["FileName"].get<std::string>().find("/caf\xEF\xBF\xBD/Texture/Simple/"), std::string::npos)
        << "the name in the file shows U+FFFD";
  }
  EXPECT_TRUE(platform::IsValidUtf8(ReadText(log)));
}

struct PlacementRow {
  const char* name;
  // Puts something under "polygon.txt" in the folder; false when this machine cannot (row skipped).
  std::function<bool(const fs::path& folder)> make;
  std::string record;  // "" no record about the placement list
};

// A "polygon.txt" of `count` records, each placing "a.tmsh_vx" by a FILE line alone.
bool WriteRecords(const fs::path& folder, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "FILE=a.tmsh_vx\n";
  std::ofstream(folder / "polygon.txt", std::ios::binary) << text;
  return true;
}

TEST(SceneExportPaths, PlacementListIsReadOnlyWhenItIsARegularFileWithinItsLimits_PolygonTxtGuard) {
  const PlacementRow rows[] = {
      {"regular file", [](const fs::path&) { return true; }, ""},
      {"FIFO", [](const fs::path& folder) { return mkfifo((folder / "polygon.txt").c_str(), 0600) == 0; },
       "polygon.txt: placement list not read: not a regular file"},
      {"link to a zero device (as root only)",
       [](const fs::path& folder) {
         if (geteuid() != 0 || mknod((folder / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) return false;
         fs::create_symlink("zero", folder / "polygon.txt");
         return true;
       },
       "polygon.txt: placement list not read: not a regular file"},
      {"file beyond the size limit",
       [](const fs::path& folder) {
         std::ofstream(folder / "polygon.txt") << "FILE=a.tmsh_vx\n";
         fs::resize_file(folder / "polygon.txt", (std::uintmax_t{256} << 20) + 1);  // sparse: costs no disk
         return true;
       },
       "polygon.txt: placement list not read: larger than 268435456 bytes"},
      {"file at the size limit",
       [](const fs::path& folder) {
         std::ofstream file(folder / "polygon.txt", std::ios::binary);
         file << "FILE=a.tmsh_vx\n";
         const std::string line = std::string(1023, 'x') + "\n";
         size_t left = (size_t{256} << 20) - 15;
         for (; left >= line.size(); left -= line.size()) file << line;
         file << std::string(left - 1, 'x') << "\n";
         return true;
       },
       ""},
      {"line at the length limit",
       [](const fs::path& folder) {
         std::ofstream(folder / "polygon.txt") << "FILE=a.tmsh_vx\nNAME=" << std::string((1 << 20) - 5, 'x') << "\n";
         return true;
       },
       ""},
      {"line one byte beyond the length limit",
       [](const fs::path& folder) {
         std::ofstream(folder / "polygon.txt") << "FILE=a.tmsh_vx\nNAME=" << std::string((1 << 20) - 4, 'x') << "\n";
         return true;
       },
       "polygon.txt: placement list not read: a line is longer than 1048576 bytes"},
      {"line beyond the length limit",
       [](const fs::path& folder) {
         std::ofstream(folder / "polygon.txt") << "FILE=a.tmsh_vx\nNAME=" << std::string(1 << 20, 'x') << "\n";
         return true;
       },
       "polygon.txt: placement list not read: a line is longer than 1048576 bytes"},
      // each FILE line closes the record before it: some 200 bytes of memory for 15 of the file
      {"records at the count limit", [](const fs::path& folder) { return WriteRecords(folder, 1 << 20); }, ""},
      {"records beyond the count limit", [](const fs::path& folder) { return WriteRecords(folder, (1 << 20) + 1); },
       "polygon.txt: placement list not read: more than 1048576 records"},
  };
  for (const PlacementRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path input = dir.path() / "in";
    fs::copy(Fixture("meshes"), input, fs::copy_options::recursive);
    if (std::string(row.name) != "regular file") fs::remove(input / "polygon.txt");
    if (!row.make(input)) {
      std::printf("skipped row \"%s\": it cannot be made here\n", row.name);
      continue;
    }
    const std::string log = (dir.path() / "convert.log").string();
    const fs::path out = dir.path() / "out.fbx";
    const RunResult run = RunBounded({input.string(), out.string()}, log);
    EXPECT_EQ(run.status, 0) << "the run goes on without the mesh files";
    EXPECT_TRUE(fs::is_regular_file(out));
    const std::string text = ReadText(log);
    if (row.record.empty()) {
      EXPECT_EQ(text.find("placement list not read"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(row.record), std::string::npos) << text;
      EXPECT_EQ(text.find("mesh file not read"), std::string::npos) << "no mesh file is read without a placement list";
    }
  }
}

// With media embedded, an image that cannot be read is left out with a record naming it; its element
// keeps a material and the rest of the scene is written. As root the run is made as the user nobody,
// for whom the image is unreadable.
TEST(SceneExportPaths, UnreadableTextureIsLeftOutOfAnEmbeddedScene_UnreadableTextureGuard) {
  ScopedTempDir dir;
  const fs::path input = dir.path() / "in";
  fs::copy(Fixture("planes"), input, fs::copy_options::recursive);
  const fs::path image = input / "Texture" / "Simple" / "3a.png";
  fs::permissions(image, fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all);
  std::string prefix;
  if (geteuid() == 0) {
    if (scenetest::Run("command -v setpriv").status != 0)
      GTEST_SKIP() << "as root without setpriv the image stays readable";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  const std::string log = (dir.path() / "convert.log").string();
  const fs::path out = dir.path() / "scene.fbx";
  const RunResult run = RunBounded({input.string(), out.string(), "0", "1", "0", "0", "1", "1", "0"}, log, prefix);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("texture image \"" + image.string() + "\" cannot be read: Permission denied"), std::string::npos)
      << text;
  const RunResult check =
      scenetest::Run(Tool("fbx-check") + " --strict --with-three --no-blender " + Quote(out.string()) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const nlohmann::json summary = Summary(out.string());
  EXPECT_EQ(ModelNames(summary), kPlaneNames);
  ASSERT_EQ(summary["textures"].size(), 1u) << "only transparent.png";
  EXPECT_NE(summary["textures"][0]["FileName"].get<std::string>().find("transparent.png"), std::string::npos);
  for (const auto& m : summary["models"]) EXPECT_FALSE(m["materials"].empty()) << m["name"];
}

// The planes into a folder that holds an earlier run's scene and log; the command for sh.
struct EarlierRunFolder {
  ScopedTempDir dir;
  EarlierRunFolder() {
    std::ofstream(dir.path() / "out.fbx") << "earlier scene";
    std::ofstream(dir.path() / "convert.log") << "earlier log";
  }
  std::string Command(const std::string& before = "", bool logged = true) const {
    return before + "exec env " + (logged ? "SCENEEXPORT_CONVERT_LOG=convert.log " : "-u SCENEEXPORT_CONVERT_LOG ") +
           Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " + Quote(Fixture("planes")) +
           " out.fbx 0 1 0 0 1 0 0 >/dev/null 2>&1";  // textures copied into out.fbm
  }
  // A file as a whole run leaves it: the log too is named only when the run ends, with its end
  // time. The texture folder appears with the scene.
  static bool Whole(const std::string& name, const std::string& bytes) {
    if (name == "out.fbx") return bytes.rfind("Kaydara FBX Binary", 0) == 0 && bytes.size() > 1000;
    if (name == "convert.log")
      return bytes.rfind("#### Varnox to Fbx convert log ####", 0) == 0 &&
             bytes.find("End time : ") != std::string::npos;
    if (name == "out.fbm") return bytes == "<not a file>";
    return false;
  }
};

// Killed at moments spread over its run, sceneexport leaves each of the earlier files as it was
// or whole and new (the log too), and never a temporary or half-written file.
TEST(SceneExportPaths, KilledRunsLeaveNoTemporaryOrHalfWrittenFile_KilledSaveGuard) {
  const EarlierRunFolder run;
  ExpectKilledRunsLeaveNoTrace(run.Command(), run.dir.path(), 12, &EarlierRunFolder::Whole);
}

// A file-size limit (whose signal ends the run) leaves the folder exactly as it was: the earlier
// log, no texture folder.
TEST(SceneExportPaths, AFileSizeLimitLeavesTheFolderAsItWas_FileSizeLimitGuard) {
  const EarlierRunFolder run;
  const FolderFiles before = FilesIn(run.dir.path());
  // 8 blocks of 512 bytes: less than the scene needs
  const RunResult limited =
      scenetest::Run("cd " + Quote(run.dir.path().string()) + " && (" + run.Command("ulimit -f 8; ") + ")");
  EXPECT_NE(limited.status, 0);
  EXPECT_EQ(FilesIn(run.dir.path()), before);
}

// Runs the program without a log on `fixture`, writing `output`: its exit status and standard error.
std::pair<int, std::string> RunWithoutLog(const std::string& fixture, const std::string& output) {
  const RunResult r =
      scenetest::Run("env -u SCENEEXPORT_CONVERT_LOG " + Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " +
                     Quote(Fixture(fixture)) + " " + Quote(output) + " 0 1 2>&1 >/dev/null");
  return {r.status, r.output};
}

// Without a log a save that fails on a full disk says on standard error which file failed and
// why, in one line; the exit status stays that of a failed export.
TEST(SceneExportPaths, AFullDiskIsToldOnStandardErrorWhenNoLogTakesIt_FullDiskGuard) {
  ScopedTempDir dir;
  const std::string output = (dir.path() / "disk" / "out.fbx").string();
  ExpectAFullDiskToldInOneLine(
      dir.path(), [&](const fs::path&) { return RunWithoutLog("planes", output); }, kFailed,
      "sceneexport: FBX export failed: ", output);
}

// The nodes' arrays wait in a nameless file beside the output: when that disk fills while the
// scene is made, the run fails with one line that names the folder and the reason, and leaves
// nothing on the disk.
TEST(SceneExportPaths, AFullDiskUnderTheWaitingArraysFailsTheRunInOneLine_FullDiskGuard) {
  ScopedTempDir dir;
  const std::string output = (dir.path() / "disk" / "out.fbx").string();
  ExpectAFullDiskToldInOneLine(
      dir.path(), [&](const fs::path&) { return RunWithoutLog("all-kinds", output); }, kFailed,
      "sceneexport: the scene could not be made: cannot write the spool file of the meshes in ",
      (dir.path() / "disk").string());
}

// Neither the scene nor the log takes the place of a file that the run reads, whatever path leads
// there; the scene onto one fails the run, the log onto one or onto the scene is not written.
TEST(SceneExportPaths, NoSaveReplacesAFileOfTheRun_InputAsOutputGuard) {
  struct Row {
    const char* name;
    const char* output;  // relative to the test folder, which holds the input folder "in"
    const char* log;
    const char* link;  // "out.fbx" made a link to this file of the folder, when given
    bool failed;
    const char* said;  // in the log, or on standard error when the log is not written
  };
  const Row rows[] = {
      {"the scene onto a primitive XML file", "in/plane.xml", "convert.log", nullptr, true, "\" is the input file \""},
      {"the scene onto a mesh file through a link", "out.fbx", "convert.log", "in/a.tmsh_vx", true,
       "\" is the input file \""},
      {"the scene onto the placement list", "in/../in/polygon.txt", "convert.log", nullptr, true,
       "\" is the input file \""},
      {"the scene onto a file the run does not read", "in/c.tmsh_vx.bak", "convert.log", nullptr, false,
       "/ConvertMain/ end."},
      {"the log onto the scene", "out.fbx", "out.fbx", nullptr, false, "The log is not written: "},
      {"the log onto a primitive XML file", "out.fbx", "in/./plane.xml", nullptr, false, "The log is not written: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    const fs::path in = dir.path() / "in";
    fs::copy(Fixture("meshes"), in);
    if (row.link != nullptr) fs::create_symlink(in.parent_path() / row.link, dir.path() / "out.fbx");
    const fs::path output = dir.path() / row.output, log = dir.path() / row.log;
    const RunResult run = scenetest::Run("timeout 120 env SCENEEXPORT_CONVERT_LOG=" + Quote(log.string()) + " " +
                                         Quote(std::string(VARNOX_BIN_DIR) + "/sceneexport") + " " +
                                         Quote(in.string()) + " " + Quote(output.string()) + " 0 1 2>&1");
    EXPECT_EQ(run.status, row.failed ? kFailed : 0) << run.output;
    const std::string told = run.output + (fs::exists(log) ? ReadText(log.string()) : std::string());
    EXPECT_NE(told.find(row.said), std::string::npos) << told;
    for (const auto& entry : fs::directory_iterator(Fixture("meshes"))) {
      const fs::path file = in / entry.path().filename();
      std::error_code none;
      if (fs::equivalent(file, output, none) && !row.failed) continue;  // the scene replaces a file it does not read
      EXPECT_EQ(ReadText(file.string()), ReadText(entry.path().string())) << file;
    }
    if (!row.failed) {
      EXPECT_EQ(ReadText(output.string()).rfind("Kaydara FBX Binary", 0), 0u);
    }
  }
}

// A folder that is there but cannot be reached is not said to be missing: the system's reason is.
TEST(SceneExportPaths, AnUnreachableFolderIsToldWithTheSystemsReason_UnreachableFolderGuard) {
  struct Row {
    const char* name;
    const char* output;  // relative to the test folder
    const char* reason;
    bool unprivileged = false;  // run as another user where the test runs as root (root writes anywhere)
  };
  const Row rows[] = {
      {"missing folder", "missing/out.fbx", "\" does not exist"},
      {"a link loop", "loop/out.fbx", "\" cannot be reached: Too many levels of symbolic links"},
      {"a file as the folder", "file/out.fbx", "\" is not a folder"},
      {"a file on the way", "file/inner/out.fbx", "\" cannot be reached: Not a directory"},
      {"a folder that denies search", "locked/inner/out.fbx", "\" cannot be reached: Permission denied", true},
      {"a read-only folder", "readonly/out.fbx", "/readonly/\": Permission denied", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_symlink("loop", dir.path() / "loop");
    std::ofstream(dir.path() / "file") << "x";
    fs::create_directories(dir.path() / "locked" / "inner");
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);  // no search for anyone else
    fs::create_directories(dir.path() / "readonly");
    fs::permissions(dir.path() / "readonly",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string prefix;
    if (row.unprivileged) {
      if (geteuid() == 0) {
        if (scenetest::Run("command -v setpriv").status != 0) continue;  // root searches any folder
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
      } else if (std::string(row.name) == "a folder that denies search") {
        fs::permissions(dir.path() / "locked", fs::perms::none);
      }
    }
    const std::string log = (dir.path() / "convert.log").string();
    const RunResult run = RunBounded({Fixture("planes"), (dir.path() / row.output).string(), "0", "1"}, log, prefix);
    EXPECT_EQ(run.status, kFailed) << run.output;
    const std::string text = ReadText(log);
    EXPECT_NE(text.find(row.reason), std::string::npos) << text;
    std::error_code unreachable;  // a link loop cannot even be looked at
    EXPECT_FALSE(fs::exists(dir.path() / row.output, unreachable));
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  }
}

}  // namespace
