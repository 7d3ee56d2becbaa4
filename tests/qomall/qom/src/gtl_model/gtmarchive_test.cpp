/*
 * Checks the archive's byte format and its refusals by storing values into files in memory,
 * comparing the content with literal bytes and loading those bytes back. The value tests use
 * archives without a mapper and call SerializeHeadChunk themselves where they want a header; the
 * header tests pass a mapper and a family, and there the constructor writes or reads the header.
 * The header settles byte order and compact coding for what follows, so it comes before the first
 * value. Stored bytes may wait in the archive's buffer until a flush or a close, so writers are
 * closed before content is compared, and a file that is loaded again is rewound first.
 */
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchivememfilescope.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/modelsessiondouble.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/registeredclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

using namespace gtl;
using Bytes = std::vector<uint8_t>;

namespace {

// The keep bit, 8, is in both modes. The destructor test also stores with mode 1, without that
// bit, and there destruction alone brings the bytes to the file.
constexpr uint32_t kLoad = 10; // load, keep the file open at the end
constexpr uint32_t kStore = 9; // store, keep
// Small on purpose for the round trips: their bodies must be longer than four buffers, and their
// large raw blocks, from 5000 bytes up, do not fit into one.
constexpr uint32_t kBuffer = 4096;

using archivetest::MemoryFile; // a caller's file in memory

// Hands out at most a few bytes per read, as a slow device may.
class TrickleFile : public MemoryFile {
public:
    // The step must be at least 1, since a step of 0 would deliver no bytes and look like the end
    // of the file.
    TrickleFile(const Bytes& bytes, uint64_t step) : MemoryFile(bytes), m_step(step) { }
    // Returns fewer bytes than asked for although more may follow, so the archive has to go on
    // reading until it has a whole value and may not take a short read for the end.
    uint64_t OnRead(void* buffer, uint64_t count) override
    {
        return MemoryFile::OnRead(buffer, std::min(count, m_step));
    }

private:
    uint64_t m_step;
};

// Builds an archive without mapper or family, so its constructor neither writes nor reads a
// header. The archive works on the caller's file, which has to outlive it. When loading, the
// compact request does not matter once a header is read, because the header's flag decides.
GtmArchive MakeArchive(GtuFile& file, uint32_t mode, bool compactRequest = false)
{
    return GtmArchive(&file, mode, nullptr, nullptr, 2, {}, kBuffer, compactRequest);
}

// What a writer produces after its header (the header names compact coding and byte order).
Bytes EncodeAfterHeader(bool compact, bool little, const std::function<void(GtmArchive&)>& write,
                        Bytes* header = nullptr)
{
    // The body is found by position: the storing position right after the header is the cut, and
    // what lies behind it in the closed file is returned. The header goes to the caller only if
    // asked for, so that a test can put it in front of bytes of its own.
    MemoryFile file;
    {
        GtmArchive ar(&file, kStore, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, compact);
        // Has to come before the header, whose first byte tells the reader which order was chosen.
        ar.SetWriteLittleEndian(little);
        ar.SerializeHeadChunk();
        EXPECT_EQ(ar.IsCompact(), compact);
        ar.Flush();
        const uint64_t headerLength = ar.GetStoringPositionInFile();
        write(ar);
        // Without this close the last bytes would stay in the buffer, since kStore does not flush
        // on destruction.
        ar.Close();
        const Bytes all = file.Content();
        if (header) header->assign(all.begin(), all.begin() + static_cast<long>(headerLength));
        return Bytes(all.begin() + static_cast<long>(headerLength), all.end());
    }
}

// Copies the numbers to bytes in the order given and swaps nothing, so big-endian rows use it too.
// Taking ints lets a row mix numbers such as 0xFE with characters such as 'a' without casts; each
// number must lie within 0 to 255, or its upper bits are lost.
Bytes Le(std::initializer_list<int> values)
{
    return Bytes(values.begin(), values.end());
}

// One value with its coding, the bytes it must become and the check of reading it back. The two
// lambdas work on different archives, so nothing passes between them but bytes.
struct GoldenRow {
    const char* name;
    bool compact;
    bool little;
    std::function<void(GtmArchive&)> write;
    // The body alone, without the header in front of it.
    Bytes expected;
    // Must read exactly the bytes of the row, because the loop then expects the next read to meet
    // the end of the file.
    std::function<void(GtmArchive&)> readAndCheck;
};

TEST(GtmArchive, GoldenBytesOfEveryValueKind)
{
    // Two characters of three UTF-8 bytes each, so a length counted in characters would differ
    // from one counted in bytes.
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
    // The compact rows follow one rule: an integer below 255 takes one byte, and any other is the
    // byte 255 followed by the integer at full width in the stream's byte order. Single bytes,
    // floats and doubles keep their plain form in compact streams as well.
    const GoldenRow rows[] = {
        {"u8", false, true, [](GtmArchive& a) { a << uint8_t{7}; }, Le({7}),
         [](GtmArchive& a) {
             uint8_t v;
             a >> v;
             EXPECT_EQ(v, 7);
         }},
        {"u16 full LE", false, true, [](GtmArchive& a) { a << uint16_t{0x1234}; }, Le({0x34, 0x12}),
         [](GtmArchive& a) {
             uint16_t v;
             a >> v;
             EXPECT_EQ(v, 0x1234);
         }},
        {"u16 full BE", false, false, [](GtmArchive& a) { a << uint16_t{0x1234}; }, Le({0x12, 0x34}),
         [](GtmArchive& a) {
             uint16_t v;
             a >> v;
             EXPECT_EQ(v, 0x1234);
         }},
        {"u16 compact 254", true, true, [](GtmArchive& a) { a << uint16_t{254}; }, Le({254}),
         [](GtmArchive& a) {
             // The largest value that still fits into the single byte.
             uint16_t v;
             a >> v;
             EXPECT_EQ(v, 254);
         }},
        {"u16 compact 255 BE", true, false, [](GtmArchive& a) { a << uint16_t{255}; }, Le({255, 0, 255}),
         [](GtmArchive& a) {
             // 255 is the marker itself, so the value 255 needs the long form: the marker, then 0
             // and 255 as a big-endian u16. Three bytes are more than the two of full width.
             uint16_t v;
             a >> v;
             EXPECT_EQ(v, 255);
         }},
        {"u32 full LE", false, true, [](GtmArchive& a) { a << uint32_t{0x01020304}; }, Le({4, 3, 2, 1}),
         [](GtmArchive& a) {
             uint32_t v;
             a >> v;
             EXPECT_EQ(v, 0x01020304u);
         }},
        {"u32 full BE", false, false, [](GtmArchive& a) { a << uint32_t{0x01020304}; }, Le({1, 2, 3, 4}),
         [](GtmArchive& a) {
             uint32_t v;
             a >> v;
             EXPECT_EQ(v, 0x01020304u);
         }},
        {"u32 compact 254", true, true, [](GtmArchive& a) { a << uint32_t{254}; }, Le({254}),
         [](GtmArchive& a) {
             uint32_t v;
             a >> v;
             EXPECT_EQ(v, 254u);
         }},
        {"u32 compact 255", true, true, [](GtmArchive& a) { a << uint32_t{255}; }, Le({255, 255, 0, 0, 0}),
         [](GtmArchive& a) {
             // Five bytes: the marker 255, then the u32 255 with its low byte first.
             uint32_t v;
             a >> v;
             EXPECT_EQ(v, 255u);
         }},
        {"i64 full LE -2", false, true, [](GtmArchive& a) { a << int64_t{-2}; },
         Le({0xFE, 255, 255, 255, 255, 255, 255, 255}),
         [](GtmArchive& a) {
             // In two's complement -2 is 0xFE with seven bytes of 0xFF above it, and little-endian
             // order puts the 0xFE first.
             int64_t v;
             a >> v;
             EXPECT_EQ(v, -2);
         }},
        {"i64 compact -1 takes nine bytes", true, true, [](GtmArchive& a) { a << int64_t{-1}; },
         Le({255, 255, 255, 255, 255, 255, 255, 255, 255}),
         [](GtmArchive& a) {
             // A negative number is large when seen as unsigned, so it never fits the one-byte
             // form: the marker comes first and eight bytes of 0xFF follow.
             int64_t v;
             a >> v;
             EXPECT_EQ(v, -1);
         }},
        {"i64 compact 5", true, true, [](GtmArchive& a) { a << int64_t{5}; }, Le({5}),
         [](GtmArchive& a) {
             int64_t v;
             a >> v;
             EXPECT_EQ(v, 5);
         }},
        {"u64 compact 0x100 BE", true, false, [](GtmArchive& a) { a << uint64_t{0x100}; },
         Le({255, 0, 0, 0, 0, 0, 0, 1, 0}),
         [](GtmArchive& a) {
             // 0x100 is above 254, so the marker is followed by eight bytes with the high one
             // first, which end in 1, 0.
             uint64_t v;
             a >> v;
             EXPECT_EQ(v, 0x100u);
         }},
        {"float LE", true, true, [](GtmArchive& a) { a << 1.0f; }, Le({0, 0, 0x80, 0x3F}),
         [](GtmArchive& a) {
             // 1.0f has the bits 0x3F800000. The stream is compact, yet the float takes its four
             // bytes without a marker.
             float v;
             a >> v;
             EXPECT_EQ(v, 1.0f);
         }},
        {"float BE", false, false, [](GtmArchive& a) { a << -2.5f; }, Le({0xC0, 0x20, 0, 0}),
         [](GtmArchive& a) {
             // -2.5f has the bits 0xC0200000, which a big-endian stream holds in reading order.
             float v;
             a >> v;
             EXPECT_EQ(v, -2.5f);
         }},
        {"double LE", false, true, [](GtmArchive& a) { a << 1.0; }, Le({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
         [](GtmArchive& a) {
             double v;
             a >> v;
             EXPECT_EQ(v, 1.0);
         }},
        {"double BE", true, false, [](GtmArchive& a) { a << 1.0; }, Le({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
         [](GtmArchive& a) {
             double v;
             a >> v;
             EXPECT_EQ(v, 1.0);
         }},
        {"three doubles take 24 bytes", true, true,
         [](GtmArchive& a) {
             // An array of fixed size is stored without a count, so the three values take 3 * 8 =
             // 24 bytes even in a compact stream.
             const double p[3] = {1, 2, -0.0};
             a << p;
         },
         Le({0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x80}),
         [](GtmArchive& a) {
             std::array<double, 3> p{};
             a >> p;
             EXPECT_EQ(p[1], 2.0);
             // -0.0 compares equal to 0.0, so only the sign bit shows that the last byte, 0x80,
             // was kept.
             EXPECT_TRUE(std::signbit(p[2]));
         }},
        {"u64 vector compact", true, true,
         [](GtmArchive& a) {
             // The count 2 and the element 1 take a byte each. 300 is 0x012C, so it takes the
             // marker and eight bytes starting with 0x2C, 1: eleven bytes in all.
             a << std::vector<uint64_t>{1, 300};
         },
         Le({2, 1, 255, 0x2C, 1, 0, 0, 0, 0, 0, 0}),
         [](GtmArchive& a) {
             std::vector<uint64_t> v;
             a >> v;
             EXPECT_EQ(v, (std::vector<uint64_t>{1, 300}));
         }},
        {"u64 vector full", false, true, [](GtmArchive& a) { a << std::vector<uint64_t>{7}; },
         Le({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}),
         [](GtmArchive& a) {
             // Starts with two elements to show that loading replaces the old content and its size
             // instead of appending. At full width the count is a u32 and each element has eight
             // bytes.
             std::vector<uint64_t> v{9, 9};
             a >> v;
             EXPECT_EQ(v, std::vector<uint64_t>{7});
         }},
        {"string with the $Layer prefix", true, true, [](GtmArchive& a) { a << std::string("$Layerabcd"); },
         Le({5, 4, 'a', 'b', 'c', 'd'}),
         [](GtmArchive& a) {
             // In a compact stream a string starts with a byte for a known prefix. Here 5 stands
             // for "$Layer", and only the remaining four characters are stored, with their own
             // length of 4.
             std::string s;
             a >> s;
             EXPECT_EQ(s, "$Layerabcd");
         }},
        {"the prefix alone", true, true, [](GtmArchive& a) { a << std::string("$Layer"); }, Le({5, 0}),
         [](GtmArchive& a) {
             // Nothing remains after the prefix, so the length is 0 and the reader must still put
             // the prefix back in place of the old text.
             std::string s = "old";
             a >> s;
             EXPECT_EQ(s, "$Layer");
         }},
        {"first matching prefix in table order", true, true, [](GtmArchive& a) { a << std::string("$TAV2Data$Color"); },
         Le({0, 6, '$', 'C', 'o', 'l', 'o', 'r'}),
         [](GtmArchive& a) {
             // Only one prefix is taken off. "$TAV2Data" becomes the byte 0, and the rest is
             // stored as six plain characters although it starts with another dollar name.
             std::string s;
             a >> s;
             EXPECT_EQ(s, "$TAV2Data$Color");
         }},
        {"string without a known prefix", true, true, [](GtmArchive& a) { a << std::string("hello"); },
         Le({255, 5, 'h', 'e', 'l', 'l', 'o'}),
         [](GtmArchive& a) {
             // The byte 255 in the prefix position says that the text which follows is complete.
             std::string s;
             a >> s;
             EXPECT_EQ(s, "hello");
         }},
        {"string full width BE", false, false, [](GtmArchive& a) { a << std::string("$Pick"); },
         Le({0, 0, 0, 5, '$', 'P', 'i', 'c', 'k'}),
         [](GtmArchive& a) {
             // Full-width strings have no prefix byte: a u32 length comes first, here with its
             // high byte in front, and then the whole text.
             std::string s;
             a >> s;
             EXPECT_EQ(s, "$Pick");
         }},
        {"empty string", false, true, [](GtmArchive& a) { a << std::string(); }, Le({0, 0, 0, 0}),
         [](GtmArchive& a) {
             std::string s = "x";
             a >> s;
             EXPECT_EQ(s, "");
         }},
        {"GtuString as UTF-8", true, true, [&](GtmArchive& a) { a << GtuString(japanese, GTU_STRING_CODE_UTF8); },
         Le({255, 6, 0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}),
         [&](GtmArchive& a) {
             // The length 6 counts UTF-8 bytes, not the two characters, and the loaded string must
             // report UTF-8 as its code.
             GtuString s;
             a >> s;
             EXPECT_EQ(s.GetCode(), GTU_STRING_CODE_UTF8);
             EXPECT_EQ(s.GetUTF8String(), japanese);
         }},
    };
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes header;
        // Also fills the header that the reading half of the row needs.
        EXPECT_EQ(EncodeAfterHeader(row.compact, row.little, row.write, &header), row.expected);
        EXPECT_EQ(header[0], row.little ? 1 : 0);
        // The reader gets the literal bytes and not the writer's output, so an error that writer
        // and reader share cannot cancel itself out.
        Bytes stream = header;
        stream.insert(stream.end(), row.expected.begin(), row.expected.end());
        MemoryFile file(stream);
        // Compact coding is not requested here, so the two checks after the header show that the
        // reader takes both settings from the stream.
        GtmArchive ar = MakeArchive(file, kLoad);
        ar.SerializeHeadChunk();
        EXPECT_EQ(ar.IsCompact(), row.compact);
        EXPECT_EQ(ar.IsReadLittleEndian(), row.little);
        row.readAndCheck(ar);
        uint8_t extra = 0;
        EXPECT_THROW(ar >> extra, GtmArchiveException); // every byte was consumed
    }
}

TEST(GtmArchive, PrefixByteOutsideTheTableMeansNoPrefix)
{
    Bytes header;
    EncodeAfterHeader(
        true, true, [](GtmArchive&) {}, &header);
    // Only the header comes from a writer; its compact flag makes the reader expect a prefix byte.
    // 200 names no prefix, so the reader goes on with the length 3 and the text, and does not
    // refuse the string.
    Bytes stream = header;
    for (uint8_t b : Le({200, 3, 'a', 'b', 'c'})) stream.push_back(b);
    MemoryFile file(stream);
    GtmArchive ar = MakeArchive(file, kLoad);
    ar.SerializeHeadChunk();
    std::string s;
    ar >> s;
    EXPECT_EQ(s, "abc");
}

TEST(GtmArchive, HeaderChunkLayoutAndTheWriterSystem)
{
    Bytes header;
    EncodeAfterHeader(
        true, true, [](GtmArchive&) {}, &header);
    // The smallest header, for an empty system name: the order byte and the chunk length (5), the
    // version (4), the writer flag (1), the name's length (4), three u32 version numbers (12) and
    // the compact flag (1), together 27.
    ASSERT_GE(header.size(), 5u + 4 + 1 + 4 + 12 + 1);
    // Puts the length together with the low byte first, which fits because this header was written
    // little-endian. It has four bytes although compact coding was asked for: the header itself
    // stays at full width.
    const uint32_t chunkLength = header[1] | header[2] << 8 | header[3] << 16 | header[4] << 24;
    // The length counts what follows it, so the order byte and the four length bytes are left out.
    EXPECT_EQ(chunkLength, header.size() - 5);
    EXPECT_EQ(Bytes(header.begin() + 5, header.begin() + 9), Le({0xB0, 0x04, 0, 0})); // 1200
    EXPECT_EQ(header[9], 0); // writer flag
    EXPECT_EQ(header.back(), 1); // compact flag
    MemoryFile file(header);
    GtmArchive ar = MakeArchive(file, kLoad);
    ar.SerializeHeadChunk();
    EXPECT_EQ(ar.GetStreamVersion(), 1200u);
    // The name depends on the machine that runs the test, so only its presence can be checked.
    EXPECT_FALSE(ar.GetWriterSystem().GetUTF8String().empty());
}

TEST(GtmArchive, ReaderSkipsHeaderFieldsOfANewerWriter)
{
    MemoryFile file;
    {
        GtmArchive ar = MakeArchive(file, kStore);
        ar << uint8_t{1};
        {
            // The scope puts the chunk's length in front of its content when it ends, so the value
            // 42 must be written after the closing brace to lie outside the chunk.
            GtmSerialSizeScope chunk(ar);
            ar << uint32_t{1200};
            ar.SerializeSystemInfo();
            // The 0 is the compact flag, the last field this reader knows. The number and the text
            // behind it are inside the chunk's length, and the reader passes over them by that
            // length.
            ar << uint8_t{0} << uint32_t{0xDEADBEEF} << std::string("a field from the future");
        }
        ar << uint32_t{42};
        ar.Close();
    }
    // The writer left the file's position at its end; without the rewind the loading archive would
    // find nothing.
    file.OnSeek(0, 0);
    GtmArchive ar = MakeArchive(file, kLoad);
    ar.SerializeHeadChunk();
    uint32_t value = 0;
    ar >> value;
    // Any other value would mean that the reader stopped inside the unknown fields and took their
    // bytes for data.
    EXPECT_EQ(value, 42u);
}

TEST(GtmArchive, BigEndianModelArchiveIsReadWithEveryValueReversed)
{
    // A header whose byte-order flag is 0, written by hand: chunk H of 1200, system "WINNT" 10.0.19045, compact 0.
    Bytes stream = Le({0,   0,   0,   0, 27, 0, 0,  0x04, 0xB0, 0, 0, 0, 0, 5,    'W',  'I',
                       'N', 'N', 'T', 0, 0,  0, 10, 0,    0,    0, 0, 0, 0, 0x4A, 0x65, 0});
    // Sixteen bytes, high ones first: the u32 0x12345678, then 0x3F800000 for 1.0f, then
    // 0xC000000000000000 for -2.0.
    for (int b : {0x12, 0x34, 0x56, 0x78, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0})
        stream.push_back(static_cast<uint8_t>(b));
    MemoryFile file(stream);
    GtmArchive ar = MakeArchive(file, kLoad);
    ar.SerializeHeadChunk();
    EXPECT_EQ(ar.GetWriterSystem().GetUTF8String(), "WINNT");
    EXPECT_EQ(ar.GetWriterMajorVersion(), 10u);
    // The last of the three version numbers holds 0x4A, 0x65, which is 74 * 256 + 101 = 19045.
    EXPECT_EQ(ar.GetWriterBuildNumber(), 19045u);
    uint32_t u = 0;
    float f = 0;
    double d = 0;
    ar >> u >> f >> d;
    EXPECT_EQ(u, 0x12345678u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.0);
}

TEST(GtmArchive, MapperlessArchiveHasNoHeader)
{
    MemoryFile file;
    {
        GtmArchive ar = MakeArchive(file, kStore);
        EXPECT_FALSE(ar.IsCompact());
        ar << uint32_t{3} << int64_t{-1};
        ar.Close();
    }
    // The first byte already belongs to the value 3, so no order byte or chunk stands before it.
    // Both values have full width, 4 + 8 bytes.
    EXPECT_EQ(file.Content(), Le({3, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
    file.OnSeek(0, 0);
    GtmArchive ar = MakeArchive(file, kLoad);
    uint32_t version = 0;
    ar >> version;
    EXPECT_EQ(version, 3u);
    // The position counts the bytes handed out, not those the buffer may already have fetched from
    // the file.
    EXPECT_EQ(ar.GetReadingPositionInFile(), 4u);
}

// One value of any kind, for round trips.
using Value = std::variant<uint8_t, uint16_t, uint32_t, int64_t, uint64_t, float, double, std::string,
                           std::vector<uint64_t>, Bytes>;

// Gives the same values for the same seed: the generator's sequence is fixed by the standard, and
// plain remainders are used where a standard distribution could differ between libraries.
std::vector<Value> RandomValues(uint32_t seed, size_t count)
{
    std::mt19937_64 random(seed);
    std::vector<Value> values;
    for (size_t i = 0; i < count; ++i) {
        // Two draws per value: this one supplies the content, the next one picks the kind.
        const uint64_t r = random();
        switch (random() % 10) {
        case 0: values.emplace_back(static_cast<uint8_t>(r)); break;
        // Two thirds of the draws stay below 300, so they fall on both sides of the compact limit
        // of 255; the others use the full width. The u32 case does the same.
        case 1: values.emplace_back(static_cast<uint16_t>(r % 3 ? r % 300 : r)); break;
        case 2: values.emplace_back(static_cast<uint32_t>(r % 3 ? r % 300 : r)); break;
        case 3:
            // The small numbers run from -300 to 299, so negative ones, which need the long
            // compact form, come up often.
            values.emplace_back(
                static_cast<int64_t>(r % 3 ? static_cast<int64_t>(r % 600) - 300 : static_cast<int64_t>(r)));
            break;
        case 4: values.emplace_back(static_cast<uint64_t>(r)); break;
        // Made by dividing an integer, so it is finite and never a NaN, which would not compare
        // equal to itself after loading.
        case 5: values.emplace_back(static_cast<float>(static_cast<int64_t>(r)) / 7.0f); break;
        case 6: values.emplace_back(static_cast<double>(static_cast<int64_t>(r)) / 3.0); break;
        case 7:
            // Half of the strings start with "$Color", so compact streams see strings with and
            // without a dollar name. Up to 39 equal letters follow, and an empty string is
            // possible.
            values.emplace_back((r % 2 ? std::string("$Color") : std::string())
                                + std::string(r % 40, static_cast<char>('a' + r % 26)));
            break;
        // The parentheses select count and value: 0 to 8 elements that all equal r. Braces would
        // make a list of two elements.
        case 8: values.emplace_back(std::vector<uint64_t>(r % 9, r)); break;
        default:
            // Either 0 to 49 bytes or 5000 to 13999.
            values.emplace_back(Bytes(r % 3 ? r % 50 : 5000 + r % 9000, static_cast<uint8_t>(r)));
            break; // raw blocks, some above the buffer size
        }
    }
    return values;
}

void WriteValue(GtmArchive& ar, const Value& value)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>) {
                // A raw block carries no length of its own, so the count goes first and
                // ReadValueLike can tell how many bytes to take.
                ar << static_cast<uint32_t>(v.size());
                ar.Write(v.data(), v.size());
            } else {
                ar << v;
            }
        },
        value);
}

// Uses the expected value only to choose which kind to read, since the stream does not say what
// comes next. Its content plays no part, so the comparison in the test stays meaningful.
Value ReadValueLike(GtmArchive& ar, const Value& like)
{
    return std::visit(
        [&](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>) {
                const uint32_t n = ar.ReadCheckedCount(1);
                Bytes bytes(n);
                // Read reports a short block by its return value and does not throw, so the check
                // turns it into the same exception that the other kinds raise.
                if (ar.Read(bytes.data(), n) != n) GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, "");
                return bytes;
            } else {
                T read{};
                ar >> read;
                return read;
            }
        },
        like);
}

TEST(GtmArchive, RandomValueSequencesRoundTripAcrossBufferBoundaries)
{
    const struct {
        const char* name;
        bool compact;
        bool little;
        uint32_t seed;
    } rows[] = {{"full width, little-endian", false, true, 1},
                {"compact, little-endian", true, true, 2},
                {"full width, big-endian", false, false, 3},
                {"compact, big-endian", true, false, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> values = RandomValues(row.seed, 3000);
        Bytes header;
        const Bytes body = EncodeAfterHeader(
            row.compact, row.little,
            [&](GtmArchive& ar) {
                for (const Value& v : values) WriteValue(ar, v);
            },
            &header);
        // Makes sure that values really lie across the ends of the buffer; a shorter body would
        // let the test pass without reaching that case.
        ASSERT_GT(body.size(), 4u * kBuffer);
        Bytes stream = header;
        stream.insert(stream.end(), body.begin(), body.end());
        // The first step is larger than the whole stream and so never shortens a read. The small
        // steps split values at changing places.
        for (uint64_t step : {uint64_t{1} << 40, uint64_t{1}, uint64_t{3}, uint64_t{7}}) {
            SCOPED_TRACE(step); // whole reads, then 1, 3 and 7 bytes per read of the file
            TrickleFile file(stream, step);
            GtmArchive ar = MakeArchive(file, kLoad);
            ar.SerializeHeadChunk();
            // Stops at the first difference, because one value read with a wrong length puts every
            // later one out of step.
            for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(ReadValueLike(ar, values[i]), values[i]) << i;
            // Equal values alone would not show bytes left over at the end.
            EXPECT_EQ(ar.GetReadingPositionInFile(), stream.size());
        }
    }
}

TEST(GtmArchive, EndOfFileFromEveryValueReader)
{
    // From one to seven bytes are there, always fewer than the eight that FillBuffer is asked to
    // provide.
    for (size_t unread = 1; unread < 8; ++unread) {
        SCOPED_TRACE(unread);
        MemoryFile file(Bytes(unread, 0x11));
        GtmArchive ar = MakeArchive(file, kLoad);
        try {
            ar.FillBuffer(8);
            FAIL() << "no end of file";
        } catch (const GtmArchiveException& e) {
            EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_END_OF_FILE);
            EXPECT_EQ(e.GetPath(), "");
        }
    }
    MemoryFile empty{Bytes{}};
    GtmArchive ar = MakeArchive(empty, kLoad);
    uint8_t b;
    uint32_t u;
    double d;
    std::string s;
    // A failed read leaves the archive open, so the readers can be tried one after another on the
    // same archive and each must raise the exception.
    EXPECT_THROW(ar >> b, GtmArchiveException);
    EXPECT_THROW(ar >> u, GtmArchiveException);
    EXPECT_THROW(ar >> d, GtmArchiveException);
    EXPECT_THROW(ar >> s, GtmArchiveException);
    // A raw read is the exception among them: it returns the number of bytes it got, here 0.
    EXPECT_EQ(ar.Read(&b, 1), 0u);
    // The refusal is also traced, and "endOfFile" must be the first message.
    EXPECT_EQ(kerneltest::TracedMessages([&] { ar >> u; }).front(), "endOfFile");
}

TEST(GtmArchive, SizeChunksAreSkippedAndOverrunsDetected)
{
    MemoryFile file;
    {
        GtmArchive ar = MakeArchive(file, kStore);
        {
            // On a storing archive the scope measures what is written into it and puts the length
            // before it; on a loading one the same class reads that length and moves on to the
            // chunk's end when it closes.
            GtmSerialSizeScope chunk(ar);
            ar << uint32_t{7} << std::string("known to newer readers only");
        }
        {
            // Writes nothing but a length of 0, which the reader must pass without losing its
            // place.
            GtmSerialSizeScope empty(ar);
        }
        {
            // This form has a length of eight bytes, so the reader has to open the same kind of
            // scope at the same place.
            GtmSerialSizeScope64 chunk(ar);
            ar << uint32_t{8};
        }
        ar << uint32_t{99};
        ar.Close();
    }
    const Bytes content = file.Content();
    // The number takes 4 bytes, the string's length 4 and its text 27, together 35. The length
    // field does not count itself.
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 4), Le({4 + 4 + 27, 0, 0, 0}));
    file.OnSeek(0, 0);
    {
        GtmArchive ar = MakeArchive(file, kLoad);
        uint32_t value = 0;
        {
            GtmSerialSizeScope chunk(ar); // reads only the first value; the rest is skipped
            ar >> value;
            EXPECT_EQ(chunk.GetSerialSize(), 35u);
        }
        {
            GtmSerialSizeScope empty(ar);
        }
        {
            GtmSerialSizeScope64 chunk(ar);
            ar >> value;
        }
        ar >> value;
        // 99 comes out only if all three scopes ended at the right position; an unread string or a
        // length of the wrong width would give other bytes.
        EXPECT_EQ(value, 99u);
    }
    file.OnSeek(0, 0);
    GtmArchive ar = MakeArchive(file, kLoad);
    // The number takes 4 bytes, the string 31 and the extra number 4 from the next chunk. That
    // makes 39 bytes read from a chunk of 35, so the scope's check fails.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  GtmSerialSizeScope chunk(ar);
                  uint32_t first = 0, more = 0;
                  std::string s;
                  ar >> first >> s >> more; // reads past the chunk
              }),
              "nCurrentPos - m_nHeadPos <= m_nSerialSize");
}

