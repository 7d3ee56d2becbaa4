// Occurrences: lazy mirroring of a base's children and following the base, configuration up to
// the root, the parent, base and representation links, deletion cascades across trees, a failed
// build, and walks over links that form a cycle or a chain too deep to follow.
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmaliaspath.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccwalkguard.h"

#include "fixtures/assemblyfixture.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::MembersOf;
using kerneltest::ModelFixture;
using kerneltest::PlaceUnder;

namespace {

// A base root with three plain children, and the root of a second tree that places the base's
// tree (the placed occurrence, not yet built).
struct Placement {
    // The children go under base before host places it, and placed is never asked for its own, so
    // each test decides when the mirroring happens.
    Placement()
    {
        base = f.Root(1);
        for (int i = 0; i < 3; ++i) baseChildren.push_back(PlaceUnder(base));
        host = f.Root(2);
        placing = PlaceUnder(host, base);
        placed = placing->GetChildOccurrence();
    }
    // Mirrored instances and occurrences are numbered and held by the tree they appear in, so the
    // host's scope is the one whose counters show what a build made.
    GtmOccTreeScope& HostScope() const { return *host->GetOccTree()->GetOccTreeScope(); }
    // Declared first, therefore destroyed last: the smart pointers below let go of their elements
    // while the fixture still exists.
    ModelFixture f;
    GtmSmartPtr<GtmOccurrence> base, host, placed;
    GtmSmartPtr<GtmOccInst> placing;
    // In the order of placement, so index i also names the i-th entry of the base's child list.
    std::vector<GtmSmartPtr<GtmOccInst>> baseChildren;
};

TEST(GtmOccurrence, AskingADerivedOccurrenceMirrorsTheBasesChildrenOnceInTheirOrder)
{
    const Placement p;
    EXPECT_TRUE(p.placed->IsChildOccInstListOmitted());
    // Asking through GetChildOccInstList is what starts the build. The members come back as raw
    // pointers in list order, which the comparison by index relies on.
    const auto mirrored = MembersOf<GtmOccInst>(*p.placed->GetChildOccInstList());
    ASSERT_EQ(mirrored.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GtmOccInst& instance = *mirrored[i];
        EXPECT_EQ(instance.GetBaseOccInst().Get(), p.baseChildren[i].Get());
        EXPECT_EQ(instance.GetParentOccurrence().Get(), p.placed.Get());
        EXPECT_EQ(instance.GetOccTree().Get(), p.host->GetOccTree().Get());
        // Numbered in the host tree: instance 1 and occurrences 1, 2 were there before.
        EXPECT_EQ(instance.GetElementId(), static_cast<int32_t>(2 + i));
        const auto child = instance.GetChildOccurrence();
        EXPECT_EQ(child->GetElementId(), static_cast<int32_t>(3 + i));
        EXPECT_EQ(child->GetBaseOccurrence().Get(), p.baseChildren[i]->GetChildOccurrence().Get());
        EXPECT_TRUE(child->IsChildOccInstListOmitted()); // the next level waits until asked for
        // The base link is kept from both sides: the base child lists its mirror, and exactly one,
        // since only one tree places the base.
        EXPECT_EQ(MembersOf<GtmOccInst>(p.baseChildren[i]->GetDerivedOccInstList()),
                  std::vector<GtmOccInst*>{mirrored[i]});
    }
    EXPECT_FALSE(p.placed->IsChildOccInstListOmitted());
    // Building the list because someone asked is not a change by the user, so the occurrence stays
    // unconfigured.
    EXPECT_FALSE(p.placed->IsConfigured());
    p.placed->GetChildOccInstList(); // asking again makes nothing
    // Instances: the placing one plus three mirrors make 4. Occurrences: the host root, the placed
    // one and three mirrored children make 5. A second build would raise both.
    EXPECT_EQ(p.HostScope().GetOccInstCounter(), 4u);
    EXPECT_EQ(p.HostScope().GetOccurrenceCounter(), 5u);
    EXPECT_EQ(p.placed->GetChildOccInstRuhList(false)->GetCount(), 3u);
}

TEST(GtmOccurrence, ADerivedOccurrenceFollowsItsBase)
{
    ModelFixture f;
    const auto base = f.Root(1);
    // Placed while the base has no children, so the first request below finds nothing to mirror.
    const auto placed = PlaceUnder(f.Root(2), base)->GetChildOccurrence();
    EXPECT_EQ(placed->GetChildOccInstList()->GetCount(), 0u); // nothing to mirror: stays omitted
    EXPECT_TRUE(placed->IsChildOccInstListOmitted());

    const auto first = PlaceUnder(base);
    // With false the list is read as it stands, without a build, so the test can tell what was
    // added at once from what appears when asked.
    EXPECT_EQ(placed->GetChildOccInstRuhList(false)->GetCount(), 0u); // omitted: nothing added now ...
    EXPECT_EQ(placed->GetChildOccInstList()->GetCount(), 1u); // ... but when asked

    const auto second = PlaceUnder(base); // filled: added at once
    const auto now = MembersOf<GtmOccInst>(*placed->GetChildOccInstRuhList(false));
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0]->GetBaseOccInst().Get(), first.Get());
    EXPECT_EQ(now[1]->GetBaseOccInst().Get(), second.Get());

    // Two levels: a tree that places the host follows the base through it.
    const auto host = placed->GetParentOccInst()->GetParentOccurrence();
    const auto outer = PlaceUnder(f.Root(3), host)->GetChildOccurrence();
    // The outer tree's first mirrored instance derives from the placing instance in the host, so
    // its child occurrence derives from placed, which itself derives from base.
    const auto placedAgain = MembersOf<GtmOccInst>(*outer->GetChildOccInstList())[0]->GetChildOccurrence();
    EXPECT_EQ(placedAgain->GetBaseOccurrence().Get(), placed.Get());
    // This request also fills the list, which the next step needs: an omitted list would not
    // receive the third child at once.
    EXPECT_EQ(placedAgain->GetChildOccInstList()->GetCount(), 2u);
    const auto third = PlaceUnder(base);
    const auto deepest = MembersOf<GtmOccInst>(*placedAgain->GetChildOccInstRuhList(false));
    ASSERT_EQ(deepest.size(), 3u);
    // Two links back: the deepest mirror derives from the one in placed, and that one from the
    // instance put under base.
    EXPECT_EQ(deepest[2]->GetBaseOccInst()->GetBaseOccInst().Get(), third.Get());
}

