// Occurrence instances: properties seen through the base chain, cancel marks, removal, emptiness,
// configuration up to the root, the original instance, the base link and deletion cascades.
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"

#include "fixtures/assemblyfixture.h"
#include "fixtures/elementfixture.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::MembersOf;
using kerneltest::ModelFixture;
using kerneltest::PlaceUnder;

namespace {

using Keys = std::set<std::string>;

// A base instance with "width" 10 and "name" pipe under a root, and the instance derived from it
// by mirroring in a tree that places the root's tree.
struct Chain {
    Chain()
    {
        const auto root = f.Root(1);
        base = PlaceUnder(root);
        base->SetTextProperty("width", "10");
        base->SetTextProperty("name", "pipe");
        placed = PlaceUnder(f.Root(2), root)->GetChildOccurrence();
        derived = GtmSmartPtr<GtmOccInst>(MembersOf<GtmOccInst>(*placed->GetChildOccInstList())[0]);
    }
    // The text the derived instance shows for the key; "-" when none.
    std::string Shown(const std::string& key) const
    {
        std::string text;
        return derived->GetTextProperty(key, &text) ? text : "-";
    }
    Keys Collected() const
    {
        Keys keys;
        derived->OnCollectAllPropertyKey(&keys);
        return keys;
    }
    ModelFixture f;
    GtmSmartPtr<GtmOccInst> base, derived;
    GtmSmartPtr<GtmOccurrence> placed;
};

TEST(GtmOccInst, ADerivedInstanceShowsItsBasesProperties)
{
    const Chain c;
    EXPECT_EQ(c.derived->GetBaseOccInst().Get(), c.base.Get());
    EXPECT_EQ(c.Shown("width"), "10");
    EXPECT_EQ(c.Shown("name"), "pipe");
    EXPECT_EQ(c.derived->GetPropertyCount(), 0u);
    EXPECT_FALSE(c.derived->IsCancelledProperty("width"));
    EXPECT_FALSE(c.derived->IsCancelledProperty("name"));
    EXPECT_EQ(c.Collected(), (Keys{"name", "width"}));
    EXPECT_FALSE(c.derived->OnIsEmptyPropertyContainer());
    EXPECT_FALSE(c.derived->IsConfigured()); // reading changes nothing
    c.derived->SetTextProperty("width", "20"); // an own value wins
    EXPECT_EQ(c.Shown("width"), "20");
    EXPECT_EQ(c.base->GetPropertyCount(), 2u);
}

TEST(GtmOccInst, RemovingProperties)
{
    struct Row {
        const char* name;
        std::function<void(Chain&)> setUp;
        const char* key;
        bool removed;
        bool cancelled; // a cancel mark is stored afterwards
        size_t ownCount; // own entries afterwards
    };
    const Row rows[] = {
        {"an inherited key: a cancel mark hides it", [](Chain&) {}, "width", true, true, 1},
        {"a key that no instance of the chain has", [](Chain&) {}, "depth", false, false, 0},
        {"an own value that the base also has: a mark takes its place",
         [](Chain& c) { c.derived->SetTextProperty("width", "20"); }, "width", true, true, 1},
        {"an own value of this instance only", [](Chain& c) { c.derived->SetTextProperty("colour", "red"); }, "colour",
         true, false, 0},
        {"a key cancelled already", [](Chain& c) { c.derived->CancelProperty(c.derived->GetMeaningCode("width")); },
         "width", false, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Chain c;
        row.setUp(c);
        EXPECT_EQ(c.derived->RemoveProperty(row.key), row.removed);
        EXPECT_EQ(c.Shown(row.key), "-");
        EXPECT_EQ(c.derived->IsCancelledProperty(row.key), row.cancelled);
        EXPECT_EQ(c.derived->GetPropertyCount(), row.ownCount);
        EXPECT_EQ(c.Collected().count(row.key), 0u);
        EXPECT_EQ(c.Shown("name"), "pipe");
        EXPECT_EQ(c.derived->IsConfigured(), row.ownCount > 0 || row.removed);
    }
    const Chain c;
    c.derived->RemoveProperty("width");
    std::string text;
    EXPECT_TRUE(c.base->GetTextProperty("width", &text)); // the base still shows it
    EXPECT_EQ(text, "10");
}

// A cancel mark is told by the low byte of its type word: a minor above it changes nothing; a
// minor of 10 over another major is no mark.
TEST(GtmOccInst, ACancelMarkIsToldByTheLowByteOfItsTypeWord)
{
    struct Row {
        const char* name;
        uint32_t typeWord;
        bool cancelled;
    };
    const Row rows[] = {
        {"10", GTM_PROPTYPE_CANCELLED, true},
        {"minor 1 over 10", 0x1000Au, true},
        {"minor 10 over the invalid major", 0xA0005u, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Chain c;
        c.derived->SetProperty("width", kerneltest::BareValue(row.typeWord));
        ASSERT_EQ(c.derived->GetPropertyCount(), 1u);
        EXPECT_EQ(c.derived->IsCancelledProperty("width"), row.cancelled);
        GtmPropertyValue seen;
        EXPECT_EQ(c.derived->GetProperty("width", &seen), !row.cancelled); // a mark hides the base's value
        EXPECT_EQ(c.Collected().count("width"), row.cancelled ? 0u : 1u);
    }
}

TEST(GtmOccInst, SettingACancelledKeyReplacesTheMark)
{
    const Chain c;
    c.derived->RemoveProperty("width");
    c.derived->SetTextProperty("width", "30");
    EXPECT_EQ(c.Shown("width"), "30");
    EXPECT_FALSE(c.derived->IsCancelledProperty("width"));
    EXPECT_EQ(c.derived->GetPropertyCount(), 1u);
}

TEST(GtmOccInst, Emptiness)
{
    ModelFixture f;
    const auto root = f.Root(1);
    const auto lone = PlaceUnder(root);
    EXPECT_TRUE(lone->OnIsEmptyPropertyContainer()); // nothing own, no base
    const auto base = PlaceUnder(root);
    base->SetTextProperty("width", "10");
    const auto derived = f.Root(2)->GetOccTree()->CreateOccInst(base);
    EXPECT_FALSE(derived->OnIsEmptyPropertyContainer()); // inherited
    derived->RemoveProperty("width");
    EXPECT_TRUE(derived->OnIsEmptyPropertyContainer()); // its only entry cancels the base's only key
    base->SetTextProperty("name", "pipe");
    EXPECT_FALSE(derived->OnIsEmptyPropertyContainer()); // a second inherited key shows
    derived->RemoveProperty("name");
    EXPECT_TRUE(derived->OnIsEmptyPropertyContainer());
    derived->SetTextProperty("colour", "red");
    EXPECT_FALSE(derived->OnIsEmptyPropertyContainer());
}

TEST(GtmOccInst, ChangingADeepInstanceConfiguresItUpToTheRootAndMakesItTheOriginal)
{
    // A base tree with a deep instance, placed by a host tree, placed in turn by an outer tree.
    ModelFixture f;
    const auto baseRoot = f.Root(1);
    const auto deepBase = PlaceUnder(PlaceUnder(baseRoot)->GetChildOccurrence());
    const auto hostRoot = f.Root(2);
    const auto placingInHost = PlaceUnder(hostRoot, baseRoot);
    const auto outerPlaced = PlaceUnder(f.Root(3), hostRoot)->GetChildOccurrence();
    // Walking down the outer tree mirrors every level.
    const auto inOuter = [](const GtmSmartPtr<GtmOccurrence>& occurrence) {
        return GtmSmartPtr<GtmOccInst>(MembersOf<GtmOccInst>(*occurrence->GetChildOccInstList())[0]);
    };
    const auto outerPlacing = inOuter(outerPlaced);
    const auto outerFirst = inOuter(outerPlacing->GetChildOccurrence());
    const auto outerDeep = inOuter(outerFirst->GetChildOccurrence());
    const auto hostDeep = outerDeep->GetBaseOccInst();
    ASSERT_EQ(hostDeep->GetBaseOccInst().Get(), deepBase.Get());
    EXPECT_EQ(outerDeep->GetOriginalOccInst().Get(), deepBase.Get()); // nothing configured: the last of the chain

    hostDeep->SetTextProperty("width", "5");
    const auto hostFirst = hostDeep->GetParentOccurrence()->GetParentOccInst();
    std::vector<GtmElement*> configured{hostDeep.Get(),      hostDeep->GetParentOccurrence().Get(),
                                        hostFirst.Get(),     hostFirst->GetParentOccurrence().Get(),
                                        placingInHost.Get(), hostRoot.Get()};
    for (size_t i = 0; i < configured.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* instance = dynamic_cast<GtmOccInst*>(configured[i]);
        EXPECT_TRUE(instance ? instance->IsConfigured() : dynamic_cast<GtmOccurrence*>(configured[i])->IsConfigured());
    }
    EXPECT_FALSE(outerDeep->IsConfigured());
    EXPECT_FALSE(deepBase->IsConfigured());
    EXPECT_EQ(outerDeep->GetOriginalOccInst().Get(), hostDeep.Get());
    std::string text;
    EXPECT_TRUE(outerDeep->GetTextProperty("width", &text));
    EXPECT_EQ(text, "5");
}

TEST(GtmOccInst, DeletingABaseInstanceDeletesItsDerivedOnesAndTheirChildOccurrences)
{
    const Chain c;
    const auto derivedChild = c.derived->GetChildOccurrence();
    c.base->DeleteElement();
    EXPECT_TRUE(c.derived->IsDeletedObject());
    EXPECT_TRUE(derivedChild->IsDeletedObject());
    EXPECT_TRUE(c.placed->IsChildOccInstListOmitted());
    EXPECT_EQ(c.base->GetDerivedOccInstList().GetCount(), 0u);
}

TEST(GtmOccInst, CopyingAndCollectingCancelMarks)
{
    Chain c;
    // A container that reports a cancel mark for the key: the mark may be copied.
    const auto source = c.f.Make<GtmCompRep>();
    source->SetProperty("width", GtmPropertyValue::MakeCancelled());
    EXPECT_TRUE(c.derived->SetPropertyFrom("width", source->GetPropertyContainer()));
    EXPECT_TRUE(c.derived->IsCancelledProperty("width"));
    EXPECT_EQ(c.Shown("width"), "-");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { c.derived->IsCopiablePropertyFrom("width", nullptr); }),
              "pzSourceContainer != NULL");
    // Keys the caller put in are stripped too when they are cancelled here.
    Keys keys{"width", "other"};
    c.derived->OnCollectAllPropertyKey(&keys);
    EXPECT_EQ(keys, (Keys{"name", "other"}));
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { c.derived->OnCollectAllPropertyKey(nullptr); }),
              "pzCollectedKeys != NULL");
}