// A stored length of 0 is a chunk of no bytes like any other: reading into it is an overrun;
// only a length of 0 handed over by the caller means no check.
TEST(GtmArchive, ZeroLengthChunkIsCheckedForOverruns)
{
    // The message is the expected runtime error, and an empty one stands for a read that must
    // pass.
    struct Row {
        const char* name;
        Bytes file;
        std::function<void(GtmArchive&)> read;
        const char* message;
    };
    const Row rows[] = {
        {"u32 chunk of length 0 read into", Le({0, 0, 0, 0, 7, 0, 0, 0}),
         [](GtmArchive& ar) {
             GtmSerialSizeScope chunk(ar);
             uint32_t v = 0;
             // Takes the 7 that lies behind the chunk: 4 bytes used against a length of 0.
             ar >> v;
         },
         "nCurrentPos - m_nHeadPos <= m_nSerialSize"},
        {"i64 chunk of length 0 read into", Le({0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}),
         [](GtmArchive& ar) {
             // The eight zero bytes are the length here, so the 7 starts at offset 8.
             GtmSerialSizeScope64 chunk(ar);
             uint32_t v = 0;
             ar >> v;
         },
         "nCurrentPos - m_nHeadPos <= m_nSerialSize"},
        {"u32 chunk of length 0 left alone", Le({0, 0, 0, 0, 7, 0, 0, 0}),
         [](GtmArchive& ar) {
             {
                 // Opened and closed without a read, so 0 bytes used against a length of 0 is in
                 // order and the 7 is still next.
                 GtmSerialSizeScope chunk(ar);
             }
             uint32_t v = 0;
             ar >> v;
             EXPECT_EQ(v, 7u);
         },
         ""},
        {"length 0 from the caller", Le({7, 0, 0, 0}),
         [](GtmArchive& ar) {
             // With a length from the caller nothing is read from the file for it, which is why
             // this row's bytes start with the value itself.
             GtmSerialSizeScope64 chunk(ar, 0);
             uint32_t v = 0;
             ar >> v;
             EXPECT_EQ(v, 7u);
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryFile file(row.file);
        GtmArchive ar = MakeArchive(file, kLoad);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { row.read(ar); }), row.message);
    }
}