TEST(GtmOccurrence, InsertingAChildAgainMirrorsItNowhereASecondTime)
{
    // Mended: the instance stays in place, and the derived occurrences that already mirror it do
    // not get a second placement of it.
    ModelFixture f;
    const auto base = f.Root(1);
    const auto first = PlaceUnder(base);
    const auto second = PlaceUnder(base);
    const auto placed = PlaceUnder(f.Root(2), base)->GetChildOccurrence();
    // The derived list has to be filled first; an omitted one takes no new children at once, and a
    // second mirror could not show up.
    ASSERT_EQ(placed->GetChildOccInstList()->GetCount(), 2u);
    base->InsertChildOccInst(first);
    // Moving the instance to the end would give second, first, so the order shows that it stayed
    // in place.
    EXPECT_EQ(MembersOf<GtmOccInst>(*base->GetChildOccInstRuhList(false)),
              (std::vector<GtmOccInst*>{first.Get(), second.Get()}));
    EXPECT_EQ(placed->GetChildOccInstRuhList(false)->GetCount(), 2u);
    EXPECT_EQ(first->GetDerivedOccInstList().GetCount(), 1u);
}

TEST(GtmOccurrence, ConfiguringADeepOccurrenceConfiguresTheWayToTheRoot)
{
    ModelFixture f;
    const auto root = f.Root(1);
    std::vector<GtmSmartPtr<GtmOccInst>> instances;
    std::vector<GtmSmartPtr<GtmOccurrence>> occurrences;
    GtmSmartPtr<GtmOccurrence> parent = root;
    // Builds one line of descent: root, instance 0, occurrence 0, instance 1, and so on to
    // occurrence 2. Each round hangs the next instance under the occurrence made last.
    for (int level = 0; level < 3; ++level) {
        instances.push_back(PlaceUnder(parent));
        occurrences.push_back(instances.back()->GetChildOccurrence());
        parent = occurrences.back();
    }
    const auto sibling = PlaceUnder(occurrences[0]); // off the way: stays as it is
    // Placing alone must configure nothing, otherwise the checks after Configure would hold
    // without it having done anything.
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(instances[i]->IsConfigured() || occurrences[i]->IsConfigured()) << i;
    // Starts at the lowest occurrence and climbs by turns through the parent instance and that
    // instance's parent occurrence. Siblings are not on that line, so they are left alone.
    occurrences[2]->Configure();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(instances[i]->IsConfigured());
        EXPECT_TRUE(occurrences[i]->IsConfigured());
    }
    EXPECT_FALSE(sibling->IsConfigured());
    EXPECT_FALSE(sibling->GetChildOccurrence()->IsConfigured());
}

