// Octree nodes: the archive form against a stream laid by hand, truncated at every offset and
// with lying counts, flags and indexes; the links of a node list read from a file; splitting a
// leaf into eight children, samples built from children and the node's checks.
#include "fixtures/archive_memory.h"
#include "fixtures/pointoctree.h"

#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"

#include <cmath>
#include <functional>
#include <optional>

using namespace gtl;
using namespace octreetest;

namespace {

// Half the diagonal of a cube of half size h is h * sqrt(3): the node of half size 2 has the
// radius 3.4641, the root of the cube [0, 8]^3 has 4 * kRoot3 = 6.9282.
const float kRoot3 = std::sqrt(3.0f);

// The fields of a node's archive form, laid as the archive stores them without compact coding
// (u32 as 4 bytes, i64 as 8, floats raw; little-endian).
struct NodeStream {
    // The defaults describe a good node with a one-point leaf at (1, 2, 3) in the box [0, 4]^3.
    // Tests change single fields, so a refusal can be traced to the field that was changed.
    uint32_t hasLeaf = 1;
    int64_t flagCount = 1;
    std::vector<float> coordinates = {1, 2, 3};
    std::optional<int64_t> coordinateCount; // a lying count when set
    std::vector<float> normals = {0, 0, 1};
    std::vector<uint8_t> colours = {10, 20, 30, 40};
    std::optional<int64_t> colourCount;
    // Goes into the seventh level pair. The counts run up through the levels, so the last one has
    // to equal the number of points, here 1.
    uint32_t lastLevelCount = 1;
    uint32_t hasNormals = 1, hasColours = 1;
    // Node indexes are laid as 64-bit values, and "no node" is the 32-bit 0xFFFFFFFF. A stored -1
    // is therefore a different value, and the reader refuses it.
    int64_t parent = 0xFFFFFFFF, firstChild = 0xFFFFFFFF;
    uint32_t hasSample = 0;
    std::vector<float> sample;

