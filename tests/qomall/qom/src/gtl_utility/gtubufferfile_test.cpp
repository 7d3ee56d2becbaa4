/*
 * Exercises a buffering file wrapper and a windowed file wrapper on top of an in-memory base file.
 * The base logs the size of each read it receives, so a test can check how the wrapper fetched the
 * data as well as what it returned. Expected bytes come from a repeating letter pattern, which
 * lets contents be compared by offset. Base files are declared before their wrappers and so are
 * destroyed after them, which matters because the buffering wrapper still writes to its base while
 * being destroyed.
 */
#include "qomall/qom/src/gtl_utility/gtubufferfile.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtupartialfile.h"

#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;

namespace {

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    // The period of 23 does not divide the 4096-byte buffer size, so data shifted by one buffer
    // shows up: offset 0 holds 'a' but offset 4096 holds 'c'.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// A memory file that records the size of every read asked of it.
class RecordingFile : public GtuMemFile {
public:
    explicit RecordingFile(const std::string& content) : GtuMemFile(1024, nullptr)
    {
        OnWrite(content.data(), content.size());
        // Writing leaves the position at the end, so rewind or the first read would find nothing.
        OnSeek(0, 0);
    }
    uint64_t OnRead(void* buffer, uint64_t count) override
    {
        reads.push_back(count);
        return GtuMemFile::OnRead(buffer, count);
    }
    std::string Content()
    {
        std::string bytes(OnGetLength(), '\0');
        const uint64_t position = OnGetPosition();
        OnSeek(0, 0);
        // The qualified call bypasses the override, keeping this inspection out of the log; the
        // caller's position is restored afterwards.
        GtuMemFile::OnRead(bytes.data(), bytes.size());
        OnSeek(static_cast<int64_t>(position), 0);
        return bytes;
    }
    std::vector<uint64_t> reads;
};

TEST(GtuBufferFile, WholeBuffersGoStraightToTheCaller)
{
    const std::string content = Pattern(10000);
    RecordingFile underlying(content);
    GtuBufferFile file(&underlying, 4096);
    std::string read(10000, '\0');
    EXPECT_EQ(file.OnRead(read.data(), read.size()), 10000u);
    EXPECT_EQ(read, content);
    ASSERT_GE(underlying.reads.size(), 2u);
    EXPECT_EQ(underlying.reads[0], 8192u); // straight into the caller's buffer
    EXPECT_EQ(underlying.reads[1], 4096u); // the refill that brings the last 1808
    EXPECT_EQ(file.OnGetPosition(), 10000u);
    file.OnFlush();
    EXPECT_EQ(underlying.OnGetPosition(), 10000u);
}

TEST(GtuBufferFile, PieceByPieceReadsAndFlushGivesBackTheReadAhead)
{
    const std::string content = Pattern(9000);
    // The sizes cover tiny pieces and both sides of the 4096 buffer size. A step of 3 divides 9000
    // evenly, so its loop ends on a read of 0 bytes, while 7 ends on a short read of 5.
    for (uint64_t step : {1u, 2u, 3u, 7u, 4095u, 4097u}) {
        SCOPED_TRACE(step);
        RecordingFile underlying(content);
        GtuBufferFile file(&underlying, 4096);
        std::string read;
        for (;;) {
            std::string piece(step, '\0');
            const uint64_t got = file.OnRead(piece.data(), step);
            read.append(piece, 0, got);
            if (got < step) break;
        }
        EXPECT_EQ(read, content);
        EXPECT_EQ(file.OnGetPosition(), 9000u);
    }
    RecordingFile underlying(content);
    GtuBufferFile file(&underlying, 4096);
    char byte = 0;
    file.OnRead(&byte, 1);
    EXPECT_EQ(underlying.OnGetPosition(), 4096u);
    file.OnFlush();
    EXPECT_EQ(underlying.OnGetPosition(), 1u);
    EXPECT_EQ(file.OnSeek(100, 0), 100u);
    file.OnRead(&byte, 1);
    EXPECT_EQ(byte, content[100]);
    EXPECT_EQ(file.OnGetLength(), 9000u);
}

TEST(GtuBufferFile, WritesArriveInOrderAndTheDestructorFlushes)
{
    const std::string content = Pattern(30000);
    RecordingFile underlying("");
    {
        GtuBufferFile file(&underlying, 4096);
        size_t at = 0;
        // The first two steps fill one buffer exactly (1 + 4095), 3 starts the next, and 9000 and
        // 8192 then arrive with bytes already pending. Position and length must count those
        // pending bytes too.
        for (size_t step : {1u, 4095u, 3u, 9000u, 8192u}) {
            file.OnWrite(content.data() + at, step);
            at += step;
            EXPECT_EQ(file.OnGetPosition(), at);
            EXPECT_EQ(file.OnGetLength(), at);
        }
        file.OnWrite(content.data() + at, content.size() - at);
        EXPECT_LT(underlying.OnGetLength(), content.size()); // the tail is still buffered
    }
    EXPECT_EQ(underlying.Content(), content);
}

// The first read or write fixes the direction of a buffer file. The expected strings are the texts
// of the failed conditions, so rewording a check breaks these comparisons.
TEST(GtuBufferFile, ReadsAndWritesDoNotMix)
{
    RecordingFile underlying("abc");
    GtuBufferFile writer(&underlying, 16);
    char byte = 0;
    writer.OnWrite("x", 1);
    EXPECT_EQ(RuntimeErrorMessage([&] { writer.OnRead(&byte, 1); }), "IsLoading()");
    EXPECT_EQ(RuntimeErrorMessage([&] { writer.OnWrite(nullptr, 1); }), "lpBuf != NULL");
    GtuBufferFile reader(&underlying, 16);
    reader.OnRead(&byte, 1);
    EXPECT_EQ(RuntimeErrorMessage([&] { reader.OnWrite("x", 1); }), "IsStoring()");
}

TEST(GtuPartialFile, WindowLengthLimitAndMode)
{
    RecordingFile base(Pattern(40));
    // The window covers base offsets 16 up to 26 and its limit is also 26, so it cannot grow.
    // Eleven bytes from its start would reach 27, and the write is refused as a whole.
    GtuPartialFile window(GTU_PARTIAL_READABLE | GTU_PARTIAL_WRITABLE, &base, 16, 26, 26);
    EXPECT_EQ(window.OnGetLength(), 10u);
    EXPECT_EQ(window.OnSeek(0, 0), 0u);
    const std::string eleven(11, 'w');
    EXPECT_EQ(RuntimeErrorMessage([&] { window.OnWrite(eleven.data(), 11); }), "Some data cannot be written.");
    EXPECT_EQ(base.Content(), Pattern(40)); // the base file is untouched
    EXPECT_EQ(window.OnSeek(10, 0), 10u);
    char read[4] = {};
    EXPECT_EQ(window.OnRead(read, 4), 0u);
    // Six bytes into the window is base offset 22, so the four bytes left are "wabc".
    EXPECT_EQ(window.OnSeek(-4, 2), 6u);
    EXPECT_EQ(window.OnRead(read, 8), 4u); // cut at the window's end
    EXPECT_EQ(std::string(read, 4), Pattern(26).substr(22));

    // Starts empty at base offset 30 with room to grow to 40; its length follows what is written.
    GtuPartialFile growing(GTU_PARTIAL_WRITABLE, &base, 30, 30, 40);
    growing.OnSeek(0, 0);
    growing.OnWrite("0123", 4);
    EXPECT_EQ(growing.OnGetLength(), 4u);
    EXPECT_EQ(growing.OnGetPosition(), 4u);
    EXPECT_EQ(RuntimeErrorMessage([&] { growing.OnRead(read, 1); }), "IsReadable()");
    GtuPartialFile readOnly(GTU_PARTIAL_READABLE, &base, 0, 40, 40);
    EXPECT_EQ(RuntimeErrorMessage([&] { readOnly.OnWrite("x", 1); }), "IsWritable()");
}

// A base file that hands out its bytes in place.
class DirectFile : public RecordingFile {
public:
    using RecordingFile::RecordingFile;
    // Ignores the requested length and never returns null, so a null result in the test below can
    // only come from the window's own range check.
    void* OnGetDirectBuffer(bool, uint64_t offset, uint64_t) override { return bytes + offset; }
    char bytes[64] = {};
};

TEST(GtuPartialFile, DirectBufferOnlyInsideTheWindow)
{
    DirectFile base("");
    GtuPartialFile window(GTU_PARTIAL_READABLE, &base, 16, 26, 26);
    // Window offset 2 maps to base offset 18, and 8 bytes end exactly at 26; a ninth would cross
    // the end. An empty request also yields null.
    EXPECT_EQ(window.OnGetDirectBuffer(true, 2, 8), base.bytes + 18);
    EXPECT_EQ(window.OnGetDirectBuffer(true, 2, 9), nullptr);
    EXPECT_EQ(window.OnGetDirectBuffer(true, 0, 0), nullptr);
    EXPECT_EQ(window.OnGetDirectBuffer(true, ~0ull, 2), nullptr); // the end would wrap
}

} // namespace