TEST(GtmOccurrence, ConfiguringADerivedOccurrenceMaterialisesItsChildrenForGood)
{
    Placement p;
    // The list is still omitted here. Configure has to build it from the base first, because a
    // configured occurrence no longer gets its children by being asked.
    p.placed->Configure();
    EXPECT_TRUE(p.placing->IsConfigured());
    const auto mirrored = MembersOf<GtmOccInst>(*p.placed->GetChildOccInstRuhList(false));
    ASSERT_EQ(mirrored.size(), 3u);
    // Configured: emptied, it is never built from the base again; it still follows new children.
    for (GtmOccInst* instance : mirrored) GtmSmartPtr<GtmOccInst>(instance)->DeleteElement();
    // An unconfigured occurrence whose last mirror is deleted goes back to omitted and would be
    // built anew; the configured one keeps its empty list as its own state.
    EXPECT_FALSE(p.placed->IsChildOccInstListOmitted());
    EXPECT_EQ(p.placed->GetChildOccInstList()->GetCount(), 0u);
    PlaceUnder(p.base);
    // One and not four: the new child is mirrored by itself, and the three deleted mirrors do not
    // return.
    EXPECT_EQ(p.placed->GetChildOccInstRuhList(false)->GetCount(), 1u);
}

TEST(GtmOccurrence, AttachingAParentInstance)
{
    ModelFixture f;
    const auto root = f.Root(1);
    const auto tree = root->GetOccTree();
    const auto instance = tree->CreateOccInst({});
    // Made by the fixture and not by a tree, so it has no owner scope, which is the condition its
    // row tests.
    const auto loose = f.Make<GtmOccurrence>();
    struct Row {
        const char* name;
        GtmSmartPtr<GtmOccurrence> occurrence;
        GtmSmartPtr<GtmOccInst> parent;
        const char* error;
    };
    // Each row breaks one condition and meets the ones checked before it. The expected message is
    // the text of the condition that failed.
    const Row rows[] = {
        {"no instance", tree->CreateOccurrence({}), {}, "!pParent.IsNull()"},
        {"the root", root, instance, "!IsRoot()"},
        {"an occurrence in no tree scope", loose, instance, "!pTreeScope.IsNull()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { row.occurrence->AttachParentOccInst(row.parent); }), row.error);
        EXPECT_TRUE(row.occurrence->GetParentOccInst().IsNull());
    }
    // The instance was passed in two of the refused calls; neither may leave half a link on its
    // side.
    EXPECT_TRUE(instance->GetChildOccurrence().IsNull());

    // The pairing holds the child occurrence; a new child occurrence of the instance takes it over.
    const auto first = tree->CreateOccurrence({});
    const auto second = tree->CreateOccurrence({});
    // The count before pairing, with the local pointer and the scope as holders. One counted
    // reference adds 2, so alone + 2 below means exactly one new holder.
    const uint32_t alone = first->GetObjectHeader()->GetCount();
    first->AttachParentOccInst(instance);
    EXPECT_EQ(first->GetObjectHeader()->GetCount(), alone + 2);
    EXPECT_EQ(first->GetParentOccInst().Get(), instance.Get());
    // An instance has room for one child occurrence. Attaching second unpairs first, which loses
    // the reference of the pairing and falls back to its earlier count, though it is still in the
    // tree.
    second->AttachParentOccInst(instance);
    EXPECT_EQ(first->GetObjectHeader()->GetCount(), alone);
    EXPECT_TRUE(first->GetParentOccInst().IsNull());
    EXPECT_EQ(instance->GetChildOccurrence().Get(), second.Get());
}

TEST(GtmOccurrence, MirroringNoBaseInstanceMakesNothing)
{
    ModelFixture f;
    const auto root = f.Root(1);
    GtmOccTreeScope& scope = *root->GetOccTree()->GetOccTreeScope();
    // Read beforehand, because a number taken by an element that was then thrown away would show
    // in the counters even with both lists empty.
    const uint32_t instances = scope.GetOccInstCounter();
    const uint32_t occurrences = scope.GetOccurrenceCounter();
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { root->InsertChildOccInstForBaseOccInst({}); }),
              "!pzBaseInst.IsNull()");
    EXPECT_EQ(scope.GetOccInstCounter(), instances);
    EXPECT_EQ(scope.GetOccurrenceCounter(), occurrences);
    EXPECT_TRUE(MembersOf<GtmOccInst>(scope.GetOccInstList()).empty());
    EXPECT_TRUE(MembersOf<GtmOccInst>(*root->GetChildOccInstRuhList(false)).empty());
}