    // The leaf's section is laid for a nonzero hasLeaf, so the value 2 still gets a complete leaf
    // behind it and the flag itself is the one thing wrong. The order of the calls is the format:
    // moving one shifts everything after it.
    Bytes Lay() const
    {
        Le b;
        b.u32(hasLeaf);
        if (hasLeaf != 0) {
            // Of the removal flags the stream has just their count. No flag bytes follow it, and
            // the reader makes the flags itself.
            b.f32s({0, 0, 0, 4, 4, 4}).i64(flagCount);
            // A count that lies changes this number alone. The floats actually laid stay as they
            // are, so the reader meets a claim the stream does not bear out.
            b.i64(coordinateCount.value_or(static_cast<int64_t>(coordinates.size())));
            for (float f : coordinates) b.f32(f);
            b.i64(static_cast<int64_t>(normals.size()));
            for (float f : normals) b.f32(f);
            b.i64(colourCount.value_or(static_cast<int64_t>(colours.size())));
            for (uint8_t c : colours) b.u8(c);
            // Seven pairs of distance and count, the distance halving from level to level: 3.4641,
            // 1.7321, 0.8660 and so on to 0.0541 at l = 6.
            for (int l = 0; l < 7; ++l) b.f32(2 * kRoot3 / static_cast<float>(1 << l)).u32(l == 6 ? lastLevelCount : 1);
            b.i64(0).i64(0); // additional data: element count, no channels
            b.u32(hasNormals).u32(hasColours);
        }
        // Centre (2, 2, 2), half size 2 and one radius. The extended radius has no place in the
        // stream.
        b.f32s({2, 2, 2, 2, 2 * kRoot3}).i64(parent).i64(firstChild).u32(hasSample);
        b.i64(static_cast<int64_t>(sample.size()));
        for (float f : sample) b.f32(f);
        b.i64(0).i64(0);
        const uint32_t n = static_cast<uint32_t>(sample.size() / 3);
        // The sample's own level table. Without sample points its distances and counts are zero;
        // the two points {1, 1, 1, 3, 3, 3} give n = 2 and seven pairs of (1.0, 2).
        for (int l = 0; l < 7; ++l) b.f32(n != 0 ? 1.0f : 0.0f).u32(n);
        return b.get();
    }
};

// Reads a node from the bytes into a fresh node of a cloud kept in the archive.
void ReadNode(const Bytes& bytes, GtmPointCloud& cloud)
{
    // The node belongs to the cloud and is its first, so callers find it again as node 0 after
    // this function has returned. If the read throws, the exception passes through to the caller.
    GtmEpMosptNode& node = *cloud.GetNode(GtmEpMosptNode::CreateEmptyNode(&cloud, 0, 0));
    archivetest::Loaded(bytes, [&](GtmArchive& ar) {
        ar >> node;
        return 0;
    });
}

// Checks both directions against the same bytes: the values read from the hand-laid stream, then
// the stream written from the node. A mistake made alike in reading and writing would still show
// against the hand-laid form.
TEST(OctreeArchiveTest, NodeWithLeafMatchesTheStreamLaidByHand)
{
    const Bytes bytes = NodeStream().Lay();
    GtmPointCloud cloud;
    ReadNode(bytes, cloud);
    GtmEpMosptNode& node = *cloud.GetNode(0);
    GtmEpMospt* pLeaf = node.GetMospt();
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_EQ(pLeaf->GetBox()[3], 4.0f);
    // The stream holds the box once; the working box starts out equal to it.
    EXPECT_EQ(pLeaf->GetWorkingBox()[3], 4.0f);
    EXPECT_EQ(pLeaf->GetPointData().GetCoordinates(), (GtmEpPointVector<float>{1, 2, 3}));
    EXPECT_EQ(pLeaf->GetPointData().GetColours(), (GtmEpPointVector<uint8_t>{10, 20, 30, 40}));
    // One zero flag, made from the flag count of 1.
    EXPECT_EQ(pLeaf->GetRemovalFlags().GetFlags(), Bytes(1, 0));
    EXPECT_EQ(pLeaf->GetTotalPointCount(), 1u);
    EXPECT_TRUE(pLeaf->GetAttributes().bNormals);
    // The stream has has-normals and has-colours words but nothing for layers, so this attribute
    // stays off after reading.
    EXPECT_FALSE(pLeaf->GetAttributes().bLayers);
    EXPECT_EQ(node.GetHalfSize(), 2.0f);
    // Reading sets the extended radius from the single radius stored.
    EXPECT_EQ(node.GetExtendedRadius(), node.GetRadius());
    EXPECT_EQ(node.GetParentIndex(), GTM_EP_NO_NODE);
    EXPECT_TRUE(node.IsValid());
    const Bytes written = archivetest::Stored([&](GtmArchive& ar) { ar << node; });
    EXPECT_EQ(written, bytes);
}

TEST(OctreeArchiveTest, TruncationAtEveryOffsetIsRefused)
{
    // The second stream takes the other branches: no leaf, a first child and a sample of two
    // points. With the default stream it covers the leaf section as well as a filled sample.
    NodeStream inner;
    inner.hasLeaf = 0;
    inner.firstChild = 1;
    inner.hasSample = 1;
    inner.sample = {1, 1, 1, 3, 3, 3};
    for (const Bytes& bytes : {NodeStream().Lay(), inner.Lay()}) {
        {
            GtmPointCloud whole;
            // The complete stream has to be readable first. Otherwise the throws below could come
            // from a bad stream instead of from its missing end.
            ASSERT_NO_THROW(ReadNode(bytes, whole));
        }
        // n stops one short of the full size, so the longest prefix lacks a single byte and the
        // shortest is empty.
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(n);
            GtmPointCloud cloud;
            EXPECT_THROW(ReadNode(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)), cloud),
                         GtmArchiveException);
        }
    }
}

