// Truncated and lying archive streams: every one raises the archive's exception, never a crash,
// a hang or a huge allocation.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace gtl;
using Bytes = std::vector<uint8_t>;

namespace {

// In-memory file preloaded with the given bytes and rewound, so an archive opened on it loads from
// the first byte. An empty vector gives an empty file, ready for storing.
class MemoryFile : public GtuMemFile {
public:
    explicit MemoryFile(const Bytes& bytes) : GtuMemFile(1024, nullptr)
    {
        if (!bytes.empty()) OnWrite(bytes.data(), bytes.size());
        // OnWrite leaves the position after the last byte; without the rewind a loading archive
        // would start at the end.
        OnSeek(0, 0);
    }
};

// The sample stream: what a mesh reader might meet.
void WriteSample(GtmArchive& ar)
{
    ar << uint32_t{3} << int64_t{1234567};
    {
        // The braces matter: the scope object's destructor ends the chunk, so the double and
        // "tail" that follow lie outside it.
        GtmSerialSizeScope chunk(ar);
        ar << std::string("$Layerpiping") << std::vector<uint64_t>{1, 2, 3000};
        for (int i = 0; i < 700; ++i) ar << static_cast<float>(i) * 0.5f;
    }
    ar << 2.5 << std::string("tail");
}

// Must mirror WriteSample exactly in order, types and chunk nesting, since each value is read back
// by its type alone.
void ReadSample(GtmArchive& ar)
{
    uint32_t version = 0;
    int64_t id = 0;
    ar >> version >> id;
    {
        // On a truncated stream the exception unwinds through this scope, so its destructor must
        // not throw then, or the program would terminate.
        GtmSerialSizeScope chunk(ar);
        std::string layer;
        std::vector<uint64_t> ids;
        ar >> layer >> ids;
        for (int i = 0; i < 700; ++i) {
            float f = 0;
            ar >> f;
        }
    }
    double d = 0;
    std::string tail;
    ar >> d >> tail;
}

Bytes Sample()
{
    MemoryFile file(Bytes{});
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    WriteSample(ar);
    // Closing comes before the length is taken, so that data still buffered in the archive reaches
    // the file. The NO_CLOSE mode leaves the file usable for the read below.
    ar.Close();
    Bytes bytes(file.OnGetLength());
    file.OnSeek(0, 0);
    file.OnRead(bytes.data(), bytes.size());
    return bytes;
}

TEST(GtmArchiveHostile, EveryTruncationRaisesTheArchiveException)
{
    const Bytes sample = Sample();
    {
        MemoryFile whole(sample);
        GtmArchive ar(&whole, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // Control case: the uncut sample must load, otherwise the throws expected below would
        // prove nothing about truncation.
        ASSERT_NO_THROW(ReadSample(ar));
    }
    // Runs from the empty stream up to one byte short of the full sample. The archive is built
    // outside EXPECT_THROW, so opening even an empty file must succeed and only reading may raise.
    for (size_t length = 0; length < sample.size(); ++length) {
        SCOPED_TRACE(length);
        MemoryFile cut(Bytes(sample.begin(), sample.begin() + static_cast<long>(length)));
        GtmArchive ar(&cut, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        EXPECT_THROW(ReadSample(ar), GtmArchiveException);
    }
}

TEST(GtmArchiveHostile, LyingLengthsAreRefusedBeforeAnythingIsAllocated)
{
    struct Row {
        const char* name;
        Bytes stream;
        std::function<void(GtmArchive&)> read;
        int32_t cause;
    };
    // Lengths are little-endian. Each stream declares more than it holds, except the negative
    // chunk: its bytes are -2 as a signed 64-bit value, hence the GENERIC cause. The huge chunk is
    // positive, 2^60, so it counts as END_OF_FILE.
    const Row rows[] = {
        {"string length near 4 GiB",
         {0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'},
         [](GtmArchive& a) {
             // The length is 0xFFFFFFF0, or 4294967280, with two bytes behind it.
             std::string s;
             a >> s;
         },
         GTM_ARCHIVE_END_OF_FILE},
        {"string one byte longer than the rest",
         {4, 0, 0, 0, 'a', 'b', 'c'},
         [](GtmArchive& a) {
             std::string s;
             a >> s;
         },
         GTM_ARCHIVE_END_OF_FILE},
        {"vector count near 4 GiB",
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0},
         [](GtmArchive& a) {
             // The count 0xFFFFFFFF asks for about 32 GiB of 8-byte elements, while the stream
             // holds one.
             std::vector<uint64_t> v;
             a >> v;
         },
         GTM_ARCHIVE_END_OF_FILE},
        {"vector count of 2 with one element",
         {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         [](GtmArchive& a) {
             // Two elements need 16 bytes and only 8 follow, so the count must be weighed by
             // element size; comparing 2 with 8 would let it through.
             std::vector<uint64_t> v;
             a >> v;
         },
         GTM_ARCHIVE_END_OF_FILE},
        {"chunk longer than the stream",
         {0x00, 0x00, 0x00, 0x40, 1, 2, 3},
         [](GtmArchive& a) { GtmSerialSizeScope c(a); },
         GTM_ARCHIVE_END_OF_FILE},
        {"negative 64-bit chunk",
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1},
         [](GtmArchive& a) { GtmSerialSizeScope64 c(a); },
         GTM_ARCHIVE_GENERIC},
        {"huge 64-bit chunk",
         {0, 0, 0, 0, 0, 0, 0, 0x10, 1},
         [](GtmArchive& a) { GtmSerialSizeScope64 c(a); },
         GTM_ARCHIVE_END_OF_FILE},
        {"raw block count beyond the data",
         {0x00, 0x10, 0x00, 0x00, 9},
         [](GtmArchive& a) { a.ReadCheckedCount(1); },
         GTM_ARCHIVE_END_OF_FILE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryFile file(row.stream);
        GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        try {
            row.read(ar);
            ADD_FAILURE() << "accepted";
        } catch (const GtmArchiveException& e) {
            // The cause is checked as well as the type. Any other exception, such as
            // std::bad_alloc from an oversized request, escapes this handler and fails the test.
            EXPECT_EQ(e.GetCause(), row.cause);
        }
    }
}

// Accepts a fixed number of bytes, then fails every write, as a full disk does.
class FailingSink : public MemoryFile {
public:
    explicit FailingSink(uint64_t capacity) : MemoryFile(Bytes{}), m_capacity(capacity) { }
    void OnWrite(const void* buffer, uint64_t count) override
    {
        // A write is refused whole, never stored in part. Ending exactly at the capacity is
        // allowed: with capacity 97 and position 90, 7 bytes pass and 8 throw.
        if (OnGetPosition() + count > m_capacity) throw GtuRuntimeError("disk full", __FILE__, __LINE__);
        MemoryFile::OnWrite(buffer, count);
    }

private:
    uint64_t m_capacity;
};

TEST(GtmArchiveHostile, AFailingFileIsReportedByTheWritesOrByClose)
{
    const size_t size = Sample().size();
    // Each capacity tried (0, 97, 194 and so on) is below the sample size, so some write must
    // fail.
    for (size_t capacity = 0; capacity < size; capacity += 97) {
        SCOPED_TRACE(capacity);
        FailingSink sink(capacity);
        GtmArchive ar(&sink, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // Close is inside the expectation because buffered bytes may reach the sink only then.
        EXPECT_THROW(
            {
                WriteSample(ar);
                ar.Close();
            },
            GtuException);
    }
    // The exact-fit boundary: a capacity equal to the sample size must be enough, and the stored
    // length must match it.
    FailingSink roomy(size);
    GtmArchive ar(&roomy, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    EXPECT_NO_THROW({
        WriteSample(ar);
        ar.Close();
    });
    EXPECT_EQ(roomy.OnGetLength(), size);
}

} // namespace