TEST(GtmOccurrence, ShowingTheRepresentationAlreadyShownDoesNotConfigure)
{
    ModelFixture f;
    const auto component = f.Component(1);
    const auto first = f.Make<GtmCompRep>();
    const auto second = f.Make<GtmCompRep>();
    component->GetComponentScope()->AddRepresentation(first);
    component->GetComponentScope()->AddRepresentation(second);
    const auto occurrence = component->CreateOccTree({})->CreateOccurrence({});
    // Linking straight into the list goes past SetRepresentation, which would configure the
    // occurrence and spoil the check that follows.
    first->GetOccurrenceList().InsertAtEnd(&occurrence->GetCompRepRUH()); // shown without configuring
    occurrence->SetRepresentation(&first->GetOccurrenceList());
    EXPECT_FALSE(occurrence->IsConfigured());
    // A different representation is a real change, so this call configures where the one before
    // did not.
    occurrence->SetRepresentation(&second->GetOccurrenceList());
    EXPECT_TRUE(occurrence->IsConfigured());
    EXPECT_EQ(occurrence->GetRepresentation().Get(), second.Get());
    // The occurrence has a single link for its representation, so joining the second list takes it
    // out of the first.
    EXPECT_EQ(first->GetOccurrenceList().GetCount(), 0u);
    occurrence->SetRepresentation(nullptr);
    EXPECT_TRUE(occurrence->GetRepresentation().IsNull());
}

TEST(GtmOccurrence, SettingTheBase)
{
    ModelFixture f;
    const auto oldBase = f.Root(1);
    const auto newBase = f.Root(2);
    const auto tree = f.Root(3)->GetOccTree();
    const auto occurrence = tree->CreateOccurrence(oldBase);
    const auto other = tree->CreateOccurrence(oldBase);
    // The derived list is occurrence, other after the two creations. Setting the same base unlinks
    // and appends, which gives other, occurrence.
    occurrence->SetBaseOccurrenceForQomInternalUse(oldBase); // the same base again: to the end
    EXPECT_EQ(MembersOf<GtmOccurrence>(*oldBase->GetDerivedOccurrenceRuhList(false)),
              (std::vector<GtmOccurrence*>{other.Get(), occurrence.Get()}));

    const auto child = PlaceUnder(occurrence);
    // The children belong to the old base's structure, so changing the base detaches them and the
    // list becomes omitted, ready to mirror newBase on the next request.
    occurrence->SetBaseOccurrenceForQomInternalUse(newBase);
    EXPECT_EQ(MembersOf<GtmOccurrence>(*oldBase->GetDerivedOccurrenceRuhList(false)),
              std::vector<GtmOccurrence*>{other.Get()});
    EXPECT_EQ(MembersOf<GtmOccurrence>(*newBase->GetDerivedOccurrenceRuhList(false)),
              std::vector<GtmOccurrence*>{occurrence.Get()});
    EXPECT_TRUE(occurrence->IsChildOccInstListOmitted()); // the children left: it mirrors the new base
    EXPECT_TRUE(child->GetParentOccurrence().IsNull());
    EXPECT_EQ(child->GetElementOwnerScope().Get(), tree->GetOccTreeScope().Get()); // still in the tree
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { occurrence->SetBaseOccurrenceForQomInternalUse({}); }),
              "!pzNewBase.IsNull()");
}