TEST(GtmArchive, ScopeEndingByAnExceptionGivesTheArchiveItsFileBack)
{
    MemoryFile file;
    GtmArchive ar = MakeArchive(file, kStore);
    // The open scope may give the archive another file to write to, so the original pointer is
    // kept for the comparison after the exception.
    GtuFile* const own = ar.GetFile();
    try {
        GtmSerialSizeScope chunk(ar);
        ar << uint32_t{1};
        // Leaves the scope by unwinding, so its destructor has to put the file back without
        // throwing itself.
        throw GtuRuntimeError("fails inside", __FILE__, __LINE__);
    } catch (const GtuRuntimeError&) {
    }
    EXPECT_EQ(ar.GetFile(), own);
    ar << uint32_t{5};
    ar.Close();
    // Neither the 1 nor a length is in the file: a chunk that an exception ended leaves no bytes,
    // and the next value follows as if it had never been opened.
    EXPECT_EQ(file.Content(), Le({5, 0, 0, 0}));
}

TEST(GtmArchive, MemFileScopePutsACountInFrontOfLaterData)
{
    MemoryFile file;
    {
        GtmArchive ar = MakeArchive(file, kStore);
        // From here on the archive writes into memory. This serves lists whose count is known only
        // after their elements are written.
        GtmArchiveMemFileScope scope(ar);
        ar << uint32_t{0xAAAAAAAA} << uint32_t{0xBBBBBBBB};
        // Later writes go to the real file again while the scope still holds the eight bytes from
        // before.
        scope.RestoreFile();
        ar << uint8_t{2};
        // Appends the held bytes at the present place, behind the count 2 and in front of the 9.
        scope.Close();
        ar << uint8_t{9};
        ar.Close();
    }
    EXPECT_EQ(file.Content(), Le({2, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 9}));
    MemoryFile dropped;
    {
        GtmArchive ar = MakeArchive(dropped, kStore);
        {
            GtmArchiveMemFileScope scope(ar); // never closed: its bytes are lost
            ar << uint32_t{1};
        }
        // The scope's end has given the archive its file back, so this byte arrives although the
        // scope was never closed.
        ar << uint8_t{3};
        ar.Close();
    }
    EXPECT_EQ(dropped.Content(), Le({3}));
}

