// Octree leaves and node records: the stored record of every node format against bytes laid by
// hand from the record tables, refused records, the edits (add, grow box, remove, commit, split)
// and the leaf's checks against a table of hand-corrupted leaves.
#include "fixtures/pointoctree.h"

#include "qomall/qom/src/gtl_model/gtmepadditionaldata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include "fixtures/fakeoutofcorestorage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace gtl;
using namespace octreetest;

namespace {

// Every attribute is present, so points added to such a leaf must bring a normal, colour, layer
// number and value; EditEdgeCases and the fault list of TakePendingPoints rely on a missing one
// being refused.
const GtmEpPointAttributes kAll{true, true, true, true};

// The leaf record of a format, laid from the table: boxes, point block place and count, level
// table, additional block place, flags, uniform layer number.
Bytes LeafRecord(int64_t format, uint32_t normalsFlag = 1)
{
    // The 12 box floats fill bytes 0 to 47, the point block place 48 to 71 and the point count 72
    // to 75, so the level table starts at byte 76. The corruption tests below poke at fixed
    // offsets from there, so a changed field order here breaks them too.
    Le b;
    b.f32s({1, 2, 3, 9, 10, 11}).f32s({0.5f, 1.5f, 2.5f, 9.5f, 10.5f, 11.5f});
    b.u64(0x1122334455667788ull).u64(176).u64(200).u32(7);
    // Each level is a radius and a running point count: 4, 2, 1 and so on down, against 1, 2, 3 up
    // to 7. The last count equals the point count 7 written just before the table. Radii may not
    // grow and counts may not fall, or the reader refuses the record.
    for (int l = 0; l < 7; ++l) b.u32(Bits(4.0f / static_cast<float>(1 << l))).u32(static_cast<uint32_t>(l + 1));
    b.u64(9).u64(10).u64(11);
    b.u32(normalsFlag).u32(0);
    // Each later format only appends 4 bytes up to format 3, which takes the record from 164 bytes
    // to 168, 172 and 176. The value flag is written as 0 and the layer flag as 1, so a reader
    // that swapped the two would be noticed.
    if (format >= 1) b.u32(1);
    if (format >= 2) b.u32(0);
    if (format >= 3) b.i32(3);
    return b.get();
}

// The node record of a format, laid from the table.
Bytes NodeRecord(int64_t format, int32_t leaf = -1, uint32_t parent = 0xFFFFFFFF, uint32_t firstChild = 1)
{
    // The defaults make a node without a leaf (-1) and without a parent (all bits set). The fixed
    // part is 40 bytes up to the sample flag, then 28 for the sample's place and count and 56 for
    // the level table: 124 bytes, or 128 with the layer number.
    Le b;
    b.i32(leaf).f32s({4, 5, 6}).f32(2).f32(3.5f).f32(3.75f).u32(parent).u32(firstChild).u32(1);
    b.u64(42).u64(300).u64(310).u32(6);
    // The counts run 1, 2, 6, 6, 6, 6, 6. Equal neighbours are allowed, since a sample can be used
    // up before the last level; only a falling count is an error.
    for (int l = 0; l < 7; ++l)
        b.u32(Bits(3.0f / static_cast<float>(1 << l))).u32(static_cast<uint32_t>(l < 2 ? l + 1 : 6));
    if (format >= 3) b.i32(5);
    return b.get();
}

// Reads a record laid by hand, checks the fields, then writes the leaf again and compares bytes.
// The comparison with hand-laid bytes is what pins the layout: a reader and writer wrong in the
// same way would still agree with each other.
TEST_F(OctreeTest, LeafRecordOfEveryFormatIsTheTableLayout)
{
    const struct {
        int64_t format;
        size_t size;
    } rows[] = {{0, 164}, {1, 168}, {2, 172}, {3, 176}, {4, 176}, {5, 176}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        // The record carries no format number of its own; reader and writer take it from the
        // cloud, so it has to be set before either is called.
        cloud.SetNodeFormatNumber(row.format);
        const Bytes bytes = LeafRecord(row.format);
        ASSERT_EQ(bytes.size(), row.size);
        GtmEpMospt& leaf = *cloud.GetMospt(GtmEpMospt::CreateEmptyMospt(&cloud, 0, 0));
        // The reader compares the stored size with the size its format needs, so the place must be
        // set first even though the bytes come from a buffer and not from storage.
        leaf.SetStoragePlace(0, row.size, row.size);
        ASSERT_TRUE(leaf.OnReadFromBuffer(&bytes));
        EXPECT_EQ(leaf.GetBox()[0], 1.0f);
        EXPECT_EQ(leaf.GetBox()[5], 11.0f);
        EXPECT_EQ(leaf.GetWorkingBox()[3], 9.5f);
        EXPECT_EQ(leaf.GetPointData().GetStorageId(), 0x1122334455667788ull);
        EXPECT_EQ(leaf.GetPointData().GetStoredSize(), 176u);
        EXPECT_EQ(leaf.GetPointData().GetStoredCapacity(), 200u);
        EXPECT_EQ(leaf.GetPointData().GetStoredPointCount(), 7u);
        EXPECT_EQ(leaf.GetTotalPointCount(), 7u);
        EXPECT_EQ(leaf.GetKeptAdditionalData().GetStorageId(), 9u);
        EXPECT_EQ(leaf.GetKeptAdditionalData().GetStoredCapacity(), 11u);
        EXPECT_TRUE(leaf.GetAttributes().bNormals);
        EXPECT_FALSE(leaf.GetAttributes().bColours);
        // Attributes that the older formats lack read as absent, and a missing uniform layer
        // number reads as -1, which means that the leaf has none.
        EXPECT_EQ(leaf.GetAttributes().bLayers, row.format >= 1);
        EXPECT_FALSE(leaf.GetAttributes().bValues);
        EXPECT_EQ(leaf.GetUniformLayerNumber(), row.format >= 3 ? 3 : -1);
        Bytes out;
        ASSERT_TRUE(leaf.WriteRecord(&out));
        EXPECT_EQ(out, bytes);
        // a flag of any value but 0 is set, and is written back as 1
        const Bytes seven = LeafRecord(row.format, 7);
        ASSERT_TRUE(leaf.OnReadFromBuffer(&seven));
        EXPECT_TRUE(leaf.GetAttributes().bNormals);
    }
    // The hook counts reported errors. Good records of all six formats must be read without a
    // single report.
    EXPECT_EQ(HookCalls(), 0);
}

// Node records grow only once, at format 3, so the rows take the formats on both sides of that
// step and the two ends.
TEST_F(OctreeTest, NodeRecordOfEveryFormatIsTheTableLayout)
{
    const struct {
        int64_t format;
        size_t size;
    } rows[] = {{0, 124}, {2, 124}, {3, 128}, {5, 128}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        cloud.SetNodeFormatNumber(row.format);
        // Leaf 4, parent 0 and first child 9 differ from the defaults of NodeRecord, so a field
        // read from the wrong place cannot pass by matching an "absent" value.
        const Bytes bytes = NodeRecord(row.format, 4, 0, 9);
        ASSERT_EQ(bytes.size(), row.size);
        GtmEpMosptNode& node = *cloud.GetNode(GtmEpMosptNode::CreateEmptyNode(&cloud, 0, 0));
        node.SetStoragePlace(0, row.size, row.size);
        ASSERT_TRUE(node.OnReadFromBuffer(&bytes));
        EXPECT_EQ(node.GetMosptIndex(), 4);
        EXPECT_EQ(node.GetCentre()[2], 6.0f);
        EXPECT_EQ(node.GetHalfSize(), 2.0f);
        EXPECT_EQ(node.GetRadius(), 3.5f);
        EXPECT_EQ(node.GetExtendedRadius(), 3.75f);
        EXPECT_EQ(node.GetParentIndex(), 0u);
        EXPECT_EQ(node.GetFirstChildIndex(), 9u);
        EXPECT_TRUE(node.HasSample());
        EXPECT_EQ(node.GetSample().GetStorageId(), 42u);
        EXPECT_EQ(node.GetSample().GetStoredSize(), 300u);
        EXPECT_EQ(node.GetSample().GetStoredPointCount(), 6u);
        EXPECT_EQ(node.GetUniformLayerNumber(), row.format >= 3 ? 5 : -1);
        Bytes out;
        ASSERT_TRUE(node.WriteRecord(&out));
        EXPECT_EQ(out, bytes);
        node.ReleaseMospt(); // leaf 4 is not in this cloud's list
    }
    EXPECT_EQ(HookCalls(), 0);
}

// Refusal has to be complete: a record that fails late, for instance in its level table, must not
// leave the box or the point place already overwritten. Each row spoils one thing in a record that
// is otherwise good.
TEST_F(OctreeTest, RecordsThatDoNotFitAreRefusedAndChangeNothing)
{
    cloud.SetNodeFormatNumber(5);
    // A row can change the bytes, the stored size, or neither. The last row leaves both intact, so
    // the cloud's storage mode alone must cause the refusal.
    struct Row {
        const char* name;
        std::function<void(Bytes&, uint64_t&)> spoil;
        bool bArchiveCloud;
    };
    const Row rows[] = {
        {"stored size of another format", [](Bytes&, uint64_t& size) { size = 164; }, false},
        {"buffer one byte longer", [](Bytes& b, uint64_t&) { b.push_back(0); }, false},
        {"buffer one byte shorter", [](Bytes& b, uint64_t&) { b.pop_back(); }, false},
        {"level counts falling (untrusted levels)", [](Bytes& b, uint64_t&) { PokeU32(b, 76 + 4 * 13, 2); }, false},
        {"radius growing with the level", [](Bytes& b, uint64_t&) { PokeU32(b, 76 + 4 * 2, Bits(100.0f)); }, false},
        {"cloud kept in the archive", [](Bytes&, uint64_t&) {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cloud.SetStorageMode(row.bArchiveCloud ? 0 : 1);
        const float box[6] = {0, 0, 0, 8, 8, 8};
        GtmEpMospt& leaf = NewLeaf(kAll, box);
        Bytes bytes = LeafRecord(5);
        // The size is taken before the row spoils the bytes. A row that adds or drops a byte
        // therefore leaves the stored size at 176 against a buffer of 177 or 175, while the first
        // row does the reverse: 164 stored, 176 in the buffer.
        uint64_t size = bytes.size();
        row.spoil(bytes, size);
        leaf.SetStoragePlace(0, size, size);
        HookCalls() = 0;
        EXPECT_FALSE(leaf.OnReadFromBuffer(&bytes));
        EXPECT_GT(HookCalls(), 0);
        // The record holds 9 here, so 8 shows that the leaf kept the box it was made with.
        EXPECT_EQ(leaf.GetBox()[3], 8.0f);
        EXPECT_EQ(leaf.GetTotalPointCount(), 0u);
        EXPECT_EQ(leaf.GetPointData().GetStorageId(), 0u);
    }
    // The last row left the cloud in archive mode, in which even a good record is refused; the
    // node checks below need it switched back.
    cloud.SetStorageMode(1);
    // a node record naming a leaf index below -1 (-1 itself, no leaf, is read)
    for (int32_t leafIndex : {-2, -7}) {
        SCOPED_TRACE(leafIndex);
        Bytes node = NodeRecord(5, leafIndex);
        GtmEpMosptNode& n = *cloud.GetNode(GtmEpMosptNode::CreateEmptyNode(&cloud, 0, 0));
        n.SetStoragePlace(0, node.size(), node.size());
        EXPECT_FALSE(n.OnReadFromBuffer(&node));
        // The record names node 1 as first child, so the unchanged "no node" value proves that
        // nothing was taken over from it.
        EXPECT_EQ(n.GetFirstChildIndex(), GTM_EP_NO_NODE);
    }
    Bytes noLeaf = NodeRecord(5, -1);
    GtmEpMosptNode& n = *cloud.GetNode(GtmEpMosptNode::CreateEmptyNode(&cloud, 0, 0));
    n.SetStoragePlace(0, noLeaf.size(), noLeaf.size());
    EXPECT_TRUE(n.OnReadFromBuffer(&noLeaf));
    EXPECT_EQ(n.GetMosptIndex(), -1);
}

// All five lie inside the cube [0, 8]^3. The first and fourth share its lowest octant and the
// others have one each, so the level order has both near and distant points to arrange.
const std::vector<std::array<float, 3>> kFive = {{1, 1, 1}, {7, 7, 7}, {1, 7, 1}, {3, 3, 3}, {6, 2, 5}};

// Follows a leaf through the whole swap: commit, unload the points to their own block, write the
// record that names this block, then build a second leaf from the record alone. The manager is
// reset at both ends because its state is global and would carry over into other tests.
TEST_F(OctreeTest, LeafSwappedOutAndReadBackThroughItsRecordHoldsItsPoints)
{
    GtmEpOutOfCoreManager::ResetAll();
    fake_storage::Install();
    {
        const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
        auto key = GtmEpOutOfCoreManager::CreateKeyOwner(16, false, "points", 0, &dir);
        cloud.SetNodeFormatNumber(5);
        const float cube[6] = {0, 0, 0, 8, 8, 8};
        // The leaf needs real manager keys here, where other tests pass 0, because unloading goes
        // through the manager to the fake storage installed above.
        GtmEpMospt& leaf = *cloud.GetMospt(GtmEpMospt::CreateMospt(&cloud, kAll, cube, key->GetKey(), key->GetKey()));
        AddAndCommit(leaf, kFive);
        // Unloading before the record is written gives the point block its storage place, which
        // the record then carries. The arrays are empty afterwards until something asks for the
        // points.
        ASSERT_TRUE(leaf.UnloadAll());
        EXPECT_FALSE(leaf.GetPointData().IsResident());
        EXPECT_TRUE(leaf.GetPointData().GetCoordinates().empty());
        ASSERT_TRUE(leaf.OnWriteToStorage());
        ASSERT_EQ(fake_storage::Shared().blocks.count(leaf.GetStorageId()), 1u);

        GtmEpMospt& copy = *cloud.GetMospt(GtmEpMospt::CreateEmptyMospt(&cloud, key->GetKey(), key->GetKey()));
        // The record's place is all that the copy is told. Everything else, including where the
        // point block lies, has to come out of the record.
        copy.SetStoragePlace(leaf.GetStorageId(), leaf.GetStoredSize(), leaf.GetStoredCapacity());
        ASSERT_TRUE(copy.OnReadFromStorage());
        EXPECT_EQ(copy.GetTotalPointCount(), 5u);
        // Asking the leaf for coordinates loads the block, whereas GetPointData only shows what is
        // in memory. Both leaves must be loaded this way before their arrays are compared, or two
        // empty arrays would be equal.
        ASSERT_NE(copy.GetCoordinates(), nullptr);
        ASSERT_NE(leaf.GetCoordinates(), nullptr); // read back from storage
        EXPECT_EQ(copy.GetPointData().GetCoordinates(), leaf.GetPointData().GetCoordinates());
        EXPECT_EQ(copy.GetPointData().GetCoordinates().size(), 15u);
        // layer numbers from format 3 on and the removal flags (work data) are not in the record
        copy.GetPointData().GetLayerNumbersForEdit() = leaf.GetPointData().GetLayerNumbers();
        EXPECT_TRUE(copy.GetRemovalFlags().GetFlags().empty());
        // A committed leaf holds one zero flag per point, so the copy gets five of them to match
        // the original in IsEqual.
        copy.GetRemovalFlags().GetFlagsForEdit().assign(5, 0);
        EXPECT_TRUE(copy.IsEqual(leaf));
        EXPECT_TRUE(copy.IsValid());
        // the copy shares the original's stored blocks: let go of them before both are destroyed
        copy.SetStoragePlace(0, 0, 0);
        copy.GetPointData().SetStoragePlace(0, 0, 0);
        copy.GetKeptAdditionalData().SetStoragePlace(0, 0, 0);
        // The cloud belongs to the fixture and outlives this block. Both leaves are removed by
        // hand so that they go while the key owner and the fake storage still exist. Removing leaf
        // 0 does not renumber leaf 1.
        cloud.RemoveMospt(0);
        cloud.RemoveMospt(1);
    }
    fake_storage::Uninstall();
    GtmEpOutOfCoreManager::ResetAll();
}

// Finds point i (by its colour byte 0 = i) after the level order has moved it.
size_t PositionOf(const GtmEpPointVector<uint8_t>& colours, uint32_t i)
{
    // Colours take four bytes per point, so p counts points and 4 * p bytes. The number is held in
    // a single byte, which limits the tests to 256 points.
    for (size_t p = 0; 4 * p < colours.size(); ++p) {
        if (colours[4 * p] == i) return p;
    }
    // The failure is recorded without stopping the caller, which goes on with position 0;
    // mismatches reported after this message may only follow from it.
    ADD_FAILURE() << "point " << i << " is gone";
    return 0;
}

// The commit moves points into level order, so a point's position afterwards says nothing about
// its number. The test finds each point by its colour and then checks that the other arrays were
// moved by the same permutation.
TEST_F(OctreeTest, CommitMergesPendingPointsInLevelOrderWithEveryAttributeAlongside)
{
    cloud.SetNodeFormatNumber(5);
    GtmEpMospt& leaf = NewLeaf(kAll);
    AddAndCommit(leaf, kFive);
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_EQ(leaf.GetTotalPointCount(), 5u);
    GtmEpMosptNodePointData& data = leaf.GetPointData();
    ASSERT_EQ(data.GetCoordinates().size(), 15u);
    EXPECT_EQ(leaf.GetRemovalFlags().GetFlags(), Bytes(5, 0));
    EXPECT_TRUE(leaf.GetPendingData().GetCoordinates().empty());
    const GtmEpPointVector<uint8_t> layers = data.GetLayerNumbers();
    // Identifiers have no array in the committed data. They stay in the pending data even after
    // the merge, unlike the pending coordinates, which are emptied.
    const GtmEpPointVector<uint64_t> ids = leaf.GetPendingData().GetPointIdentifiers();
    ASSERT_EQ(ids.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const size_t p = PositionOf(data.GetColours(), i);
        EXPECT_EQ(data.GetCoordinates()[3 * p], kFive[i][0]);
        EXPECT_EQ(data.GetCoordinates()[3 * p + 2], kFive[i][2]);
        // With point 4, for example, byte 2 must be 12, the layer number 0, the value 104 and the
        // identifier 1004, all at the same position p.
        EXPECT_EQ(data.GetColours()[4 * p + 2], 3 * i);
        EXPECT_EQ(layers[p], i % 4);
        EXPECT_EQ(data.GetValues16()[p], 100 + i);
        EXPECT_EQ(ids[p], 1000u + i); // identifiers stay parallel to the points after the merge
    }
    // the first point of the order represents level 1 of the cube [0, 8]^3 (radius sqrt(3) * 4)
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    leaf.GetLevelTable(table);
    // Word 0 of the table is the first level's radius and word 1 its count. The radius is half the
    // cube's diagonal: half extent 4 times sqrt(3), about 6.93.
    EXPECT_EQ(table[1], 1u);
    EXPECT_FLOAT_EQ(FloatAt(Le().u32(table[0]).get(), 0), std::sqrt(3.0f) * 4);
}

// Removal, merge and reordering happen in one commit. Two points go and two come, so the total
// stays 5 and would not show a mistake; the test therefore follows each point by its colour.
TEST_F(OctreeTest, CommitDropsFlaggedPointsAndRearrangesAdditionalData)
{
    cloud.SetNodeFormatNumber(5);
    GtmEpMospt& leaf = NewLeaf(kAll);
    AddAndCommit(leaf, kFive);
    ASSERT_TRUE(leaf.CreateKeptData(0, 1)); // 4-byte values, one per point
    GtmEpMosptNodePointData& data = leaf.GetPointData();
    for (uint32_t p = 0; p < 5; ++p) {
        // The additional value repeats the point's own 16-bit value, 100 + i, so after the commit
        // each can be checked against the other wherever the point has gone.
        const uint32_t v = data.GetValues16()[p];
        GtmEpAdditionalRecord record;
        // The three lists run in parallel: channel 0, tag 2, and a pointer to the value. The
        // points added later get tag -1 instead.
        record.kept = {{0}, {2}, {&v}};
        ASSERT_TRUE(leaf.SetAdditionalRecord(p, &record));
    }
    // remove points 1 and 3 (by their original numbers), add two more
    ASSERT_TRUE(leaf.MarkPointRemoved(static_cast<uint32_t>(PositionOf(data.GetColours(), 1))));
    // Marking only sets a flag and moves nothing, so the colours still give the right position for
    // the second removal. The points leave the arrays at the commit.
    ASSERT_TRUE(leaf.MarkPointRemoved(static_cast<uint32_t>(PositionOf(data.GetColours(), 3))));
    const float more[2][3] = {{2, 6, 2}, {5, 5, 1}};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t i = 5 + k;
        const float normal[3] = {0, 1, 0};
        const uint8_t colour[4] = {static_cast<uint8_t>(i), 0, 0, 0};
        const uint8_t layer = 1;
        const uint16_t value = static_cast<uint16_t>(100 + i);
        const uint64_t id = 1000 + i;
        const uint32_t v = value;
        GtmEpAdditionalRecord record;
        record.kept = {{0}, {-1}, {&v}};
        // The record of a pending point goes into the same channel as those of committed points,
        // so the commit has to drop, append and reorder the channel in step with the points.
        ASSERT_TRUE(leaf.AddPoint(more[k], normal, colour, &layer, &value, nullptr, &id, &record));
    }
    ASSERT_TRUE(leaf.CommitEdits());
    ASSERT_TRUE(leaf.IsValid());
    EXPECT_EQ(leaf.GetTotalPointCount(), 5u);
    const GtmEpPointVector<uint64_t> ids = leaf.GetPendingData().GetPointIdentifiers();
    ASSERT_EQ(ids.size(), 5u);
    for (uint32_t i : {0u, 2u, 4u, 5u, 6u}) {
        SCOPED_TRACE(i);
        const size_t p = PositionOf(data.GetColours(), i);
        EXPECT_EQ(data.GetValues16()[p], 100 + i);
        EXPECT_EQ(ids[p], 1000u + i);
        const uint8_t* pKept = leaf.GetKeptDataPtr(0, static_cast<uint32_t>(p));
        ASSERT_NE(pKept, nullptr);
        uint32_t v = 0;
        std::memcpy(&v, pKept, 4);
        EXPECT_EQ(v, 100 + i);
        // Only the original points were given tag 2, so the two added ones are left out of this
        // check.
        if (i < 5) { EXPECT_EQ(leaf.GetKeptDataTag(0, static_cast<uint32_t>(p)), 2); }
    }
    // The search covers all colour bytes, not just byte 0. That works because byte 2 is three
    // times the number: the survivors have 0, 6 and 12 there, while the 3 of point 1 must have
    // gone with it.
    for (uint8_t c : {1, 3})
        EXPECT_EQ(std::count_if(data.GetColours().begin(), data.GetColours().end(), [c](uint8_t x) { return x == c; }),
                  0);
}

TEST_F(OctreeTest, SecondCommitFromFormatThreeKeepsOneLayerNumberPerPoint)
{
    // guards the release of merged pending layer numbers in every format: kept from format 3 on,
    // they would be merged a second time and the layer numbers would outnumber the points
    cloud.SetNodeFormatNumber(5);
    GtmEpMospt& leaf = NewLeaf(kAll);
    AddAndCommit(leaf, {{1, 1, 1}, {2, 2, 2}});
    AddAndCommit(leaf, {{6, 6, 6}}, 2);
    // Two committed numbers and one new one make 3. Had the first two stayed pending, the second
    // commit would have merged them again and given 5.
    EXPECT_EQ(leaf.GetPointData().GetLayerNumbers().size(), 3u);
    EXPECT_TRUE(leaf.GetPendingData().GetLayerNumbers(true).empty());
    EXPECT_TRUE(leaf.IsValid());
}

TEST_F(OctreeTest, EditEdgeCases)
{
    cloud.SetNodeFormatNumber(5);
    // Each row gets the fixture as an argument, because lambdas without captures still need its
    // cloud and helpers. An ASSERT inside a row leaves only that row, and the following rows still
    // run.
    struct Row {
        const char* name;
        std::function<void(OctreeTest&, GtmEpMospt&)> run;
    };
    // One complete point for a leaf with all attributes. The rows capture these by reference,
    // which is sound because they run before this test returns.
    const float p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
    const uint8_t c[4] = {1, 2, 3, 4}, l = 2;
    const uint16_t v = 9;
    const Row rows[] = {
        {"MarkPointRemoved beyond the flags fails and changes nothing",
         [](OctreeTest& t, GtmEpMospt& leaf) {
             t.AddAndCommit(leaf, kFive);
             HookCalls() = 0;
             // Five points have flags 0 to 4, so 5 is the first position out of range. It must be
             // reported once and must not lengthen the flag array.
             EXPECT_FALSE(leaf.MarkPointRemoved(5));
             EXPECT_EQ(HookCalls(), 1);
             EXPECT_EQ(leaf.GetRemovalFlags().GetFlags(), Bytes(5, 0));
         }},
        {"CommitEdits without flags or pending points changes nothing",
         [](OctreeTest& t, GtmEpMospt& leaf) {
             t.AddAndCommit(leaf, kFive);
             const GtmEpPointVector<float> before = leaf.GetPointData().GetCoordinates();
             EXPECT_TRUE(leaf.CommitEdits());
             EXPECT_EQ(leaf.GetPointData().GetCoordinates(), before);
         }},
        {"ReorderByLevel of an empty leaf zeroes the level table",
         [](OctreeTest&, GtmEpMospt& leaf) {
             EXPECT_TRUE(leaf.ReorderByLevel({}));
             uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
             leaf.GetLevelTable(table);
             EXPECT_TRUE(std::all_of(table, table + GTM_EP_LEVEL_TABLE_WORDS, [](uint32_t w) { return w == 0; }));
         }},
        {"ReorderByLevel with a source list of another length fails",
         [](OctreeTest& t, GtmEpMospt& leaf) {
             t.AddAndCommit(leaf, kFive);
             // The source list needs one entry per point; 2 entries for 5 points cannot describe a
             // permutation.
             EXPECT_FALSE(leaf.ReorderByLevel({0, 1}));
         }},
        {"AddPoint without an attribute the leaf has fails",
         [&](OctreeTest&, GtmEpMospt& leaf) {
             // The normal is missing while the leaf has normals. The check must come before
             // anything is appended, or the pending arrays would end up with different lengths.
             EXPECT_FALSE(leaf.AddPoint(p, nullptr, c, &l, &v, nullptr, nullptr, nullptr));
             EXPECT_TRUE(leaf.GetPendingData().GetCoordinates().empty());
         }},
        {"a pending layer number other than the uniform one clears it",
         [&](OctreeTest&, GtmEpMospt& leaf) {
             // The uniform number stands for the layer of all points in the leaf. Adding a point
             // of layer 2 keeps it; the later point of layer 3 makes it untrue, so it falls back
             // to -1.
             leaf.SetUniformLayerNumber(2);
             ASSERT_TRUE(leaf.AddPoint(p, n, c, &l, &v, nullptr, nullptr, nullptr));
             ASSERT_TRUE(leaf.CommitEdits());
             EXPECT_EQ(leaf.GetUniformLayerNumber(), 2);
             const uint8_t other = 3;
             ASSERT_TRUE(leaf.AddPoint(p, n, c, &other, &v, nullptr, nullptr, nullptr));
             ASSERT_TRUE(leaf.CommitEdits());
             EXPECT_EQ(leaf.GetUniformLayerNumber(), -1);
             EXPECT_TRUE(leaf.IsValid());
         }},
        {"SplitPending of a leaf with committed points fails",
         [&](OctreeTest& t, GtmEpMospt& leaf) {
             t.AddAndCommit(leaf, kFive);
             ASSERT_TRUE(leaf.AddPoint(p, n, c, &l, &v, nullptr, nullptr, nullptr));
             uint32_t leaves[8];
             // The rows share one cloud whose leaf list grows from row to row, so the count is
             // compared with the one just before the call. A refused split must not leave any of
             // its eight children behind.
             const size_t before = t.cloud.GetMosptCount();
             EXPECT_FALSE(leaf.SplitPending(leaves));
             EXPECT_EQ(t.cloud.GetMosptCount(), before);
         }},
        {"SplitEmpty of a leaf with pending points fails and makes no leaf",
         [&](OctreeTest& t, GtmEpMospt& leaf) {
             ASSERT_TRUE(leaf.AddPoint(p, n, c, &l, &v, nullptr, nullptr, nullptr));
             uint32_t leaves[8];
             const size_t before = t.cloud.GetMosptCount();
             EXPECT_FALSE(leaf.SplitEmpty(leaves));
             EXPECT_EQ(t.cloud.GetMosptCount(), before);
         }},
        {"TakePendingPoints leaves what AddPoint of each point leaves",
         [&](OctreeTest& t, GtmEpMospt& leaf) {
             // The reference to the row's leaf is used again after this second leaf is made, so
             // the cloud must not move existing leaves when its list grows.
             GtmEpMospt& added = t.NewLeaf(kAll);
             const uint64_t id = 77;
             ASSERT_TRUE(added.AddPoint(p, n, c, &l, &v, nullptr, &id, nullptr));
             // The second point swaps the two vectors, so its normal (1, 2, 3) is not of unit
             // length. Adding does not check this; IsValid does.
             ASSERT_TRUE(added.AddPoint(n, p, c, &l, &v, nullptr, nullptr, nullptr));
             // One identifier for two points is allowed, because the second point was added
             // without one. More identifiers than points are refused, as the next row shows.
             GtmEpPendingPoints points{
                 {1, 2, 3, 0, 0, 1}, {0, 0, 1, 1, 2, 3}, {1, 2, 3, 4, 1, 2, 3, 4}, {2, 2}, {9, 9}, {77}};
             ASSERT_TRUE(leaf.TakePendingPoints(points));
             GtmEpMosptNodeExPointData& a = leaf.GetPendingData();
             GtmEpMosptNodeExPointData& b = added.GetPendingData();
             EXPECT_EQ(a.GetCoordinates(), b.GetCoordinates());
             EXPECT_EQ(a.GetNormalVectors(), b.GetNormalVectors());
             EXPECT_EQ(a.GetColours(), b.GetColours());
             EXPECT_EQ(a.GetLayerNumbers(true), b.GetLayerNumbers(true));
             EXPECT_EQ(a.GetValues16(), b.GetValues16());
             EXPECT_EQ(a.GetPointIdentifiers(), b.GetPointIdentifiers());
             EXPECT_FALSE(leaf.TakePendingPoints(points)); // the leaf has pending points now
             EXPECT_EQ(a.GetCoordinates().size(), 6u);
         }},
        {"TakePendingPoints refuses arrays that do not fit the leaf and takes nothing",
         [&](OctreeTest&, GtmEpMospt& leaf) {
             // This set would be accepted, with no identifiers at all being allowed. Each fault
             // below is applied to a fresh copy, so a refusal can come only from that one change.
             const GtmEpPendingPoints fits{{1, 2, 3}, {0, 0, 1}, {1, 2, 3, 4}, {2}, {9}, {}};
             const std::function<void(GtmEpPendingPoints&)> faults[] = {
                 [](GtmEpPendingPoints& q) { q.coordinates.push_back(1); }, // not whole points
                 [](GtmEpPendingPoints& q) { q.normals.clear(); }, // an attribute the leaf has is missing
                 [](GtmEpPendingPoints& q) { q.colours.pop_back(); },
                 [](GtmEpPendingPoints& q) { q.layers.push_back(1); },
                 [](GtmEpPendingPoints& q) { q.values.clear(); },
                 [](GtmEpPendingPoints& q) {
                     q.ids = {1, 2};
                 }, // more identifiers than points
             };
             for (const auto& fault : faults) {
                 GtmEpPendingPoints points = fits;
                 fault(points);
                 EXPECT_FALSE(leaf.TakePendingPoints(points));
                 EXPECT_TRUE(leaf.GetPendingData().GetCoordinates().empty());
             }
         }},
        {"needsSplit once the pending points pass 10000",
         [&](OctreeTest&, GtmEpMospt& leaf) {
             // Starting from true shows that AddPoint writes the answer each time. The limit
             // itself is still fine: 10000 points give false and the next one gives true.
             bool bSplit = true;
             for (int i = 0; i < 10000; ++i) ASSERT_TRUE(leaf.AddPoint(p, n, c, &l, &v, &bSplit, nullptr, nullptr));
             EXPECT_FALSE(bSplit);
             ASSERT_TRUE(leaf.AddPoint(p, n, c, &l, &v, &bSplit, nullptr, nullptr));
             EXPECT_TRUE(bSplit);
         }},
        {"a failing additional record clears what it had set and adds no point",
         [&](OctreeTest&, GtmEpMospt& leaf) {
             ASSERT_TRUE(leaf.CreateKeptData(0, 1));
             const uint32_t x = 5;
             // The kept value is stored first, then the missing work channel makes the record
             // fail. The kept value must be taken back, or the next point added at position 0
             // would inherit it.
             GtmEpAdditionalRecord record;
             record.kept = {{0}, {1}, {&x}};
             record.work = {{3}, {-1}, {&x}}; // no work channel 3
             EXPECT_FALSE(leaf.AddPoint(p, n, c, &l, &v, nullptr, nullptr, &record));
             EXPECT_EQ(leaf.GetKeptDataPtr(0, 0), nullptr);
             EXPECT_TRUE(leaf.GetPendingData().GetCoordinates().empty());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpMospt& leaf = NewLeaf(kAll);
        row.run(*this, leaf);
    }
}

// The working box grows ahead of the leaf's own box and replaces it at the commit, so until then
// committed data and box still belong together.
TEST_F(OctreeTest, AddPointGrowBoxMakesTheWorkingBoxACubeAndCommitTakesIt)
{
    cloud.SetNodeFormatNumber(0);
    const float box[6] = {0, 0, 0, 2, 2, 2};
    GtmEpMospt& leaf = NewLeaf(GtmEpPointAttributes{}, box);
    bool bGrew = false;
    const float inside[3] = {1, 1, 1};
    ASSERT_TRUE(leaf.AddPointGrowBox(inside, nullptr, nullptr, nullptr, nullptr, nullptr, &bGrew));
    EXPECT_FALSE(bGrew);
    const float outside[3] = {6, 1, 1}; // x grows to [0, 6]: half extent 3 about the other centres
    ASSERT_TRUE(leaf.AddPointGrowBox(outside, nullptr, nullptr, nullptr, nullptr, nullptr, &bGrew));
    EXPECT_TRUE(bGrew);
    // The new x range [0, 6] has half extent 3. Y and z keep their centre 1 and get the same half
    // extent, which gives [-2, 4] for both and makes the box a cube again.
    const std::vector<float> expected = {0, -2, -2, 6, 4, 4};
    EXPECT_EQ(std::vector<float>(leaf.GetWorkingBox(), leaf.GetWorkingBox() + 6), expected);
    EXPECT_EQ(leaf.GetBox()[3], 2.0f);
    ASSERT_TRUE(leaf.CommitEdits());
    EXPECT_EQ(std::vector<float>(leaf.GetBox(), leaf.GetBox() + 6), expected);
    EXPECT_TRUE(leaf.IsValid());
    // Once points are committed the box may no longer grow, so the call fails even for a point
    // that lies inside it.
    EXPECT_FALSE(leaf.AddPointGrowBox(inside, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The octant number adds 4 for the upper half in x, 2 in y and 1 in z. A coordinate exactly on a
// centre plane counts as lower, so (4, 4, 4) goes to octant 0 and (4, 4, 4.5) to octant 1.
TEST_F(OctreeTest, SplitPendingSendsEveryPointToItsOctantWithCentrePlanesBelow)
{
    cloud.SetNodeFormatNumber(5);
    GtmEpMospt& leaf = NewLeaf(kAll);
    leaf.SetUniformLayerNumber(1);
    const std::vector<std::array<float, 3>> points = {{4, 4, 4}, {5, 1, 1}, {1, 5, 7}, {7, 7, 7}, {4, 4, 4.5f}};
    const int octants[] = {0, 4, 3, 7, 1};
    for (size_t i = 0; i < points.size(); ++i) {
        const float normal[3] = {1, 0, 0};
        const uint8_t colour[4] = {static_cast<uint8_t>(i), 0, 0, 0}, layer = 1;
        const uint16_t value = 0;
        const uint64_t id = 50 + i;
        ASSERT_TRUE(leaf.AddPoint(points[i].data(), normal, colour, &layer, &value, nullptr, &id, nullptr));
    }
    uint32_t leaves[8];
    ASSERT_TRUE(leaf.SplitPending(leaves));
    for (int o = 0; o < 8; ++o) {
        SCOPED_TRACE(o);
        // The leaves are returned in octant order, so the index o also tells which half of each
        // axis the child's box must cover: bit 4 the x range and bit 1 the z range.
        GtmEpMospt& child = *cloud.GetMospt(leaves[o]);
        EXPECT_EQ(child.GetUniformLayerNumber(), 1);
        EXPECT_EQ(child.GetBox()[0], (o & 4) ? 4.0f : 0.0f);
        EXPECT_EQ(child.GetBox()[5], (o & 1) ? 8.0f : 4.0f);
        const GtmEpPointVector<uint8_t>& colours = child.GetPendingData().GetColours();
        for (size_t i = 0; i < points.size(); ++i) {
            bool bHere = false;
            // Looks for the point in each child and not only in the expected one, so a point
            // copied into two octants fails as well as one that is lost.
            for (size_t k = 0; k < colours.size(); k += 4) bHere = bHere || colours[k] == i;
            EXPECT_EQ(bHere, octants[i] == o) << "point " << i;
        }
        EXPECT_EQ(child.GetPendingData().GetPointIdentifiers().size(), colours.size() / 4);
        // The split only hands over pending points. Each child has to be committed itself, and
        // even one without points must then be valid.
        ASSERT_TRUE(child.CommitEdits());
        EXPECT_TRUE(child.IsValid());
    }
}

// One hand-corrupted leaf per check; the base leaf is valid.
TEST_F(OctreeTest, IsValidRejectsEveryCorruption)
{
    cloud.SetNodeFormatNumber(5);
    using Spoil = std::function<void(GtmEpMospt&)>;
    // A damaged record that the reader refuses is caught there, before any check.
    bool refusedAtRead = false;
    // Passes the leaf through its own record with some bytes changed. The stored size is set to
    // the true length, so the reader cannot refuse the record merely for its size.
    const auto record = [this, &refusedAtRead](GtmEpMospt& leaf, const std::function<void(Bytes&)>& poke) {
        Bytes bytes;
        ASSERT_TRUE(leaf.WriteRecord(&bytes));
        poke(bytes);
        leaf.SetStoragePlace(0, bytes.size(), bytes.size());
        HookCalls() = 0;
        refusedAtRead = !leaf.OnReadFromBuffer(&bytes);
        if (refusedAtRead) { EXPECT_GT(HookCalls(), 0); }
    };
    // a cell index over the four points: indices, offsets (last + 1 = 4), three runs of floats
    const auto search = [](GtmEpMospt& leaf, std::vector<uint32_t> indices, size_t nOffsets, size_t nFloats) {
        // Every cell offset is 3, the last index of the four points. The counts are parameters so
        // that a row can get one of them wrong while the rest stays good.
        leaf.GetSearchData().GetPointIndicesForEdit() = std::move(indices);
        leaf.GetSearchData().GetCellOffsetsForEdit().assign(nOffsets, 3);
        leaf.GetSearchData().GetValuesForEdit().assign(nFloats, 0);
    };
    struct Row {
        const char* name;
        Spoil spoil;
    };
    // Byte 4 is the box's minimum y and byte 32 in the next row the working box's minimum z. Both
    // become 9, above the maximum of 8.
    const Row rows[] = {
        {"box min above max", [&](GtmEpMospt& l) { record(l, [](Bytes& b) { PokeF32(b, 4, 9); }); }},
        {"working box min above max", [&](GtmEpMospt& l) { record(l, [](Bytes& b) { PokeF32(b, 24 + 8, 9); }); }},
        {"a coordinate more", [](GtmEpMospt& l) { l.GetPointData().GetCoordinatesForEdit().push_back(1); }},
        {"a point outside the widened box", [](GtmEpMospt& l) { l.GetPointData().GetCoordinatesForEdit()[4] = 8.9f; }},
        {"a normal of length 1.1", [](GtmEpMospt& l) { l.GetPointData().GetNormalVectorsForEdit()[2] = 1.1f; }},
        {"colours of another count", [](GtmEpMospt& l) { l.GetPointData().GetColoursForEdit().pop_back(); }},
        {"layer numbers of another count",
         [](GtmEpMospt& l) { l.GetPointData().GetLayerNumbersForEdit().push_back(0); }},
        {"16-bit values of another count", [](GtmEpMospt& l) { l.GetPointData().GetValues16ForEdit().pop_back(); }},
        {"last level count not the point count",
         [&](GtmEpMospt& l) { record(l, [](Bytes& b) { PokeU32(b, 76 + 52, 6); }); }},
        {"flag without its array", [](GtmEpMospt& l) { l.GetPointData().GetNormalVectorsForEdit().clear(); }},
        {"kept additional data inconsistent",
         [](GtmEpMospt& l) {
             // The channel is first filled properly through the leaf and then lengthened directly
             // by one element, since the leaf's own methods keep flags and data in step.
             // GetChannel gives a const pointer, hence the cast.
             ASSERT_TRUE(l.CreateKeptData(0, 1));
             const uint32_t x = 1;
             GtmEpAdditionalRecord r;
             r.kept = {{0}, {-1}, {&x}};
             ASSERT_TRUE(l.SetAdditionalRecord(1, &r));
             auto* pData = l.GetKeptAdditionalData().GetDataForModify();
             // a channel whose flags and data disagree in length
             GtmEpAdditionalDataChannel* pChannel = const_cast<GtmEpAdditionalDataChannel*>(pData->GetChannel(0));
             pChannel->data.push_back(0);
         }},
        {"pending coordinates not whole points",
         [](GtmEpMospt& l) {
             l.GetPendingData().GetCoordinatesForEdit() = {1, 2};
         }},
        {"pending normal not of unit length",
         [](GtmEpMospt& l) {
             const float p[3] = {1, 1, 1}, n[3] = {0, 0, 2};
             const uint8_t c[4] = {}, layer = 0;
             const uint16_t v = 0;
             ASSERT_TRUE(l.AddPoint(p, n, c, &layer, &v, nullptr, nullptr, nullptr));
         }},
        {"pending point without its colour",
         [](GtmEpMospt& l) {
             const float p[3] = {1, 1, 1}, n[3] = {0, 0, 1};
             const uint8_t c[4] = {}, layer = 0;
             const uint16_t v = 0;
             // The point is added complete and its colour removed afterwards, because AddPoint
             // would refuse it without one.
             ASSERT_TRUE(l.AddPoint(p, n, c, &layer, &v, nullptr, nullptr, nullptr));
             l.GetPendingData().GetColoursForEdit().clear();
         }},
        {"search index naming a point twice",
         [&](GtmEpMospt& l) {
             // The list still has four entries in range, so neither a length check nor a range
             // check finds this; the repeated 1 means that point 2 is never reached.
             search(l, {0, 1, 1, 3}, 64, 21);
         }},
        {"search index beyond the points",
         [&](GtmEpMospt& l) {
             // The highest valid index is 3, one less than the point count.
             search(l, {0, 1, 2, 4}, 64, 21);
         }},
        {"search cell offsets of another count",
         [&](GtmEpMospt& l) {
             search(l, {0, 1, 2, 3}, 63, 21);
         }},
        {"search floats of another count",
         [&](GtmEpMospt& l) {
             search(l, {0, 1, 2, 3}, 64, 9);
         }},
        {"search floats falling in a run",
         [&](GtmEpMospt& l) {
             search(l, {0, 1, 2, 3}, 64, 21);
             // The counts are those of the valid base leaf, so only the order can be at fault:
             // entry 9 is -1 after a 0 at entry 8.
             l.GetSearchData().GetValuesForEdit()[9] = -1;
         }},
    };
    {
        GtmEpMospt& base = NewLeaf(kAll);
        AddAndCommit(base, {{1, 1, 1}, {7, 7, 7}, {1, 7, 1}, {3, 3, 3}});
        // The base leaf uses the same counts as the rows and its indices in mixed order, which is
        // valid as long as each point appears once. Without this check a row could fail for a
        // reason other than its own damage.
        search(base, {3, 1, 2, 0}, 64, 21);
        HookCalls() = 0;
        EXPECT_TRUE(base.IsValid());
        EXPECT_EQ(HookCalls(), 0);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpMospt& leaf = NewLeaf(kAll);
        AddAndCommit(leaf, {{1, 1, 1}, {7, 7, 7}, {1, 7, 1}, {3, 3, 3}});
        refusedAtRead = false;
        row.spoil(leaf);
        // The damaged record was never taken over, so the leaf is still good and IsValid would
        // rightly return true.
        if (refusedAtRead) continue;
        // Damaging the leaf may already have called the hook, so the count restarts here and shows
        // only what IsValid reports.
        HookCalls() = 0;
        EXPECT_FALSE(leaf.IsValid());
        EXPECT_GT(HookCalls(), 0);
    }
    // a box that is not a cube only calls the hook
    const float flat[6] = {0, 0, 0, 8, 8, 2};
    // The z side is 2 against 8 for x and y. The leaf has no points and no attributes, so the
    // single report can come only from the shape of the box, which is noted without making the
    // leaf invalid.
    GtmEpMospt& leaf = NewLeaf(GtmEpPointAttributes{}, flat);
    HookCalls() = 0;
    EXPECT_TRUE(leaf.IsValid());
    EXPECT_EQ(HookCalls(), 1);
}

} // namespace