TEST(GtmOccurrence, AskingForDerivedOccurrencesMakesTheMirrorsThatDeriveFromIt)
{
    const Placement p;
    const auto leaf = p.baseChildren[1]->GetChildOccurrence();
    EXPECT_EQ(leaf->GetDerivedOccurrenceRuhList(false)->GetCount(), 0u);
    // Without the false argument the missing mirrors are made first. The leaf's parent instance
    // sits under base, so placed, which derives from base, has to build its children before a
    // derived leaf can exist.
    const auto derived = MembersOf<GtmOccurrence>(*leaf->GetDerivedOccurrenceList());
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0]->GetParentOccInst()->GetParentOccurrence().Get(), p.placed.Get());
    EXPECT_EQ(p.base->GetDerivedOccurrenceList()->GetCount(), 1u); // a root has no parent: nothing to make
}

TEST(GtmOccurrence, DeletingABaseDeletesItsDerivedOccurrencesInEveryTree)
{
    ModelFixture f;
    const auto base = f.Root(1);
    const auto child = PlaceUnder(base);
    const auto hostA = f.Root(2);
    const auto hostB = f.Root(3);
    const auto placingA = PlaceUnder(hostA, base);
    const auto placingB = PlaceUnder(hostB, base);
    const auto placedA = placingA->GetChildOccurrence();
    const auto placedB = placingB->GetChildOccurrence();
    // Only tree A is built; placedB stays omitted. The deletion below is thus tried on a placement
    // with mirrored children and on one without. The smart pointers let the deleted elements still
    // be asked for their state.
    const auto mirrored = GtmSmartPtr<GtmOccInst>(MembersOf<GtmOccInst>(*placedA->GetChildOccInstList())[0]);
    const auto mirroredChild = mirrored->GetChildOccurrence();

    base->DeleteElement();
    for (const auto* placing : {&placingA, &placingB}) {
        SCOPED_TRACE(placing == &placingA ? "A" : "B");
        EXPECT_TRUE((*placing)->GetChildOccurrence().IsNull()); // the placing instance stays
        EXPECT_FALSE((*placing)->IsDeletedObject());
    }
    for (const auto* occurrence : {&placedA, &placedB, &mirroredChild}) EXPECT_TRUE((*occurrence)->IsDeletedObject());
    EXPECT_TRUE(mirrored->IsDeletedObject());
    EXPECT_TRUE(child->IsDeletedObject());
    // The host root is left alone in the list: both the placed occurrence and the mirrored child
    // below it have gone from the scope.
    EXPECT_EQ(MembersOf<GtmOccurrence>(hostA->GetOccTree()->GetOccTreeScope()->GetOccurrenceList()),
              std::vector<GtmOccurrence*>{hostA.Get()});
    EXPECT_EQ(MembersOf<GtmOccInst>(hostA->GetOccTree()->GetOccTreeScope()->GetOccInstList()),
              std::vector<GtmOccInst*>{placingA.Get()});
    // base was the root of its own tree, so its deletion must also break the link by which the
    // tree finds its root.
    EXPECT_FALSE(base->GetRootRUH().IsPaired());
    EXPECT_EQ(base->GetDerivedOccurrenceRuhList(false)->GetCount(), 0u);
}

TEST(GtmOccurrence, DeletingTheOnlyMirroredChildMakesTheListOmittedAgain)
{
    ModelFixture f;
    const auto base = f.Root(1);
    PlaceUnder(base);
    const auto placed = PlaceUnder(f.Root(2), base)->GetChildOccurrence();
    const auto first = GtmSmartPtr<GtmOccInst>(MembersOf<GtmOccInst>(*placed->GetChildOccInstList())[0]);
    // The occurrence is not configured, so an empty list means the same to it as one never built,
    // and the next request mirrors the base again.
    first->DeleteElement();
    EXPECT_TRUE(placed->IsChildOccInstListOmitted());
    const auto again = MembersOf<GtmOccInst>(*placed->GetChildOccInstList());
    ASSERT_EQ(again.size(), 1u);
    // Instance 1 is the placing one, the first mirror took 2, and its replacement takes 3: the
    // number of a deleted instance is not given out again.
    EXPECT_EQ(first->GetElementId(), 2);
    EXPECT_EQ(again[0]->GetElementId(), 3); // a new instance takes the place of the deleted one
}

