/*
 * Runs GtuStdioFile, a file over a C stdio stream, against real files in a folder of the test, and
 * then the wrappers gtx_fopen and gtx_remove. The cases centre on what stdio demands of its user:
 * repositioning between a write and a read, noticing errors that surface only at flush or close,
 * and offsets wider than 32 bits. Failures are observed as exception texts or as traced messages.
 */
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"
#include "qomall/qom/src/gtl_utility/gtubufferfile.h"
#include "qomall/qom/src/gtl_utility/gtucwrappers.h"

#include "fixtures/kernel_child_process.h"
#include "fixtures/kernel_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;

namespace {

std::string WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GtuStdioFile, ReadAfterWriteAndWriteAfterReadOnAnUpdateStream)
{
    const kerneltest::TestDir dir("stdio-update");
    const std::string path = WriteFile(dir / "f.bin", "0123456789AB");
    {
        // The inner scope closes the file, so that buffered bytes have reached the disk when
        // ReadFile looks at it.
        GtuStdioFile file(path.c_str(), "r+b");
        file.OnWrite("wxyz", 4);
        char read[4] = {};
        EXPECT_EQ(file.OnRead(read, 4), 4u); // starts right after the written bytes
        EXPECT_EQ(std::string(read, 4), "4567");
        // The read ended at 8, so this replaces bytes 8 and 9 and leaves only "AB" for the read
        // that asks for four.
        file.OnWrite("!!", 2);
        EXPECT_EQ(file.OnGetPosition(), 10u);
        EXPECT_EQ(file.OnRead(read, 4), 2u); // short at the end: no error
        EXPECT_EQ(file.OnRead(read, 4), 0u);
        EXPECT_EQ(file.OnGetFilePath(), path);
    }
    EXPECT_EQ(ReadFile(dir / "f.bin"), "wxyz4567!!AB");
}

