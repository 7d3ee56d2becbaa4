// The octree's point blocks: layer-number packing and deflating, the stored block of every node
// format, partial copies from storage, the quantised preview and the 16-bit value form.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodeexpointdata.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodepointdata.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodepointdataforwork.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnodesearchdata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include "fixtures/fakeoutofcorestorage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace gtl;

namespace {

// The failure hook is a plain function pointer and cannot carry state, so the count is kept here.
// Tests that expect failures set it to zero just before the call they watch.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

using Bytes = std::vector<uint8_t>;

// Independent byte writer for the expected stored forms.
void Put64(Bytes& b, uint64_t v)
{
    // Lowest byte first: the count 3 becomes 03 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f)
{
    uint32_t v;
    // Copies the bit pattern; a cast would convert the value instead, turning 0.5f into 0.
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

// zlib's own one-shot expansion, as a reader independent of the block code.
Bytes Uncompress(const Bytes& z, size_t nMax)
{
    // The 16 spare bytes let an expansion that is slightly too long succeed, so it shows as a
    // difference in the comparison and not just as a zlib error.
    Bytes out(nMax + 16);
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
    out.resize(n);
    return out;
}

Bytes Deflated(const Bytes& raw)
{
    // compressBound gives the worst-case size. compress then sets n to the length really used, and
    // the buffer is cut to it.
    Bytes out(compressBound(static_cast<uLong>(raw.size())));
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(n);
    return out;
}

class PointDataTest : public ::testing::Test {
protected:
    // The manager table is cleared before the fake storage goes in, so a test starts without
    // managers from an earlier one. The cloud is in storage mode 1 with the four attributes
    // switched on; tests switch one off where they need to.
    void SetUp() override
    {
        GtmEpOutOfCoreManager::ResetAll();
        fake_storage::Install();
        g_nHookCalls = 0;
        GtmEpFailureHook = &CountingHook;
        cloud.SetStorageMode(1);
        cloud.SetAttributeFlags(true, true, true, true);
    }
    // The hook is taken out first, so nothing in the clean-up is counted. Blocks and key owners
    // are locals of the tests and are gone by now, while the cloud, a member, is destroyed after
    // this.
    void TearDown() override
    {
        GtmEpFailureHook = nullptr;
        fake_storage::Uninstall();
        GtmEpOutOfCoreManager::ResetAll();
    }
    // Gives the key under which blocks are written to the fake storage. Tests keep the owner in a
    // local declared before their blocks, so it outlives them.
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> EnabledKey()
    {
        const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
        return GtmEpOutOfCoreManager::CreateKeyOwner(4, false, "points", 0, &dir);
    }
    GtmPointCloud cloud;
};

TEST_F(PointDataTest, LayerNumbersArePackedMostSignificantBitsFirstAndDeflated)
{
    struct Row {
        const char* name;
        Bytes values;
        uint8_t bits;
        // The packed bytes before deflating. Worked for {1, 3} at two bits: 01 and 11 from the top
        // make 0111 0000, 0x70. For {5, 15, 7} at four bits: 5F, then 7 in the high half of 0x70.
        Bytes packed;
    };
    Bytes sixteenInside;
    for (uint8_t v = 0; v < 16; ++v) sixteenInside.push_back(v);
    // The 16 goes into the middle, so a width judged from the first or last value would be wrong.
    // It needs more than four bits, and the next width is eight, where values are stored as they
    // are.
    sixteenInside.insert(sixteenInside.begin() + 7, 16);
    const Row rows[] = {
        {"all zero: no bytes", {0, 0, 0}, 0, {}},
        {"1 and 3: two bits", {1, 3}, 2, {0x70}},
        {"a single 2: two bits", {2}, 2, {0x80}},
        {"odd count at four bits: low half of the last byte zero", {5, 15, 7}, 4, {0x5F, 0x70}},
        {"ones and zeros: one bit, last byte padded", {1, 0, 1, 1, 0, 0, 0, 1, 1}, 1, {0xB1, 0x80}},
        {"four values at two bits fill one byte", {3, 2, 1, 0, 3}, 2, {0xE4, 0xC0}},
        {"a 16 anywhere: values unchanged", sixteenInside, 8, sixteenInside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpMosptNodePointData block(&cloud, 0);
        block.GetLayerNumbersForEdit().assign(row.values.begin(), row.values.end());
        uint32_t nCount = 0;
        // Starts at 99 so that the zero width of the first row has to be written by the call.
        uint8_t nBits = 99;
        const Bytes& z = block.GetCompressedLayerNumbers(nCount, nBits);
        EXPECT_EQ(nCount, row.values.size());
        EXPECT_EQ(nBits, row.bits);
        EXPECT_TRUE(block.IsCompressedLayerNumbersValid());
        // With zeros alone the count and the width 0 say everything, so there is no stream at all,
        // not even an empty zlib one.
        if (row.packed.empty()) {
            EXPECT_TRUE(z.empty());
        } else {
            ASSERT_GE(z.size(), 2u);
            EXPECT_EQ(z[0], 0x78); // zlib header
            // Compared after expanding, because the deflated bytes themselves may differ between
            // zlib builds.
            EXPECT_EQ(Uncompress(z, row.packed.size()), row.packed);
        }
    }
    EXPECT_EQ(g_nHookCalls, 0);
}

TEST_F(PointDataTest, LayerNumbersRoundTripAtEveryWidthWithEvenAndOddCounts)
{
    struct Row {
        const char* name;
        // The largest value in the row. The width is the smallest of 0, 1, 2, 4 and 8 bits that
        // holds it, so 3 takes two bits and 15 takes four.
        uint8_t top;
        uint8_t bits;
    };
    const Row rows[] = {{"0 bits", 0, 0}, {"1 bit", 1, 1}, {"2 bits", 3, 2}, {"4 bits", 15, 4}, {"8 bits", 255, 8}};
    for (const Row& row : rows) {
        for (const size_t n : {size_t{1}, size_t{2}, size_t{7}, size_t{1000}, size_t{1001}}) {
            SCOPED_TRACE(std::string(row.name) + " count " + std::to_string(n));
            GtmEpPointVector<uint8_t> values(n);
            // Spreads the values over 0 to top: for top 15 they run 3, 10, 1, 8 and so on.
            for (size_t i = 0; i < n; ++i) values[i] = static_cast<uint8_t>((i * 7 + 3) % (row.top + 1u));
            // Short rows may miss the top value: with n = 1 and top 15 the formula gives just 3,
            // which would be packed at two bits instead of four.
            values[n / 2] = row.top; // the widest value is present
            GtmEpMosptNodePointData source(&cloud, 0);
            source.GetLayerNumbersForEdit() = values;
            uint32_t nCount = 0;
            uint8_t nBits = 0;
            const Bytes z = source.GetCompressedLayerNumbers(nCount, nBits);
            EXPECT_EQ(nBits, row.bits);
            // The other point block class reads the form, which shows that both share it.
            GtmEpMosptNodeExPointData target(&cloud, 0);
            // The count has to travel with the bytes: 7 values at one bit fill one byte with a
            // padding bit, and the bytes alone could not tell 7 from 8.
            target.SetCompressedLayerNumbers(z, nCount, nBits);
            EXPECT_EQ(target.GetLayerNumbers(), values);
        }
    }
    EXPECT_EQ(g_nHookCalls, 0);
}

TEST_F(PointDataTest, DamagedCompressedLayerNumbersGiveZerosAndCallTheHook)
{
    struct Row {
        const char* name;
        Bytes z;
        uint32_t count;
        uint8_t bits;
    };
    const Row rows[] = {
        {"not a zlib stream", {1, 2, 3, 4, 5}, 10, 4},
        {"stream cut short",
         [] {
             // Fifty bytes are 100 values at four bits. A zlib stream ends in a four-byte
             // checksum, so cutting three bytes damages the check at the end and it must still be
             // refused.
             Bytes z = Deflated(Bytes(50, 0x11));
             z.resize(z.size() - 3);
             return z;
         }(),
         100, 4},
        {"fewer packed bytes than the count needs", Deflated({0xFF, 0xFF}), 9, 4},
        {"expands beyond the room the count allows", Deflated(Bytes(5000, 0x22)), 10, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_nHookCalls = 0;
        GtmEpMosptNodePointData block(&cloud, 0);
        block.SetCompressedLayerNumbers(row.z, row.count, row.bits);
        // Damaged input still gives a full-length result of zeros, so code that indexes by point
        // stays within the array. For the third row, 9 values at four bits need 5 bytes and the
        // stream has 2; for the fourth, 10 values at two bits need 3 and it has 5000.
        EXPECT_EQ(block.GetLayerNumbers(), GtmEpPointVector<uint8_t>(row.count, 0));
        EXPECT_GE(g_nHookCalls, 1);
    }
}

TEST_F(PointDataTest, LayerNumbersAreExtendedToTheStoredPointCountAndTheCompressedFormDropped)
{
    GtmEpMosptNodePointData block(&cloud, 0);
    block.GetLayerNumbersForEdit() = {4, 1, 2};
    uint32_t nCount = 0;
    uint8_t nBits = 0;
    const Bytes z = block.GetCompressedLayerNumbers(nCount, nBits);
    GtmEpMosptNodePointData leaf(&cloud, 0);
    // The block is told of 5 stored points but gets numbers for 3, so the getter appends two
    // zeros.
    leaf.SetStoredPointCount(5);
    leaf.SetCompressedLayerNumbers(z, nCount, nBits);
    EXPECT_EQ(leaf.GetLayerNumbers(), (GtmEpPointVector<uint8_t>{4, 1, 2, 0, 0}));
    // The compressed form still describes three numbers and no longer matches the five, so it is
    // dropped. Asking for it again below packs the extended list.
    EXPECT_FALSE(leaf.IsCompressedLayerNumbersValid());
    leaf.GetCompressedLayerNumbers(nCount, nBits);
    EXPECT_EQ(nCount, 5u);
    // A sample's numbers can be kept at their own length.
    GtmEpMosptNodeExPointData sample(&cloud, 0);
    sample.SetStoredPointCount(5);
    sample.SetCompressedLayerNumbers(z, 3, nBits);
    // With the argument true nothing is appended although 5 points are stored, so the compressed
    // form still matches and stays valid.
    EXPECT_EQ(sample.GetLayerNumbers(true), (GtmEpPointVector<uint8_t>{4, 1, 2}));
    EXPECT_TRUE(sample.IsCompressedLayerNumbersValid());
}

// Three points with every attribute, and the stored form a block of this format must have.
struct Points {
    GtmEpPointVector<float> coords{1, 2, 3, 4, 5, 6, 7, 8, 9};
    GtmEpPointVector<float> normals{0, 0, 1, 0, 1, 0, 1, 0, 0};
    GtmEpPointVector<uint8_t> colours{10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    GtmEpPointVector<uint8_t> layers{1, 2, 3};
    GtmEpPointVector<uint16_t> values{100, 200, 300};
    // The first identifier has eight different bytes, so a wrong byte order or a half-width copy
    // shows.
    GtmEpPointVector<uint64_t> ids{0x1122334455667788ull, 2, 3};

    // Header of 64-bit counts, then the arrays in the same order without padding. For format 5
    // without identifiers that is 5 * 8 + 36 + 36 + 12 + 6 = 130 bytes.
    Bytes Stored(int64_t iFormat, bool bIds) const
    {
        Bytes b;
        Put64(b, coords.size());
        Put64(b, normals.size());
        Put64(b, colours.size());
        // From format 3 on the word for the layer numbers stays in the header but is zero, and the
        // numbers are not written. The later words therefore keep their places.
        if (iFormat >= 1) Put64(b, iFormat >= 3 ? 0 : layers.size());
        if (iFormat >= 2) Put64(b, values.size());
        if (bIds) Put64(b, ids.size());
        for (float f : coords) PutFloat(b, f);
        for (float f : normals) PutFloat(b, f);
        b.insert(b.end(), colours.begin(), colours.end());
        if (iFormat >= 1 && iFormat < 3) b.insert(b.end(), layers.begin(), layers.end());
        if (iFormat >= 2)
            for (uint16_t v : values) {
                b.push_back(static_cast<uint8_t>(v));
                b.push_back(static_cast<uint8_t>(v >> 8));
            }
        if (bIds)
            for (uint64_t v : ids) Put64(b, v);
        return b;
    }
};

// Identifiers are not filled here because the leaf block has none; the round-trip check adds them
// for the class that does.
template <typename Block> void Fill(Block& block, const Points& p)
{
    block.GetCoordinatesForEdit() = p.coords;
    block.GetNormalVectorsForEdit() = p.normals;
    block.GetColoursForEdit() = p.colours;
    block.GetLayerNumbersForEdit() = p.layers;
    block.GetValues16ForEdit() = p.values;
}

Bytes& StoredBytes(const GtmEpOutOfCoreData& block)
{
    // A reference into the fake storage, so a test that writes through it damages what the next
    // Load reads. An unknown identifier throws from at().
    return fake_storage::Shared().blocks.at(block.GetStorageId());
}

// Takes one block class through the formats 0 to 5: fill, unload, compare the stored bytes with
// those laid by Points, load again and compare the arrays.
template <typename Block> void CheckBlockRoundTrips(GtmPointCloud& cloud, uint32_t nKey, bool bIds)
{
    const Points p;
    for (int64_t iFormat = 0; iFormat <= 5; ++iFormat) {
        SCOPED_TRACE("format " + std::to_string(iFormat));
        cloud.SetNodeFormatNumber(iFormat);
        Block block(&cloud, nKey);
        // Nothing has been stored for a new block yet; loading it succeeds and makes it ready for
        // editing.
        ASSERT_TRUE(block.Load());
        Fill(block, p);
        if constexpr (std::is_same_v<Block, GtmEpMosptNodeExPointData>) block.GetPointIdentifiersForEdit() = p.ids;
        ASSERT_TRUE(block.Unload());
        const Bytes expected = p.Stored(iFormat, bIds);
        ASSERT_EQ(block.GetStoredSize(), expected.size());
        // The comparison covers the stored size alone, as the place in storage may be longer than
        // its content.
        EXPECT_EQ(Bytes(StoredBytes(block).begin(), StoredBytes(block).begin() + static_cast<long>(expected.size())),
                  expected);
        // The point count is still known after the arrays have left memory.
        EXPECT_EQ(block.GetStoredPointCount(), 3u);
        EXPECT_TRUE(block.GetCoordinates().empty());
        ASSERT_TRUE(block.Load());
        EXPECT_EQ(block.GetCoordinates(), p.coords);
        EXPECT_EQ(block.GetNormalVectors(), p.normals);
        EXPECT_EQ(block.GetColours(), p.colours);
        // Formats 0 and 1 have no room for the 16-bit values, so these are lost and come back
        // empty.
        EXPECT_EQ(block.GetValues16(), iFormat >= 2 ? p.values : GtmEpPointVector<uint16_t>{});
        // Below format 1 layer numbers are not stored; from format 3 on they stay in memory.
        EXPECT_EQ(block.GetLayerNumbers(), iFormat == 0 ? GtmEpPointVector<uint8_t>{} : p.layers);
        if constexpr (std::is_same_v<Block, GtmEpMosptNodeExPointData>) {
            EXPECT_EQ(block.GetPointIdentifiers(), p.ids);
        }
    }
}

TEST_F(PointDataTest, EveryFormatsBlockHasItsByteFormAndReadsBack)
{
    auto key = EnabledKey();
    {
        SCOPED_TRACE("leaf points");
        CheckBlockRoundTrips<GtmEpMosptNodePointData>(cloud, key->GetKey(), false);
    }
    {
        SCOPED_TRACE("points with identifiers");
        CheckBlockRoundTrips<GtmEpMosptNodeExPointData>(cloud, key->GetKey(), true);
    }
    EXPECT_EQ(g_nHookCalls, 0);
}

TEST_F(PointDataTest, StoredBlockWhoseLengthDisagreesWithItsHeaderIsRefused)
{
    auto key = EnabledKey();
    const Points p;
    struct Row {
        const char* name;
        int64_t format;
        // Index of the 64-bit header word to change: 0 coordinates, 2 colours, 4 the 16-bit
        // values. The delta is added to the count stored there.
        size_t word;
        int64_t delta;
    };
    const Row rows[] = {
        {"one byte longer than the header says (format 5)", 5, 2, -1},
        {"one byte shorter than the header says (format 5)", 5, 2, +1},
        {"one byte longer (format 0)", 0, 2, -1},
        {"16-bit count one too many (format 2)", 2, 4, +1},
        {"coordinate count near 2^64 overflows the length", 5, 0, static_cast<int64_t>(0x4000000000000000ull)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cloud.SetNodeFormatNumber(row.format);
        GtmEpMosptNodePointData block(&cloud, key->GetKey());
        ASSERT_TRUE(block.Load());
        Fill(block, p);
        ASSERT_TRUE(block.Unload());
        Bytes& stored = StoredBytes(block);
        uint64_t nWord = 0;
        std::memcpy(&nWord, stored.data() + 8 * row.word, 8);
        // The addition is unsigned, so a delta of -1 wraps and takes one off: 12 colour bytes
        // become 11. In the last row 9 + 2^62 floats of 4 bytes give 2^64 + 36, which wraps to the
        // true 36, so a length computed without an overflow check would seem right.
        nWord += static_cast<uint64_t>(row.delta);
        std::memcpy(stored.data() + 8 * row.word, &nWord, 8);
        g_nHookCalls = 0;
        EXPECT_FALSE(block.Load());
        EXPECT_GE(g_nHookCalls, 1);
        // A refused block stays empty, with no part of the arrays taken over.
        EXPECT_TRUE(block.GetCoordinates().empty());
    }
}

TEST_F(PointDataTest, WorkFlagsAndSearchDataHaveTheirByteFormsAndRefuseDamagedLengths)
{
    auto key = EnabledKey();
    GtmEpMosptNodePointDataForWork work(key->GetKey());
    GtmEpMosptNodeSearchData search(key->GetKey());
    ASSERT_TRUE(work.Load());
    ASSERT_TRUE(search.Load());
    // The removed flag is stored as the byte 1, as the expected bytes below show.
    work.GetFlagsForEdit() = {0, GTM_EP_POINT_REMOVED, 0};
    search.GetPointIndicesForEdit() = {2, 0, 1};
    search.GetCellOffsetsForEdit() = {0, 1, 3};
    search.GetValuesForEdit() = {0.5f};
    ASSERT_TRUE(work.Unload());
    ASSERT_TRUE(search.Unload());

    Bytes workBytes;
    Put64(workBytes, 3);
    workBytes.insert(workBytes.end(), {0, 1, 0});
    Bytes searchBytes;
    // Three counts, then point indices, cell offsets and values: 24 + 24 + 4 = 52 bytes.
    for (uint64_t n : {3, 3, 1}) Put64(searchBytes, n);
    for (uint32_t v : {2u, 0u, 1u, 0u, 1u, 3u}) Put32(searchBytes, v);
    PutFloat(searchBytes, 0.5f);
    struct Row {
        const char* name;
        GtmEpOutOfCoreData* block;
        Bytes expected;
        // Header word whose count is changed: the sole one for the work flags, the count of the
        // float values for the search data.
        size_t countWord;
    };
    const Row rows[] = {{"work flags", &work, workBytes, 0}, {"search data", &search, searchBytes, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.block->GetStoredSize(), row.expected.size());
        // The bytes are changed behind the block's back: its place is named again so that it
        // reads them anew (a block keeps refusing stored bytes it has refused once).
        const auto changed = [&row] {
            row.block->SetStoragePlace(row.block->GetStorageId(), row.block->GetStoredSize(),
                                       row.block->GetStoredCapacity());
        };
        Bytes& stored = StoredBytes(*row.block);
        EXPECT_EQ(Bytes(stored.begin(), stored.begin() + static_cast<long>(row.expected.size())), row.expected);
        // A smaller count leaves bytes over at the end of the block, a larger one asks for bytes
        // that are not there. Both must be refused, since the length has to match exactly.
        for (const int64_t delta : {-1, +1}) {
            SCOPED_TRACE(delta < 0 ? "block longer than its header" : "block shorter than its header");
            uint64_t nWord = 0;
            std::memcpy(&nWord, stored.data() + 8 * row.countWord, 8);
            nWord += static_cast<uint64_t>(delta);
            std::memcpy(stored.data() + 8 * row.countWord, &nWord, 8);
            changed();
            g_nHookCalls = 0;
            EXPECT_FALSE(row.block->Load());
            EXPECT_GE(g_nHookCalls, 1);
            g_nHookCalls = 0;
            EXPECT_FALSE(row.block->Load()); // refused again without a read
            EXPECT_GE(g_nHookCalls, 1);
            // The true count is put back before the next round, so the two damages do not add up
            // and the bytes are good again after the loop.
            nWord -= static_cast<uint64_t>(delta);
            std::memcpy(stored.data() + 8 * row.countWord, &nWord, 8);
        }
        // The block would go on refusing even the repaired bytes until its place is named again.
        changed();
        EXPECT_TRUE(row.block->Load());
    }
    EXPECT_EQ(work.GetFlags(), (Bytes{0, 1, 0}));
    EXPECT_EQ(search.GetPointIndices(), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(search.GetCellOffsets(), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(search.GetValues(), (std::vector<float>{0.5f}));
}

TEST_F(PointDataTest, CopyPointsReadsOnlyTheWantedRangesOfAStoredBlock)
{
    auto key = EnabledKey();
    const Points p;
    struct Row {
        const char* name;
        int64_t format;
        // Offset and length of each read. The header takes 40 bytes; two points need 24 bytes of
        // coordinates at 40. The normals at 76 are skipped, colours start at 112, and layer
        // numbers at 124 in format 2 push the values to 127. Format 5 stores no layer numbers, so
        // its values start at 124.
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    };
    // Three stored points; two wanted: coordinates, colours, layer numbers and 16-bit values.
    const Row rows[] = {
        {"format 2: layer numbers from storage", 2, {{40, 24}, {112, 8}, {124, 2}, {127, 4}}},
        {"format 5: layer numbers from memory", 5, {{40, 24}, {112, 8}, {124, 4}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cloud.SetNodeFormatNumber(row.format);
        GtmEpMosptNodePointData block(&cloud, key->GetKey());
        ASSERT_TRUE(block.Load());
        Fill(block, p);
        ASSERT_TRUE(block.Unload());
        // Forgets reads made so far, so the list compared below belongs to CopyPoints alone.
        fake_storage::Shared().partialRanges.clear();
        float coords[6] = {};
        uint8_t colours[8] = {};
        uint8_t layers[2] = {};
        uint16_t values[2] = {};
        // A null array means the attribute is not wanted, and its range is not read either.
        ASSERT_TRUE(block.CopyPoints(2, coords, nullptr, colours, layers, values));
        EXPECT_EQ(fake_storage::Shared().partialRanges, row.ranges);
        EXPECT_EQ(std::vector<float>(coords, coords + 6), std::vector<float>(p.coords.begin(), p.coords.begin() + 6));
        EXPECT_EQ(Bytes(colours, colours + 8), Bytes(p.colours.begin(), p.colours.begin() + 8));
        EXPECT_EQ(Bytes(layers, layers + 2), (Bytes{1, 2}));
        EXPECT_EQ(std::vector<uint16_t>(values, values + 2), (std::vector<uint16_t>{100, 200}));
        EXPECT_TRUE(block.GetCoordinates().empty()); // not loaded by the copy
        // More points than were stored would read into the next array.
        g_nHookCalls = 0;
        fake_storage::Shared().partialRanges.clear();
        float more[12] = {};
        EXPECT_FALSE(block.CopyPoints(4, more, nullptr, nullptr, nullptr, nullptr));
        // The request is turned down from the stored point count, before storage is touched, and
        // with a single call of the hook.
        EXPECT_TRUE(fake_storage::Shared().partialRanges.empty());
        EXPECT_EQ(g_nHookCalls, 1);
    }
}

TEST_F(PointDataTest, CopyPointsFromMemoryRefusesWhatTheCloudOrTheArraysDoNotHave)
{
    const Points p;
    cloud.SetNodeFormatNumber(5);
    // With key 0 and no unload the arrays stay in memory, so the copies here come from them and
    // not from storage.
    GtmEpMosptNodePointData block(&cloud, 0);
    Fill(block, p);
    float coords[12] = {};
    float normals[9] = {};
    EXPECT_TRUE(block.CopyPoints(3, coords, normals, nullptr, nullptr, nullptr));
    EXPECT_EQ(GtmEpPointVector<float>(normals, normals + 9), p.normals);
    EXPECT_FALSE(block.CopyPoints(4, coords, nullptr, nullptr, nullptr, nullptr)); // only 3 points held
    // Normals are switched off in the cloud while the block still holds them. The cloud's flags
    // decide, so the copy is refused.
    cloud.SetAttributeFlags(false, true, true, true);
    EXPECT_FALSE(block.CopyPoints(1, nullptr, normals, nullptr, nullptr, nullptr));
    // Copying no points succeeds even for an attribute the cloud does not have.
    EXPECT_TRUE(block.CopyPoints(0, nullptr, normals, nullptr, nullptr, nullptr));
}

TEST_F(PointDataTest, QuantisedPointsOnAHandExample)
{
    GtmEpMosptNodePointData block(&cloud, 0);
    // The second point leaves the box on every axis, x below and y and z above, to show that such
    // values are held to 0 and 65535.
    block.GetCoordinatesForEdit() = {0.5f, 1.0f, 2.0f, -3.0f, 70000.0f, 65535.5f};
    block.GetColoursForEdit() = {255, 255, 255, 0, 8, 4, 8, 0};
    const float box[6] = {0, 0, 0, 65536, 10, 10}; // step 1.0
    Bytes out;
    ASSERT_TRUE(block.EncodeQuantisedPoints(box, out));
    Bytes expected;
    PutFloat(expected, 0);
    PutFloat(expected, 0);
    PutFloat(expected, 0);
    PutFloat(expected, 1.0f);
    Put32(expected, 8);
    Put32(expected, 2);
    Put32(expected, 0x00000001); // x 0, y 1
    Put32(expected, 0x0002FFFF); // z 2, white
    Put32(expected, 0x0000FFFF); // x below the box: 0, y beyond: 65535
    // Colour (8, 4, 8) loses its low bits to 1, 1, 1, and 1 << 11 | 1 << 5 | 1 is 0x0821. The
    // fourth colour byte is not part of it.
    Put32(expected, 0xFFFF0821); // z beyond: 65535; (8, 4, 8) as 5-6-5 bits
    EXPECT_EQ(out, expected);

    // The box has no extent in x, so encoding fails. The bytes put into out beforehand show that a
    // failure also empties it.
    const float flat[6] = {3, 0, 0, 3, 1, 1};
    out = {1, 2, 3};
    EXPECT_FALSE(block.EncodeQuantisedPoints(flat, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(PointDataTest, Value16FormHoldsTheValuesOnlyWhenThereIsOnePerPoint)
{
    struct Row {
        const char* name;
        GtmEpPointVector<uint16_t> values;
        Bytes expected;
    };
    const Row rows[] = {
        {"one per point", {0x0102, 0xA0B0}, {2, 0, 0, 0, 0x02, 0x01, 0xB0, 0xA0}},
        {"shorter than the points", {7}, {0, 0, 0, 0}},
        {"none", {}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpMosptNodePointData block(&cloud, 0);
        block.GetCoordinatesForEdit() = {1, 2, 3, 4, 5, 6};
        block.GetValues16ForEdit() = row.values;
        // One stale byte of value 9, which must be gone from the result.
        Bytes out{9};
        ASSERT_TRUE(block.EncodeValue16(out));
        // Two points need two values. A single 7 cannot be matched to them, so the form is just a
        // zero count of four bytes; otherwise the count is followed by the values, low byte first.
        EXPECT_EQ(out, row.expected);
    }
}

TEST_F(PointDataTest, TwoThreadsCompressingDifferentCloudsGiveTheSameBytesAsOneAfterTheOther)
{
    // Repeatable numbers from a linear congruential generator. The upper bits are used because the
    // lowest ones of such a generator repeat after a few steps.
    auto numbers = [](int seed) {
        GtmEpPointVector<uint8_t> v(60000);
        uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
        for (auto& b : v) {
            x = x * 1103515245u + 12345u;
            // Seed 1 gives values below 16, packed at four bits, seed 2 values up to 199, which
            // need eight, so the two threads take different paths through the packing.
            b = static_cast<uint8_t>((x >> 16) % (seed == 1 ? 16 : 200));
        }
        return v;
    };
    const GtmEpPointVector<uint8_t> a = numbers(1), b = numbers(2);
    // The blocks are made and destroyed on this thread (the manager table is this thread's to
    // change); the other threads only compress and expand.
    struct Run {
        // Declared before the blocks, so the blocks that were given its address are destroyed
        // first.
        GtmPointCloud cloud;
        std::vector<std::unique_ptr<GtmEpMosptNodePointData>> blocks;
        std::vector<Bytes> out;
        explicit Run(const GtmEpPointVector<uint8_t>& values)
        {
            cloud.SetStorageMode(1);
            for (int i = 0; i < 16; ++i) blocks.push_back(std::make_unique<GtmEpMosptNodePointData>(&cloud, 0));
            // Even blocks hold the numbers and compress them; the odd block after each receives
            // the result and expands it.
            for (int i = 0; i < 16; i += 2) blocks[i]->GetLayerNumbersForEdit() = values;
        }
        void Go(const GtmEpPointVector<uint8_t>& values)
        {
            for (int i = 0; i < 16; i += 2) {
                uint32_t n = 0;
                uint8_t bits = 0;
                out.push_back(blocks[i]->GetCompressedLayerNumbers(n, bits));
                blocks[i + 1]->SetCompressedLayerNumbers(out.back(), n, bits);
                // A failed round trip is recorded by emptying its output, which keeps test
                // assertions out of the worker threads.
                if (blocks[i + 1]->GetLayerNumbers() != values) out.back().clear();
            }
        }
    };
    // The runs are built here before a thread starts. The sequential ones are finished first and
    // give the bytes to compare with.
    Run aFirst(a), bFirst(b), aBoth(a), bBoth(b);
    aFirst.Go(a);
    bFirst.Go(b);
    std::thread t1([&] { aBoth.Go(a); });
    std::thread t2([&] { bBoth.Go(b); });
    // Both threads must have ended before their outputs are read below.
    t1.join();
    t2.join();
    const std::vector<Bytes>& aSeq = aFirst.out;
    const std::vector<Bytes>& bSeq = bFirst.out;
    const std::vector<Bytes>& aPar = aBoth.out;
    const std::vector<Bytes>& bPar = bBoth.out;
    EXPECT_EQ(aPar, aSeq);
    EXPECT_EQ(bPar, bSeq);
    // Two failed round trips would both be empty and compare equal, so the first output is checked
    // to hold something.
    EXPECT_FALSE(aSeq.front().empty());
    EXPECT_NE(aSeq.front(), bSeq.front());
}

} // namespace