TEST(GtmOccInst, SettingTheBase)
{
    ModelFixture f;
    const auto tree = f.Root(1)->GetOccTree();
    const auto base = tree->CreateOccInst({});
    auto instance = tree->CreateOccInst(base);
    const auto other = tree->CreateOccInst(base);
    GtmOccInst* raw = instance.Get();
    instance.Reset(); // held by the scope's list and the base's derived list
    const uint32_t held = raw->GetObjectHeader()->GetCount();
    raw->SetBaseInstanceForQomInternalUse(base); // the same base again: to the end, same count
    EXPECT_EQ(MembersOf<GtmOccInst>(base->GetDerivedOccInstList()), (std::vector<GtmOccInst*>{other.Get(), raw}));
    EXPECT_EQ(raw->GetObjectHeader()->GetCount(), held);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { raw->SetBaseInstanceForQomInternalUse({}); }),
              "!pNewBaseInst.IsNull()");
}

// The counted references that the relations of an assembly hold (2 per reference), measured on
// objects that only the relations hold.
TEST(GtmOccInst, WhoHoldsWhom)
{
    Chain c;
    GtmOccInst* base = c.base.Get();
    GtmOccInst* derived = c.derived.Get();
    GtmOccurrence* derivedChild = c.derived->GetChildOccurrence().Get();
    GtmOccurrence* placed = c.placed.Get();
    c.base.Reset();
    c.derived.Reset();
    c.placed.Reset();
    const struct Row {
        const char* name;
        GtmObject* object;
        uint32_t count;
    } rows[] = {
        {"base instance: scope list, parent's child list", base, 4},
        {"derived instance: scope list, parent's child list, base's derived list", derived, 6},
        {"mirrored child occurrence: scope list, parent instance (not its base's derived list)", derivedChild, 4},
        {"placed occurrence: scope list, placing instance (not the root's derived list)", placed, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.object->GetObjectHeader()->GetCount() & ~1u, row.count);
    }
}

} // namespace
