/*
 * Checks GtuTemporaryDirectory, which on Open makes a numbered directory inside a folder named
 * after the process and on Close removes its own tree. The numbering and the process id are state
 * of the whole process, so the cases run in child processes, with the environment variable for the
 * root pointed at a folder of the test. A child reports through its exit code, and the parent
 * compares that with 0. Links, leftovers, overlong paths and a shared folder already in place are
 * the cases where creating or removing could go wrong.
 */
#include "qomall/qom/src/gtl_utility/gtutemporarydirectory.h"

#include "fixtures/kernel_child_process.h"
#include "fixtures/kernel_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace gtl;
namespace fs = std::filesystem;

namespace {

// Each case runs in a child whose TMPDIR is the test's folder; the child returns 0 when all of
// its checks held, otherwise the number of the first that failed.
int RunWithTmpdir(const kerneltest::TestDir& dir, const std::function<int(const fs::path& perProcess)>& body)
{
    // The path is put together inside the lambda because getpid() has to run in the child; taken
    // in the parent it would name a folder that the child does not use.
    return kerneltest::RunInChild(dir, {{"TMPDIR", dir.path().string()}},
                                  [&] { return body(dir.path() / "Cvn_GTL" / std::to_string(::getpid())); });
}

fs::perms Perms(const fs::path& path)
{
    // symlink_status looks at the entry itself and not at a link's target. The mask keeps the nine
    // read, write and execute bits, so a sticky or set-id bit does not upset the comparison.
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

TEST(GtuTemporaryDirectory, NumberedPrivateDirectoriesAndRemovalOfOnlyItsOwnTree)
{
    const kerneltest::TestDir dir("tmpdir-numbering");
    EXPECT_EQ(RunWithTmpdir(dir,
                            [](const fs::path& perProcess) {
                                // Constructing makes no directory: until Open the path is empty,
                                // as the first check shows.
                                GtuTemporaryDirectory first(GtuString("", 0));
                                GtuTemporaryDirectory second(GtuString("", 0));
                                if (first.IsOpen() || !first.GetPath().empty()) return 1;
                                first.Open();
                                second.Open();
                                const fs::path a = first.GetPath();
                                const fs::path b = second.GetPath();
                                if (a.parent_path() != perProcess || b.parent_path() != perProcess) return 2;
                                // The names are plain numbers, compared with each other and not
                                // with 0 and 1, so the test does not depend on where the count
                                // starts.
                                if (std::stoi(b.filename().string()) != std::stoi(a.filename().string()) + 1) return 3;
                                if (!first.IsOpen() || Perms(a) != fs::perms::owner_all
                                    || Perms(perProcess) != fs::perms::owner_all)
                                    return 4;
                                std::ofstream(a / "kept.txt") << "x";
                                // Gives Close a nested tree and a file to remove, since removing a
                                // single empty directory would prove little.
                                fs::create_directories(a / "sub" / "deeper");
                                first.Open(); // already open: nothing
                                if (first.GetPath() != a.string()) return 5;
                                first.Close();
                                // The second directory lives in the same per-process folder, so
                                // closing the first must not take that folder along.
                                if (fs::exists(a) || !fs::exists(b) || first.IsOpen()) return 6;
                                second.Close();
                                // With the last directory closed the per-process folder is
                                // removed, but the shared folder above it stays for other
                                // processes.
                                if (fs::exists(perProcess) || !fs::exists(perProcess.parent_path()))
                                    return 7; // empty per-process folder goes
                                return 0;
                            }),
              0);
}

TEST(GtuTemporaryDirectory, LeftoverOfAnEarlierProcessWithTheSameIdIsEmptied)
{
    const kerneltest::TestDir dir("tmpdir-leftover");
    // Numbers count up within a process. The threadsafe style runs the test program anew instead
    // of only forking, so the directory opened there is the first one and must be "0", the very
    // name under which a stale folder was planted.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: its first temporary directory
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", dir.path().c_str(), 1);
            const fs::path perProcess = dir.path() / "Cvn_GTL" / std::to_string(::getpid());
            fs::create_directories(perProcess / "0" / "stale");
            std::ofstream(perProcess / "stale.txt") << "left behind";
            fs::permissions(perProcess, fs::perms::owner_all);
            GtuTemporaryDirectory temp(GtuString("", 0));
            temp.Open();
            const bool emptied = !fs::exists(perProcess / "stale.txt") && fs::is_empty(temp.GetPath())
                && fs::path(temp.GetPath()) == perProcess / "0";
            temp.Close();
            std::error_code ignored;
            fs::remove_all(dir.path(), ignored); // _Exit skips the destructors of this fresh process
            std::_Exit(emptied ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GtuTemporaryDirectory, SymbolicLinksInsideAreRemovedNotFollowed)
{
    const kerneltest::TestDir dir("tmpdir-links");
    // Lies in the test's folder but outside the tree that the temporary directory owns, so
    // whatever vanishes from it was reached through a link.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "folder" / "precious.txt") << "keep";
    std::ofstream(outside / "file.txt") << "keep";
    EXPECT_EQ(RunWithTmpdir(dir,
                            [&](const fs::path&) {
                                GtuTemporaryDirectory temp(GtuString("", 0));
                                temp.Open();
                                const fs::path root = temp.GetPath();
                                fs::create_directory_symlink(outside / "folder", root / "to-folder");
                                fs::create_symlink(outside / "file.txt", root / "to-file");
                                // The target does not exist, so a check that follows links would
                                // call this entry absent. It would then stay behind and keep its
                                // parent from being removed.
                                fs::create_directory_symlink(outside / "absent", root / "dangling");
                                temp.Close();
                                // The child only tells whether the root is gone; the link targets
                                // are examined in the parent, after the child has ended.
                                return fs::exists(root) ? 1 : 0;
                            }),
              0);
    EXPECT_TRUE(fs::exists(outside / "folder" / "precious.txt"));
    EXPECT_TRUE(fs::exists(outside / "file.txt"));
}

TEST(GtuTemporaryDirectory, TooLongPathFailsAfterTenAttempts)
{
    // The loop below adds 41 characters a turn, a slash and 40 letters, until there are at least
    // 250. Every added name stays well below the usual limit of 255 for one name, so the system
    // can create the folder and the refusal comes from the class.
    const kerneltest::TestDir dir("tmpdir-long");
    fs::path deep = dir.path();
    while (deep.string().size() < 250) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    EXPECT_EQ(kerneltest::RunInChild(dir, {{"TMPDIR", deep.string()}},
                                     [] {
                                         std::vector<std::string> messages;
                                         // Open fails here, and the messages traced on the way are
                                         // what the test examines.
                                         messages = kerneltest::TracedMessages([] {
                                             GtuTemporaryDirectory temp(GtuString("", 0));
                                             temp.Open();
                                         });
                                         // Each attempt leaves this message once, so the count
                                         // gives the number of attempts: exactly ten. The message
                                         // for the whole operation, "MakeSubDirectory", must be
                                         // among the rest.
                                         const auto tooLong = std::count(messages.begin(), messages.end(),
                                                                         "Temporary Directory Path Too Long");
                                         return tooLong == 10
                                                 && std::find(messages.begin(), messages.end(), "MakeSubDirectory")
                                                     != messages.end()
                                             ? 0
                                             : 1;
                                     }),
              0);
}

TEST(GtuTemporaryDirectory, NamedVariableGivesTheRoot)
{
    const kerneltest::TestDir dir("tmpdir-variable");
    const fs::path root = dir.path() / "root";
    fs::create_directories(root);
    EXPECT_EQ(kerneltest::RunInChild(dir, {{"VX_TEST_TEMP_ROOT", root.string()}},
                                     [&] {
                                         // The first argument names the environment variable that
                                         // holds the root. The earlier tests pass an empty name
                                         // and get TMPDIR.
                                         GtuTemporaryDirectory temp(GtuString("VX_TEST_TEMP_ROOT", 0));
                                         temp.Open();
                                         // A named root has one level less: the folder is
                                         // root/Cvn_GTL_<pid>, where TMPDIR gives Cvn_GTL/<pid>.
                                         const bool placed = fs::path(temp.GetPath()).parent_path()
                                             == root / ("Cvn_GTL_" + std::to_string(::getpid()));
                                         temp.Close();
                                         // An empty root after Close shows that the per-process
                                         // folder went too.
                                         return placed && fs::is_empty(root) ? 0 : 1;
                                     }),
              0);
}

TEST(GtxRemoveFileTree, MissingPathIsFalse)
{
    // A path that is not there is reported by the result and not by an exception.
    EXPECT_FALSE(GtxRemoveFileTree("/nonexistent/varnox/path"));
}

} // namespace

namespace {

// Guards the mended check of a shared folder found in place: a planted link, file or unsafe
// folder is refused before anything is made inside it.
TEST(GtuTemporaryDirectory, MendedSharedFolderFoundInPlaceMustBeARealSafeDirectory)
{
    struct Row {
        const char* name;
        // Puts something at the path of the shared folder before the child opens its directory;
        // elsewhere is the place a link may lead to.
        std::function<void(const fs::path& shared, const fs::path& elsewhere)> plant;
        bool opens;
    };
    const Row rows[] = {
        {"real sticky folder",
         [](const fs::path& shared, const fs::path&) {
             // The mode is set by chmod afterwards because the umask would cut bits from the mode
             // given at creation. 01777 is the usual mode of /tmp: everyone may write, but the
             // sticky bit lets only the owner of an entry, or of the folder, remove or rename it.
             fs::create_directory(shared);
             ::chmod(shared.c_str(), 01777);
         },
         true},
        {"private folder of this user",
         [](const fs::path& shared, const fs::path&) {
             // Not shared at all, but it belongs to the user who runs the child, so it is accepted
             // as well.
             fs::create_directory(shared);
             ::chmod(shared.c_str(), 0700);
         },
         true},
        {"link to another folder",
         [](const fs::path& shared, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, shared); },
         false},
        {"dangling link",
         [](const fs::path& shared, const fs::path& elsewhere) {
             // A test for existence that follows links would take this for a free name, so the
             // check must look at the link itself.
             fs::create_directory_symlink(elsewhere / "absent", shared);
         },
         false},
        {"plain file", [](const fs::path& shared, const fs::path&) { std::ofstream(shared) << "x"; }, false},
        {"writable by all without sticky bit",
         [](const fs::path& shared, const fs::path&) {
             // Without the sticky bit any user could rename or replace the directories that others
             // made in here.
             fs::create_directory(shared);
             ::chmod(shared.c_str(), 0777);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const kerneltest::TestDir dir("tmpdir-shared-check");
        // A fresh pair of folders for every row, so nothing planted by one row is found by the
        // next.
        const fs::path elsewhere = dir / "elsewhere";
        fs::create_directory(elsewhere);
        row.plant(dir / "Cvn_GTL", elsewhere);
        EXPECT_EQ(RunWithTmpdir(dir,
                                [&](const fs::path& perProcess) {
                                    GtuTemporaryDirectory temp(GtuString("", 0));
                                    // The text is empty if Open raised nothing, so one value
                                    // covers both outcomes.
                                    const std::string message = kerneltest::RuntimeErrorMessage([&] { temp.Open(); });
                                    if (row.opens)
                                        return message.empty() && temp.IsOpen() && fs::exists(perProcess) ? 0 : 1;
                                    // A refusal has to carry this text and leave the object
                                    // closed; a failure of another kind returns 2 and fails the
                                    // row.
                                    if (message != "failed to prepare parent directory" || temp.IsOpen()) return 2;
                                    return fs::is_empty(elsewhere) ? 0 : 3; // nothing was made through the link
                                }),
                  0);
    }
}

} // namespace
