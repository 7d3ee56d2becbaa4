// Multi-polylines: the cleared form by mode, its events, the archive form against streams laid
// down by hand (raw, plain and compact model archives), transforms, and hostile streams
// (truncations, lying counts) that must leave the element as it was.
#include "qomall/qom/src/gtl_model/gtmmultipolyline.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/childelementarchive.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;

namespace {

using Points = std::vector<GtmPoint3>;
using Indexes = std::vector<uint64_t>;

// One element's state as plain data. The same value serves as the source of a hand-laid stream in
// ContentsOf and as the expectation in ExpectHolds, so a test names its numbers only once.
struct Polylines {
    uint32_t mode;
    Points points;
    Indexes first;
    Indexes second;
};

// The contents of a multi-polyline without properties, laid down from the form's table
// (integers at full width).
Bytes ContentsOf(const Polylines& p, bool withId = true)
{
    // The element part comes first and holds no properties. withId is false only for a plain
    // archive, whose element part carries no id.
    ByteWriter w = kerneltest::EmptyElementPart(withId);
    // The point count is an unsigned 32-bit field, while both index counts below are signed 64-bit
    // ones. For kThreePoints the bytes after the element part are 4 + 4 + 72 for mode, count and
    // points, then 8 + 24 for each index array, 144 in all.
    w.u32(p.mode).u32(static_cast<uint32_t>(p.points.size()));
    for (const GtmPoint3& q : p.points) w.f64(q.x).f64(q.y).f64(q.z);
    w.i64(static_cast<int64_t>(p.first.size()));
    for (uint64_t e : p.first) w.u64(e);
    w.i64(static_cast<int64_t>(p.second.size()));
    for (uint64_t e : p.second) w.u64(e);
    return w.get();
}

GtmSmartPtr<GtmMultiPolyline> NewPolyline(ElementFamily& family)
{
    return GtxCreateObject<GtmMultiPolyline>(family.get());
}

// Loads through a raw archive and also demands that the last byte was consumed, so a member read
// too narrow or left out fails here even when the members compared later happen to agree.
void LoadRaw(GtmMultiPolyline& element, const Bytes& bytes)
{
    kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) {
        element.SerializeContents(ar);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        return 0;
    });
}

// Compares exactly, doubles included, and uses EXPECT rather than ASSERT so that one run reports
// every member that differs.
void ExpectHolds(const GtmMultiPolyline& element, const Polylines& p)
{
    EXPECT_EQ(element.GetPolylineSetMode(), p.mode);
    EXPECT_EQ(element.GetPoints(), p.points);
    EXPECT_EQ(element.GetFirstIndexArray(), p.first);
    EXPECT_EQ(element.GetSecondIndexArray(), p.second);
}

// The values sit on the edges of the form: 1e-300 would become 0 if it passed through single
// precision, 254 and 255 lie on either side of the one-byte limit of compact archives, and the
// all-ones entry needs all 64 bits.
const Polylines kThreePoints
    = {2, {{1, 2, 3}, {4, 5, 6}, {-7, 8.5, 1e-300}}, {0, 1, 0xFFFFFFFFFFFFFFFFull}, {3, 254, 255}};

// The cleared form is not empty: it has one point at the origin and a second index array holding a
// single 0, while the first index array has no entry in mode 0.
TEST(GtmMultiPolyline, ANewElementStoresItsClearedFormInMode0)
{
    ElementFamily family;
    const auto element = NewPolyline(family);
    ExpectHolds(*element, {0, {{0, 0, 0}}, {}, {0}});
    EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { element->SerializeContents(ar); }),
              ContentsOf({0, {{0, 0, 0}}, {}, {0}}));
    // a plain archive records no schema: the element part has no id, the rest is the same
    EXPECT_EQ(archivetest::Stored([&](GtmArchive& ar) { element->SerializeContents(ar); }),
              ContentsOf({0, {{0, 0, 0}}, {}, {0}}, false));
}