TEST(GtmArchive, DestructorWithoutCloseFlushesUnlessToldToKeep)
{
    MemoryFile closing;
    {
        // Storing without the keep bit.
        GtmArchive ar = MakeArchive(closing, 1);
        ar << uint32_t{1};
    }
    EXPECT_EQ(closing.Content(), Le({1, 0, 0, 0}));
    MemoryFile keeping;
    {
        GtmArchive ar = MakeArchive(keeping, kStore);
        ar << uint32_t{1};
    }
    // The four bytes were still in the buffer and went with the archive, so a writer in keep mode
    // must be closed or flushed explicitly.
    EXPECT_TRUE(keeping.Content().empty());
}

TEST(GtmArchive, PositionsAndByteTransfers)
{
    MemoryFile file;
    GtmArchive ar = MakeArchive(file, kStore);
    ar << uint32_t{1};
    // The four bytes are still in the buffer, yet the position counts them.
    EXPECT_EQ(ar.GetStoringPositionInFile(), 4u);
    MemoryFile source(Bytes(3000, 0x5A));
    // The copy that follows writes to the file directly and passes the buffer by. Without the
    // flush the copied bytes would come before the number.
    ar.Flush();
    GtmArchive::CopyFileBytes(ar.GetFile(), &source, 3000);
    EXPECT_EQ(ar.GetStoringPositionInFile(), 3004u);
    ar.Close();
    EXPECT_EQ(file.OnGetLength(), 3004u);

    file.OnSeek(0, 0);
    GtmArchive reader = MakeArchive(file, kLoad);
    uint32_t one = 0;
    reader >> one;
    MemoryFile target;
    // Asks for one byte less than remains. The read of the number may have fetched part of the
    // block already, so the copy has to use the buffered bytes as well as the file.
    reader.LoadBytesToFile(&target, 2999);
    EXPECT_EQ(target.Content(), Bytes(2999, 0x5A));
    // 4 bytes for the number and 2999 copied make 3003 of 3004.
    EXPECT_EQ(reader.GetReadingPositionInFile(), 3003u);
    // One byte is left and two are asked for, so the transfer is refused as an end of file.
    EXPECT_THROW(reader.LoadBytesToFile(&target, 2), GtmArchiveException);
    EXPECT_THROW(reader << uint8_t{1}, GtmArchiveException); // a loading archive does not write
    reader.Close();
    EXPECT_THROW(reader >> one, GtmArchiveException);
}

