// The multi-section mesh: mesh-file bodies written by the independent fixture writer read and
// written back byte for byte, hostile bodies refused, the section tree, ranges, box nodes,
// counts, copying and equality.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmultisection.h"

#include "fixtures/meshfilefixtures.h"
#include "fixtures/meshtestmesh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace gtl;
using mesh_fixture::G;
using mesh_test::Bytes;
using mesh_test::TestMesh;

namespace {

// The version goes to File() with the mesh. Body() takes the mesh alone, so the expected body
// bytes do not depend on it.
struct FixtureRow {
    const char* name;
    uint32_t version;
    mesh_fixture::Mesh mesh;
};

// Covers versions 1, 2 and 3 once each, with a different mesh for each. The rows are built anew on
// every call, so no test can change another test's input.
std::vector<FixtureRow> Fixtures()
{
    return {{"version 1, one triangle and an empty section", 1, mesh_fixture::OneTriangle()},
            {"version 2, split tree", 2, mesh_fixture::SplitTree()},
            {"version 3, far references and lists", 3, mesh_fixture::FarRefsAndLists()}};
}

TEST(GtmEpMultiSection, FixturesReadAndWriteBackTheirBodyBytes)
{
    for (const FixtureRow& row : Fixtures()) {
        SCOPED_TRACE(row.name);
        TestMesh mesh;
        ASSERT_NO_THROW(mesh_test::ReadFile(mesh_fixture::File(row.version, row.mesh), mesh));
        EXPECT_EQ(mesh.GetSlotCount(), row.mesh.sections.size());
        EXPECT_EQ(mesh_test::WriteBody(mesh), mesh_fixture::Body(row.mesh));
        // Reading and writing back leave all three counts at -1. They are filled on demand: a
        // count over the root range stores its result here, as the split tree test shows with 4
        // triangles.
        EXPECT_EQ(mesh.m_aCachedCounts, (std::array<int64_t, 3>{-1, -1, -1}));
    }
}

TEST(GtmEpMultiSection, OneTriangleFixtureHoldsWhatWasWritten)
{
    TestMesh mesh;
    mesh_test::ReadFile(mesh_fixture::File(1, mesh_fixture::OneTriangle()), mesh);
    EXPECT_EQ(mesh.GetRootCount(), 2u);
    EXPECT_EQ(mesh.GetSectionMask(), 0xFFFFu);
    EXPECT_TRUE(mesh.IsFixed() && mesh.IsComplete() && mesh.IsFloatCoordinates() && !mesh.IsTransient());
    const GtmEpSection& s = *mesh.GetSection(0);
    // The slots are a flat list with three entries per triangle, so one triangle gives three
    // numbers that index the section's own vertices.
    EXPECT_EQ(s.m_triangleSlots, (std::vector<uint32_t>{1, 2, 0}));
    // Three floats per vertex, in vertex order: (0,0,0), (1,0,0) and (0,1,0).
    EXPECT_EQ(s.m_floatCoords, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // The order is vertices, edges, triangles, the same as in the mesh's cached counts: one
    // triangle alone has 3, 3 and 1.
    EXPECT_EQ(s.m_aLiveCounts, (std::array<uint16_t, 3>{3, 3, 1}));
    // A box is three minima followed by three maxima. The three vertices span 0 to 1 in x and y
    // and lie flat at z = 0, which gives 0,0,0 and 1,1,0.
    EXPECT_EQ(s.m_box, (GtmEpBox{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(mesh.GetTriangleCount(mesh.GetRootRange()), 1);
    EXPECT_EQ(mesh.GetVertexCount(mesh.GetRootRange()), 3);
    const GtmEpSection& empty = *mesh.GetSection(1);
    EXPECT_TRUE(empty.m_vertices.empty());
    // A section without vertices has the all-zero box, which by its numbers alone cannot be told
    // from a box around a single point at the origin.
    EXPECT_EQ(empty.m_box, (GtmEpBox{0, 0, 0, 0, 0, 0}));
    for (const GtmEpSection* p : {&s, &empty}) EXPECT_EQ(p->m_pOwner, &mesh);
}

TEST(GtmEpMultiSection, FarReferencesListsAndRingsOfTheFixture)
{
    TestMesh mesh;
    mesh_test::ReadFile(mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()), mesh);
    const GtmEpSection& a = *mesh.GetSection(0);
    const GtmEpSection& b = *mesh.GetSection(1);
    // ASSERT rather than EXPECT, because the lines below dereference the list and a null pointer
    // would end the whole test program instead of failing this test.
    ASSERT_NE(a.m_edges[0].pList, nullptr);
    EXPECT_TRUE(GtmEpRefListPool::EdgePool().IsSlotList(a.m_edges[0].pList));
    // Global indexes are section times 32768 plus local index, so the list reads 0, 1, 32768: two
    // references into section 0 and one into section 1. The comparison also fixes their order.
    EXPECT_EQ(*a.m_edges[0].pList, (GtmEpRefList{G(0, 0), G(0, 1), G(1, 0)}));
    ASSERT_NE(a.m_vertices[0].pList, nullptr);
    EXPECT_TRUE(GtmEpRefListPool::VertexPool().IsSlotList(a.m_vertices[0].pList));
    EXPECT_EQ(b.DecodeRef16(b.m_edges[0].iSecondTriangle, 1), G(0, 0));
    // A negative 16-bit reference selects an entry of the section's far references. Here -1 is the
    // first one and leads to local index 0 of section 1, global 32768; a reference past the last
    // entry decodes to -1 instead of raising an error.
    EXPECT_EQ(a.DecodeRef16(-1, 0), G(1, 0));
    EXPECT_EQ(a.DecodeRef16(-2, 0), -1); // no such entry
    // Vertex 0 of section 1 is a copy of vertex 1 of section 0 and resolves to it. The
    // representative resolves to itself, checked below.
    EXPECT_EQ(mesh.ResolveVertexIndexChecked(G(1, 0)), G(0, 1));
    // This is checked after the resolve above, so it does not tell whether the read or the resolve
    // filled the field.
    EXPECT_EQ(b.m_vertices[0].nCachedRepresentative, static_cast<uint64_t>(G(0, 1)));
    EXPECT_EQ(mesh.ResolveVertexIndexChecked(G(0, 1)), G(0, 1));
    EXPECT_EQ(b.m_aLiveCounts[0], 2); // the copy is not a live representative
    EXPECT_EQ(mesh.m_additionalNames[2].size(), 1u);
    const uint8_t* p = mesh.GetSection(0)->GetAdditionalDataPtr(2, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 7);
    // A lookup that finds nothing returns null, so callers have to test the pointer before they
    // read through it.
    EXPECT_EQ(mesh.GetSection(0)->GetAdditionalDataPtr(2, 1, 0), nullptr);
}

TEST(GtmEpMultiSection, NewMeshAndGlobalIndexes)
{
    TestMesh mesh;
    EXPECT_EQ(mesh.GetRootCount(), 2u);
    EXPECT_EQ(mesh.GetSlotCount(), 2u);
    EXPECT_EQ(mesh.GetIndexBits(), 16u);
    EXPECT_EQ(mesh.GetSectionMask(), 0xFFFFu);
    EXPECT_FALSE(mesh.IsFixed());
    EXPECT_TRUE(mesh.IsComplete() && mesh.IsFloatCoordinates());
    TestMesh other;
    // Equality needs fixed meshes: even two newly made ones, alike in content, compare as unequal.
    EXPECT_FALSE(mesh.IsEqual(other)); // not fixed
    // The low 15 bits of a global index are the local index and the bits above them the section:
    // 32768 = 1 * 32768 + 0.
    EXPECT_EQ(mesh.GetSectionIndexOf(32768), 1);
    EXPECT_EQ(TestMesh::GetLocalIndexOf(32768), 0);
    EXPECT_EQ(mesh.GetSectionOf(-1), nullptr);
    // Section 65537 is 0x10001, and masking with 0xFFFF leaves 1. An oversized section number is
    // therefore folded onto a low slot, not reported.
    EXPECT_EQ(mesh.GetSectionIndexOf(G(65536 + 1, 3)), 1); // wraps through the 16-bit mask
    // Two slots of 32768 indexes each cover 0 to 65535, and the marker is the last of these, local
    // index 32767 of section 1.
    EXPECT_EQ(mesh.GetEndMarker(), 2 * 32768 - 1);
}

TEST(GtmEpMultiSection, TreeOrderWithSplitRoots)
{
    TestMesh mesh;
    mesh_test::ReadFile(mesh_fixture::File(2, mesh_fixture::SplitTree()), mesh);
    std::vector<int64_t> order;
    // The walk ends when the next index equals the slot count. The limit of 20 is well above the 8
    // sections expected, so a walk caught in a cycle fails the comparison below instead of running
    // forever.
    for (int64_t s = 0; s != static_cast<int64_t>(mesh.GetSlotCount()) && order.size() < 20;
         s = mesh.GetNextSectionIndex(s))
        order.push_back(s);
    // Depth first: the descendants of root 1, slots 4 to 7, come directly after it and before
    // roots 2 and 3, although their slot numbers are higher.
    EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 4, 5, 6, 7, 2, 3}));
    // Slot 3 is last in tree order though not in slot order. Its successor is the slot count, 8,
    // which serves as the end value.
    EXPECT_EQ(mesh.GetNextSectionIndex(3), 8);
    std::vector<int64_t> subtree;
    ASSERT_TRUE(mesh.GetSection(1)->CollectSubtreeIndexes(subtree));
    // The subtree includes the section it starts from.
    EXPECT_EQ(subtree, (std::vector<int64_t>{1, 4, 5, 6, 7}));
    // Counts: every triangle once; a sub-range counts the subtrees of its roots.
    EXPECT_EQ(mesh.GetTriangleCount(mesh.GetRootRange()), 4);
    EXPECT_EQ(mesh.m_aCachedCounts[2], 4);
    // A range is given by its last section and its count, so {1, 1} is root 1 alone with its
    // subtree: 3 of the 4 triangles. The next range, {3, 2}, is roots 2 and 3 and holds none,
    // which leaves one triangle for root 0.
    EXPECT_EQ(mesh.GetTriangleCount({1, 1, -1}), 3);
    EXPECT_EQ(mesh.GetTriangleCount({3, 2, -1}), 0);
    EXPECT_EQ(mesh.GetTriangleCount({0, 2, -1}), 0); // last + 1 below the count
    // A root's box covers its subtree.
    EXPECT_EQ(mesh.GetSection(1)->m_box, (GtmEpBox{2, 0, 0, 7, 1, 2}));
}

TEST(GtmEpMultiSection, RangesAndBoxNodes)
{
    TestMesh mesh;
    // The 3 is an exponent: 2^3 = 8 roots, which the ranges up to {7, 8} and the eight box nodes
    // below rely on.
    ASSERT_TRUE(mesh.Initialize(3, true));
    struct Row {
        GtmEpSectionRange range;
        int64_t node;
    };
    // A node has the number of the first section in its range's upper half, last + 1 - count / 2.
    // For {7, 8} that is 8 - 4 = 4, for {3, 4} it is 4 - 2 = 2, and for {5, 2} it is 6 - 1 = 5.
    for (const Row& row :
         {Row{{7, 8, -1}, 4}, Row{{3, 4, -1}, 2}, Row{{1, 2, -1}, 1}, Row{{7, 2, -1}, 7}, Row{{5, 2, -1}, 5}})
        EXPECT_EQ(TestMesh::GetBoxNodeNumber(row.range), row.node) << row.range.iLast << "," << row.range.iCount;
    GtmEpSectionRange lower, upper;
    // Sections 0 to 7 fall into 0 to 3 and 4 to 7, each half again named by its last section.
    ASSERT_TRUE(mesh.SplitRange({7, 8, -1}, lower, upper));
    EXPECT_EQ(lower.iLast, 3);
    EXPECT_EQ(lower.iCount, 4);
    EXPECT_EQ(upper.iLast, 7);
    EXPECT_EQ(upper.iCount, 4);
    // A single section cannot be split. The call also clears the count of the lower half, which
    // still held 4 from the split before.
    EXPECT_FALSE(mesh.SplitRange({5, 1, -1}, lower, upper));
    EXPECT_EQ(lower.iCount, 0);

    struct Invalidation {
        const char* name;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
    };
    // The path upward from node 5 follows the ranges that contain it: {5, 2} is node 5, {7, 4} is
    // node 6 and {7, 8} is node 4. Nodes 1, 2, 3 and 7 are not on it and keep their state. In the
    // second row node 4 stays valid above an invalid node 6, a state set by hand to make the early
    // stop visible.
    const Invalidation rows[] = {
        {"all valid: nodes 5, 6 and 4", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 1}},
        {"stops at node 6, already invalid", {1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0, 0, 1}},
        {"stops at once at node 5", {1, 1, 1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 1, 0, 1, 1}},
    };
    for (const Invalidation& row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t i = 0; i < 8; ++i) mesh.m_boxNodes[i].nValid = row.before[i];
        // The result is true in all three rows, even in the last one where no node changes, so it
        // does not say whether anything was invalidated.
        EXPECT_TRUE(mesh.InvalidateBoxNodesAbove(5));
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(mesh.m_boxNodes[i].nValid, row.after[i]) << "node " << i;
    }
}

