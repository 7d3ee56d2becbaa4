// The polygon-set reader: hand-laid blocks in the plain, compact and raw forms read into the set
// they describe; what it accepts beyond the writer (sparse indexes, unknown arrays, longer items
// and records); the damaged-block table with each failure; truncation at every offset; lying
// counts; round trips of every normal mode; a triangle set written through the interface.
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivereader.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/meshgridbuilder.h"
#include "fixtures/polygonsetdump.h"
#include "fixtures/polygonsetsamples.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

using namespace gtl;
using psblock::Block;
using psblock::Bytes;
using psblock::Form;

namespace {

// Tests whose outcome must not depend on the encoding loop over these; the tables of accepted and
// damaged blocks lay and read the plain form only.
constexpr Form kForms[] = {Form::plain, Form::compact, Form::raw};

// Reads the block into the set (created in mode NONE, as the element model creates it).
void ReadBlock(Form form, const Bytes& block, GtmDefaultPolygonSet& set)
{
    // An exception raised by the extraction has to pass out of here unchanged: ReadOutcome sorts
    // it by type and the truncation test expects it.
    psblock::Loaded(form, block, [&](GtmArchive& ar) { ar >> set; });
}

// Builds the expected side through the set's own Add methods, so a test compares the reader with
// the interface and not with another block. The set starts without normals; a fill that needs them
// has to change the mode itself, as FillInMode does with Initialize.
psdump::Dump DumpOf(const std::function<void(GtmDefaultPolygonSet&)>& fill)
{
    GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    fill(set);
    return psdump::Read(set);
}

// Gives the reader's side of the same comparison. A failed read leaves as an exception, so a
// half-filled set is never dumped.
psdump::Dump DumpRead(Form form, const Bytes& block)
{
    GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    ReadBlock(form, block, set);
    return psdump::Read(set);
}

TEST(GtmPolygonSetArchiveReader, HandLaidBlocksReadIntoTheirSets)
{
    for (Form form : kForms) {
        SCOPED_TRACE(psblock::FormName(form));
        // The block and the fill are two separate descriptions of one set, so a change to a sample
        // has to be made in both.
        EXPECT_EQ(DumpRead(form, pssample::TriangleBlock(form).get()), DumpOf(pssample::FillTriangle));
        EXPECT_EQ(DumpRead(form, pssample::FullBlock(form).get()), DumpOf(pssample::FillFull));
    }
}

// The fuzz target's seeds (written by make_seeds.py, a third writer) hold the same blocks.
TEST(GtmPolygonSetArchiveReader, FuzzSeedsAgreeWithTheHandLaidBlocks)
{
    const struct {
        const char* file;
        Form form;
    } seeds[] = {{"full-plain.bin", Form::plain}, {"full-raw.bin", Form::raw}};
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.file);
        // Binary mode keeps the bytes as stored on platforms that translate line ends in text
        // files.
        std::ifstream in(std::string(VARNOX_FIXTURES) + "/polygonset/" + seed.file, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened also yields no bytes. The test has to stop here, because
        // the next line steps one past the beginning.
        ASSERT_FALSE(bytes.empty());
        // The seed holds one byte ahead of the block, so the comparison starts at the second.
        EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), pssample::FullBlock(seed.form).get());
    }
}

// A block of the given mode and arrays, in the plain form.
Block Header(uint32_t mode = GTM_NORM_VEC_MODE_NONE, uint32_t indexSize = 3)
{
    Block b;
    // Only the normal mode and the index size vary between rows. The polygon set mode stays at
    // triangle, even for the row whose polygon has an empty loop.
    b.header(mode, GTM_POLYGON_SET_MODE_TRIANGLE, indexSize);
    return b;
}
// Appends a whole vertex array, from title to end mark, and returns the caller's block for
// chaining. The index doubles as the x coordinate: {1, 2, 3} lays (1,0,0), (2,0,0) and (3,0,0),
// which is what the lambda named three adds to the expected set.
Block& Vertices(Block& b, std::initializer_list<int64_t> indexes, uint32_t itemSize = 24)
{
    // The item size is only what the title claims. Each item is still laid as three doubles, 24
    // bytes after its index, so passing 16 makes a title that contradicts its items.
    b.title(10120, static_cast<int64_t>(indexes.size()), itemSize);
    for (int64_t i : indexes) b.vertex(i, {1.0 * i, 0, 0});
    return b.endArray();
}

