// Section elements of a triangle set owned by a polygon volume: creation on attach, the fixed
// index of a bound element, the two appended sections, re-creation and detaching without a
// section freed twice or left dangling in its slot; the element's contents and smart-pointer
// phases laid down by hand.
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/polygonvolumefixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using polyvol::FailureHookCount;

namespace {

// A volume of the family's representation owning the split-tree set.
struct AttachedSet {
    explicit AttachedSet(bool fixed = true) : volume(GtxCreatePolygonVolume(f.rep))
    {
        auto owned = polyvol::SplitTreeSet(fixed);
        set = owned.get();
        for (size_t i = 0; i < set->GetSlotCount(); ++i) before.push_back(set->GetSection(static_cast<int64_t>(i)));
        volume->SetPolygonSet(owned.release());
    }
    polyvol::RepFamily f;
    GtmSmartPtr<GtmPolygonVolume> volume;
    GtmTriangleSet* set = nullptr;
    std::vector<GtmEpSection*> before;
};

TEST(GtmTriangleSetSection, AttachingAFixedSetBindsOneElementPerSectionToTheSectionItHeld)
{
    AttachedSet a;
    ASSERT_GE(a.set->GetSlotCount(), 3u);
    ASSERT_EQ(a.set->GetSectionElements().size(), a.set->GetSlotCount());
    EXPECT_EQ(a.set->GetVolume(), a.volume.Get());
    for (size_t i = 0; i < a.set->GetSlotCount(); ++i) {
        SCOPED_TRACE(i);
        const auto& element = a.set->GetSectionElements()[i];
        EXPECT_EQ(element->GetSectionIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(element->GetSection(), a.before[i]); // taken over, not copied
        EXPECT_EQ(a.set->GetSection(static_cast<int64_t>(i)), a.before[i]);
        EXPECT_FALSE(a.set->IsSectionOwned(i));
        EXPECT_EQ(element->GetTriangleSet(), a.set);
        EXPECT_EQ(element->GetPolygonVolume(), a.volume.Get());
        EXPECT_TRUE(element->GetElementOwnerScope().IsNull());
    }
}

TEST(GtmTriangleSetSection, NothingIsCreatedForAnUnfixedSetOrASetThatHasItsElements)
{
    AttachedSet unfixed(false);
    EXPECT_TRUE(unfixed.set->GetSectionElements().empty());
    EXPECT_TRUE(unfixed.set->IsSectionOwned(0));

    AttachedSet fixed;
    const auto first = fixed.set->GetSectionElements();
    EXPECT_TRUE(fixed.set->OnCreate(fixed.volume.Get()));
    EXPECT_EQ(fixed.set->GetSectionElements(), first); // same count: nothing released, nothing made

    // A set read on its own (as a mesh file is) has none and no volume.
    const auto alone = polyvol::SplitTreeSet();
    EXPECT_TRUE(alone->GetSectionElements().empty());
    EXPECT_EQ(alone->GetVolume(), nullptr);
}

TEST(GtmTriangleSetSection, ABoundElementKeepsItsIndexAndBindsAgainToTheSameSlot)
{
    AttachedSet a;
    const auto element = a.set->GetSectionElements()[2];
    GtmEpSection* const section = element->GetSection();
    FailureHookCount hook;
    EXPECT_FALSE(element->CombineSection(3, a.set, true, true));
    EXPECT_EQ(FailureHookCount::calls, 1);
    EXPECT_EQ(element->GetSectionIndex(), 2);
    struct Row {
        const char* name;
        bool useOwn;
    };
    for (const Row& row : {Row{"use own section", true}, Row{"take the slot's section", false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(element->CombineSection(2, a.set, row.useOwn, true));
        EXPECT_EQ(element->GetSection(), section); // never freed while in use
        EXPECT_EQ(a.set->GetSection(2), section);
        EXPECT_FALSE(a.set->IsSectionOwned(2));
    }
    EXPECT_FALSE(element->CombineSection(2, nullptr, true, true));
    EXPECT_FALSE(element->CombineSection(2, a.set, true, false));
    EXPECT_EQ(FailureHookCount::calls, 3);
}

TEST(GtmTriangleSetSection, TwoAppendedSectionsGetTheirElementsOnlyAtTheEnd)
{
    struct Row {
        const char* name;
        int64_t first, second; // relative to the slot count n
        bool ok;
    };
    const Row rows[] = {
        {"the last two", -2, -1, true},
        {"swapped", -1, -2, false},
        {"one before the end", -3, -2, false},
        {"the same twice", -1, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AttachedSet a;
        const auto n = static_cast<int64_t>(a.set->GetSlotCount());
        auto& list = a.set->GetSectionElementsForQomInternalUse();
        for (int k = 0; k < 2; ++k) { // the last two sections as if just appended: their slots own them
            ASSERT_TRUE(list.back()->ReturnSectionForQomInternalUse(a.set));
            list.pop_back();
        }
        FailureHookCount hook;
        const int64_t indexes[2] = {n + row.first, n + row.second};
        EXPECT_EQ(a.set->OnSectionsAppended(indexes), row.ok);
        EXPECT_EQ(FailureHookCount::calls, row.ok ? 0 : 1);
        EXPECT_EQ(list.size(), static_cast<size_t>(row.ok ? n : n - 2));
        if (!row.ok) continue;
        for (int64_t i = n - 2; i < n; ++i) {
            EXPECT_EQ(list[static_cast<size_t>(i)]->GetSectionIndex(), i);
            EXPECT_FALSE(a.set->IsSectionOwned(static_cast<size_t>(i)));
        }
    }
    // With as many elements as sections any pair is refused; without elements nothing is to do.
    AttachedSet full;
    const auto n = static_cast<int64_t>(full.set->GetSlotCount());
    const int64_t last[2] = {n - 2, n - 1};
    FailureHookCount hook;
    EXPECT_FALSE(full.set->OnSectionsAppended(last));
    AttachedSet unfixed(false);
    EXPECT_TRUE(unfixed.set->OnSectionsAppended(last));
}

// A refused binding (the slot's section still held by another element) appends nothing.
TEST(GtmTriangleSetSection, AnAppendedSectionWhoseBindingIsRefusedGetsNoElement)
{
    AttachedSet a;
    const auto n = static_cast<int64_t>(a.set->GetSlotCount());
    auto& list = a.set->GetSectionElementsForQomInternalUse();
    ASSERT_TRUE(list.back()->ReturnSectionForQomInternalUse(a.set));
    list.pop_back();
    const GtmSmartPtr<GtmTriangleSetSection> holder = list.back(); // keeps section n - 2 away from its slot
    list.pop_back();
    FailureHookCount hook;
    const int64_t indexes[2] = {n - 2, n - 1};
    EXPECT_FALSE(a.set->OnSectionsAppended(indexes));
    EXPECT_GE(FailureHookCount::calls, 1);
    EXPECT_EQ(list.size(), static_cast<size_t>(n - 2));
    for (const auto& element : list) EXPECT_GE(element->GetSectionIndex(), 0);
    EXPECT_EQ(holder->GetSection(), a.set->GetSection(n - 2));
    EXPECT_TRUE(a.set->IsSectionOwned(static_cast<size_t>(n - 1))); // the second was not tried
    EXPECT_TRUE(holder->ReturnSectionForQomInternalUse(a.set)); // the slot owns it again before the holder goes
}

// Mended: re-creating the elements released the old ones while their sections sat in the slots
// (the slots then named freed sections). The old elements give their sections back first; the new
// ones take the same sections over.
TEST(GtmTriangleSetSection, RecreatingTheElementsUnbindsTheOldOnesBeforeReleasingThem)
{
    AttachedSet a;
    const auto old = a.set->GetSectionElements();
    auto& list = a.set->GetSectionElementsForQomInternalUse();
    ASSERT_TRUE(list.back()->ReturnSectionForQomInternalUse(a.set)); // one missing (its slot owns its section again)
    list.pop_back();
    EXPECT_TRUE(a.set->OnCreate(a.volume.Get()));
    const auto& now = a.set->GetSectionElements();
    ASSERT_EQ(now.size(), a.set->GetSlotCount());
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(now[i].Get(), old[i].Get());
        EXPECT_EQ(now[i]->GetSection(), a.before[i]); // the data stayed with the mesh
        EXPECT_EQ(a.set->GetSection(static_cast<int64_t>(i)), a.before[i]);
    }
    for (const auto& element : old) EXPECT_EQ(element->GetSection(), nullptr); // nothing of the mesh kept
}

// Deleting the set unbinds every element before the set goes: each section is freed once, by its
// element (the sanitizers see a second free or a dangling slot).
TEST(GtmTriangleSetSection, DeletingTheSetUnbindsEveryElementFirst)
{
    AttachedSet a;
    const auto held = a.set->GetSectionElements(); // outlive the set
    a.volume->DeletePolygonSet();
    EXPECT_EQ(a.volume->GetPolygonSetKind(), -1);
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(held[i]->GetSection(), a.before[i]);
        EXPECT_EQ(held[i]->GetSectionIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(held[i]->GetTriangleSet(), nullptr);
        EXPECT_FALSE(held[i]->UnCombineSection(nullptr)); // refused without the hook
    }
    // A set that is detached again calls the hook and still succeeds.
    auto alone = polyvol::SplitTreeSet();
    FailureHookCount hook;
    EXPECT_TRUE(alone->OnDetachFromVolume());
    EXPECT_EQ(FailureHookCount::calls, 1);
}

// ---- The archive phases ----

// What phase() writes (bytes null) or reads from the bytes in a raw archive with the phases, the
// objects registered first (object i has index i + 1).
std::vector<uint8_t> RawPhase(uint32_t phases, const std::vector<GtmObject*>& objects,
                              const std::vector<uint8_t>* bytes, const std::function<void(GtmArchive&)>& phase)
{
    archivetest::MemoryFile file(bytes ? *bytes : std::vector<uint8_t>{});
    {
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, (bytes ? GTM_ARCHIVE_LOAD_NO_CLOSE : GTM_ARCHIVE_STORE_NO_CLOSE) | GTM_ARCHIVE_RAW,
                      &mapper, nullptr, phases, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        for (GtmObject* object : objects) ar.RegisterObject(object);
        phase(ar);
        if (bytes) { EXPECT_EQ(ar.GetRemainingBytes(), 0u); }
        ar.Close();
    }
    return file.Content();
}

// The element part of an element without properties or alias: property count, alias id, element id.
ByteWriter ElementPart(uint32_t elementId)
{
    ByteWriter w;
    w.u32(0).i64(0).u32(elementId);
    return w;
}

// A new empty section's form: record counts and arrays, counters, the empty box and its flag,
// three empty channel tables, own index, parent and children, three more counters, index lists.
ByteWriter EmptySection()
{
    ByteWriter w;
    for (int i = 0; i < 8; ++i) w.i64(0);
    for (int i = 0; i < 7; ++i) w.u16(0);
    for (int i = 0; i < 3; ++i) w.f32(3.4028235e38f);
    for (int i = 0; i < 3; ++i) w.f32(-3.4028235e38f);
    w.u16(0);
    for (int i = 0; i < 6; ++i) w.i64(0);
    for (int i = 0; i < 4; ++i) w.i64(-1);
    for (int i = 0; i < 3; ++i) w.u16(0);
    for (int i = 0; i < 9; ++i) w.i64(0);
    return w;
}

// Contents: the element part, the out-of-core key only with extended phases, the section index
// (an element without section: -1 as its bit pattern) and with extended phases the section's form.
TEST(GtmTriangleSetSectionArchive, TheContentsLaidDownByHand)
{
    polyvol::RepFamily f;
    struct Row {
        const char* name;
        uint32_t phases;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"plain", GTM_ARCHIVE_PLAIN_PHASES, ElementPart(12).u32(0xFFFFFFFFu).get()},
        {"extended", GTM_ARCHIVE_EXTENDED_PHASES,
         ElementPart(12).u32(0x01020304u).u32(0xFFFFFFFFu).bytes(EmptySection().get()).get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto element = GtxCreateObject<GtmTriangleSetSection>(f.family.get());
        element->SetElementIdForQomInternalUse(12);
        element->SetOutOfCoreKey(0x01020304u);
        EXPECT_EQ(RawPhase(row.phases, {}, nullptr, [&](GtmArchive& ar) { element->SerializeContents(ar); }),
                  row.bytes);
        EXPECT_EQ(element->GetSectionIndex(), -1);
    }
    // Read: a key (extended only) and an index that differ, into elements that had others.
    struct ReadRow {
        const char* name;
        uint32_t phases;
        std::vector<uint8_t> bytes;
        uint32_t key;
    };
    const ReadRow reads[] = {
        {"plain", GTM_ARCHIVE_PLAIN_PHASES, ElementPart(7).u32(5).get(), 0},
        {"extended", GTM_ARCHIVE_EXTENDED_PHASES, ElementPart(7).u32(9).u32(5).bytes(EmptySection().get()).get(), 9},
    };
    for (const ReadRow& row : reads) {
        SCOPED_TRACE(row.name);
        const auto element = GtxCreateObject<GtmTriangleSetSection>(f.family.get());
        element->SetElementIdForQomInternalUse(3);
        element->SetOutOfCoreKey(77);
        RawPhase(row.phases, {}, &row.bytes, [&](GtmArchive& ar) { element->SerializeContents(ar); });
        EXPECT_EQ(element->GetElementId(), 7);
        EXPECT_EQ(element->GetSectionIndex(), 5);
        EXPECT_EQ(element->GetOutOfCoreKey(), row.key); // not extended: the key is set to 0
        ASSERT_NE(element->GetSection(), nullptr);
    }
}

// Smart-pointer phase: the element part once more, then the volume as an object reference.
// Loading reads both; an element that is not in the volume's set's list is not bound (hook).
TEST(GtmTriangleSetSectionArchive, TheSmartPointerPhaseLaidDownByHand)
{
    AttachedSet a;
    const auto& element = a.set->GetSectionElements()[1];
    element->SetElementIdForQomInternalUse(21);
    // Objects: 1 the element, 2 the volume.
    const std::vector<uint8_t> expected = ElementPart(21).u32(2).get();
    for (const uint32_t phases : {GTM_ARCHIVE_PLAIN_PHASES, GTM_ARCHIVE_EXTENDED_PHASES}) {
        SCOPED_TRACE(phases);
        EXPECT_EQ(RawPhase(phases, {element.Get(), a.volume.Get()}, nullptr,
                           [&](GtmArchive& ar) { element->SerializeSmartPtrs(ar); }),
                  expected);
    }
    const auto alone = GtxCreateObject<GtmTriangleSetSection>(a.f.family.get());
    alone->SetElementIdForQomInternalUse(4);
    EXPECT_EQ(RawPhase(GTM_ARCHIVE_PLAIN_PHASES, {alone.Get()}, nullptr,
                       [&](GtmArchive& ar) { alone->SerializeSmartPtrs(ar); }),
              ElementPart(4).u32(0).get()); // no volume: a null reference

    const auto loaded = GtxCreateObject<GtmTriangleSetSection>(a.f.family.get());
    const FailureHookCount hook;
    RawPhase(GTM_ARCHIVE_EXTENDED_PHASES, {loaded.Get(), a.volume.Get()}, &expected,
             [&](GtmArchive& ar) { loaded->SerializeSmartPtrs(ar); });
    EXPECT_EQ(loaded->GetElementId(), 21);
    EXPECT_EQ(loaded->GetPolygonVolume(), a.volume.Get());
    EXPECT_EQ(FailureHookCount::calls, 1); // not one of the set's elements
    EXPECT_EQ(loaded->GetTriangleSet(), nullptr);
    EXPECT_EQ(a.set->GetSection(1), element->GetSection()); // the slot keeps its element's section
}

} // namespace