TEST(GtmEpMultiSection, BoxNodeEquality)
{
    GtmEpBoxNode a, b;
    a.box = b.box = {0, 0, 0, 1, 1, 1};
    EXPECT_TRUE(a.IsEqual(b));
    b.box[4] = 5;
    EXPECT_TRUE(a.IsEqual(b)); // both invalid: values not compared
    a.nValid = b.nValid = 1;
    EXPECT_FALSE(a.IsEqual(b));
    // Valid boxes are compared without a tolerance: a difference of about one millionth already
    // makes them unequal.
    b.box[4] = 1.000001f;
    EXPECT_FALSE(a.IsEqual(b));
    b.box[4] = 1;
    EXPECT_TRUE(a.IsEqual(b));
    // The boxes are identical again, so the validity flag alone makes the nodes differ.
    b.nValid = 0;
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(GtmEpMultiSection, CopyIsEqualAndIndependent)
{
    for (const FixtureRow& row : Fixtures()) {
        SCOPED_TRACE(row.name);
        TestMesh source, copy;
        mesh_test::ReadFile(mesh_fixture::File(row.version, row.mesh), source);
        ASSERT_TRUE(copy.CopyFrom(source));
        // The test sets the owner of the copied sections itself, before they are compared and
        // written, and does not rely on CopyFrom for it.
        for (size_t i = 0; i < copy.GetSlotCount(); ++i) copy.GetSection(static_cast<int64_t>(i))->m_pOwner = &copy;
        EXPECT_TRUE(copy.IsEqual(source));
        EXPECT_EQ(mesh_test::WriteBody(copy), mesh_test::WriteBody(source));
        // Box nodes take part in mesh equality. The same valid box in both keeps the meshes equal;
        // changing one number in the copy alone then makes them differ, which also shows that the
        // copy has its own nodes.
        copy.m_boxNodes[1].nValid = 1;
        source.m_boxNodes[1].nValid = 1;
        copy.m_boxNodes[1].box = source.m_boxNodes[1].box = {0, 0, 0, 1, 1, 1};
        EXPECT_TRUE(copy.IsEqual(source));
        copy.m_boxNodes[1].box[3] = 1.000001f;
        EXPECT_FALSE(copy.IsEqual(source));
    }
    TestMesh busy, target;
    // An entry set in the edit state is enough for the mesh to be refused as a source for copying.
    busy.m_editState.aSlots[1][3] = 0;
    EXPECT_FALSE(target.CopyFrom(busy));
}

TEST(GtmEpMultiSection, BodyWithoutSectionsKeepsSlotsAndNames)
{
    TestMesh source;
    mesh_test::ReadFile(mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()), source);
    TestMesh back;
    mesh_test::ReadBody(mesh_test::WriteBody(source, false), back, false);
    EXPECT_EQ(back.GetSlotCount(), 2u);
    EXPECT_TRUE(back.GetSection(1)->m_vertices.empty());
    EXPECT_EQ(back.m_additionalNames, source.m_additionalNames);
}