TEST(GtmOccurrence, DeletingAnOccurrenceDeletesTheAssemblyElementsItSpecifies)
{
    ModelFixture f;
    const auto root = f.Root(1);
    const auto tree = root->GetOccTree();
    const auto scope = tree->GetOccTreeScope();
    const auto occurrence = PlaceUnder(root)->GetChildOccurrence();
    const auto other = PlaceUnder(root)->GetChildOccurrence();
    const GtmAliasPath path(f.Component(9), "1"); // a root owner outside the tree's component
    std::vector<GtmSmartPtr<GtmAssyElement>> elements;
    // The first and third elements are specified by the occurrence to be deleted, the second by
    // the other one. The deletion has to take out both ends of the list and leave the middle.
    for (const auto* specifying : {&occurrence, &other, &occurrence}) {
        elements.push_back(f.Make<GtmAssyElement>());
        scope->GetImportedElementList().InsertAtEnd(&elements.back()->GetOwnerRUH());
        elements.back()->OnSetUnloadedAlias(*specifying, path, tree);
    }
    occurrence->DeleteElement();
    EXPECT_EQ(MembersOf<GtmAssyElement>(scope->GetImportedElementList()),
              std::vector<GtmAssyElement*>{elements[1].Get()});
    // The vector still holds the element, so its missing owner scope can be read after the
    // deletion.
    EXPECT_TRUE(elements[0]->GetElementOwnerScope().IsNull());
    EXPECT_TRUE(elements[2]->GetElementOwnerScope().IsNull());
}

TEST(GtmOccTree, DeletingAPlacedTreeDeletesItsPlacementsInOtherTrees)
{
    ModelFixture f;
    const auto base = f.Root(1);
    PlaceUnder(base);
    const auto host = f.Root(2);
    const auto placing = PlaceUnder(host, base);
    const auto plain = PlaceUnder(host);
    // Builds the mirror of the base's child, so that the host holds elements below the placement
    // that must go along with it.
    placing->GetChildOccurrence()->GetChildOccInstList();
    // Deleting the tree reaches further than deleting its root occurrence: there the placing
    // instance stays without a child, here it is deleted too.
    base->GetOccTree()->DeleteElement();
    EXPECT_TRUE(placing->IsDeletedObject());
    EXPECT_EQ(MembersOf<GtmOccInst>(*host->GetChildOccInstRuhList(false)), std::vector<GtmOccInst*>{plain.Get()});
    EXPECT_EQ(MembersOf<GtmOccInst>(host->GetOccTree()->GetOccTreeScope()->GetOccInstList()),
              std::vector<GtmOccInst*>{plain.Get()});
}

// Creating instances fails from the n-th one on (the family loses the class): an observer of
// creation events takes the class out of the family's table.
class InstanceCreationFailure : public GtmObjectObserver {
public:
    // allowed is the number of instances that may still be made and must be at least 1, since the
    // class is taken out as a result of a creation event.
    InstanceCreationFailure(kerneltest::ModelFamily& family, int allowed) : m_family(family), m_allowed(allowed)
    {
        m_family.session.AddObserver(this);
    }
    // Puts the class back even when the test leaves the block early, so later creations in the
    // same family work again.
    ~InstanceCreationFailure() override
    {
        Restore();
        m_family.session.RemoveObserver(this);
    }
    void OnObjectEvent(GtmObjectEvent& event) override
    {
        // Mirroring an instance also creates its child occurrence; such events are passed over, so
        // the count is of instances alone.
        if (event.nCode != GTM_OBJECT_EVENT_CREATED || !GtxDynamicCast<GtmOccInst>(event.pObject)) return;
        // With allowed 1 the first instance succeeds and clears the entry, and the second finds no
        // class. Testing for equality clears it just once, so creations after Restore do not undo
        // it.
        if (++m_made == m_allowed) Entry() = nullptr;
    }
    void Restore() { Entry() = GtmOccInst::GetRuntimeClassStatic(); }

private:
    // Returns a reference to the table slot itself, so that clearing and restoring write to the
    // same place.
    GtmRuntimeClass*& Entry()
    {
        return m_family->m_pzRuntimeClassTable->m_zRuntimeClassArray.at(
            GtmOccInst::GetRuntimeClassStatic()->m_nClassID);
    }
    kerneltest::ModelFamily& m_family;
    int m_allowed;
    int m_made = 0;
};