// InitializePolylineSet clears the element and sets the mode. Clearing keeps the first point if
// there is one and otherwise puts in the origin, and the new mode, not the one held before,
// decides the first index array.
TEST(GtmMultiPolyline, ClearKeepsTheFirstPointAndTheFormOfTheMode)
{
    struct Row {
        const char* name;
        Polylines before;
        uint32_t mode; // InitializePolylineSet with it
        Polylines after;
        size_t shapeEvents;
    };
    // Only mode 1 puts an entry into the first index array, and it costs one more shape event: 5
    // instead of 4. With the one for the mode, that makes 6 changed events against 5.
    const Row rows[] = {
        {"three points, mode 0: the first stays", kThreePoints, 0, {0, {{1, 2, 3}}, {}, {0}}, 4},
        {"mode 1: the first index array is {0}", kThreePoints, 1, {1, {{1, 2, 3}}, {0}, {0}}, 5},
        {"mode 2: the first index array is empty", kThreePoints, 2, {2, {{1, 2, 3}}, {}, {0}}, 4},
        {"no point: the origin", {5, {}, {9}, {}}, 1, {1, {{0, 0, 0}}, {0}, {0}}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const auto element = NewPolyline(family);
        LoadRaw(*element, ContentsOf(row.before));
        ExpectHolds(*element, row.before); // loading takes the mode without Clear
        // Creating and loading come before the counted step, so whatever they sent is dropped and
        // the counts below belong to InitializePolylineSet alone.
        family.session.observer.events.clear();
        element->InitializePolylineSet(row.mode);
        ExpectHolds(*element, row.after);
        EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_SHAPE_CHANGED), row.shapeEvents);
        EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_CHANGED), row.shapeEvents + 1); // + the mode
    }
}

// Each row makes two round trips: through the raw form, compared byte for byte with the hand-laid
// stream, and through a compact model archive, compared by members.
TEST(GtmMultiPolyline, StoresAndLoadsEveryMemberExactly)
{
    ElementFamily family;
    struct Row {
        const char* name;
        Polylines p;
    };
    // The last row shows that loading neither checks the mode nor repairs the contents: mode
    // 0xFFFFFFFF is taken as it stands, and an element without points gets no origin put in.
    const Row rows[] = {
        {"three points and both arrays", kThreePoints},
        {"cleared in mode 1", {1, {{0, 0, 0}}, {0}, {0}}},
        {"empty arrays", {0xFFFFFFFFu, {}, {}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes stream = ContentsOf(row.p);
        const auto element = NewPolyline(family);
        LoadRaw(*element, stream);
        ExpectHolds(*element, row.p);
        EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { element->SerializeContents(ar); }), stream);

        // a compact model archive: mode and counts of 0..254 in one byte, 255 and more escaped
        kerneltest::SequentialMapper writer;
        const kerneltest::WinntSystemScope system;
        archivetest::MemoryFile file;
        {
            // The last argument asks for the compact form. The load below must pass the same
            // value, and the assertion on IsCompact confirms that the archive took it.
            GtmArchive ar(&file, kerneltest::kModelStore, &writer, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                          GTM_ARCHIVE_DEFAULT_BUFFER, true);
            element->SerializeContents(ar);
            // The archive is closed before the file's content is taken, so that the copy holds the
            // finished stream.
            ar.Close();
        }
        const Bytes compact = file.Content();
        archivetest::MemoryFile in(compact);
        // The load gets a mapper of its own, so it can't lean on anything the storing one has
        // recorded.
        kerneltest::SequentialMapper reader;
        GtmArchive ar(&in, kerneltest::kModelLoad, &reader, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, true);
        // Without this check the round trip could pass in the full-width form and prove nothing
        // about the compact one.
        ASSERT_TRUE(ar.IsCompact());
        const auto loaded = NewPolyline(family);
        loaded->SerializeContents(ar);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        ExpectHolds(*loaded, row.p);
    }
}