TEST(OctreeArchiveTest, LyingCountsFlagsAndIndexesAreRefused)
{
    struct Row {
        const char* name;
        // Applied to a fresh default stream just before it is laid, so lies do not add up from row
        // to row.
        std::function<void(NodeStream&)> lie;
        // The cause tells the kinds of refusal apart: generic for values that contradict each
        // other, end of file for a count the stream cannot fill, bad index for a parent or child
        // outside the 32-bit range.
        int32_t cause;
    };
    const Row rows[] = {
        {"has-leaf 2", [](NodeStream& s) { s.hasLeaf = 2; }, GTM_ARCHIVE_GENERIC},
        {"more removal flags than points", [](NodeStream& s) { s.flagCount = 1000000000000; }, GTM_ARCHIVE_GENERIC},
        {"negative removal flag count", [](NodeStream& s) { s.flagCount = -1; }, GTM_ARCHIVE_GENERIC},
        {"coordinates not whole points", [](NodeStream& s) { s.coordinates.push_back(4); }, GTM_ARCHIVE_GENERIC},
        {"coordinate count beyond the stream", [](NodeStream& s) { s.coordinateCount = int64_t{1} << 40; },
         GTM_ARCHIVE_END_OF_FILE},
        {"negative colour count", [](NodeStream& s) { s.colourCount = -4; }, GTM_ARCHIVE_GENERIC},
        {"normals of another count", [](NodeStream& s) { s.normals = {0, 0, 1, 0, 0, 1}; }, GTM_ARCHIVE_GENERIC},
        {"colours of another count", [](NodeStream& s) { s.colours.pop_back(); }, GTM_ARCHIVE_GENERIC},
        {"last level count not the point count", [](NodeStream& s) { s.lastLevelCount = 2; }, GTM_ARCHIVE_GENERIC},
        {"has-normals 3", [](NodeStream& s) { s.hasNormals = 3; }, GTM_ARCHIVE_GENERIC},
        {"parent index -1", [](NodeStream& s) { s.parent = -1; }, GTM_ARCHIVE_BAD_INDEX},
        {"first child beyond 32 bits", [](NodeStream& s) { s.firstChild = int64_t{1} << 33; }, GTM_ARCHIVE_BAD_INDEX},
        {"has-sample 2", [](NodeStream& s) { s.hasSample = 2; }, GTM_ARCHIVE_GENERIC},
        {"a sample beside a leaf", [](NodeStream& s) { s.hasSample = 1; }, GTM_ARCHIVE_GENERIC},
        {"sample points without has-sample",
         [](NodeStream& s) {
             // The leaf has to go as well, or the row would break the rule against a sample beside
             // a leaf instead of the one it names.
             s.hasLeaf = 0;
             s.sample = {1, 1, 1};
         },
         GTM_ARCHIVE_GENERIC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NodeStream s;
        row.lie(s);
        GtmPointCloud cloud;
        // Caught by hand because the cause has to be compared, which EXPECT_THROW does not do. A
        // read that succeeds reaches ADD_FAILURE.
        try {
            ReadNode(s.Lay(), cloud);
            ADD_FAILURE() << "read";
        } catch (const GtmArchiveException& e) {
            EXPECT_EQ(e.GetCause(), row.cause);
        }
    }
}

// ---- octrees in a cloud kept in its out-of-core file ----

const GtmEpPointAttributes kAll{true, true, true, true};

// Points in octants 0, 3 and 7 of the cube [0, 8]^3 (identifiers 1000 + i).
const std::vector<std::array<float, 3>> kSpread
    = {{1, 1, 1}, {2, 3, 1}, {1, 6, 7}, {3, 5, 6}, {7, 7, 7}, {6, 5, 7}, {5, 6, 5}};

// A root over a leaf in a cloud of node format 5, split into eight children, each committed
// (the leaves of octants 0 and 7 then given uniform layer numbers), the root's sample built.
void BuildSplitRoot(GtmPointCloud& cloud, int32_t uniform0 = -1, int32_t uniform7 = -1)
{
    // Format and attributes are set before the first node is made. Note that a failed ASSERT in
    // this helper leaves the helper alone; the calling test goes on with a half-built cloud.
    cloud.SetNodeFormatNumber(5);
    cloud.SetAttributeFlags(true, true, true, true);
    const float box[6] = {0, 0, 0, 8, 8, 8};
    GtmEpMosptNode* pRoot = GtmEpMosptNode::CreateNodeWithNewMospt(&cloud, GTM_EP_NO_NODE, kAll, box, 0, 0);
    ASSERT_EQ(pRoot, cloud.GetNode(0));
    for (size_t i = 0; i < kSpread.size(); ++i) {
        const float normal[3] = {0, 1, 0};
        // The index i goes into the first colour byte, the 16-bit value and the identifier, so a
        // point can be told from the others. The layer number is 1 for all seven.
        const uint8_t colour[4] = {static_cast<uint8_t>(i), 0, 0, 0}, layer = 1;
        const uint16_t value = static_cast<uint16_t>(i);
        const uint64_t id = 1000 + i;
        // Starts as true so that the check below proves the call wrote false. Seven points do not
        // ask for a split, which is why Split is called explicitly afterwards.
        bool bSplit = true;
        ASSERT_TRUE(pRoot->AddPointForBuild(kSpread[i].data(), normal, colour, &layer, &value, &bSplit, &id));
        EXPECT_FALSE(bSplit);
    }
    uint32_t children[8];
    ASSERT_TRUE(pRoot->Split(0, children));
    GtmEpMosptNode* kids[8];
    for (int c = 0; c < 8; ++c) {
        // The root is node 0, so its children take the next eight places, 1 to 8, empty octants
        // included.
        EXPECT_EQ(children[c], static_cast<uint32_t>(1 + c));
        kids[c] = cloud.GetNode(children[c]);
        ASSERT_TRUE(kids[c]->Commit());
    }
    // Set after the commit and before the sample is built, because the sample takes its layer
    // numbers from the children at that moment.
    kids[0]->GetMospt()->SetUniformLayerNumber(uniform0);
    kids[7]->GetMospt()->SetUniformLayerNumber(uniform7);
    ASSERT_TRUE(pRoot->BuildSampleFromChildren(false, kids, true, true, true, true));
}

using OctreeNodeTest = OctreeTest;

TEST_F(OctreeNodeTest, SplitMakesEightConsecutiveChildrenAndReleasesTheLeaf)
{
    BuildSplitRoot(cloud);
    GtmEpMosptNode& root = *cloud.GetNode(0);
    EXPECT_EQ(root.GetMospt(), nullptr);
    // The list keeps an empty place for leaf 0 instead of closing the gap.
    EXPECT_EQ(cloud.GetMospt(0), nullptr); // the root's leaf left the list
    EXPECT_EQ(root.GetFirstChildIndex(), 1u);
    // From kSpread: two points in octant 0, two in octant 3 and three in octant 7, seven together.
    const size_t expected[8] = {2, 0, 0, 2, 0, 0, 0, 3};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        GtmEpMosptNode& child = *cloud.GetNode(1 + c);
        EXPECT_EQ(child.GetParentIndex(), 0u);
        EXPECT_EQ(child.GetHalfSize(), 2.0f);
        // Bit 4 of the child number chooses the x half: children 0 to 3 are centred at x = 2,
        // children 4 to 7 at x = 6.
        EXPECT_EQ(child.GetCentre()[0], (c & 4) ? 6.0f : 2.0f);
        EXPECT_FLOAT_EQ(child.GetRadius(), 2 * kRoot3);
        EXPECT_EQ(child.GetTotalPointCount(), expected[c]);
        EXPECT_TRUE(child.IsValid());
    }
    EXPECT_NO_THROW(cloud.CheckOctreeLinks());
    EXPECT_TRUE(root.IsValid());
    // every point of levels 1 to 6 of the children is in the root's sample, in level order
    EXPECT_TRUE(root.HasSample());
    EXPECT_EQ(root.GetSample().GetCoordinates().size(), 3 * kSpread.size());
    // The table is seven pairs of distance and running count, so the odd words are counts:
    // table[1] belongs to level 1 and table[13] to level 7, where the total stands.
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    root.GetLevelTable(table);
    EXPECT_EQ(table[13], kSpread.size());
    EXPECT_EQ(table[1], 1u);
}