// ---- Model-archive header: class table and library-version table ----

using archivetest::ByteWriter;

// Chunk H as laid down by a writer on "WINNT" 10.0.19045, version 1200.
ByteWriter WinntChunkH(uint32_t version, uint8_t compact)
{
    ByteWriter h;
    h.u32(version).u8(0).str("WINNT").u32(10).u32(0).u32(19045);
    // The flag is a field of version 1200 and later. With it the chunk has 4 + 1 + 9 + 12 + 1 = 27
    // bytes, and a version 1000 chunk has 26.
    if (version >= 1200) h.u8(compact);
    return h;
}

// A class record, non-compact: u16 schema, u16 name length, the name.
ByteWriter& ClassRecord(ByteWriter& w, uint16_t schema, const std::string& name)
{
    // The name goes in as bare text because its length is a u16 here, unlike the u32 in front of
    // other full-width strings. The writer is returned so that calls can be chained.
    return w.u16(schema).u16(static_cast<uint16_t>(name.size())).text(name);
}

// The class table: every registered class, newest first, with one schema.
ByteWriter& ClassTable(ByteWriter& w, uint16_t schema)
{
    // The count comes first as a u32. The order of the names matters for comparing bytes, since
    // the archive stores its registered classes in this order.
    w.u32(static_cast<uint32_t>(kerneltest::kRegisteredNewestFirst.size()));
    for (const std::string& name : kerneltest::kRegisteredNewestFirst) ClassRecord(w, schema, name);
    return w;
}