// Mended: a body read without its sections made one empty section (about 1.4 KB) per slot it
// named, checked only against one byte per slot, so a 1 MB body cost 1.4 GB. The roots need their
// box nodes and node codes in the body, every other slot the least a section takes later in the
// stream (262 bytes in standard coding); a count beyond that is refused before a slot is made.
TEST(GtmEpMultiSection, BodyWithoutSectionsNamesNoMoreSlotsThanTheStreamCanCarry)
{
    TestMesh source;
    mesh_test::ReadFile(mesh_fixture::File(3, mesh_fixture::FarRefsAndLists()), source);
    const Bytes body = mesh_test::WriteBody(source, false);
    // Uses memcpy because the bytes at a given offset need not be aligned for a 64-bit read.
    const auto i64At = [&](size_t at) {
        int64_t v = 0;
        std::memcpy(&v, body.data() + at, 8);
        return v;
    };
    ASSERT_EQ(i64At(0), 2); // two roots
    ASSERT_EQ(i64At(40), 2); // and no other slot
    // After the slot count: the rest of the body, of which the roots take 2 x (24 + 4 + 4) bytes;
    // a third slot takes 262 more.
    const size_t nAfterCount = body.size() - 48;
    const size_t nForThird = 2 * 32 + 262;
    // The paddings below are unsigned differences. Were the body already long enough for a third
    // slot, nForThird - nAfterCount would wrap round to a huge number.
    ASSERT_LT(nAfterCount, nForThird);
    struct Row {
        const char* name;
        int64_t slots;
        size_t padding;
        bool read;
    };
    // With the padding, exactly 2 * 32 + 262 = 326 bytes follow the slot count in the second row
    // and 325 in the third, so the two rows lie on either side of the limit.
    const Row rows[] = {
        {"as written", 2, 0, true},
        {"one slot more, with room for its section", 3, nForThird - nAfterCount, true},
        {"one slot more, one byte short of its section", 3, nForThird - nAfterCount - 1, false},
        {"a million slots in a megabyte", 1000000, 1 << 20, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = body;
        // The count is patched at offsets 8 and 40 alike, so that the two fields agree and the
        // outcome depends on the room left in the body.
        std::memcpy(bytes.data() + 8, &row.slots, 8);
        std::memcpy(bytes.data() + 40, &row.slots, 8);
        bytes.resize(bytes.size() + row.padding, 0);
        TestMesh back;
        const auto start = std::chrono::steady_clock::now();
        if (row.read) {
            ASSERT_NO_THROW(mesh_test::ReadBody(bytes, back, false));
            EXPECT_EQ(back.GetSlotCount(), static_cast<size_t>(row.slots));
        } else {
            EXPECT_THROW(mesh_test::ReadBody(bytes, back, false), GtmArchiveException);
        }
        // The time limit applies to accepted and refused bodies alike, and would expose a refusal
        // that comes after the sections were made.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(GtmEpMultiSection, AttachAndDetach)
{
    TestMesh mesh;
    // Detaching a section the mesh owns hands it to the caller and leaves the slot empty.
    GtmEpSection* pOwned = mesh.DetachSection(0);
    ASSERT_NE(pOwned, nullptr);
    EXPECT_EQ(mesh.GetSection(0), nullptr);
    EXPECT_FALSE(mesh.IsSectionOwned(0));
    int element = 0;
    EXPECT_TRUE(mesh.AttachSection(0, pOwned, &element, true, true)); // the caller keeps ownership
    EXPECT_EQ(pOwned->m_pOwnerElement, &element);
    EXPECT_TRUE(pOwned->m_bBound);
    GtmEpSection* pHanded = nullptr;
    // With the fourth argument false the call works the other way round: it hands the slot's
    // section out through the pointer. It fails here because slot 0 only borrows its section.
    EXPECT_FALSE(mesh.AttachSection(0, pHanded, &element, false, false)); // not owned by the mesh
    EXPECT_EQ(mesh.DetachSection(0), nullptr); // borrowed: nothing handed back
    EXPECT_TRUE(mesh.AttachSection(1, pHanded, &element, false, true));
    EXPECT_EQ(pHanded, mesh.GetSection(1));
    // The mesh has two slots, so index 2 is out of range, and the call returns false.
    EXPECT_FALSE(mesh.AttachSection(2, pOwned, nullptr, true, false));
    // Both sections belong to the caller by now. Slot 1 still pointed at pHanded when last
    // checked, so the mesh's sections must not be used after the deletes.
    delete pOwned;
    delete pHanded; // the caller took it over
}

// ---- hostile bodies ----------------------------------------------------------------------------

TEST(GtmEpMultiSection, HostileBodiesAreRefusedQuickly)
{
    for (const mesh_fixture::HostileFile& row : mesh_fixture::HostileBodies()) {
        SCOPED_TRACE(row.name);
        TestMesh mesh;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(mesh_test::ReadFile(row.bytes, mesh), GtmArchiveException);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(GtmEpMultiSection, TreeDamageIsRefused)
{
    for (const mesh_fixture::HostileFile& row : mesh_fixture::TreeDamages()) {
        SCOPED_TRACE(row.name);
        TestMesh mesh;
        EXPECT_THROW(mesh_test::ReadFile(row.bytes, mesh), GtmArchiveException);
    }
}

TEST(GtmEpMultiSection, MoreThan32767RecordsOfAKindAreRefused)
{
    mesh_fixture::Mesh m = mesh_fixture::OneTriangle();
    // 32768 is one more than the largest signed 16-bit number. The records go into the section
    // that the fixture leaves empty.
    m.sections[1].triangles.assign(32768, mesh_fixture::Triangle{{-30002, -30002, -30002}, {0, 0, 0}});
    TestMesh mesh;
    // Written as try and catch because the cause inside the exception is checked too, not just its
    // type.
    try {
        mesh_test::ReadFile(mesh_fixture::File(1, m), mesh);
        ADD_FAILURE() << "read";
    } catch (const GtmArchiveException& e) {
        EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_GENERIC);
    }
    // The same records, one fewer, are accepted. That proves the count was the ground for the
    // refusal, and that a mesh can be read into again after a failed read.
    m.sections[1].triangles.resize(32767);
    EXPECT_NO_THROW(mesh_test::ReadFile(mesh_fixture::File(1, m), mesh));
}

TEST(GtmEpMultiSection, EveryTruncationOfEveryFixtureRaisesTheArchiveException)
{
    for (const FixtureRow& row : Fixtures()) {
        SCOPED_TRACE(row.name);
        const Bytes whole = mesh_fixture::File(row.version, row.mesh);
        // Runs from the empty file to one byte short of the whole. Each prefix is read into a new
        // mesh, so the work grows with the square of the file size and the fixtures have to stay
        // small.
        for (size_t n = 0; n < whole.size(); ++n) {
            TestMesh mesh;
            EXPECT_THROW(mesh_test::ReadFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), mesh),
                         GtmArchiveException)
                << "cut at " << n;
        }
    }
}

} // namespace

namespace {

// The mesh files under tests/fixtures/mesh (seeds of the fuzz target, inputs of the converter's
// tests) are the fixture writer's output; VARNOX_WRITE_MESH_FIXTURES=1 writes them again.
TEST(GtmEpMultiSection, CommittedFixtureFilesAreTheWritersOutput)
{
    // Two damaged channels for the fuzz target: a type-6 channel (24-byte elements) whose stored
    // elements are 4 bytes, and sections whose channels of one name have different types.
    mesh_fixture::Mesh wrongSize = mesh_fixture::FarRefsAndLists();
    wrongSize.sections[0].channels[2].type = 6;
    mesh_fixture::Mesh twoTypes = mesh_fixture::FarRefsAndLists();
    // The data length matches the header in both channels, 2 * 24 = 48 bytes here and 1 * 4 = 4
    // below, so that the differing types are the only damage.
    twoTypes.sections[0].channels[2] = {6, 24, 2, {1, 0}, Bytes(48, 7), true};
    twoTypes.sections[1].channels[2] = {1, 4, 1, {1}, {9, 0, 0, 0}, true};
    const std::pair<const char*, Bytes> files[] = {
        {"one-triangle.tmsh_vx", mesh_fixture::File(1, mesh_fixture::OneTriangle())},
        {"split-tree.tmsh_vx", mesh_fixture::File(2, mesh_fixture::SplitTree())},
        {"far-references-lists.tmsh_vx", mesh_fixture::File(3, mesh_fixture::FarRefsAndLists())},
        {"channel-of-another-size.tmsh_vx", mesh_fixture::File(3, wrongSize)},
        {"channels-of-two-types.tmsh_vx", mesh_fixture::File(3, twoTypes)},
    };
    // Only the presence of the variable counts: setting it to 0 also turns writing on.
    const bool bWrite = std::getenv("VARNOX_WRITE_MESH_FIXTURES") != nullptr;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VARNOX_FIXTURES) + "/mesh/" + name;
        if (bWrite) {
            // The stream is a temporary and closes at the end of the statement, so the bytes are
            // on file before the read below opens it. In a writing run the comparison therefore
            // checks what was just written.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // The extra parentheses round the first argument keep this from being parsed as a function
        // declaration.
        const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes);
    }
}

} // namespace