TEST_F(OctreeNodeTest, SampleCarriesTheUniformLayerNumbersOfTheChildren)
{
    BuildSplitRoot(cloud, 3, 5);
    GtmEpMosptNode& root = *cloud.GetNode(0);
    const GtmEpPointVector<float>& coordinates = root.GetSample().GetCoordinates();
    // The argument true asks for the numbers at their own length, so the size check below sees
    // what the sample really holds.
    const GtmEpPointVector<uint8_t>& layers = root.GetSample().GetLayerNumbers(true);
    ASSERT_EQ(layers.size(), kSpread.size());
    for (size_t p = 0; p < layers.size(); ++p) {
        SCOPED_TRACE(p);
        // The octant is worked out from the coordinates, as the sample is ordered by level and not
        // by child. (2, 3, 1) is low on the three axes and expects 3, (7, 7, 7) expects 5, and (1,
        // 6, 7) is mixed and keeps the layer 1 it was added with.
        const bool bLow = coordinates[3 * p] <= 4 && coordinates[3 * p + 1] <= 4 && coordinates[3 * p + 2] <= 4;
        const bool bHigh = coordinates[3 * p] > 4 && coordinates[3 * p + 1] > 4 && coordinates[3 * p + 2] > 4;
        EXPECT_EQ(layers[p], bLow ? 3 : (bHigh ? 5 : 1));
    }
}