// The header with every registered class and the library table {"GTL": gtl}.
Bytes GoldenHeader(uint32_t gtl)
{
    ByteWriter classes;
    ClassTable(classes, 60);
    // The library table is added to the writer that already holds the class records, so both lie
    // in one chunk and share its length. The leading 1 marks little-endian order.
    return ByteWriter().u8(1).chunk(WinntChunkH(1200, 0)).chunk(classes.u32(1).str("GTL").u32(gtl)).get();
}

Bytes StoredHeader(const GtmLibInfoTable& target, bool compact = false)
{
    // Fixes the system name and version that the header records, so the bytes do not depend on the
    // machine that runs the test. It has to be in place before the archive is made.
    const kerneltest::WinntSystemScope system;
    kerneltest::FamilyDouble family;
    kerneltest::SequentialMapper mapper;
    MemoryFile file;
    {
        // With a mapper the constructor writes the whole header, so closing the archive at once
        // leaves the header alone in the file.
        GtmArchive ar(&file, kStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, target, kBuffer, compact);
        ar.Close();
    }
    // Checked after the archive is gone: each archive attaches to its mapper once and must let go
    // of it once.
    EXPECT_EQ(mapper.attached, 1);
    EXPECT_EQ(mapper.detached, 1);
    return file.Content();
}