// The round trip above would also pass if reader and writer shared the same mistake, so this case
// pins the compact bytes themselves.
TEST(GtmMultiPolyline, CompactCountsAndEntriesTakeTheCompactForm)
{
    ElementFamily family;
    const auto element = NewPolyline(family);
    LoadRaw(*element, ContentsOf(kThreePoints));
    const kerneltest::WinntSystemScope system;
    archivetest::MemoryFile file;
    uint64_t start = 0;
    {
        kerneltest::SequentialMapper writer;
        GtmArchive ar(&file, kerneltest::kModelStore, &writer, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, true);
        // A model archive may already have written bytes of its own when the element is stored.
        // The position taken here is where the contents begin, and everything before it is cut off
        // below.
        start = ar.GetStoringPositionInFile();
        element->SerializeContents(ar);
        ar.Close();
    }
    const Bytes all = file.Content();
    const Bytes contents(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
    // element part (compact: count 0, alias 0, id escaped), mode 2, count 3, 9 doubles,
    // first: count 3, 0, 1, escaped all-ones; second: count 3, 3, 254, escaped 255
    ByteWriter expected;
    // 255 marks an escape, so the value 255 can't stand for itself and takes nine bytes, while 254
    // still fits in one. The escaped value has its field's full width: 32 bits for the id, 64 for
    // an index entry. The whole comes to 9 + 72 + 12 + 12 = 105 bytes.
    expected.u8(0).u8(0).u8(255).u32(0xFFFFFFFFu).u8(2).u8(3);
    for (const GtmPoint3& q : kThreePoints.points) expected.f64(q.x).f64(q.y).f64(q.z);
    expected.u8(3).u8(0).u8(1).u8(255).u64(0xFFFFFFFFFFFFFFFFull);
    expected.u8(3).u8(3).u8(254).u8(255).u64(255);
    EXPECT_EQ(contents, expected.get());
}

// The mode and both index arrays must come out unchanged, since the indexes refer to positions in
// the point array and not to coordinates.
TEST(GtmMultiPolyline, TransformMovesThePointsAndThePropertiesOnly)
{
    ElementFamily family;
    const auto element = NewPolyline(family);
    LoadRaw(*element, ContentsOf(kThreePoints));
    const double origin[] = {0, 0, 0};
    GtmPropertyValue position;
    position.SetFloatingPoint3(origin, 1);
    element->SetProperty("position", position);
    // Loading and SetProperty are kept out of the count, so the two shape events expected at the
    // end come from OnTransform alone.
    family.session.observer.events.clear();
    // The matrix is laid out row by row with the translation in elements 3, 7 and 11, here (1, 2,
    // 3). The third point goes from (-7, 8.5, 1e-300) to (-6, 10.5, 3), because 1e-300 + 3 rounds
    // to exactly 3.
    const double translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    element->OnTransform(1e-12, translation);
    ExpectHolds(*element,
                {kThreePoints.mode, {{2, 4, 6}, {5, 7, 9}, {-6, 10.5, 3}}, kThreePoints.first, kThreePoints.second});
    GtmPropertyValue moved;
    ASSERT_TRUE(element->GetProperty("position", &moved));
    EXPECT_EQ(moved.GetFloatingPoint3()[0], 1.0);
    EXPECT_EQ(moved.GetFloatingPoint3()[1], 2.0);
    EXPECT_EQ(moved.GetFloatingPoint3()[2], 3.0);
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_SHAPE_CHANGED), 2u);
}

// The clone belongs to the target's scope, takes its id from there and is reported to the listener
// once, as a pair of source and clone.
TEST(GtmMultiPolyline, ACloneIntoAnotherRepresentationCopiesEveryMemberAndTakesTheNextId)
{
    ElementFamily family;
    const auto source = GtxCreateObject<GtmCompRep>(family.get());
    const auto element = GtxCreateMultiPolyline(source, 0);
    LoadRaw(*element, ContentsOf(kThreePoints));
    element->SetProperty("count", kerneltest::IntegerValue(3));
    const auto target = GtxCreateObject<GtmCompRep>(family.get());
    // A child that is already in the target makes its next id 2, so the clone has to be numbered
    // by its new owner.
    GtxCreateMultiPolyline(target, 1);
    kerneltest::RecordingCloneListener listener;
    GtmSmartPtr<GtmElement> result;
    element->OnCreateCloneInto(result, target, &listener);
    const auto clone = GtmSmartPtr<GtmMultiPolyline>(GtxDynamicCast<GtmMultiPolyline>(result.Get()));
    // The lines below dereference the clone, so a result of another type must end the test here.
    ASSERT_FALSE(clone.IsNull());
    ExpectHolds(*clone, kThreePoints);
    EXPECT_EQ(clone->GetElementId(), 2);
    EXPECT_EQ(clone->GetElementOwnerScope().Get(), target->GetCompRepScope().Get());
    EXPECT_TRUE(clone->GetProperty("count"));
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], std::make_pair(static_cast<GtmElement*>(element.Get()), result.Get()));
    // no listener; a null target is refused before anything is created
    element->OnCreateCloneInto(result, target, nullptr);
    // The second clone takes id 3 although no listener was given.
    EXPECT_EQ(result->GetElementId(), 3);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->OnCreateCloneInto(result, {}, nullptr); }),
              "!pzOwner.IsNull()");
    // The child made at the start and two clones make three. The refused call has added none.
    EXPECT_EQ(target->GetCompRepScope()->GetChildElementList().GetCount(), 3u);
}

// Mode 7 gives the same arrays as modes 0 and 2 do: only mode 1 starts the first index array with
// an entry.
TEST(GtmMultiPolyline, TheCreatorSetsTheMode)
{
    ElementFamily family;
    const auto rep = GtxCreateObject<GtmCompRep>(family.get());
    ExpectHolds(*GtxCreateMultiPolyline(rep, 1), {1, {{0, 0, 0}}, {0}, {0}});
    ExpectHolds(*GtxCreateMultiPolyline(rep, 7), {7, {{0, 0, 0}}, {}, {0}});
}