TEST_F(OctreeNodeTest, SampleTakesTheLevelsOneToSixOfEachChild)
{
    cloud.SetNodeFormatNumber(4);
    const float box[6] = {0, 0, 0, 8, 8, 8};
    GtmEpMosptNode* pRoot
        = GtmEpMosptNode::CreateNodeWithNewMospt(&cloud, GTM_EP_NO_NODE, GtmEpPointAttributes{}, box, 0, 0);
    // nine equal points in octant 7 (their leaf's levels: 1 to 6 one each, level 7 three), one in 0
    const float same[3] = {7, 7, 7}, other[3] = {1, 1, 1};
    // Equal points are not merged: all nine are kept and fill the levels one after the other.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(pRoot->AddPointForBuild(same, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(pRoot->AddPointForBuild(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    uint32_t children[8];
    ASSERT_TRUE(pRoot->Split(0, children));
    GtmEpMosptNode* kids[8];
    for (int c = 0; c < 8; ++c) {
        kids[c] = cloud.GetNode(children[c]);
        ASSERT_TRUE(kids[c]->Commit());
    }
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    kids[7]->GetLevelTable(table);
    // Word 11 is the running count through level 6, word 13 through level 7: six points, then the
    // three of the last level, 9.
    EXPECT_EQ(table[11], 6u);
    EXPECT_EQ(table[13], 9u);
    ASSERT_TRUE(pRoot->BuildSampleFromChildren(false, kids, false, false, false, false));
    // Six points from child 7 and one from child 0. The three on the last level of child 7 stay in
    // the child and are left out of the sample.
    EXPECT_EQ(pRoot->GetSample().GetCoordinates().size(), 3u * 7);
    pRoot->GetLevelTable(table);
    EXPECT_EQ(table[13], 7u);
    EXPECT_TRUE(pRoot->IsValid());
    // a missing child fails the build
    kids[3] = nullptr;
    // Child 3 has no points, yet its pointer is still required.
    EXPECT_FALSE(pRoot->BuildSampleFromChildren(false, kids, false, false, false, false));
}