TEST(GtmPolygonSetArchiveReader, AcceptsMoreThanTheWriterProduces)
{
    // Each row pairs a block with the calls that build the same set by hand; the name shows which
    // row failed.
    struct Row {
        const char* name;
        std::function<Block()> block;
        std::function<void(GtmDefaultPolygonSet&)> expected;
    };
    const auto three = [](GtmDefaultPolygonSet& s) {
        for (double x : {1.0, 2.0, 3.0}) s.AddVertex({x, 0, 0});
    };
    const auto triangleOfThree = [three](GtmDefaultPolygonSet& s) {
        three(s);
        // The corners are deliberately not in ascending order, so a reader that sorted them or
        // numbered them by position would give a different dump.
        const int64_t v[3] = {3, 1, 2};
        s.AddPolygon(3, v, nullptr, nullptr);
    };
    const Row rows[] = {
        {"an empty block", [] { return Header().end(); }, [](GtmDefaultPolygonSet&) {}},
        {"index size 63", [] { return Header(GTM_NORM_VEC_MODE_NONE, 63).end(); }, [](GtmDefaultPolygonSet&) {}},
        {"sparse indexes 10, 20, 30 numbered 1, 2, 3",
         [] {
             Block b;
             b.header(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE, 3);
             b.title(10120, 3, 24).vertex(10, {1, 0, 0}).vertex(20, {2, 0, 0}).vertex(30, {3, 0, 0}).endArray();
             // References are translated by the order in which items arrived: 10, 20, 30 become 1,
             // 2, 3, so the corners 30, 10, 20 become 3, 1, 2, and polygon 70 becomes polygon 1.
             return b.title(10140, 1, 0).polygon(70, {30, 10, 20}).endArray().end();
         },
         triangleOfThree},
        {"unknown array with self-sized items",
         [] {
             Block b = Header();
             // With item size 0 in the title each item carries its own length, and that length is
             // all the reader has for stepping over it. The second item has an empty chunk, so a
             // length of 0 must be accepted here.
             b.title(10160, 2, 0).idx(1).chunk(b.sub().u32(7).idx(5)).idx(2).chunk(b.sub());
             // The vertices come after the unknown array, so skipping one byte too many or too few
             // would spoil everything read from here on.
             return Vertices(b.endArray(), {1, 2, 3}).end();
         },
         three},
        {"unknown array with fixed-size items",
         [] {
             Block b = Header();
             // Here the title gives 12 bytes for each item, counted after the index, and the items
             // hold no length of their own.
             b.title(10160, 2, 12).idx(1).raw(Bytes(12, 0xAB)).idx(2).raw(Bytes(12, 0xCD)).endArray();
             return Vertices(b, {1, 2, 3}).end();
         },
         three},
        {"vertex items of 32 bytes: 8 skipped",
         [] {
             Block b = Header();
             b.title(10120, 3, 32);
             // 24 bytes of coordinates and 8 of filler make up the 32 announced; the next index is
             // found only if the filler is passed over.
             for (int64_t i = 1; i <= 3; ++i) b.vertex(i, {1.0 * i, 0, 0}).raw(Bytes(8, 0xEE));
             return b.endArray().end();
         },
         three},
        {"vertex items in chunks (item size 0)",
         [] {
             Block b = Header();
             b.title(10120, 3, 0);
             // Each chunk is 27 bytes long, 24 of coordinates and 3 of filler, so the reader has
             // to go on from the end of the chunk and not from the end of the point.
             for (int64_t i = 1; i <= 3; ++i) b.idx(i).chunk(b.sub().point({1.0 * i, 0, 0}).raw(Bytes(3, 0x11)));
             return b.endArray().end();
         },
         three},
        {"polygon record with a tail of a later version",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0);
             // After a first word of 0 comes a single loop: the count 3, then the corners 3, 1, 2.
             // The five bytes behind it belong to the record's length but to no field the reader
             // knows.
             b.idx(1).chunk(b.sub().u32(0).idxs({3, 3, 1, 2}).raw(Bytes(5, 0x77)));
             return b.endArray().end();
         },
         triangleOfThree},
        {"polygon without loops adds no polygon",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 2, 0);
             // With a first word of 2 a loop count comes before the loops, and here it is 0.
             // Record 5 therefore adds nothing, and record 6 becomes polygon 1 of the set.
             b.idx(5).chunk(b.sub().u32(2).idx(0));
             b.polygon(6, {3, 1, 2});
             return b.endArray().end();
         },
         triangleOfThree},
        {"polygon with an empty loop",
         [] {
             Block b = Header();
             // Unlike a record without loops, one loop without corners does count as a polygon,
             // and it takes a number.
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {});
             return b.endArray().end();
         },
         [three](GtmDefaultPolygonSet& s) {
             three(s);
             // Gives the call a real address for the vertex indexes although the count is 0.
             const int64_t none = 0;
             s.AddPolygon(0, &none, nullptr, nullptr);
         }},
        {"strip and fan records with longer items",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 2, 0).polygon(1, {1, 2, 3}).polygon(2, {2, 3, 1}).endArray();
             // A stored run names its first and last polygon, while the set's methods take the
             // first and one past the last: 1, 2 here is AddTriStrip(1, 3), and 2, 2 in the fan is
             // AddTriFan(2, 3). Two indexes take 16 bytes, so the announced 20 leave 4 to skip.
             b.title(10170, 1, 20).run(9, 1, 2).raw(Bytes(4, 0)).endArray();
             b.title(10180, 1, 0).idx(9).chunk(b.sub().idxs({2, 2})).endArray();
             return b.end();
         },
         [three](GtmDefaultPolygonSet& s) {
             three(s);
             const int64_t a[3] = {1, 2, 3}, c[3] = {2, 3, 1};
             s.AddPolygon(3, a, nullptr, nullptr);
             s.AddPolygon(3, c, nullptr, nullptr);
             s.AddTriStrip(1, 3);
             s.AddTriFan(2, 3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The set starts in another normal mode than the blocks have, so the mode check below
        // passes only if reading takes the mode from the header.
        GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_PER_TVERTEX, GTM_UV_PARAM_MODE_NONE);
        pssample::FillFull(set); // a filled set: the block replaces its contents
        ReadBlock(Form::plain, row.block().get(), set);
        EXPECT_EQ(set.GetNormalVectorMode(), GTM_NORM_VEC_MODE_NONE);
        EXPECT_EQ(psdump::Read(set), DumpOf(row.expected));
    }
}

