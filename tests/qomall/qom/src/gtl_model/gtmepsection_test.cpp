// Mesh sections: records and their lists, the reference-list pools, the empty section's archive
// form, bounding boxes, live counters and the subtree walk.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepsection.h"

#include "fixtures/meshfilefixtures.h"
#include "fixtures/meshtestmesh.h"

#include <gtest/gtest.h>

using namespace gtl;
using mesh_fixture::G;
using mesh_test::Bytes;
using mesh_test::TestMesh;

namespace {

// Stores one section in plain coding and returns the bytes. No head chunk is written, so byte 0 is
// already the first byte of the section's body, which the layout and offsets in the tests below
// rely on. The contents are taken after Close, when the archive has nothing left to write.
Bytes WriteSection(GtmEpSection* pSection)
{
    mesh_test::BytesFile file(Bytes{});
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar << pSection;
    ar.Close();
    return file.Contents();
}

// Counterpart of WriteSection: it opens the archive with the same plain coding and expects no head
// chunk, so the bytes must have that layout. The caller's section is filled in place and need not
// be fresh; several tests pass one that already holds values to see them replaced.
void ReadSection(const Bytes& bytes, GtmEpSection* pSection)
{
    mesh_test::BytesFile file(bytes);
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar >> pSection;
    ar.Close();
}

TEST(GtmEpSection, NewRecordsAndSection)
{
    const GtmEpTriangleRecord t;
    EXPECT_EQ(t.aEdges, (std::array<int16_t, 3>{-30002, -30002, -30002}));
    const GtmEpEdgeRecord e;
    EXPECT_EQ(e.iFirstTriangle, -30002);
    EXPECT_EQ(e.iSecondTriangle, -30002);
    EXPECT_EQ(e.pList, nullptr);
    const GtmEpVertexRecord v;
    // LiveCounters and BoundingBox below count on this default: they resize m_vertices and set
    // iIncidentEdge only in the records that should be in use, and a record still at -30002 is
    // passed over.
    EXPECT_EQ(v.iIncidentEdge, -30002);
    EXPECT_EQ(v.iLink, 0);
    EXPECT_EQ(v.nCachedRepresentative, 0u);
    EXPECT_EQ(v.pList, nullptr);
    GtmEpSection s;
    // The box is three minima followed by three maxima. It starts inside out, with the largest
    // float as minimum and its negative as maximum, so that the first point taken in replaces
    // both.
    EXPECT_EQ(s.m_box,
              (GtmEpBox{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f}));
    EXPECT_EQ(s.m_iOwnIndex, -1);
    EXPECT_EQ(s.m_iParent, -1);
    EXPECT_EQ(s.m_iFirstChild, -1);
    EXPECT_EQ(s.m_iSecondChild, -1);
}

TEST(GtmEpSection, EmptySectionArchiveFormRoundTrips)
{
    GtmEpSection s;
    const Bytes bytes = WriteSection(&s);
    mesh_fixture::Writer expected;
    for (int i = 0; i < 8; ++i) expected.i64(0); // record counts and counted arrays
    for (int i = 0; i < 7; ++i) expected.u16(0); // counters
    for (int i = 0; i < 3; ++i) expected.f32(3.4028235e38f); // empty box
    for (int i = 0; i < 3; ++i) expected.f32(-3.4028235e38f);
    expected.u16(0); // box flag
    for (int i = 0; i < 6; ++i) expected.i64(0); // three empty channel tables
    for (int i = 0; i < 4; ++i) expected.i64(-1); // own index, parent, children
    for (int i = 0; i < 3; ++i) expected.u16(0);
    for (int i = 0; i < 9; ++i) expected.i64(0); // index lists
    EXPECT_EQ(bytes, expected.b);
    // The groups above add up to this: 64 for the counts, 14 for the counters, 24 for the box, 2
    // for its flag, 48 for the channel tables, 32 for the indexes, 6 for the three short values
    // and 72 for the index lists.
    EXPECT_EQ(bytes.size(), 262u);
    mesh_test::BytesFile file(Bytes{});
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    // The smallest size is asked of an archive, because it depends on the coding: the 262 bytes
    // hold for full-width counts, while a compact archive writes a small count in one byte.
    EXPECT_EQ(GtmEpMinSectionArchiveBytes(ar), 262u);
    ar.Close();
    GtmEpSection back;
    // A box unlike the empty one, so that the comparison after reading fails if the box in the
    // stream is not taken over.
    back.m_box = {1, 2, 3, 4, 5, 6};
    ReadSection(bytes, &back);
    EXPECT_EQ(back.m_box, s.m_box);
    EXPECT_EQ(back.m_iOwnIndex, -1);
    // Writing the section again compares all stored fields at once, also those not looked at one
    // by one.
    EXPECT_EQ(WriteSection(&back), bytes);
}

TEST(GtmEpSection, RecordListsFollowCopiesAndGoBackToThePool)
{
    GtmEpRefListPool& pool = GtmEpRefListPool::EdgePool();
    // The pool is shared by all sections of the program, so the test compares with the count found
    // here and does not expect it to be 0.
    const size_t nUsed = pool.GetUsedSlotCount();
    {
        GtmEpSection s;
        s.m_edges.resize(1);
        s.m_edges[0].iFirstTriangle = -30100;
        pool.Acquire(s.m_edges[0].pList);
        *s.m_edges[0].pList = {1, 2, 3};
        // Each copied record acquires a list from the same pool. The count thus goes from nUsed to
        // nUsed + 1 with the Acquire above, to nUsed + 2 here, back to nUsed + 1 when the copy is
        // overwritten, and to nUsed when the scope destroys the section's own record.
        std::vector<GtmEpEdgeRecord> copy = s.m_edges;
        ASSERT_NE(copy[0].pList, nullptr);
        EXPECT_NE(copy[0].pList, s.m_edges[0].pList); // a list of its own
        EXPECT_EQ(*copy[0].pList, *s.m_edges[0].pList);
        EXPECT_EQ(pool.GetUsedSlotCount(), nUsed + 2);
        copy[0] = GtmEpEdgeRecord{}; // overwritten by a record without list: released
        EXPECT_EQ(pool.GetUsedSlotCount(), nUsed + 1);
    }
    EXPECT_EQ(pool.GetUsedSlotCount(), nUsed);
}

TEST(GtmEpSection, ReadingAListFlagOtherThanOneReleasesTheList)
{
    // A vertex with a list, written; then the same bytes with list flag 2 read over it.
    GtmEpSection s;
    s.m_vertices.resize(1);
    s.m_vertices[0].iIncidentEdge = G(0, 0);
    GtmEpRefListPool::VertexPool().Acquire(s.m_vertices[0].pList);
    *s.m_vertices[0].pList = {-5};
    s.m_floatCoords = {0, 0, 0};
    s.RecountLivePrimitives(-1);
    const Bytes with = WriteSection(&s);
    GtmEpSection back;
    // After this read the section holds a list of its own. It is kept for the second read, which
    // has to release that list; a fresh section would have a null pointer either way.
    ReadSection(with, &back);
    ASSERT_NE(back.m_vertices[0].pList, nullptr);
    EXPECT_EQ(*back.m_vertices[0].pList, (GtmEpRefList{-5}));
    Bytes flagTwo = with;
    // The offset is 40. The flag takes two bytes, low byte first, so the byte at 40 is the 1 that
    // announces a list. Bytes 42 to 57 are the list's count and its single entry, eight bytes
    // each; they are cut out below because a flag other than 1 is followed by neither.
    const size_t at = 3 * 8 + 8 + 8; // triangle count, edge count, vertex count, link, incident edge
    ASSERT_EQ(flagTwo[at], 1);
    flagTwo[at] = 2;
    flagTwo.erase(flagTwo.begin() + static_cast<long>(at + 2),
                  flagTwo.begin() + static_cast<long>(at + 2 + 16)); // no count, no entry
    ReadSection(flagTwo, &back);
    EXPECT_EQ(back.m_vertices[0].pList, nullptr);
}

TEST(GtmEpSection, NegativeListEntryTakesTheLongFormInACompactArchive)
{
    mesh_test::BytesFile file(Bytes{});
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, true);
    ar.SerializeHeadChunk(); // a header that turns compact coding on
    ASSERT_TRUE(ar.IsCompact());
    const uint64_t nBefore = ar.GetStoringPositionInFile();
    GtmEpSection s;
    s.m_vertices.resize(1);
    s.m_vertices[0].iIncidentEdge = 0;
    GtmEpRefListPool::VertexPool().Acquire(s.m_vertices[0].pList);
    *s.m_vertices[0].pList = {-1, 7};
    ar << &s;
    // Same as the first section except for the first list entry, 0 in place of -1. The other bytes
    // cancel out when the two sizes are subtracted, so the difference belongs to that entry alone:
    // 9 bytes less 1.
    GtmEpSection t;
    t.m_vertices.resize(1);
    t.m_vertices[0].iIncidentEdge = 0;
    GtmEpRefListPool::VertexPool().Acquire(t.m_vertices[0].pList);
    *t.m_vertices[0].pList = {0, 7};
    const uint64_t nMiddle = ar.GetStoringPositionInFile();
    ar << &t;
    const uint64_t nAfter = ar.GetStoringPositionInFile();
    ar.Close();
    EXPECT_EQ((nMiddle - nBefore) - (nAfter - nMiddle), 8u); // -1 is the byte 255 and 8 bytes, 0 one byte
}

