/*
 * Exercises GtuWinFile and GtuWinMappedFile against real files, pipes and child processes,
 * comparing what the objects report with what the operating system sees through the descriptor or
 * the path. A mapped file works in two states: before PrepareFileMapping and after
 * CloseFileMapping, reads and writes use the descriptor and its file pointer; in between, they go
 * through views and a separate logical position that starts at the file pointer and is written
 * back to it on closing. Preparation also sets the file's size on disk, so most checks pair a call
 * with SizeOnDisk, FilePointer or Pread. Failures are expected as raised errors, null buffers or a
 * false preparation, and not as signals.
 */
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include "fixtures/kernel_child_process.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;
namespace fs = std::filesystem;

namespace {

// The smallest mapping: a request for 1000 bytes gives a mapping, and a file, of 65536 bytes.
// Larger requests are not rounded up to a multiple, so one of 5 * 65536 + 100 ends at byte 327780.
constexpr uint64_t kGranule = 65536;

// A kept file opened for reading and writing, adopted by a mapped file.
std::unique_ptr<GtuWinMappedFile> OpenKept(const fs::path& path, int flags = O_RDWR | O_CREAT)
{
    // The mode 0600 matters only when O_CREAT makes the file. The descriptor is not closed here
    // because the mapped file takes it over.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("open " + path.string());
    return std::make_unique<GtuWinMappedFile>(fd, path.c_str());
}

// Asks the file system by path, so the answer does not rest on any size the object keeps for
// itself.
uint64_t SizeOnDisk(const fs::path& path)
{
    return fs::file_size(path);
}

// The descriptor's own file pointer, independent of the logical position.
off_t FilePointer(GtuWinFile& file)
{
    // A move by zero from the current place reports the offset without changing it.
    return ::lseek(file.GetHandle(), 0, SEEK_CUR);
}

std::string Pread(GtuWinFile& file, uint64_t offset, size_t count)
{
    // pread leaves the file pointer alone, so a check can look at the bytes between two steps
    // without disturbing them. A failed call gives an empty string and a short one a shorter
    // string, and either then fails the caller's comparison.
    std::string bytes(count, '\0');
    const ssize_t n = ::pread(file.GetHandle(), bytes.data(), count, static_cast<off_t>(offset));
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

TEST(GtuWinFile, TemporaryFileByNameIsNeverVisibleAndLeavesNothing)
{
    const kerneltest::TestDir dir("winfile-temp");
    const fs::path path = dir / "temp.bin";
    {
        GtuWinFile file(path.c_str());
        EXPECT_FALSE(fs::exists(path)); // unlinked while open: also gone after a crash
        EXPECT_EQ(file.OnGetFilePath(), path.string());
        file.OnWrite("abcdef", 6);
        // Four back from the end of six bytes is offset 2, which leaves "cdef" for the read that
        // asks for 8.
        EXPECT_EQ(file.OnSeek(-4, GTU_SEEK_END), 2u);
        char read[8] = {};
        EXPECT_EQ(file.OnRead(read, 8), 4u); // short only at the end
        EXPECT_EQ(std::string(read, 4), "cdef");
        EXPECT_EQ(file.OnGetLength(), 6u);
        file.OnFlush();
    }
    // The file object was destroyed at the brace above, so this also covers anything its
    // destructor might leave.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(GtuWinFile, TemporaryNameThatExistsOrIsALinkIsRefusedAndLeftAlone)
{
    const kerneltest::TestDir dir("winfile-existing");
    std::ofstream(dir / "kept.txt") << "precious";
    // The link leads to the kept file, so an open that followed it would reach "precious" through
    // a second name.
    fs::create_symlink(dir / "kept.txt", dir / "link");
    for (const char* name : {"kept.txt", "link"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        try {
            GtuWinFile file(path.c_str());
            ADD_FAILURE() << "opened";
        } catch (const GtuFileException& e) {
            EXPECT_EQ(e.GetCause(), GTU_FILE_GENERIC);
            EXPECT_EQ(e.GetFileName(), path);
        }
    }
    // Reading the content back shows that the refused opens neither truncated nor removed the
    // file.
    EXPECT_EQ(kerneltest::ReadLines(dir / "kept.txt"), std::vector<std::string>{"precious"});
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

TEST(GtuWinFile, ReadCollectsEveryPieceUntilTheCountOrTheEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Sends 50 pieces of 1000 bytes, 50000 in all. The pause after each piece lets the reader
    // empty the pipe, so single system reads come back short. The writer has to close its end, or
    // the second OnRead would wait for more and never see the end.
    std::thread writer([w = fds[1]] {
        for (int i = 0; i < 50; ++i) {
            const std::string piece(1000, static_cast<char>('a' + i % 26));
            if (::write(w, piece.data(), piece.size()) != 1000) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(w);
    });
    GtuWinFile file(fds[0], nullptr);
    std::vector<char> buffer(60000);
    EXPECT_EQ(file.OnRead(buffer.data(), 30000), 30000u); // many short reads of the pipe, one call
    // Byte 29999 is the last of piece 29, and 29 % 26 is 3, so it is 'd'. That shows the pieces
    // were joined in order with none lost.
    EXPECT_EQ(buffer[29999], static_cast<char>('a' + 29 % 26));
    EXPECT_EQ(file.OnRead(buffer.data(), 30000), 20000u); // the writer closed: short at the end
    writer.join();
}

TEST(GtuWinFile, FailedSystemCallsRaise)
{
    const kerneltest::TestDir dir("winfile-errors");
    std::ofstream(dir / "ro.bin") << "0123";
    GtuWinFile readOnly(::open((dir / "ro.bin").c_str(), O_RDONLY | O_CLOEXEC), nullptr);
    // The expected message is the text of the check that failed, so rewording that condition in
    // the class changes this string as well.
    EXPECT_EQ(RuntimeErrorMessage([&] { readOnly.OnWrite("x", 1); }), "iRet != 0");
    EXPECT_EQ(RuntimeErrorMessage([&] { readOnly.OnSeek(-10, GTU_SEEK_BEGIN); }), "iRet != 0");
    EXPECT_EQ(readOnly.OnGetPosition(), 0u); // the failed move moved nothing
    // The origin is judged by its own check with its own message, before any system error can be
    // reported for it.
    EXPECT_EQ(RuntimeErrorMessage([&] { readOnly.OnSeek(0, 3); }), "unknown nFrom value.");
}

TEST(GtuWinMappedFile, MappingAnEmptyFileMakesOneGranuleOnDisk)
{
    const kerneltest::TestDir dir("mapped-granule");
    auto file = OpenKept(dir / "m.bin");
    ASSERT_TRUE(file->PrepareFileMapping(1000, false));
    EXPECT_EQ(file->GetMappingSize(), kGranule);
    EXPECT_FALSE(file->IsMappingReadOnly());
    EXPECT_EQ(SizeOnDisk(dir / "m.bin"), kGranule);
    struct stat info { };
    ASSERT_EQ(::fstat(file->GetHandle(), &info), 0);
    // st_blocks counts units of 512 bytes, so a fully allocated granule has at least 128 of them.
    // Storing into a mapped hole on a full device raises SIGBUS, which is why the space has to
    // exist before the mapping is used.
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, kGranule); // allocated, not a sparse hole
}

TEST(GtuWinMappedFile, WritesWithinTheMappingAndTheLogicalPosition)
{
    const kerneltest::TestDir dir("mapped-writes");
    auto file = OpenKept(dir / "m.bin");
    file->OnWrite("xy", 2); // unmapped: the file pointer moves
    ASSERT_TRUE(file->PrepareFileMapping(1000, false));
    EXPECT_EQ(file->OnGetPosition(), 2u); // the logical position starts at the file pointer
    EXPECT_EQ(RuntimeErrorMessage([&] {
                  // Position 65534 plus 4 bytes ends at 65538, two past the mapping, so the write
                  // is refused instead of growing the file as an unmapped write would.
                  file->OnSeek(kGranule - 2, GTU_SEEK_BEGIN);
                  file->OnWrite("abcd", 4);
              }),
              "fail to get view.");
    EXPECT_EQ(file->OnSeek(0, GTU_SEEK_BEGIN), 0u);
    file->OnWrite("0123456789", 10);
    EXPECT_EQ(file->OnGetPosition(), 10u);
    // Still 2 from the unmapped "xy", although the logical position has reached 10.
    EXPECT_EQ(FilePointer(*file), 2); // views do not move the file pointer
    EXPECT_EQ(file->OnSeek(-6, GTU_SEEK_END), kGranule - 6);
    char read[6] = {};
    EXPECT_EQ(file->OnRead(read, 6), 6u);
    // The read before ended exactly at 65536, so even one more byte lies outside. Unmapped reads
    // differ: they return a short count at the end.
    EXPECT_EQ(RuntimeErrorMessage([&] { file->OnRead(read, 1); }), "fail to get view."); // never a short read
    // The position is set to 10 while the file pointer is still 2, so the check after closing can
    // tell which of them was kept.
    file->OnSeek(10, GTU_SEEK_BEGIN);
    file->CloseFileMapping();
    EXPECT_FALSE(file->HasFileMapping());
    EXPECT_EQ(FilePointer(*file), 10); // back at the logical position
    EXPECT_EQ(Pread(*file, 0, 10), "0123456789");
}

TEST(GtuWinMappedFile, ViewsFollowTheRangeAcrossGranules)
{
    const kerneltest::TestDir dir("mapped-views");
    auto file = OpenKept(dir / "m.bin");
    ASSERT_TRUE(file->PrepareFileMapping(5 * kGranule, false));
    std::string pattern(3 * kGranule + 123, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 256);
    // The range starts at 65486 and holds 196731 bytes, ending at 262217. It therefore begins in
    // the first granule and ends 73 bytes into the fifth.
    const uint64_t at = kGranule - 50; // straddles granule borders
    // Steps of 7000 do not line up with granules: the first write already runs from 65486 to 72486
    // across the border at 65536. The last of the 29 writes carries only 731 bytes.
    for (uint64_t done = 0; done < pattern.size(); done += 7000) {
        file->OnSeek(static_cast<int64_t>(at + done), GTU_SEEK_BEGIN);
        file->OnWrite(pattern.data() + done, std::min<uint64_t>(7000, pattern.size() - done));
    }
    file->OnFlush();
    EXPECT_EQ(Pread(*file, at, pattern.size()), pattern); // the device file holds the views' bytes
    std::string back(pattern.size(), '\0');
    file->OnSeek(static_cast<int64_t>(at), GTU_SEEK_BEGIN);
    // One call covers the whole range, so a single read has to be put together across several
    // granule borders.
    EXPECT_EQ(file->OnRead(back.data(), back.size()), back.size());
    EXPECT_EQ(back, pattern);
}

TEST(GtuWinMappedFile, ViewsMadeBeforeANewPreparationShowTheNewMappingWhole)
{
    const kerneltest::TestDir dir("mapped-remade");
    // One pair of preparations: the second is made while the first mapping still exists, without
    // CloseFileMapping in between.
    struct Row {
        const char* name;
        uint64_t firstSize;
        bool firstReadOnly;
        uint64_t secondSize;
        bool secondReadOnly;
    };
    const Row rows[] = {
        {"read-write mapping grown", kGranule, false, 5 * kGranule + 100, false},
        {"read-write mapping prepared again at its size", 2 * kGranule, false, 2 * kGranule, false},
        {"read-write mapping made smaller", 4 * kGranule, false, kGranule, false},
        {"read-write mapping made read-only", 2 * kGranule, false, 3 * kGranule, true},
        {"read-only mapping grown", kGranule, true, 3 * kGranule, true},
        {"read-only mapping made read-write and grown", kGranule, true, 5 * kGranule, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto file = OpenKept(dir / "m.bin", O_RDWR | O_CREAT | O_TRUNC);
        std::string bytes(4 * kGranule, '\0');
        // Bytes one granule apart differ by 16 here, because 65536 / 4096 is 16 and the i * 13
        // part repeats. A view left on the wrong granule therefore shows wrong bytes.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4096);
        // Four granules are written first because a read-only mapping cannot grow the file; the
        // largest read-only row needs three.
        ASSERT_EQ(::pwrite(file->GetHandle(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(file->PrepareFileMapping(row.firstSize, row.firstReadOnly));
        // Both views exist before the new preparation.
        ASSERT_NE(file->OnGetDirectBuffer(true, row.firstSize - 8, 8), nullptr);
        // Only one direct buffer may be out at a time, so the read buffer goes back before the
        // writable one is asked for.
        file->OnReleaseDirectBuffer();
        if (!row.firstReadOnly) {
            ASSERT_NE(file->OnGetDirectBuffer(false, 0, 8), nullptr);
            file->OnReleaseDirectBuffer();
        }
        ASSERT_TRUE(file->PrepareFileMapping(row.secondSize, row.secondReadOnly));
        // What the file gains by growing reads as zeros. In the first row the expected bytes go
        // from 262144 to 327780; where the mapping shrinks they stay as they are.
        bytes.resize(std::max<size_t>(bytes.size(), row.secondSize), '\0');
        for (const uint64_t at : {uint64_t{0}, row.firstSize - 8, row.secondSize / 2, row.secondSize - 8}) {
            // When the mapping is made smaller, the old end lies outside: 262136 + 8 is beyond
            // 65536.
            if (at + 8 > row.secondSize) continue;
            SCOPED_TRACE(at);
            const auto* p = static_cast<const char*>(file->OnGetDirectBuffer(true, at, 8));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(p, 8), bytes.substr(at, 8));
            file->OnReleaseDirectBuffer();
            auto* q = static_cast<char*>(file->OnGetDirectBuffer(false, at, 8));
            EXPECT_EQ(q == nullptr, row.secondReadOnly);
            if (q) {
                std::memcpy(q, "written!", 8);
                file->OnReleaseDirectBuffer();
                EXPECT_EQ(Pread(*file, at, 8), "written!");
                // The expected bytes must follow the write because offsets can repeat. In the row
                // prepared again at its size, firstSize - 8 and secondSize - 8 are both 131064,
                // and the second visit has to find "written!".
                bytes.replace(at, 8, "written!");
            }
        }
        // Four of the five bytes lie inside, so this catches a bound that tests only the start of
        // the range.
        EXPECT_EQ(file->OnGetDirectBuffer(true, row.secondSize - 4, 5), nullptr); // past the new mapping
        EXPECT_EQ(file->OnGetDirectBuffer(false, row.secondSize - 4, 5), nullptr);
    }
}

TEST(GtuWinMappedFile, DirectBuffersOneAtATimeAndNeverForWritingAReadOnlyMapping)
{
    const kerneltest::TestDir dir("mapped-direct");
    auto file = OpenKept(dir / "m.bin");
    EXPECT_EQ(file->OnGetDirectBuffer(true, 0, 1), nullptr); // no mapping yet
    ASSERT_TRUE(file->PrepareFileMapping(2 * kGranule, false));
    auto* p = static_cast<char*>(file->OnGetDirectBuffer(false, 100, 10));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "direct!!!!", 10);
    EXPECT_EQ(file->OnGetDirectBuffer(true, 0, 4), nullptr); // the first is still out
    file->OnReleaseDirectBuffer();
    auto* q = static_cast<const char*>(file->OnGetDirectBuffer(true, 100, 6));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::string(q, 6), "direct");
    file->OnReleaseDirectBuffer();
    // 131068 + 5 is 131073, one byte past the two granules.
    EXPECT_EQ(file->OnGetDirectBuffer(true, 2 * kGranule - 4, 5), nullptr); // past the mapping
    file->CloseFileMapping();

    // The file keeps its two granules after closing, so a read-only mapping of the first one has
    // bytes to cover.
    ASSERT_TRUE(file->PrepareFileMapping(kGranule, true));
    EXPECT_TRUE(file->IsMappingReadOnly());
    EXPECT_EQ(file->OnGetDirectBuffer(false, 0, 4), nullptr);
    EXPECT_EQ(RuntimeErrorMessage([&] { file->OnWrite("x", 1); }), "fail to get view.");
    q = static_cast<const char*>(file->OnGetDirectBuffer(true, 100, 6));
    ASSERT_NE(q, nullptr);
    // These bytes were written through the earlier mapping, so they outlived CloseFileMapping.
    EXPECT_EQ(std::string(q, 6), "direct");
}

TEST(GtuWinMappedFile, MappingsThatWouldFaultLaterAreRefused)
{
    const kerneltest::TestDir dir("mapped-refused");
    {
        std::ofstream(dir / "small.bin") << std::string(1000, 's');
    }
    struct Row {
        const char* name;
        int flags;
        uint64_t size;
        bool readOnly;
        bool prepared;
    };
    // The order matters because the rows share one file. The refusals need it at 1000 bytes, which
    // is less than the smallest mapping, so even a read-only request for 1000 would reach past its
    // end. The last row grows it to 65536 and would spoil the first if it ran earlier.
    const Row rows[] = {
        {"read-only mapping past the end of the file", O_RDWR, 1000, true, false},
        {"read-write mapping of a file open for reading only", O_RDONLY, 1000, false, false},
        {"no bytes", O_RDWR, 0, false, false},
        {"read-write mapping grows the file", O_RDWR, 1000, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto file = OpenKept(dir / "small.bin", row.flags);
        const uint64_t before = SizeOnDisk(dir / "small.bin");
        EXPECT_EQ(file->PrepareFileMapping(row.size, row.readOnly), row.prepared);
        EXPECT_EQ(file->HasFileMapping(), row.prepared);
        EXPECT_EQ(SizeOnDisk(dir / "small.bin"), row.prepared ? kGranule : before);
        char c = 0;
        EXPECT_EQ(file->OnRead(&c, 1), 1u); // the unmapped path still works after a refusal
        EXPECT_EQ(c, 's');
    }
}

TEST(GtuWinMappedFile, FullDeviceIsAFailedPreparationNeverAFault)
{
    const kerneltest::TestDir dir("mapped-full");
    // Runs in a child because the size limit and the ignored signal hold for a whole process. Each
    // step returns a number of its own, so the reported value names the step that failed.
    EXPECT_EQ(kerneltest::RunInChild(dir, {},
                                     [&] {
                                         ::signal(SIGXFSZ, SIG_IGN);
                                         // 262144 bytes is exactly four granules, so the request
                                         // for 4 * kGranule + 1 is one byte too many. With SIGXFSZ
                                         // ignored, going past the limit makes the system call
                                         // fail instead of ending the process.
                                         const rlimit limit{256 * 1024, 256 * 1024};
                                         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
                                         auto file = OpenKept(dir / "m.bin");
                                         if (!file->PrepareFileMapping(kGranule, false)) return 2;
                                         if (file->PrepareFileMapping(4 * kGranule + 1, false))
                                             return 3; // beyond what may be written
                                         // A failed preparation also gives up the earlier mapping,
                                         // while the file keeps the 65536 bytes it had.
                                         if (file->HasFileMapping() || SizeOnDisk(dir / "m.bin") != kGranule) return 4;
                                         const std::string block(100000, 'b');
                                         file->OnSeek(0, GTU_SEEK_END);
                                         try {
                                             // Writing starts at 65536 without a mapping. The
                                             // first block ends at 165536; the second would end at
                                             // 265536, over the limit, so it has to raise.
                                             for (int i = 0; i < 10; ++i) file->OnWrite(block.data(), block.size());
                                             return 5;
                                         } catch (const GtuRuntimeError&) {
                                         }
                                         return 0;
                                     }),
              0);
}

TEST(GtuWinMappedFile, NamedTemporaryFileLeavesNothingAfterTheHolderIsKilled)
{
    const kerneltest::TestDir dir("mapped-killed");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        GtuWinMappedFile file((dir / "held.bin").c_str());
        if (file.PrepareFileMapping(3 * kGranule, false)) file.OnWrite("held", 4);
        const char c = 'r';
        // The byte tells the parent that the file is open and mapped, so the kill cannot come too
        // early.
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by signal means that no destructor ran in the child, so the empty directory cannot be
    // the result of an orderly close.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(GtuWinMappedFile, MappingNamesCarryTheProcessIdAndACounterFromOne)
{
    const kerneltest::TestDir dir("mapped-names");
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: its first two mappings
    // The threadsafe style starts the program anew for the child, so the counter is not moved on
    // by mappings of earlier tests. Preparing a second time without closing still takes the next
    // number, and the exit status is 0 only when both names match.
    EXPECT_EXIT(
        {
            const std::string pid = std::to_string(::getpid());
            auto file = OpenKept(dir / "m.bin");
            const bool first
                = file->PrepareFileMapping(10, false) && file->GetMappingName() == pid + "_GtuWinMappedFile_1";
            const bool second
                = file->PrepareFileMapping(10, false) && file->GetMappingName() == pid + "_GtuWinMappedFile_2";
            file.reset();
            std::error_code ignored;
            fs::remove_all(dir.path(), ignored); // _Exit skips the destructors of this fresh process
            std::_Exit(first && second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