// What reading a damaged block raises: a runtime error with its text, or the archive's exception.
struct Outcome {
    // Empty when no runtime error was raised. If the cause is unset as well, the block was read
    // without complaint, and every row of the damage table then fails.
    std::string message; // GtuRuntimeError
    std::optional<int32_t> archiveCause; // GtmArchiveException
};

// Turns either kind of failure into data, so one table can hold rows of both kinds.
Outcome ReadOutcome(Form form, const Bytes& block)
{
    Outcome outcome;
    outcome.message = kerneltest::RuntimeErrorMessage([&] {
        // The archive's exception is caught inside the lambda, so the helper around it sees a
        // normal return and the message stays empty.
        try {
            GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
            ReadBlock(form, block, set);
        } catch (const GtmArchiveException& e) {
            outcome.archiveCause = e.GetCause();
        }
    });
    return outcome;
}

TEST(GtmPolygonSetArchiveReader, DamagedBlocks)
{
    struct Row {
        const char* name;
        std::function<Block()> block;
        const char* message; // "" when the archive's exception is expected
        int32_t archiveCause; // -1 when a runtime error is expected
    };
    // The expected messages are the literal text of the checks that fail, so rewording a check or
    // renaming a variable in it breaks its rows. This one is shared by the lookups of vertices,
    // vectors and polygons.
    const char* const kMissing = "itFound != zIndexMap.end()";
    // At eight bytes an index, 2^61 of them take 2^64 bytes, which wraps to 0 in 64-bit
    // arithmetic. A size check that multiplies would see nothing to read, so these rows also guard
    // against overflow.
    const int64_t kHuge = int64_t{1} << 61;
    const Row rows[] = {
        {"index size 64", [] { return Header(GTM_NORM_VEC_MODE_NONE, 64).end(); },
         "This polygon model is too large and this program cannot open it.", -1},
        {"index size 0xFFFFFFFF", [] { return Header(GTM_NORM_VEC_MODE_NONE, 0xFFFFFFFF).end(); },
         "This polygon model is too large and this program cannot open it.", -1},
        {"the block of an absent set", [] { return Block().header(GTM_NORM_VEC_MODE_UNKNOWN, 0, 0).end(); },
         "IsSupportedNormalVectorMode(eNormalVectorMode)", -1},
        {"normal mode 3", [] { return Header(3).end(); }, "IsSupportedNormalVectorMode(eNormalVectorMode)", -1},
        {"array not followed by 9",
         [] {
             Block b = Header();
             // The item itself is sound; 8 stands where endArray would put 9.
             return b.title(10120, 1, 24).vertex(1, {0, 0, 0}).u32(8).end();
         },
         "iCode == iValue", -1},
        {"no end code after the arrays",
         [] {
             Block b = Header();
             // The array is complete, so the input runs out only when the reader looks for what
             // comes next.
             return Vertices(b, {1});
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"groups out of order",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             // Groups are not renumbered as vertices and polygons are: the first one must already
             // carry index 1, so starting with 2 is refused.
             return b.title(10150, 1, 0).group(2, {1}).endArray().end();
         },
         "iGroup == iOldIndex", -1},
        {"polygon naming a vertex not in the block",
         [] {
             Block b = Header();
             return Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 7}).endArray().end();
         },
         kMissing, -1},
        {"polygon naming a vector not in the block",
         [] {
             Block b = Header(GTM_NORM_VEC_MODE_PER_TVERTEX);
             Vertices(b, {1, 2, 3}).title(10130, 1, 24).vertex(1, {0, 0, 1}).endArray();
             // The third corner asks for vector 2 and the block has only vector 1. The vertex
             // indexes are all valid, so it is the lookup of normals that fails.
             return b.title(10140, 1, 0).polygon(1, {1, 2, 3}, {1, 1, 2}).endArray().end();
         },
         kMissing, -1},
        {"group naming a polygon not in the block",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             return b.title(10150, 1, 0).group(1, {1, 4}).endArray().end();
         },
         kMissing, -1},
        {"strip naming a polygon not in the block (mended: no polygon 0)",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             // The run goes from polygon 1 to polygon 2, and only its last one is absent.
             return b.title(10170, 1, 16).run(1, 1, 2).endArray().end();
         },
         kMissing, -1},
        {"fan naming a polygon not in the block (mended: no polygon 0)",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             // Here the first polygon, 0, is absent and the last is present, so between them the
             // strip and fan rows cover both ends of a run.
             return b.title(10180, 1, 16).run(1, 0, 1).endArray().end();
         },
         kMissing, -1},
        {"vertex items of 16 bytes",
         [] {
             Block b = Header();
             // Reading a point takes 24 bytes, more than the 16 the title allows for an item.
             return Vertices(b, {1}, 16).end();
         },
         "nByteRead <= m_nBytePerRecord", -1},
        {"item size beyond the end of the input",
         [] {
             Block b = Header();
             // After the 24 bytes of the point the reader still has 16 to skip to reach 40, but
             // only the two closing words, 8 bytes, are left.
             return b.title(10120, 1, 40).vertex(1, {0, 0, 0}).u32(9).u32(99);
         },
         "nRead != 0", -1},
        {"group chunk shorter than its content",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             // The length is laid by hand because chunk() would put the true one. The count and
             // the polygon index take 16 bytes, and 8 covers just the count.
             b.title(10150, 1, 0).idx(1).u32(8).idxs({1, 1}).endArray();
             return b.end();
         },
         "nCurrentPos - m_nHeadPos <= m_nSerialSize", -1},
        {"group chunk of length 0 holding its content", // mended: length 0 was never checked
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             b.title(10150, 1, 0).idx(1).u32(0).idxs({1, 1}).endArray();
             return b.end();
         },
         "nCurrentPos - m_nHeadPos <= m_nSerialSize", -1},
        {"per-t-vertex block whose polygon has no normal indexes",
         [] {
             Block b = Header(GTM_NORM_VEC_MODE_PER_TVERTEX);
             // The header promises a normal index for each corner, and the polygon is laid without
             // any.
             return Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray().end();
         },
         "aiNormalVector != NULL", -1},
        {"per-vertex block with more vertices than vectors",
         [] {
             Block b = Header(GTM_NORM_VEC_MODE_PER_VERTEX);
             Vertices(b, {1, 2, 3}).title(10130, 1, 24).vertex(1, {0, 0, 1}).endArray();
             return b.title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray().end();
         },
         "m_zCoordinates.size() == m_zVectors.size()", -1},
        {"vertex count of 2^61 (reservation capped)",
         [&] {
             Block b = Header();
             // One vertex follows the huge count. The expected end of file shows that the reader
             // went on to the items, with no attempt to allocate for the count first.
             return b.title(10120, kHuge, 24).vertex(1, {0, 0, 0});
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"polygon count of 2^61 (reservation capped)",
         [&] {
             Block b = Header();
             return Vertices(b, {1, 2, 3}).title(10140, kHuge, 0).polygon(1, {1, 2, 3});
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"group count of 2^61 (reservation capped)", [&] { return Header().title(10150, kHuge, 0); }, "",
         GTM_ARCHIVE_END_OF_FILE},
        {"strip count of 2^61 (reservation capped)", [&] { return Header().title(10170, kHuge, 16); }, "",
         GTM_ARCHIVE_END_OF_FILE},
        {"fan count of 2^61 (reservation capped)", [&] { return Header().title(10180, kHuge, 16); }, "",
         GTM_ARCHIVE_END_OF_FILE},
        {"t-vertex count of 2^61",
         [&] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0);
             // chunk() lays the true length, so the record is well framed and only the count
             // inside it is false.
             return b.idx(1).chunk(b.sub().u32(0).idx(kHuge).idxs({1, 2, 3})).endArray().end();
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"loop count of 2^61",
         [&] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0);
             // The false number is the loop count; the loop behind it, three corners 1, 2, 3, is
             // sound.
             return b.idx(1).chunk(b.sub().u32(2).idx(kHuge).idxs({3, 1, 2, 3})).endArray().end();
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"negative t-vertex count",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0);
             // A negative count has to end like one that is too large, not pass a check made only
             // against an upper limit.
             return b.idx(1).chunk(b.sub().u32(0).idx(-3).idxs({1, 2, 3})).endArray().end();
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"group polygon count of 2^61",
         [&] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             return b.title(10150, 1, 0).idx(1).chunk(b.sub().idxs({kHuge, 1})).endArray().end();
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"polygon record longer than the input",
         [] {
             Block b = Header();
             // The content is complete at 36 bytes, one word and four indexes, so the polygon
             // itself can be read. The failure comes from skipping the rest of the announced 1000,
             // hence a runtime error.
             return Vertices(b, {1, 2, 3})
                 .title(10140, 1, 0)
                 .idx(1)
                 .u32(1000)
                 .u32(0)
                 .idxs({3, 1, 2, 3})
                 .endArray()
                 .end();
         },
         "nRead != 0", -1},
        {"group chunk longer than the input",
         [] {
             Block b = Header();
             Vertices(b, {1, 2, 3}).title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray();
             // The same false length on a group ends in the archive's exception instead, so the
             // two rows cannot share an expectation.
             return b.title(10150, 1, 0).idx(1).u32(1000).idxs({1, 1}).endArray().end();
         },
         "", GTM_ARCHIVE_END_OF_FILE},
        {"unknown array whose items run past the input",
         [] {
             Block b = Header();
             // A thousand items are announced and one is laid, with length 0. The input runs out
             // at the index of the second.
             return b.title(10160, 1000, 0).idx(1).u32(0);
         },
         "", GTM_ARCHIVE_END_OF_FILE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = ReadOutcome(Form::plain, row.block().get());
        EXPECT_EQ(outcome.message, row.message);
        if (row.archiveCause < 0) {
            EXPECT_FALSE(outcome.archiveCause.has_value());
        } else {
            // Has to stop the test when there is no cause, because the next line dereferences it.
            ASSERT_TRUE(outcome.archiveCause.has_value());
            EXPECT_EQ(*outcome.archiveCause, row.archiveCause);
        }
    }
}