TEST_F(OctreeNodeTest, InnerNodeRoundTripsThroughTheArchive)
{
    BuildSplitRoot(cloud);
    GtmEpMosptNode& root = *cloud.GetNode(0);
    const Bytes bytes = archivetest::Stored([&](GtmArchive& ar) { ar << root << *cloud.GetNode(1); });
    GtmPointCloud other;
    // A node's archive form does not contain the cloud's box, so the second cloud is given it
    // separately.
    other.SetBox(cloud.GetBox());
    // The reference a is held while the second node is made, so adding a node to a cloud must not
    // move the existing ones.
    GtmEpMosptNode& a = *other.GetNode(GtmEpMosptNode::CreateEmptyNode(&other, 0, 0));
    GtmEpMosptNode& b = *other.GetNode(GtmEpMosptNode::CreateEmptyNode(&other, 0, 0));
    archivetest::Loaded(bytes, [&](GtmArchive& ar) {
        ar >> a >> b;
        return 0;
    });
    EXPECT_TRUE(a.IsEqual(root));
    EXPECT_EQ(a.GetSample().GetCoordinates(), root.GetSample().GetCoordinates());
    // a leaf's layer numbers and 16-bit values have no archive form
    EXPECT_EQ(b.GetMospt()->GetPointData().GetCoordinates(),
              cloud.GetNode(1)->GetMospt()->GetPointData().GetCoordinates());
    EXPECT_EQ(b.GetMospt()->GetTotalPointCount(), 2u);
    EXPECT_TRUE(b.GetMospt()->IsValid());
}

TEST_F(OctreeNodeTest, NodeWithoutLeaf)
{
    BuildSplitRoot(cloud);
    GtmEpMosptNode& root = *cloud.GetNode(0);
    float box[6];
    root.GetBox(box);
    // Without a leaf the box comes from centre and radius, 4 - 6.9282 = -2.9282 up to 10.9282, and
    // is wider than the cube [0, 8]^3.
    EXPECT_FLOAT_EQ(box[0], 4 - 4 * kRoot3);
    EXPECT_FLOAT_EQ(box[5], 4 + 4 * kRoot3);
    // Sample points are copies of the children's points and are not counted again.
    EXPECT_EQ(root.GetTotalPointCount(), 0u);
    HookCalls() = 0;
    // With no leaf there is nothing to remove or create, which counts as success and leaves the
    // failure hook alone. Marking a point as removed, below, is a failure and does call it.
    EXPECT_TRUE(root.RemoveKeptData(0));
    EXPECT_TRUE(root.CreateKeptData(0, 1));
    EXPECT_EQ(HookCalls(), 0);
    EXPECT_EQ(root.GetKeptDataTag(0, 0), -1);
    EXPECT_EQ(root.GetCoordinates(), nullptr);
    EXPECT_FALSE(root.MarkPointRemoved(0));
    EXPECT_GT(HookCalls(), 0);
    // Starts with a stale byte, so the size check also proves that encoding replaces the old
    // content.
    Bytes out = {1};
    EXPECT_TRUE(root.EncodeQuantisedPoints(out));
    // A header of 24 bytes and 8 bytes for each of the 7 sample points: 80.
    EXPECT_EQ(out.size(), 24 + 8 * kSpread.size());
    EXPECT_TRUE(cloud.GetNode(1)->EncodeQuantisedPoints(out));
    EXPECT_TRUE(out.empty()); // a leaf is encoded on its own
}

TEST_F(OctreeNodeTest, AddPointGrowsTheExtendedRadiusAndCommitTakesIt)
{
    cloud.SetNodeFormatNumber(5);
    const float box[6] = {0, 0, 0, 2, 2, 2};
    GtmEpMosptNode& node
        = *GtmEpMosptNode::CreateNodeWithNewMospt(&cloud, GTM_EP_NO_NODE, GtmEpPointAttributes{}, box, 0, 0);
    bool bGrew = false;
    // Distances are taken from the centre (1, 1, 1): the first point is 0.5 away, inside the
    // radius 1.7321, the second is 4 away and pushes the extended radius to 4.
    const float near[3] = {1, 1, 1.5f}, far[3] = {1, 1, 5};
    ASSERT_TRUE(node.AddPoint(near, nullptr, nullptr, nullptr, nullptr, nullptr, &bGrew));
    EXPECT_FALSE(bGrew);
    EXPECT_FLOAT_EQ(node.GetExtendedRadius(), kRoot3);
    ASSERT_TRUE(node.AddPoint(far, nullptr, nullptr, nullptr, nullptr, nullptr, &bGrew));
    EXPECT_TRUE(bGrew);
    EXPECT_FLOAT_EQ(node.GetExtendedRadius(), 4);
    ASSERT_TRUE(node.Commit());
    // Until the commit the growth shows in the extended radius; the commit brings the radius up to
    // it.
    EXPECT_FLOAT_EQ(node.GetRadius(), 4);
    EXPECT_EQ(node.GetTotalPointCount(), 2u);
    EXPECT_TRUE(node.IsValid());
}