TEST(GtmEpSection, TriangleRecordsInEveryCodingOfTheArchive)
{
    // one triangle over three vertices; its references take the short (1) and the long compact
    // form (300, and -30001 as the 16 bits 0x8ACF)
    GtmEpSection s;
    s.m_vertices.resize(3);
    for (GtmEpVertexRecord& v : s.m_vertices) v.iIncidentEdge = 0;
    s.m_floatCoords = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.m_triangles.resize(1);
    s.m_triangles[0].aEdges = {1, 300, -30001};
    s.m_triangleSlots = {0, 1, 2};
    s.RecountLivePrimitives(-1);
    struct Row {
        const char* name;
        bool bCompact;
        bool bLittle;
        Bytes triangles; // the body's first bytes: the triangle count and the records
    };
    // Plain coding takes 8 bytes for the count and 2 for each reference, 14 in all. Compact coding
    // takes 1 byte for the count, 1 for the reference 1, and 3 each for 300 and -30001, the byte
    // 0xFF and then the 16 bits: 8 in all. Byte order changes only the values of more than one
    // byte, so 300, which is 0x012C, appears as 2C 01 or 01 2C.
    const Row rows[] = {
        {"plain, little-endian", false, true, {1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x2C, 0x01, 0xCF, 0x8A}},
        {"plain, big-endian", false, false, {0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0x01, 0x01, 0x2C, 0x8A, 0xCF}},
        {"compact, little-endian", true, true, {0x01, 0x01, 0xFF, 0x2C, 0x01, 0xFF, 0xCF, 0x8A}},
        {"compact, big-endian", true, false, {0x01, 0x01, 0xFF, 0x01, 0x2C, 0xFF, 0x8A, 0xCF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mesh_test::BytesFile out(Bytes{});
        uint64_t nHeader = 0;
        {
            GtmArchive ar(&out, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                          GTM_ARCHIVE_DEFAULT_BUFFER, row.bCompact);
            // The byte order is set before the head chunk is written, as the reader below learns
            // it from there.
            ar.SetWriteLittleEndian(row.bLittle);
            ar.SerializeHeadChunk();
            // The triangles are the first thing in the body, so the expected bytes start right
            // where the header ends.
            nHeader = ar.GetStoringPositionInFile();
            ar << &s;
            ar.Close();
        }
        const Bytes bytes = out.Contents();
        // Guards the iterator arithmetic below, which would run past the end of a shorter file.
        ASSERT_GE(bytes.size(), nHeader + row.triangles.size());
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(nHeader),
                        bytes.begin() + static_cast<long>(nHeader + row.triangles.size())),
                  row.triangles);
        mesh_test::BytesFile in(bytes);
        GtmArchive ar(&in, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // The reading archive is opened as not compact and is told nothing of the byte order. Both
        // come from the head chunk, which therefore has to be read before the section.
        ar.SerializeHeadChunk();
        ASSERT_EQ(ar.IsCompact(), row.bCompact);
        ASSERT_EQ(ar.IsReadLittleEndian(), row.bLittle);
        GtmEpSection back;
        GtmEpSection* pBack = &back;
        ar >> pBack;
        ar.Close();
        ASSERT_EQ(back.m_triangles.size(), 1u);
        EXPECT_EQ(back.m_triangles[0].aEdges, (std::array<int16_t, 3>{1, 300, -30001}));
        EXPECT_EQ(back.m_floatCoords, s.m_floatCoords);
        EXPECT_EQ(back.m_triangleSlots, s.m_triangleSlots);
    }
}

TEST(GtmEpSection, ArraysOfMoreThanOnePieceReadBackWhole)
{
    // 5001 vertices: 15003 coordinates, read in pieces of 4096 values and a short last one
    GtmEpSection s;
    // 15003 values make three pieces of 4096, which is 12288, and a last one of 2715. The records
    // themselves stay free; their coordinates are stored all the same.
    s.m_vertices.resize(5001);
    // Each value is different and exact as a float, so a piece that is lost, repeated or put in
    // the wrong place shows up in the comparison.
    for (size_t i = 0; i < 3 * s.m_vertices.size(); ++i) s.m_floatCoords.push_back(0.5f * static_cast<float>(i));
    s.RecountLivePrimitives(-1);
    const Bytes bytes = WriteSection(&s);
    GtmEpSection back;
    back.m_floatCoords = {7, 7, 7}; // what was there before is replaced
    ReadSection(bytes, &back);
    EXPECT_EQ(back.m_floatCoords, s.m_floatCoords);
    EXPECT_EQ(WriteSection(&back), bytes);
}

TEST(GtmEpSection, BoundingBox)
{
    struct Row {
        const char* name;
        std::vector<std::array<float, 3>> live;
        GtmEpBox expected;
    };
    // A single vertex would give a box without any extent, so x is widened, by an absolute 1e-5
    // where |x| is 0. With two vertices nothing is widened, even though the third row's box is
    // flat in z, from 3 to 3.
    const Row rows[] = {
        {"one vertex at (2, 0, 0): x widened by |x| 1e-5", {{2, 0, 0}}, {2 - 2 * 1e-5f, 0, 0, 2 + 2 * 1e-5f, 0, 0}},
        {"one vertex at the origin: x widened by 1e-5", {{0, 0, 0}}, {-1e-5f, 0, 0, 1e-5f, 0, 0}},
        {"two vertices", {{1, 2, 3}, {-1, 5, 3}}, {-1, 2, 3, 1, 5, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpSection s;
        s.SetIndex(0);
        s.m_vertices.resize(row.live.size() + 1); // the last record stays free
        for (size_t i = 0; i < row.live.size(); ++i) {
            s.m_vertices[i].iIncidentEdge = -30001;
            s.m_floatCoords.insert(s.m_floatCoords.end(), row.live[i].begin(), row.live[i].end());
        }
        // Coordinates for the free record, far outside the expected boxes: if free records were
        // taken in, the maximum would become 100 on each axis.
        s.m_floatCoords.insert(s.m_floatCoords.end(), {100, 100, 100});
        s.m_bBoxOutOfDate = true;
        ASSERT_TRUE(s.RecomputeBoundingBox());
        EXPECT_EQ(s.m_box, row.expected);
        EXPECT_FALSE(s.m_bBoxOutOfDate);
    }
    GtmEpSection none;
    none.m_bBoxOutOfDate = true;
    ASSERT_TRUE(none.RecomputeBoundingBox());
    EXPECT_EQ(none.m_box, GtmEpEmptyBox());
    EXPECT_TRUE(none.m_bBoxOutOfDate); // no records: the flag stays
    // Without records, a box that is not empty shrinks to its centre: (0 + 2) / 2 = 1, (0 + 4) / 2
    // = 2 and (0 + 6) / 2 = 3. The empty box above is left as it is.
    none.m_box = {0, 0, 0, 2, 4, 6};
    ASSERT_TRUE(none.RecomputeBoundingBox());
    EXPECT_EQ(none.m_box, (GtmEpBox{1, 2, 3, 1, 2, 3}));
}

TEST(GtmEpSection, LiveCounters)
{
    GtmEpSection s;
    // The fourth record keeps its default and is free, which leaves the first and the third to be
    // counted. A link above 0 takes a vertex out of the count, a negative one does not.
    s.m_vertices.resize(4);
    s.m_vertices[0].iIncidentEdge = 5; // live
    s.m_vertices[1].iIncidentEdge = 5, s.m_vertices[1].iLink = 5; // merged: not live
    s.m_vertices[2].iIncidentEdge = 5, s.m_vertices[2].iLink = -40000; // representative of a ring
    s.m_triangles.resize(3);
    // The second triangle starts with 0x10000, whose low 16 bits are all 0. It still counts as
    // live, so the slot has to be looked at in its full width.
    s.m_triangleSlots = {0, 1, 2, 0x10000, 0, 0, 3, 0, 0}; // the first is free
    s.m_edges.resize(1);
    s.m_edgeSlots = {0, 1};
    s.RecountLivePrimitives(0);
    // The middle counter is the one for edges: the single edge, whose slots start with 0, is not
    // live.
    EXPECT_EQ(s.m_aLiveCounts, (std::array<uint16_t, 3>{2, 0, 2}));
}

TEST(GtmEpSection, SubtreeInPreOrder)
{
    TestMesh mesh;
    ASSERT_TRUE(mesh.Initialize(2, true)); // 4 roots; section 0 split into 4, 5; 4 into 6, 7
    mesh_fixture::Mesh m;
    m.rootBits = 2;
    // The indexes 0 to 3 are the roots, so the first split makes 4 and 5 and the next one 6 and 7.
    // Parent and child links are set on both sides.
    m.sections.resize(8);
    m.sections[0].first = 4;
    m.sections[0].second = 5;
    m.sections[4].parent = 0;
    m.sections[5].parent = 0;
    m.sections[4].first = 6;
    m.sections[4].second = 7;
    m.sections[6].parent = 4;
    m.sections[7].parent = 4;
    mesh_test::ReadFile(mesh_fixture::File(1, m), mesh);
    std::vector<int64_t> indexes;
    ASSERT_TRUE(mesh.GetSection(0)->CollectSubtreeIndexes(indexes));
    // The first child's whole subtree comes before the second child: 6 and 7 follow 4, and 5 comes
    // last.
    EXPECT_EQ(indexes, (std::vector<int64_t>{0, 4, 6, 7, 5}));
    GtmEpSection orphan;
    EXPECT_FALSE(orphan.CollectSubtreeIndexes(indexes)); // no owner
    // A damaged link made in memory ends the walk with a failure.
    mesh.GetSection(7)->m_iFirstChild = 0;
    // Section 7 now leads back to 0 and 4, both of which are above it. Following these links would
    // go round without end, so the walk has to notice and return false.
    mesh.GetSection(7)->m_iSecondChild = 4;
    indexes.clear();
    EXPECT_FALSE(mesh.GetSection(0)->CollectSubtreeIndexes(indexes));
}

TEST(GtmEpRefListPool, ProbesAndReuse)
{
    // 100 slots, whose lists have room for at least 10 entries, and at least 4 for a list made
    // outside the slots once they are taken.
    GtmEpRefListPool pool(100, 10, 4);
    std::vector<GtmEpRefList*> lists(100, nullptr);
    for (auto& p : lists) pool.Acquire(p);
    for (auto* p : lists) {
        EXPECT_TRUE(pool.IsSlotList(p));
        EXPECT_GE(p->capacity(), 10u);
    }
    GtmEpRefList* pOutside = nullptr;
    pool.Acquire(pOutside); // the 100 slots looked at are all in use
    EXPECT_FALSE(pool.IsSlotList(pOutside));
    EXPECT_GE(pOutside->capacity(), 4u);
    GtmEpRefList* p37 = lists[37];
    // An entry left in the list before its release, to see that the list is empty when it is
    // handed out again.
    p37->push_back(9);
    pool.Release(lists[37]);
    EXPECT_EQ(lists[37], nullptr);
    // The slots were handed out in order, so lists[37] is slot 37, and its release moves the
    // search to it. Without that, the next Acquire would have to probe the slots still in use.
    EXPECT_EQ(pool.GetNextSlotIndex(), 37u);
    GtmEpRefList* pAgain = nullptr;
    pool.Acquire(pAgain);
    EXPECT_EQ(pAgain, p37); // the released slot is the next one handed out
    EXPECT_TRUE(pAgain->empty());
    pool.Release(pOutside);
    EXPECT_EQ(pOutside, nullptr);
    GtmEpRefList* pNull = nullptr;
    // Releasing a null pointer is allowed and changes nothing.
    pool.Release(pNull);
    EXPECT_EQ(pNull, nullptr);
}

} // namespace