TEST(GtmPolygonSetArchiveReader, LyingCountsInEveryForm)
{
    // Compact indexes take one byte: the checks use the smallest width the archive codes with.
    const int64_t kHuge = int64_t{1} << 61;
    for (Form form : kForms) {
        SCOPED_TRACE(psblock::FormName(form));
        // Makes a fresh block on each call, since the laying methods change the block they are
        // called on.
        const auto header = [form] {
            Block b(form);
            b.header(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE, 3);
            b.title(10120, 3, 24).vertex(1, {0, 0, 0}).vertex(2, {1, 0, 0}).vertex(3, {0, 1, 0}).endArray();
            return b;
        };
        Block tvertices = header();
        tvertices.title(10140, 1, 0).idx(1).chunk(tvertices.sub().u32(0).idx(kHuge).idxs({1, 2, 3})).endArray().end();
        Block polygons = header();
        polygons.title(10140, kHuge, 0).polygon(1, {1, 2, 3}).endArray().end();
        Block group = header();
        group.title(10140, 1, 0)
            .polygon(1, {1, 2, 3})
            .endArray()
            .title(10150, 1, 0)
            .idx(1)
            .chunk(group.sub().idxs({kHuge, 1}))
            .endArray()
            .end();
        for (const Block* block : {&tvertices, &polygons, &group}) {
            const Outcome outcome = ReadOutcome(form, block->get());
            // An empty message rules out a runtime error, so the false count was met by the
            // archive's end of file in this form too.
            EXPECT_EQ(outcome.message, "");
            EXPECT_EQ(outcome.archiveCause, std::optional<int32_t>(GTM_ARCHIVE_END_OF_FILE));
        }
    }
}