TEST_F(OctreeNodeTest, IsValidRejectsEveryCorruptedNode)
{
    // The pokes use byte offsets in the node's record: leaf index 0, centre 4, half size 16,
    // radius 20, extended radius 24, parent 28, first child 32, has-sample 36, level table 68. The
    // last count of the table is word 13, hence 68 + 52.
    struct Row {
        const char* name;
        int node;
        std::function<void(Bytes&)> poke;
    };
    const Row rows[] = {
        {"negative half size", 1, [](Bytes& b) { PokeF32(b, 16, -1); }},
        {"negative radius", 1,
         [](Bytes& b) {
             // Both radii are lowered together, so the extended one is not below the other and the
             // negative value itself has to be noticed.
             PokeF32(b, 20, -1);
             PokeF32(b, 24, -1);
         }},
        {"extended radius below the radius", 1, [](Bytes& b) { PokeF32(b, 24, FloatAt(b, 20) - 0.01f); }},
        {"a child with its first child below 9", 2, [](Bytes& b) { PokeU32(b, 32, 3); }},
        {"a root whose children do not start at 1", 0, [](Bytes& b) { PokeU32(b, 32, 2); }},
        {"a sample block without has-sample", 0, [](Bytes& b) { PokeU32(b, 36, 0); }},
        {"a leaf and a sample", 1, [](Bytes& b) { PokeU32(b, 36, 1); }},
        {"sample level table not its point count", 0, [](Bytes& b) { PokeU32(b, 68 + 52, 9); }},
        {"a leaf that is not valid", 8, [](Bytes& b) { PokeU32(b, 0, 0); }}, // the root's released leaf
    };
    {
        BuildSplitRoot(cloud);
        // The nine untouched nodes must pass, or a rejection further down would say nothing about
        // the poked bytes.
        for (int n = 0; n < 9; ++n) EXPECT_TRUE(cloud.GetNode(n)->IsValid()) << n;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmPointCloud fresh;
        fresh.SetStorageMode(1);
        fresh.SetBox(cloud.GetBox());
        BuildSplitRoot(fresh);
        GtmEpMosptNode& node = *fresh.GetNode(row.node);
        Bytes bytes;
        ASSERT_TRUE(node.WriteRecord(&bytes));
        row.poke(bytes);
        node.SetStoragePlace(0, bytes.size(), bytes.size());
        HookCalls() = 0;
        if (!node.OnReadFromBuffer(&bytes)) { // a damaged record the reader refuses is caught there
            EXPECT_GT(HookCalls(), 0);
            continue;
        }
        // Cleared again so that the count checked below comes from IsValid and not from the read.
        HookCalls() = 0;
        EXPECT_FALSE(node.IsValid());
        EXPECT_GT(HookCalls(), 0);
    }
    // The samples are measured against the cloud's bounding box (the root's centre +- its radius),
    // which grows with inserted and moved points, not against the cube the cloud was built in.
    const float small[6] = {0, 0, 0, 4, 4, 4};
    cloud.SetBox(small);
    EXPECT_TRUE(cloud.GetNode(0)->IsValid());
    // sample points outside the bounding box widened by a tenth: a root radius of 0.5
    GtmEpMosptNode& root = *cloud.GetNode(0);
    Bytes bytes;
    ASSERT_TRUE(root.WriteRecord(&bytes));
    // With the centre at 4 the bounding box shrinks to 3.5 to 4.5, far from sample points such as
    // (1, 1, 1). The extended radius follows so that it does not fall below the radius.
    PokeF32(bytes, 20, 0.5f); // radius
    PokeF32(bytes, 24, 0.5f); // extended radius
    root.SetStoragePlace(0, bytes.size(), bytes.size());
    if (root.OnReadFromBuffer(&bytes)) { // else the reader refused the record already
        ASSERT_EQ(root.GetRadius(), 0.5f);
        EXPECT_FALSE(root.IsValid());
    }
}