TEST(GtuStdioFile, SeekOriginsAndTheUnknownOrigin)
{
    const kerneltest::TestDir dir("stdio-seek");
    const std::string path = WriteFile(dir / "f.bin", "0123456789");
    GtuStdioFile file(path.c_str(), "r+b");
    // The rows build on each other: the second goes 2 on from the 3 that the first one left,
    // giving 5, so their order matters.
    const struct {
        const char* name;
        int64_t offset;
        int32_t origin;
        uint64_t position;
    } rows[] = {{"from the start", 3, 0, 3},
                {"from the current position", 2, 1, 5},
                {"back from the end", -4, 2, 6},
                {"to the end", 0, 2, 10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(file.OnSeek(row.offset, row.origin), row.position);
        EXPECT_EQ(file.OnGetPosition(), row.position);
    }
    file.OnSeek(0, 0);
    file.OnWrite("ab", 2);
    // The refused seek must not clear the note that the last operation was a write. C forbids a
    // read straight after a write on an update stream, so without that note the next read would go
    // ahead with no repositioning.
    EXPECT_EQ(RuntimeErrorMessage([&] { file.OnSeek(0, 3); }), "unknown nFrom value.");
    char read[2] = {};
    EXPECT_EQ(file.OnRead(read, 2), 2u); // still known to follow a write: repositioned first
    EXPECT_EQ(std::string(read, 2), "23");
}

TEST(GtuStdioFile, LengthBySeekKeepsThePosition)
{
    const kerneltest::TestDir dir("stdio-length");
    GtuStdioFile file(WriteFile(dir / "f.bin", "0123456789").c_str(), "rb");
    file.OnSeek(4, 0);
    // The length is found by moving to the end, so the old position 4 has to be put back
    // afterwards.
    EXPECT_EQ(file.GetLengthBySeek(), 10u);
    EXPECT_EQ(file.OnGetLength(), 10u);
    EXPECT_EQ(file.OnGetPosition(), 4u);
}

TEST(GtuStdioFile, MissingFileRaisesAFileExceptionWithCauseAndPath)
{
    const kerneltest::TestDir dir("stdio-missing");
    const std::string path = (dir / "absent.tmsh_vx").string();
    try {
        GtuStdioFile file(path.c_str(), "rb");
        FAIL() << "opened a missing file";
    } catch (const GtuFileException& e) {
        EXPECT_EQ(e.GetCause(), 1);
        EXPECT_EQ(e.GetFileName(), path);
    }
    // The same failing open again, this time watched through the trace: the cause comes first,
    // then the path.
    EXPECT_THAT(kerneltest::TracedMessages([&] { GtuStdioFile file(path.c_str(), "rb"); }),
                ::testing::ElementsAre("generic", path));
}

TEST(GtuStdioFile, ShortWriteRaises)
{
    // On Linux a write to /dev/full fails with "no space left". One MiB is more than the stream
    // buffers, so the error already shows within OnWrite.
    GtuStdioFile full("/dev/full", "wb");
    const std::vector<char> bytes(1 << 20, 'x');
    EXPECT_EQ(RuntimeErrorMessage([&] { full.OnWrite(bytes.data(), bytes.size()); }), "nWrite == (size_t)nCount");
}

TEST(GtuStdioFile, MendedFailedFlushOrCloseIsReportedNotSwallowed)
{
    GtuStdioFile flushed("/dev/full", "wb");
    flushed.OnWrite("abc", 3); // still in the stream's buffer
    EXPECT_EQ(RuntimeErrorMessage([&] { flushed.OnFlush(); }), "fflush(m_pFile) == 0");
    GtuStdioFile closed("/dev/full", "wb");
    closed.OnWrite("abc", 3);
    // fclose gives up the stream even when it fails, so the object has to forget it before it
    // raises. The second Close below would otherwise pass a dead stream to fclose.
    EXPECT_EQ(RuntimeErrorMessage([&] { closed.Close(); }), "fclose(m_pFile) == 0");
    EXPECT_EQ(closed.OnGetFilePath(), ""); // closed all the same
    closed.Close();
}

TEST(GtuStdioFile, FilesOver4GiBAreReadAndWritten)
{
    const kerneltest::TestDir dir("stdio-large");
    const std::string path = (dir / "sparse.bin").string();
    // 5 * 2^30 + 3 = 5368709123; cut to 32 bits it would be 1073741827, so a narrowed offset shows
    // at once.
    constexpr uint64_t kFar = (5ull << 30) + 3; // past 4 GiB, not aligned
    {
        GtuStdioFile file(path.c_str(), "w+b");
        EXPECT_EQ(file.OnSeek(static_cast<int64_t>(kFar), 0), kFar);
        file.OnWrite("ABCDEFGH", 8);
        EXPECT_EQ(file.OnGetPosition(), kFar + 8);
        EXPECT_EQ(file.OnGetLength(), kFar + 8);
    }
    GtuStdioFile file(path.c_str(), "rb");
    // The file ends at kFar + 8, so eight back from the end is kFar again.
    EXPECT_EQ(file.OnSeek(-8, 2), kFar);
    char read[8] = {};
    EXPECT_EQ(file.OnRead(read, 8), 8u);
    EXPECT_EQ(std::string(read, 8), "ABCDEFGH");
    // Starts 4098 bytes before kFar and reads 4106 through a buffer of 4096, so the request is
    // larger than one buffer and the letters lie beyond the first 4096 bytes.
    file.OnSeek(static_cast<int64_t>(kFar) - 4096 - 2, 0);
    GtuBufferFile buffered(&file, 4096);
    std::vector<char> tail(4096 + 2 + 8);
    EXPECT_EQ(buffered.OnRead(tail.data(), tail.size()), tail.size());
    EXPECT_EQ(std::string(tail.end() - 8, tail.end()), "ABCDEFGH");
    EXPECT_EQ(buffered.OnGetPosition(), kFar + 8);
}

TEST(GtxFopen, FailuresGiveNullAndMinusOne)
{
    EXPECT_EQ(gtx_fopen("x", nullptr), nullptr);
    EXPECT_EQ(gtx_fopen(nullptr, "rb"), nullptr);
    // The null mode raises an exception inside, which is traced, but the caller sees only the null
    // result.
    EXPECT_THAT(kerneltest::TracedMessages([] { gtx_fopen("x", nullptr); }),
                ::testing::ElementsAre("acMode != NULL", "GtuException"));
    EXPECT_EQ(gtx_remove(nullptr), -1);
    const kerneltest::TestDir dir("fopen");
    const std::string path = WriteFile(dir / "f", "x");
    EXPECT_EQ(gtx_remove(path.c_str()), 0);
    // The file is already gone, so the second removal reports failure.
    EXPECT_EQ(gtx_remove(path.c_str()), -1);
}

} // namespace