TEST(GtmPolygonSetArchiveReader, NullTargetIsRefused)
{
    const Bytes block = Header().end().get();
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  // The reader is called directly because the >> operator takes a set by reference
                  // and offers no way to pass null.
                  psblock::Loaded(Form::plain, block,
                                  [](GtmArchive& ar) { GtmPolygonSetArchiveReader(ar).ReadPolygonSet(nullptr); });
              }),
              "pzPolySet != NULL");
}

TEST(GtmPolygonSetArchiveReader, TruncationAtEveryOffsetFails)
{
    for (Form form : kForms) {
        SCOPED_TRACE(psblock::FormName(form));
        const Bytes full = pssample::FullBlock(form).get();
        // Starts with the empty input and stops one byte short of the whole block, the one length
        // that must be readable.
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(n);
            GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
            // Input that runs out can end in either kind of exception, as the damage table shows,
            // so the type expected here has to cover both.
            EXPECT_THROW(ReadBlock(form, Bytes(full.begin(), full.begin() + static_cast<long>(n)), set), GtuException);
        }
    }
}

// Hands out at most a few bytes per read, as a slow device may.
class TrickleFile : public psblock::MemoryFile {
public:
    // The step must be at least 1: with 0 each read would return nothing, which looks like the end
    // of the input.
    TrickleFile(const Bytes& bytes, uint64_t step) : MemoryFile(bytes), m_step(step) { }
    uint64_t OnRead(void* buffer, uint64_t count) override
    {
        // A short count is not the end of the file, so the archive has to ask again until it has
        // what it needs.
        return MemoryFile::OnRead(buffer, std::min(count, m_step));
    }

private:
    uint64_t m_step;
};