// Node lists read from records: every broken link is refused with the archive exception.
TEST_F(OctreeNodeTest, OctreeLinksFromRecordsAreChecked)
{
    // One node's links: leaf -1 means no leaf, X as parent or first child means no node.
    struct Link {
        int32_t leaf;
        uint32_t parent;
        uint32_t firstChild;
    };
    const uint32_t X = GTM_EP_NO_NODE;
    // Starts from the good tree, node 0 over nodes 1 to 8 with node c + 1 holding leaf c, and lets
    // the row change it in place.
    const auto tree = [X](std::function<void(std::vector<Link>&)> change) {
        std::vector<Link> links = {{-1, X, 1}};
        for (int c = 0; c < 8; ++c) links.push_back({c, 0, X});
        change(links);
        return links;
    };
    struct Row {
        const char* name;
        std::vector<Link> links;
        bool bValid;
    };
    const Row rows[] = {
        {"a root and eight children", tree([](auto&) {}), true},
        {"a child list back to the root (cycle)", tree([](auto& l) {
             // Node 3 gives up its leaf before it gets children, so the row does not also break
             // the rule against having both. Its children would be nodes 0 to 7, the root among
             // them.
             l[3].leaf = -1;
             l[3].firstChild = 0;
         }),
         false},
        {"a child list back to its own level", tree([](auto& l) {
             l[1].leaf = -1;
             l[1].firstChild = 1;
         }),
         false},
        {"children beyond the table", tree([](auto& l) { l[0].firstChild = 5; }), false},
        {"a leaf beyond the list", tree([](auto& l) { l[4].leaf = 20; }), false},
        {"a leaf held twice", tree([](auto& l) { l[4].leaf = 2; }), false},
        {"a node that no one reaches", tree([X](auto& l) {
             // The new node 9 names the root as its parent, but the root's children end at node 8.
             l.push_back({-1, 0, X});
         }),
         false},
        {"a root with a parent", tree([](auto& l) { l[0].parent = 3; }), false},
        {"a child whose parent is another node", tree([](auto& l) { l[5].parent = 2; }), false},
        {"a node with a leaf and children", tree([](auto& l) {
             // Leaf 7 moves from node 8 to the root, so it is still held once and the leaf beside
             // children is what is wrong.
             l[0].leaf = 7;
             l[8].leaf = -1;
         }),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmPointCloud c;
        c.SetStorageMode(1);
        c.SetNodeFormatNumber(5);
        const float box[6] = {0, 0, 0, 8, 8, 8};
        // The eight leaves exist before the nodes are read, so leaf numbers 0 to 7 are real and 20
        // is beyond the list.
        for (int i = 0; i < 8; ++i) GtmEpMospt::CreateMospt(&c, GtmEpPointAttributes{}, box, 0, 0);
        for (const Link& link : row.links) {
            GtmEpMosptNode& node = *c.GetNode(GtmEpMosptNode::CreateEmptyNode(&c, 0, 0));
            // The node's record laid by hand. The nodes share one centre and radius, and the good
            // tree passes with them, so the link check does not depend on where nodes lie.
            Le b;
            b.i32(link.leaf).f32s({4, 4, 4, 4, 6.9282f, 6.9282f}).u32(link.parent).u32(link.firstChild).u32(0);
            b.u64(0).u64(0).u64(0).u32(0);
            for (int w = 0; w < 14; ++w) b.u32(0);
            b.i32(-1);
            const Bytes bytes = b.get();
            node.SetStoragePlace(0, bytes.size(), bytes.size());
            // A single record reads well even with a broken link. The fault shows once the whole
            // list is there and CheckOctreeLinks follows it.
            ASSERT_TRUE(node.OnReadFromBuffer(&bytes));
        }
        if (row.bValid) {
            EXPECT_NO_THROW(c.CheckOctreeLinks());
        } else {
            try {
                c.CheckOctreeLinks();
                ADD_FAILURE() << "accepted";
            } catch (const GtmArchiveException& e) {
                EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_BAD_INDEX);
            }
        }
    }
}

} // namespace