TEST(GtmArchiveHeader, GoldenBytesOfTheHeaderWithItsTables)
{
    const Bytes stored = StoredHeader({{"GTL", 2}});
    EXPECT_EQ(stored.size(), 833u); // 85 for the object core's two classes, 748 for the element model's 41
    EXPECT_EQ(stored, GoldenHeader(2));

    // Read back: the writer's system, the versions and the class schemas.
    kerneltest::FamilyDouble family;
    kerneltest::SequentialMapper mapper;
    MemoryFile file(stored);
    // The target table is empty when loading; the table checked below comes from the stream.
    GtmArchive ar(&file, kLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    EXPECT_EQ(ar.GetWriterSystem().GetUTF8String(), "WINNT");
    EXPECT_EQ(ar.GetWriterMajorVersion(), 10u);
    EXPECT_EQ(ar.GetWriterBuildNumber(), 19045u);
    EXPECT_EQ(ar.GetStreamVersion(), 1200u);
    EXPECT_EQ(ar.GetLibVersion(), 2u);
    EXPECT_EQ(ar.GetObjectSchema(GtmObject::GetRuntimeClassStatic()), 60u);
    EXPECT_EQ(ar.GetObjectSchema(GtmObjectBase::GetRuntimeClassStatic()), 60u);
    EXPECT_EQ(ar.GetTargetLibInfoTable(), (GtmLibInfoTable{{"GTL", 2}}));
    // The constructor stops exactly behind the header, so the first value would be read from
    // there.
    EXPECT_EQ(ar.GetReadingPositionInFile(), 833u);
}

TEST(GtmArchiveHeader, VersionsTablesAndCompactCoding)
{
    // Version 1000 (GTL 1): the class table alone, schema 41, no library table.
    ByteWriter old;
    // The class records follow chunk H directly here, without a chunk and a length around them.
    old.u8(1).chunk(WinntChunkH(1000, 0));
    ClassTable(old, 41);
    // The target version drives the format: asking for GTL 1 makes the writer use stream version
    // 1000 and schema 41.
    EXPECT_EQ(StoredHeader({{"GTL", 1}}), old.get());

    // Compact: chunk C's length and every count, schema and length take one byte.
    ByteWriter compactC;
    // The 43 classes are fewer than 255, so the count fits one byte, as the schema 60 and the
    // length of each name do.
    compactC.u8(static_cast<uint8_t>(kerneltest::kRegisteredNewestFirst.size()));
    for (const std::string& name : kerneltest::kRegisteredNewestFirst)
        compactC.u8(60).u8(static_cast<uint8_t>(name.size())).text(name);
    // One library, then its name as a compact string: 255 for no known prefix, the length 3 and
    // the text. The version 2 ends the chunk.
    compactC.u8(1).u8(255).u8(3).text("GTL").u8(2);
    // The chunk's length is 255 or more: the byte 255 and the u32.
    const Bytes compact = ByteWriter()
                              .u8(1)
                              .chunk(WinntChunkH(1200, 1))
                              .u8(255)
                              .u32(static_cast<uint32_t>(compactC.get().size()))
                              .bytes(compactC.get())
                              .get();
    EXPECT_EQ(StoredHeader({{"GTL", 2}}, true), compact);

    // An empty target table stores the libraries of the family's classes.
    EXPECT_EQ(StoredHeader({}), GoldenHeader(2));

    // Read back: versions, library versions and a header written in compact coding.
    struct Row {
        // The expected results are kept apart because a stream version, a library version and a
        // class schema do not follow from one another: the last row has library version 1 with
        // schema 60.
        const char* name;
        Bytes bytes;
        uint32_t stream;
        uint32_t lib;
        uint32_t objectSchema;
        bool compact;
    };
    const Row rows[] = {
        {"1200", GoldenHeader(2), 1200, 2, 60, false},
        {"1000", old.get(), 1000, 1, 41, false},
        {"compact", compact, 1200, 2, 60, true},
        {"GTL 1 in a 1200 stream", GoldenHeader(1), 1200, 1, 60, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kerneltest::FamilyDouble family;
        kerneltest::SequentialMapper mapper;
        MemoryFile file(row.bytes);
        // Compact coding is not requested in any row, so the compact one shows that the flag in
        // the stream decides.
        GtmArchive ar(&file, kLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
        EXPECT_EQ(ar.GetStreamVersion(), row.stream);
        // A version 1000 stream has no library table, and the archive must still report library
        // version 1 for it.
        EXPECT_EQ(ar.GetLibVersion(), row.lib);
        EXPECT_EQ(ar.GetObjectSchema(GtmObject::GetRuntimeClassStatic()), row.objectSchema);
        EXPECT_EQ(ar.IsCompact(), row.compact);
        EXPECT_EQ(ar.GetReadingPositionInFile(), row.bytes.size());
    }
}

TEST(GtmArchiveHeader, ANewerLibraryIsRefusedBothWays)
{
    // The library's own version is 2, so a target of 3 fails the comparison named in the message
    // before anything useful could be stored.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([] { StoredHeader({{"GTL", 3}}); }), "citLatest->second >= cit->second");
    kerneltest::FamilyDouble family;
    kerneltest::SequentialMapper mapper;
    MemoryFile file(GoldenHeader(3));
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  GtmArchive ar(&file, kLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
              }),
              "citLatest->second >= cit->second");
    EXPECT_EQ(mapper.detached, 1); // a failed constructor lets go of its mapper
    // A library that this one does not have is taken as it is.
    ByteWriter other;
    // Two records instead of all 43: a stream need not list every registered class.
    other.u32(2);
    ClassRecord(other, 60, "GtmObject");
    ClassRecord(other, 60, "GtmObjectBase");
    MemoryFile otherFile(
        ByteWriter().u8(1).chunk(WinntChunkH(1200, 0)).chunk(other.u32(2).str("GTL").u32(2).str("ZZZ").u32(99)).get());
    kerneltest::SequentialMapper otherMapper;
    GtmArchive ar(&otherFile, kLoad, &otherMapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    // There is no version of its own to compare "ZZZ" with, so the check is passed over and 99 is
    // kept.
    EXPECT_EQ(ar.GetTargetLibInfoTable().at("ZZZ"), 99u);
}

// Every cut of the header and every lying count or length raises the archive's exception (a
// chunk whose reader used more than its length: the runtime error that chunks raise).
TEST(GtmArchiveHeader, TruncationsAndLyingCountsAreRefused)
{
    const Bytes golden = GoldenHeader(2);
    // Runs from an empty file to one that lacks only the last byte, so the end falls into every
    // field once. Each cut gets a fresh family and mapper.
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        kerneltest::FamilyDouble family;
        kerneltest::SequentialMapper mapper;
        MemoryFile file(Bytes(golden.begin(), golden.begin() + static_cast<long>(cut)));
        EXPECT_THROW(GtmArchive(&file, kLoad, &mapper, family.get(), 2, {}, kBuffer, false), GtmArchiveException);
    }
    struct Row {
        const char* name;
        // Offsets in the golden header: chunk H's length is at 1, the system name's length at 10,
        // chunk C's length at 32, the class count at 36, and the library name's length at 822.
        size_t offset; // the library table starts after the 43 class records, at 818
        Bytes value;
        // Chosen by what gives out first. A system name of 30 bytes starts at 14 and ends at 44,
        // past the chunk's end at 32 but inside the file, so the chunk's check reports it. A
        // library name of 10 bytes starts at 826 and would end at 836, past the file's 833 bytes.
        int32_t cause; // -1: the chunk's runtime error
    };
    const Row rows[] = {
        {"chunk H longer than the file", 1, {0xFF, 0xFF, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
        {"chunk H shorter than its fields", 1, {20, 0, 0, 0}, -1},
        {"OS name longer than the file", 10, {0xFF, 0xFF, 0xFF, 0x0F}, GTM_ARCHIVE_END_OF_FILE},
        {"OS name past chunk H", 10, {30, 0, 0, 0}, -1},
        {"chunk C longer than the file", 32, {0xFF, 0xFF, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
        {"class count past the data", 36, {0xFF, 0xFF, 0xFF, 0xFF}, GTM_ARCHIVE_END_OF_FILE},
        {"library count past the data", 818, {0xFF, 0xFF, 0xFF, 0x7F}, GTM_ARCHIVE_END_OF_FILE},
        {"library name past the data", 822, {0xFF, 0, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
        {"library name reaching past the file", 822, {10, 0, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = golden;
        // Overwrites four bytes in place, low byte first, so all other fields keep their offsets.
        std::copy(row.value.begin(), row.value.end(), bytes.begin() + static_cast<long>(row.offset));
        kerneltest::FamilyDouble family;
        kerneltest::SequentialMapper mapper;
        MemoryFile file(bytes);
        // Stays at -2 if the constructor accepts the header, which matches no row.
        int32_t cause = -2;
        try {
            GtmArchive ar(&file, kLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
        } catch (const GtmArchiveException& e) {
            cause = e.GetCause();
        } catch (const GtuRuntimeError&) {
            cause = -1;
        }
        EXPECT_EQ(cause, row.cause);
    }
}

// Class records: names up to 255 bytes; an unknown, longer, cut or NUL-holding name loads as null.
TEST(GtmRuntimeClass, ClassRecordsLoadTheRegisteredClassOrNull)
{
    struct Row {
        const char* name;
        Bytes bytes;
        bool object; // loads GtmObject
        // The position after the record: 2 bytes of schema, 2 of name length and the name, so 4 +
        // 9 = 13 for "GtmObject". The u32 behind it is not touched.
        uint64_t consumed;
    };
    const std::string longName(300, 'G');
    const Row rows[] = {
        {"GtmObject", ByteWriter().u16(60).u16(9).text("GtmObject").u32(7).get(), true, 13},
        {"unknown name", ByteWriter().u16(60).u16(9).text("GtmObjecX").u32(7).get(), false, 13},
        {"other case", ByteWriter().u16(60).u16(9).text("gtmobject").u32(7).get(), false, 13},
        // Mended: a long name is passed over, so what follows it is read in step.
        {"300-byte name", ByteWriter().u16(60).u16(300).text(longName).u32(7).get(), false, 304},
        {"NUL inside", ByteWriter().u16(60).u16(10).text(std::string("GtmObject\0", 10)).u32(7).get(), false, 14},
        {"cut name", ByteWriter().u16(60).u16(9).text("GtmOb").get(), false, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        archivetest::Loaded(row.bytes, [&](GtmArchive& ar) {
            uint32_t schema = 0;
            const GtmRuntimeClass* loaded = GtmRuntimeClass::Load(ar, schema);
            // A name that cannot be matched is no error here, not even one cut off by the end of
            // the file; the caller has to deal with the null.
            EXPECT_EQ(loaded, row.object ? GtmObject::GetRuntimeClassStatic() : nullptr);
            // The schema is filled in even if the class is unknown.
            EXPECT_EQ(schema, 60u);
            EXPECT_EQ(ar.GetReadingPositionInFile(), row.consumed);
            return 0;
        });
    }
    // The writer refuses a name that a reader could not take.
    GtmRuntimeClass tooLong(longName.c_str(), 40, GtxGetLatestSchema(), GtxGetLibName(), 2,
                            &GtxGetSchemaFromLibInfoTable, nullptr, &GtmObject::GetRuntimeClassStatic,
                            &GtmObject::GetRuntimeClassStatic);
    MemoryFile file;
    GtmArchive raw(&file, kStore | GTM_ARCHIVE_RAW, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { tooLong.Store(raw); }), "class name longer than 255 bytes");
    GtmObject::GetRuntimeClassStatic()->Store(raw); // raw: schema 0x80000000, stored as 0
    raw.Close();
    // Only the second record is there, so the refused one was turned away before any of its bytes
    // were written.
    EXPECT_EQ(file.Content(), ByteWriter().u16(0).u16(9).text("GtmObject").get());
}

} // namespace

namespace {

// Guards the mended mode checks of the value operators: a storing archive refuses reads
// (writeOnly) instead of handing out its own buffer, and a closed or aborted archive refuses
// values both ways (generic) instead of dropping them.
TEST(GtmArchive, MendedValueOperatorsRefuseTheWrongModeAndAClosedArchive)
{
    using Step = std::function<void(GtmArchive&)>;
    // The steps serve in two roles, as preparation in one row and as the refused operation in
    // another.
    const Step readByte = [](GtmArchive& ar) {
        uint8_t b = 0;
        ar >> b;
    };
    const Step readU32 = [](GtmArchive& ar) {
        uint32_t u = 0;
        ar >> u;
    };
    const Step readDouble = [](GtmArchive& ar) {
        double d = 0;
        ar >> d;
    };
    const Step writeByte = [](GtmArchive& ar) { ar << uint8_t{7}; };
    const Step writeU32 = [](GtmArchive& ar) { ar << uint32_t{7}; };
    // First "before" brings the archive into its state, then "refused" must raise the cause. A
    // closed archive answers with the generic cause in both directions, so being closed counts
    // before the mode does.
    struct Row {
        const char* name;
        uint32_t mode;
        Step before;
        Step refused;
        int32_t cause;
    };
    const Row rows[] = {
        {"storing: byte read", kStore, writeU32, readByte, GTM_ARCHIVE_WRITE_ONLY},
        {"storing: u32 read of written bytes", kStore, writeU32, readU32, GTM_ARCHIVE_WRITE_ONLY},
        {"storing: read before any write", kStore, [](GtmArchive&) {}, readDouble, GTM_ARCHIVE_WRITE_ONLY},
        {"loading: write", kLoad, readByte, writeByte, GTM_ARCHIVE_READ_ONLY},
        {"closed storing: write", kStore,
         [](GtmArchive& ar) {
             ar << uint32_t{1};
             // Brings the 1 into the file, so the later comparison must start from the content
             // after this step and not from the original bytes.
             ar.Close();
         },
         writeU32, GTM_ARCHIVE_GENERIC},
        {"closed storing: read", kStore, [](GtmArchive& ar) { ar.Close(); }, readByte, GTM_ARCHIVE_GENERIC},
        {"closed loading: read", kLoad, [](GtmArchive& ar) { ar.Close(); }, readU32, GTM_ARCHIVE_GENERIC},
        {"aborted storing: write", kStore,
         [](GtmArchive& ar) {
             ar << uint8_t{1};
             ar.Abort();
         },
         writeByte, GTM_ARCHIVE_GENERIC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sixteen known bytes give the loading rows something to read, and they make a stray write
        // by a storing row visible.
        MemoryFile file(Bytes(16, 0x22));
        {
            GtmArchive ar = MakeArchive(file, row.mode);
            row.before(ar);
            // Taken after the preparation, which may change the file, and before the refused step.
            const Bytes kept = file.Content();
            try {
                row.refused(ar);
                ADD_FAILURE() << "accepted";
            } catch (const GtmArchiveException& e) {
                EXPECT_EQ(e.GetCause(), row.cause);
            }
            // Drops what the preparation left in the buffer, so a later flush cannot change the
            // comparison. It is called in every row, also on archives that are closed or aborted
            // already.
            ar.Abort();
            EXPECT_EQ(file.Content(), kept); // nothing reached the file
        }
    }
}

} // namespace