TEST(GtmPolygonSetArchiveReader, ReadsThroughAStreamOfFewBytesPerRead)
{
    const Bytes block = pssample::FullBlock(Form::plain).get();
    // A step of 1 splits every value wider than a byte, while 3 and 7 divide neither 4 nor 8 and
    // so cut words and doubles at changing places.
    for (uint64_t step : {1, 2, 3, 7}) {
        SCOPED_TRACE(step);
        // Declared before the archive, which keeps a pointer to it, so that it is destroyed after
        // the archive.
        TrickleFile file(block, step);
        GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
        ar >> set;
        EXPECT_EQ(psdump::Read(set), DumpOf(pssample::FillFull));
    }
}

// A set in the mode with vectors as the mode needs them, polygons, an inner loop, groups, runs.
void FillInMode(GtmDefaultPolygonSet& set, uint32_t mode)
{
    // The mode is set before anything is added, since it decides what normals the polygons need.
    set.Initialize(mode);
    for (int i = 0; i < 6; ++i) set.AddVertex({1.0 * i, 0.5 * i, -1.0 * i});
    // There are as many vectors as vertices because the per-vertex mode requires equal numbers.
    for (int i = 0; i < 6; ++i) set.AddVector({0, 0, 1.0 + i});
    const int64_t a[3] = {1, 2, 3}, b[3] = {2, 3, 4}, c[3] = {3, 4, 5}, quad[4] = {1, 2, 5, 6}, hole[3] = {2, 3, 4};
    // The normal indexes differ from the vertex indexes of the same corners, so a mix-up of the
    // two lists shows in the per-t-vertex mode.
    const int64_t na[3] = {6, 5, 4}, nq[4] = {1, 1, 2, 2};
    set.AddPolygon(3, a, na, nullptr);
    set.AddPolygon(3, b, na, nullptr);
    set.AddPolygon(3, c, na, nullptr);
    set.AddPolygon(4, quad, nq, nullptr);
    // The loop goes to the polygon added last, so this call must stay directly behind the quad.
    set.AddInnerLoopToLastPolygon(3, hole, na, nullptr);
    set.AddPolygonGroup({4, 1});
    // Polygon 2 is named twice here, and the group above is not in ascending order, so a reader
    // that sorted or merged members would be noticed.
    set.AddPolygonGroup({2, 2, 3});
    // The end is exclusive: this strip covers polygons 1 to 3. The fan covers 2 and 3 and the last
    // strip only 3, so the runs overlap and one has the least length.
    set.AddTriStrip(1, 4);
    set.AddTriFan(2, 4);
    set.AddTriStrip(3, 4);
}