// ---- hostile streams

TEST(GtmMultiPolyline, EveryTruncationRaisesTheArchiveExceptionAndChangesNothing)
{
    ElementFamily family;
    const auto element = NewPolyline(family);
    // Every member differs from its counterpart in the stream and from the cleared form, so both a
    // partial assignment and a stray Clear would show.
    const Polylines before = {1, {{9, 9, 9}}, {7}, {8}};
    LoadRaw(*element, ContentsOf(before));
    const Bytes stream = ContentsOf(kThreePoints);
    kerneltest::ExpectEveryTruncationRaises(
        stream,
        [&](const Bytes& prefix) {
            // One element goes through all the prefixes, so it must still hold the old values
            // after each failure. RawLoaded is called directly because LoadRaw would add its own
            // check of the remaining bytes.
            kerneltest::RawLoaded(prefix, [&](GtmArchive& ar) {
                element->SerializeContents(ar);
                return 0;
            });
        },
        [&] {
            // the element part may have been read; the polyline members are as they were
            EXPECT_EQ(element->GetPolylineSetMode(), before.mode);
            EXPECT_EQ(element->GetPoints(), before.points);
            EXPECT_EQ(element->GetFirstIndexArray(), before.first);
            EXPECT_EQ(element->GetSecondIndexArray(), before.second);
        });
}

TEST(GtmMultiPolyline, LyingCountsRaiseTheArchiveExceptionBeforeAnythingIsAllocated)
{
    // The element part and the mode are well formed, so the failure comes from what each row
    // appends.
    const Bytes head = kerneltest::EmptyElementPart(true).u32(0).get();
    const Bytes onePoint = ByteWriter().u32(1).f64s({1, 2, 3}).get();
    struct Row {
        const char* name;
        Bytes tail;
        int32_t cause;
    };
    // The cause tells two refusals apart. A count that is negative as a signed number is
    // GTM_ARCHIVE_GENERIC; a count that is possible but runs past the stream is
    // GTM_ARCHIVE_END_OF_FILE. With an index count of 2 and the entry 5, the eight bytes meant as
    // the second count are used up as an entry and nothing is left for that count. INT64_MAX
    // entries of 8 bytes don't fit in 64 bits, so a size computed by plain multiplication would
    // wrap.
    const Row rows[] = {
        {"point count 2^31 (negative as signed 32-bit)", ByteWriter().u32(0x80000000u).f64s({1, 2, 3}).get(),
         GTM_ARCHIVE_GENERIC},
        {"point count all ones", ByteWriter().u32(0xFFFFFFFFu).get(), GTM_ARCHIVE_GENERIC},
        {"more points than bytes", ByteWriter().u32(2).f64s({1, 2, 3, 4, 5}).i64(0).i64(0).get(),
         GTM_ARCHIVE_END_OF_FILE},
        {"point count 2^31 - 1", ByteWriter().u32(0x7FFFFFFFu).f64s({1, 2, 3}).get(), GTM_ARCHIVE_END_OF_FILE},
        {"negative first index count", ByteWriter().bytes(onePoint).i64(-1).i64(0).get(), GTM_ARCHIVE_GENERIC},
        {"first index count beyond the stream", ByteWriter().bytes(onePoint).i64(int64_t{1} << 60).i64(0).get(),
         GTM_ARCHIVE_END_OF_FILE},
        {"first index count one too many", ByteWriter().bytes(onePoint).i64(2).u64(5).i64(0).get(),
         GTM_ARCHIVE_END_OF_FILE},
        {"negative second index count", ByteWriter().bytes(onePoint).i64(0).i64(INT64_MIN).get(), GTM_ARCHIVE_GENERIC},
        {"second index count beyond the stream", ByteWriter().bytes(onePoint).i64(0).i64(INT64_MAX).u64(1).get(),
         GTM_ARCHIVE_END_OF_FILE},
    };
    ElementFamily family;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a new element, so the cleared form expected at the end can't be
        // spoiled by an earlier row.
        const auto element = NewPolyline(family);
        Bytes stream = head;
        stream.insert(stream.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(kerneltest::ArchiveCause([&] {
                      kerneltest::RawLoaded(stream, [&](GtmArchive& ar) {
                          element->SerializeContents(ar);
                          return 0;
                      });
                  }),
                  row.cause);
        ExpectHolds(*element, {0, {{0, 0, 0}}, {}, {0}});
    }
}

} // namespace