TEST(GtmOccurrence, AFailedMirrorBuildIsNotCompletedLater)
{
    // Kept as designed: what a failed build made stays (the tree scope holds it), and since the
    // list is no longer omitted, later builds add nothing.
    Placement p;
    {
        // The first base child is mirrored, the second fails. The block ends before the list is
        // asked again, so the class is back by then and a build would be able to create the rest.
        InstanceCreationFailure failure(p.f.family, 1);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { p.placed->GetChildOccInstList(); }), "pzRuntimeClass != NULL");
    }
    // The placing instance has 1 and the one mirror that was made has 2.
    EXPECT_EQ(p.HostScope().GetOccInstCounter(), 2u); // the failed instance took no number
    const auto kept = MembersOf<GtmOccInst>(*p.placed->GetChildOccInstList());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->GetBaseOccInst().Get(), p.baseChildren[0].Get());
    EXPECT_FALSE(p.placed->IsChildOccInstListOmitted());
}

TEST(GtmOccurrence, LinksThatFormACycleStopWithAnErrorAndStillDelete)
{
    // safety: links read from an archive can close a cycle; each walk stops where it comes back.
    ModelFixture f;
    const auto tree = f.Root(1)->GetOccTree();
    struct Row {
        const char* name;
        std::function<void()> close; // makes the cycle
        std::function<void()> walk; // a walk that comes back
        std::function<void()> breakUp; // lets the objects go
    };
    const auto ownBase = tree->CreateOccurrence({});
    const auto ownParent = tree->CreateOccurrence({});
    const auto placing = tree->CreateOccInst({});
    const auto selfBased = tree->CreateOccInst({});
    // The steps are stored as functions and run row by row in the loop, so filling the table
    // closes no cycle yet.
    const Row rows[] = {
        {"an occurrence that is its own base", [&] { ownBase->SetBaseOccurrenceForQomInternalUse(ownBase); },
         [&] { ownBase->GetChildOccInstList(); }, [&] { ownBase->DeleteElement(); }},
        {"an instance whose child occurrence is its parent",
         [&] {
             // placing goes under ownParent and then gets ownParent as its child, so climbing from
             // ownParent leads to placing and straight back.
             ownParent->InsertChildOccInst(placing);
             ownParent->AttachParentOccInst(placing);
         },
         [&] { ownParent->Configure(); }, [&] { ownParent->DeleteElement(); }},
        {"an instance that is its own base", [&] { selfBased->SetBaseInstanceForQomInternalUse(selfBased); },
         [&] { selfBased->GetProperty("width"); }, [&] { selfBased->DeleteElement(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.close();
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.walk), "!IsCyclicAssembly()");
        // The objects of a cycle hold one another by counted references, so they would outlive the
        // test unless deletion takes the links apart.
        row.breakUp(); // deleting comes back too, and ends
    }
    EXPECT_TRUE(placing->IsDeletedObject());
    EXPECT_TRUE(ownParent->IsDeletedObject());
    // As its own base it stood in its own derived list; deleting it must clear that entry as well.
    EXPECT_EQ(selfBased->GetDerivedOccInstList().GetCount(), 0u);
}

TEST(GtmOccurrence, AChainTooDeepToFollowStopsWithAnError)
{
    // safety: a base chain longer than any assembly nests (a hostile archive can hold one) is not
    // followed to the end of the stack.
    ModelFixture f;
    const auto tree = f.Root(1)->GetOccTree();
    GtmSmartPtr<GtmOccurrence> last = tree->GetRootOccurrence();
    // Each occurrence takes the one before as its base, which puts last five links beyond the
    // limit.
    for (uint32_t i = 0; i < GTM_OCC_WALK_MAX_DEPTH + 5; ++i) last = tree->CreateOccurrence(last);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { last->GetChildOccInstList(); }), "assembly nested too deep");
    // The walk stops before anything is built, so the list is not left looking filled.
    EXPECT_TRUE(last->IsChildOccInstListOmitted());
    GtmSmartPtr<GtmOccurrence> shallow = tree->CreateOccurrence(tree->GetRootOccurrence());
    for (int i = 0; i < 50; ++i) shallow = tree->CreateOccurrence(shallow);
    // Placed after the chain exists, while its lists are omitted. The request at the far end
    // therefore has to be passed up the chain to the root and the mirrors made on the way back.
    PlaceUnder(tree->GetRootOccurrence());
    EXPECT_EQ(shallow->GetChildOccInstList()->GetCount(), 1u); // a chain of 50 is followed
}

} // namespace