TEST(GtmPolygonSetArchiveReader, RoundTripsOfEveryNormalMode)
{
    for (uint32_t mode : {GTM_NORM_VEC_MODE_PER_TVERTEX, GTM_NORM_VEC_MODE_PER_VERTEX, GTM_NORM_VEC_MODE_NONE})
        for (Form form : kForms) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + psblock::FormName(form));
            GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
            FillInMode(set, mode);
            const Bytes block = psblock::Stored(form, [&](GtmArchive& ar) { ar << set; });
            // Starts without normals whatever the mode under test, so the mode can only come from
            // the block.
            GtmDefaultPolygonSet back(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
            ReadBlock(form, block, back);
            EXPECT_EQ(psdump::Read(back), psdump::Read(set));
            // The quad and its inner loop keep the set from being a pure triangle set, so the
            // general mode is expected in every normal mode.
            EXPECT_EQ(back.GetPolygonSetMode(), GTM_POLYGON_SET_MODE_GENERAL);
            // Writing the result again must give the same bytes, which also catches differences
            // the dump does not show.
            EXPECT_EQ(psblock::Stored(form, [&](GtmArchive& ar) { ar << back; }), block);
        }
}

TEST(GtmPolygonSetArchiveReader, TriangleSetThroughTheInterfaceReadsNumberedFromOne)
{
    GtmTriangleSet triangles;
    mesh_grid::BuildSplitMesh(triangles, 3);
    GtmPolygonSet& source = triangles;
    // The cast selects the output operator of the interface, so the triangle set is written as any
    // polygon set would be.
    const Bytes block
        = psblock::Stored(Form::plain, [&](GtmArchive& ar) { ar << static_cast<const GtmPolygonSet&>(triangles); });
    GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
    ReadBlock(Form::plain, block, set);
    const psdump::Dump original = psdump::Read(source);
    const psdump::Dump read = psdump::Read(set);
    // Guards against a mesh so small that the comparisons below would prove little.
    ASSERT_GT(original.vertexIndexes.size(), 9u);
    std::vector<int64_t> oneToN(original.vertexIndexes.size());
    // The source may number its vertices in its own way; after reading they must run 1, 2, 3 and
    // so on without gaps.
    for (size_t i = 0; i < oneToN.size(); ++i) oneToN[i] = static_cast<int64_t>(i) + 1;
    EXPECT_EQ(read.vertexIndexes, oneToN);
    EXPECT_EQ(read.coords, original.coords);
    ASSERT_EQ(read.polygons.size(), original.polygons.size());
    for (size_t p = 0; p < read.polygons.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(read.polygonIndexes[p], static_cast<int64_t>(p) + 1);
        // The loop and corner counts are asserted first, because the comparison below indexes into
        // both.
        ASSERT_EQ(read.polygons[p].size(), 1u);
        ASSERT_EQ(read.polygons[p][0].vertices.size(), 3u);
        // Corner numbers differ between the two sets, so each is resolved through its own set and
        // the coordinates are compared.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(set.GetVertexCoord(read.polygons[p][0].vertices[c]),
                      source.GetVertexCoord(original.polygons[p][0].vertices[c]));
    }
    // Numbering without gaps lowers the highest index, so the set read back gets by with a smaller
    // index size than its source.
    EXPECT_LT(set.GetRequiredIndexSize(), source.GetRequiredIndexSize());
}

} // namespace
