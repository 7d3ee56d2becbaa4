// Section elements of a triangle set owned by a polygon volume: creation on attach, the fixed
// index of a bound element, the two appended sections, re-creation and detaching without a
// section freed twice or left dangling in its slot.
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

#include "fixtures/polygonvolumefixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gtl;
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

} // namespace
