// The model, its components and their scopes, occurrence trees and their scopes, and component
// representations: numbering, the current tree, deletion cascades, who holds whom, and a whole
// model with hatching patterns through a model archive (also cut at every byte).
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/assemblyfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::MembersOf;
using kerneltest::ModelFamily;
using kerneltest::ModelFixture;
using kerneltest::PlaceUnder;
using kerneltest::SequentialMapper;
using Bytes = std::vector<uint8_t>;

namespace {

std::vector<GtmComponent*> ComponentsOf(const GtmModel& model)
{
    std::vector<GtmSmartPtr<GtmComponent>> all;
    model.GetAllComponent(all);
    std::vector<GtmComponent*> raw;
    for (const auto& c : all) raw.push_back(c.Get());
    return raw;
}

template <class T> std::vector<int32_t> IdsOf(const GtmRUH1ToN& list)
{
    std::vector<int32_t> ids;
    for (const auto& member : GtxCollectMembers<T>(list)) ids.push_back(member->GetElementId());
    return ids;
}

TEST(GtmModel, ANewModelHasNoComponentAndCountsAsDeleted)
{
    ModelFixture f;
    EXPECT_TRUE(f.model->IsDeletedObject());
    EXPECT_TRUE(ComponentsOf(*f.model).empty());
    EXPECT_TRUE(f.model->LookupComponentByID(0).IsNull());
}

TEST(GtmModel, TheFirstCurrentTreeMakesTheModelComponent)
{
    ModelFixture f;
    const GtmSmartPtr<GtmOccTree> tree = f.model->GetCurrentOccTree();
    ASSERT_FALSE(tree.IsNull());
    const auto components = ComponentsOf(*f.model);
    ASSERT_EQ(components.size(), 1u);
    GtmComponent& component = *components[0];
    EXPECT_EQ(component.GetComponentNumber(), 0);
    EXPECT_EQ(component.GetElementId(), 0);
    EXPECT_EQ(component.GetComponentKind(), 4u);
    const auto scope = component.GetComponentScope();
    EXPECT_EQ(IdsOf<GtmCompRep>(scope->GetCompRepList()), std::vector<int32_t>{1});
    EXPECT_EQ(IdsOf<GtmOccTree>(scope->GetOccTreeList()), std::vector<int32_t>{1});
    // The tree's root shows the representation and is configured.
    const auto rep = GtxCollectMembers<GtmCompRep>(scope->GetCompRepList())[0];
    const auto root = tree->GetRootOccurrence();
    EXPECT_EQ(root->GetRepresentation().Get(), rep.Get());
    EXPECT_TRUE(root->IsConfigured());
    EXPECT_TRUE(root->IsRoot());

    EXPECT_EQ(f.model->GetCurrentOccTree().Get(), tree.Get()); // nothing more is made
    EXPECT_EQ(ComponentsOf(*f.model).size(), 1u);
    EXPECT_EQ(scope->GetOccTreeList().GetCount(), 1u);
    EXPECT_FALSE(f.model->IsDeletedObject());
}

TEST(GtmModel, LookupTakesTheFirstOfANumberAndTheModelComponentGoesInFront)
{
    ModelFixture f;
    const auto three = f.Component(3);
    const auto firstZero = f.Component(0);
    f.Component(0);
    EXPECT_EQ(f.model->LookupComponentByID(0).Get(), firstZero.Get());
    EXPECT_EQ(f.model->LookupComponentByID(3).Get(), three.Get());
    EXPECT_TRUE(f.model->LookupComponentByID(7).IsNull());

    ModelFixture g;
    const auto other = g.Component(3);
    const auto made = g.model->GetModelComponentForQomInternalUse();
    EXPECT_EQ(ComponentsOf(*g.model), (std::vector<GtmComponent*>{made.Get(), other.Get()}));
}

TEST(GtmModel, DetachingAllComponentsReleasesThem)
{
    ModelFixture f;
    const auto kept = f.Component(1);
    f.Component(2); // held by the list only
    GtmObjectHeader* header = kept->GetObjectHeader();
    const uint32_t countBefore = header->GetCount();
    f.model->DetachAllComponent();
    EXPECT_TRUE(ComponentsOf(*f.model).empty());
    EXPECT_TRUE(f.model->IsDeletedObject());
    EXPECT_FALSE(kept->GetModelRUH().IsAttached());
    EXPECT_EQ(header->GetCount(), countBefore - 2);
}

TEST(GtmModel, TheAttachMapsOfARootWithoutChildInstancesAreEmpty)
{
    ModelFixture f;
    f.model->RecreateAttachOccTreeDataForQomInternalUse();
    EXPECT_TRUE(f.model->GetOccTreeToOccInstMap().empty());
    EXPECT_TRUE(f.model->GetOccInstToOccTreeMap().empty());
    const auto instance = f.Make<GtmOccInst>();
    f.model->RemoveAttachOccTreeData(instance.Get()); // absent: nothing happens
    EXPECT_TRUE(f.model->GetOccInstToOccTreeMap().empty());
}

// The model's own tree places the trees of other components.
TEST(GtmModel, TheAttachMapsOfTwoInstancesThatAttachTheSameTree)
{
    using Map = GtmModel::HeaderMap;
    const auto h = [](const auto& object) { return object->GetObjectHeader(); };
    const struct Row {
        const char* name;
        bool laterFirst;
    } rows[] = {{"the later one, then the earlier one", true}, {"the earlier one first", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFixture f;
        const auto modelRoot = f.model->GetCurrentOccTree()->GetRootOccurrence();
        const auto placed = f.Root(5)->GetOccTree();
        const auto other = f.Root(6)->GetOccTree();
        const auto earlier = PlaceUnder(modelRoot, placed->GetRootOccurrence());
        const auto later = PlaceUnder(modelRoot, placed->GetRootOccurrence());
        const auto third = PlaceUnder(modelRoot, other->GetRootOccurrence());
        f.model->RecreateAttachOccTreeDataForQomInternalUse();
        EXPECT_EQ(f.model->GetOccTreeToOccInstMap(),
                  (Map{{h(placed), h(later)}, {h(other), h(third)}})); // the later one wins
        EXPECT_EQ(f.model->GetOccInstToOccTreeMap(),
                  (Map{{h(earlier), h(placed)}, {h(later), h(placed)}, {h(third), h(other)}}));
        if (row.laterFirst) {
            f.model->RemoveAttachOccTreeData(later.Get());
            EXPECT_EQ(f.model->GetOccTreeToOccInstMap(), (Map{{h(other), h(third)}}));
            f.model->RemoveAttachOccTreeData(earlier.Get()); // only its own entry is left to go
        } else {
            f.model->RemoveAttachOccTreeData(earlier.Get()); // the tree entry goes although it names the later one
            EXPECT_EQ(f.model->GetOccInstToOccTreeMap(), (Map{{h(later), h(placed)}, {h(third), h(other)}}));
        }
        EXPECT_EQ(f.model->GetOccTreeToOccInstMap(), (Map{{h(other), h(third)}}));
    }
}

TEST(GtmModel, AnInstanceLeavesTheAttachMapsWhenItIsDestroyed)
{
    ModelFixture f;
    const auto modelRoot = f.model->GetCurrentOccTree()->GetRootOccurrence();
    auto placing = PlaceUnder(modelRoot, f.Root(5));
    f.model->RecreateAttachOccTreeDataForQomInternalUse();
    placing->DeleteElement();
    EXPECT_EQ(f.model->GetOccInstToOccTreeMap().size(), 1u); // deleted, not yet destroyed
    placing.Reset();
    EXPECT_TRUE(f.model->GetOccInstToOccTreeMap().empty());
    EXPECT_TRUE(f.model->GetOccTreeToOccInstMap().empty());
}

TEST(GtmModel, TheRebuildRefusesAChildOfTheRootThatPlacesNoTree)
{
    const struct Row {
        const char* name;
        std::function<GtmSmartPtr<GtmOccurrence>(ModelFixture&)> base;
        const char* error;
    } rows[] = {
        {"a child without base", [](ModelFixture&) { return GtmSmartPtr<GtmOccurrence>(); }, "!pzBaseOcc.IsNull()"},
        {"a child whose base is no root", [](ModelFixture& f) { return PlaceUnder(f.Root(7))->GetChildOccurrence(); },
         "pzBaseOcc->IsRoot()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFixture f;
        const auto modelRoot = f.model->GetCurrentOccTree()->GetRootOccurrence();
        PlaceUnder(modelRoot, f.Root(5));
        PlaceUnder(modelRoot, row.base(f));
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { f.model->RecreateAttachOccTreeDataForQomInternalUse(); }),
                  row.error);
        EXPECT_EQ(f.model->GetOccInstToOccTreeMap().size(), 1u); // partly filled
    }
}

TEST(GtmModel, AnInstanceWhoseChildOccurrenceWasDeletedAttachesNoTree)
{
    // Mended: deleting a placed root leaves the placing instance without child occurrence (as
    // designed); the rebuild, which every load runs, passes over it instead of following it.
    ModelFixture f;
    const auto modelRoot = f.model->GetCurrentOccTree()->GetRootOccurrence();
    const auto gone = f.Root(5);
    const auto orphan = PlaceUnder(modelRoot, gone);
    const auto kept = PlaceUnder(modelRoot, f.Root(6));
    gone->DeleteElement();
    ASSERT_TRUE(orphan->GetChildOccurrence().IsNull());
    f.model->RecreateAttachOccTreeDataForQomInternalUse();
    EXPECT_EQ(
        f.model->GetOccInstToOccTreeMap(),
        (GtmModel::HeaderMap{{kept->GetObjectHeader(),
                              kept->GetChildOccurrence()->GetBaseOccurrence()->GetOccTree()->GetObjectHeader()}}));
}

TEST(GtmComponent, AFreshComponentIsDeletedUntilNumbered)
{
    ModelFixture f;
    const auto component = f.Make<GtmComponent>();
    EXPECT_TRUE(component->IsDeletedObject());
    EXPECT_EQ(component->OnGetSymbolPostfix().GetUTF8String(), "-1");
    EXPECT_EQ(component->GetSymbolType(), GtmSymbolDefinable::Component);
    EXPECT_TRUE(component->IsComponent());
    EXPECT_TRUE(component->GetElementOwnerScope().IsNull());
    component->SetComponentNumberForQomInternalUse(12);
    EXPECT_FALSE(component->IsDeletedObject());
    EXPECT_EQ(component->OnGetSymbolPostfix().GetUTF8String(), "12");
}

TEST(GtmComponent, CurrentTreeRules)
{
    ModelFixture f;
    const auto component = f.Component(1);
    EXPECT_TRUE(component->GetCurrentOccTree().IsNull()); // no tree is made ...
    EXPECT_TRUE(component->GetComponentScopeRUH().IsPaired()); // ... but the scope is
    const auto scope = component->GetComponentScope();
    EXPECT_EQ(scope.Get(), component->GetComponentScope().Get());
    GtmSmartPtr<GtmElement> owner;
    scope->OnGetOwnerElement(owner);
    EXPECT_EQ(owner.Get(), component.Get());

    const auto t1 = component->CreateOccTree({});
    EXPECT_EQ(component->GetCurrentOccTree().Get(), t1.Get());
    const auto t2 = component->CreateOccTree({});
    const auto t3 = component->CreateOccTree({});
    EXPECT_EQ((std::vector<int32_t>{t1->GetElementId(), t2->GetElementId(), t3->GetElementId()}),
              (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(component->GetCurrentOccTree().Get(), t1.Get()); // a new tree does not replace it
    EXPECT_EQ(t1->GetElementOwnerScope().Get(), scope.Get());

    t1->DeleteElement();
    EXPECT_EQ(component->GetCurrentOccTree().Get(), t2.Get()); // the first remaining tree
    t3->DeleteElement();
    EXPECT_EQ(component->CreateOccTree({})->GetElementId(), 4); // numbers are not reused
    for (const auto& tree : GtxCollectMembers<GtmOccTree>(scope->GetOccTreeList())) tree->DeleteElement();
    EXPECT_TRUE(component->GetCurrentOccTree().IsNull());
}

TEST(GtmComponent, ATreeThatGoesIsNoLongerCurrent)
{
    // The current tree is kept without a count: a tree freed while current is forgotten, and its
    // header (freed with it) is never followed.
    ModelFixture f;
    const auto component = f.Component(1);
    auto first = component->CreateOccTree({});
    const auto second = component->CreateOccTree({});
    EXPECT_EQ(component->GetCurrentOccTree().Get(), first.Get());
    first->DeleteElement();
    first.Reset(); // freed now
    EXPECT_EQ(component->GetCurrentOccTree().Get(), second.Get());
}

TEST(GtmComponentScope, RepresentationNumbers)
{
    ModelFixture f;
    const auto scope = f.Component(1)->GetComponentScope();
    const auto rep = f.Make<GtmCompRep>();
    scope->AddRepresentation(rep);
    EXPECT_EQ(rep->GetElementId(), 1);
    EXPECT_EQ(rep->GetElementOwnerScope().Get(), scope.Get());
    scope->AddRepresentation(rep); // already a member: stays, but takes the next number
    EXPECT_EQ(scope->GetCompRepList().GetCount(), 1u);
    EXPECT_EQ(rep->GetElementId(), 2);
    EXPECT_EQ(scope->GetCompRepCounter(), 2u);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { scope->AddRepresentation({}); }), "!pzRep.IsNull()");
    EXPECT_EQ(scope->GetCompRepCounter(), 2u);
    // Moving to another scope leaves the first one's list.
    const auto other = f.Component(2)->GetComponentScope();
    other->AddRepresentation(rep);
    EXPECT_EQ(scope->GetCompRepList().GetCount(), 0u);
    EXPECT_EQ(rep->GetElementId(), 1);
}

TEST(GtmComponent, DeletingAComponentDeletesItsScopeContent)
{
    ModelFixture f;
    const auto component = f.Component(5);
    component->SetElementIdForQomInternalUse(5);
    const auto scope = component->GetComponentScope();
    const auto rep = f.Make<GtmCompRep>();
    scope->AddRepresentation(rep);
    const auto repScope = rep->GetCompRepScope();
    const auto tree = component->CreateOccTree(rep);
    const auto treeScope = tree->GetOccTreeScope();
    component->DeleteElement();
    EXPECT_EQ(component->GetComponentNumber(), -1);
    EXPECT_EQ(component->GetElementId(), -1);
    EXPECT_TRUE(component->IsDeletedObject());
    EXPECT_FALSE(component->GetModelRUH().IsAttached());
    EXPECT_FALSE(component->GetComponentScopeRUH().IsPaired());
    EXPECT_FALSE(scope->GetComponentRUH().IsPaired());
    EXPECT_EQ(scope->GetCompRepList().GetCount(), 0u);
    EXPECT_EQ(scope->GetOccTreeList().GetCount(), 0u);
    EXPECT_TRUE(rep->IsDeletedObject());
    EXPECT_TRUE(tree->IsDeletedObject());
    EXPECT_FALSE(rep->GetCompRepScopeRUH().IsPaired());
    EXPECT_FALSE(tree->GetOccTreeScopeRUH().IsPaired());
    EXPECT_EQ(treeScope->GetOccurrenceList().GetCount(), 0u);
    EXPECT_TRUE(ComponentsOf(*f.model).empty());
}

TEST(GtmOccTree, RootOccurrences)
{
    ModelFixture f;
    const auto component = f.Component(1);
    const auto bare = component->CreateOccTree({});
    const auto root = bare->GetRootOccurrence();
    EXPECT_EQ(root->GetElementId(), 1);
    EXPECT_TRUE(root->GetRepresentation().IsNull());
    EXPECT_TRUE(root->IsConfigured());
    EXPECT_EQ(root->GetOccTree().Get(), bare.Get());
    EXPECT_EQ(bare->GetRootOccurrence().Get(), root.Get());

    const auto rep = f.Make<GtmCompRep>();
    component->GetComponentScope()->AddRepresentation(rep);
    const auto shown = component->CreateOccTree(rep);
    const auto shownRoot = shown->GetRootOccurrence();
    EXPECT_EQ(shownRoot->GetRepresentation().Get(), rep.Get());
    EXPECT_EQ(rep->GetOccurrenceList().GetCount(), 1u);
    EXPECT_EQ(shown->GetOccTreeScope()->GetOccurrenceCounter(), 1u); // nothing made by GetRootOccurrence

    // A new root takes over; the old one stays an ordinary member.
    const auto newRoot = shown->CreateRootOccurrence(nullptr);
    EXPECT_EQ(shown->GetRootOccurrence().Get(), newRoot.Get());
    EXPECT_FALSE(shownRoot->IsRoot());
    EXPECT_EQ(shown->GetOccTreeScope()->GetOccurrenceList().GetCount(), 2u);

    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { f.Make<GtmOccurrence>()->IsRoot(); }), "!pTreeScope.IsNull()");
}

TEST(GtmOccTree, OccurrencesAndInstancesHaveCountersOfTheirOwn)
{
    ModelFixture f;
    const auto tree = f.Component(1)->CreateOccTree({});
    EXPECT_EQ(tree->CreateOccurrence({})->GetElementId(), 1);
    EXPECT_EQ(tree->CreateOccInst({})->GetElementId(), 1);
    EXPECT_EQ(tree->CreateOccurrence({})->GetElementId(), 2);
    // A derived occurrence or instance takes the next number of its counter and enters its
    // base's derived list.
    const auto root = tree->GetRootOccurrence();
    const auto derived = tree->CreateOccurrence(root);
    EXPECT_EQ(derived->GetElementId(), 4);
    EXPECT_EQ(derived->GetBaseOccurrence().Get(), root.Get());
    const auto baseInstance = tree->CreateOccInst({});
    const auto derivedInstance = tree->CreateOccInst(baseInstance);
    EXPECT_EQ(derivedInstance->GetElementId(), 3);
    EXPECT_EQ(derivedInstance->GetBaseOccInst().Get(), baseInstance.Get());
}

TEST(GtmOccTree, DeletingATreeWithoutRootMakesAndDeletesOne)
{
    ModelFixture f;
    const auto tree = f.Component(1)->CreateOccTree({});
    const auto scope = tree->GetOccTreeScope();
    tree->DeleteElement();
    EXPECT_EQ(scope->GetOccurrenceCounter(), 1u);
    EXPECT_EQ(scope->GetOccurrenceList().GetCount(), 0u);
    EXPECT_FALSE(scope->GetOccTreeRUH().IsPaired());
    EXPECT_EQ(tree->GetElementId(), 1); // the id stays
}

TEST(GtmCompRep, ScopeAndDeletion)
{
    ModelFixture f;
    const auto rep = f.Make<GtmCompRep>();
    EXPECT_EQ(rep->GetCompRepValue(), 0xFFFFFFFFu);
    const auto scope = rep->GetCompRepScope();
    EXPECT_EQ(rep->GetCompRepScope().Get(), scope.Get());
    EXPECT_FALSE(scope->HasExtraElementList());
    GtmSmartPtr<GtmElement> owner;
    scope->OnGetOwnerElement(owner);
    EXPECT_EQ(owner.Get(), rep.Get());
    rep->ClearScope();
    EXPECT_FALSE(rep->GetCompRepScopeRUH().IsPaired());

    const auto bare = f.Make<GtmCompRep>();
    bare->GetGenericRUHList();
    bare->DeleteElement(); // no scope, in no list: only the generic relations go
    EXPECT_EQ(bare->FindGenericRUHList(), nullptr);
    EXPECT_FALSE(bare->GetCompRepScopeRUH().IsPaired());

    // Occurrences that show a deleted representation stay linked to it.
    const auto component = f.Component(1);
    const auto shown = f.Make<GtmCompRep>();
    component->GetComponentScope()->AddRepresentation(shown);
    const auto root = component->CreateOccTree(shown)->GetRootOccurrence();
    shown->DeleteElement();
    EXPECT_EQ(root->GetRepresentation().Get(), shown.Get());
}

// The counted references that the relations hold (2 per reference): the owning side of each
// pair and each owning list holds one, the back hooks and the occurrence list of a
// representation none. Measured on objects that only the relations hold.
TEST(GtmModel, WhoHoldsWhom)
{
    ModelFixture f;
    GtmComponent* component = f.model->GetModelComponentForQomInternalUse().Get();
    GtmComponentScope* scope = component->GetComponentScope().Get();
    GtmCompRep* rep = GtxCollectMembers<GtmCompRep>(scope->GetCompRepList())[0].Get();
    GtmOccTree* tree = GtxCollectMembers<GtmOccTree>(scope->GetOccTreeList())[0].Get();
    GtmOccTreeScope* treeScope = tree->GetOccTreeScope().Get();
    GtmOccurrence* root = tree->GetRootOccurrence().Get();
    GtmCompRepScope* repScope = rep->GetCompRepScope().Get();
    const struct Row {
        const char* name;
        GtmObject* object;
        uint32_t count;
    } rows[] = {
        {"component: the model's list", component, 2},
        {"component scope: the component's hook", scope, 2},
        {"representation: the scope's list (not its occurrences)", rep, 2},
        {"tree: the scope's list", tree, 2},
        {"tree scope: the tree's hook", treeScope, 2},
        {"root: the occurrence list and the root hook", root, 4},
        {"representation scope: the representation's hook", repScope, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.object->GetObjectHeader()->GetCount() & ~1u, row.count);
    }
}

// ---- Model archives ----

// A model: the model component with its representation and tree, a component 7 (stored element
// id 9) with two representations (one unnumbered, value 0xFFFFFFFF kept) and a tree without id,
// and hatching patterns 1 and 2, the second named by a property of a representation.
struct StoredModel {
    StoredModel()
    {
        SequentialMapper mapper;
        mapper.autoSymbols = true;
        const auto& model = f.model;
        auto& container = model->GetHatchingPatternContainer();
        for (int32_t number : {1, 2}) {
            auto pattern = container.CreateHatchingPattern();
            pattern->SetNumber(number);
            pattern->SetName(GtuString(number == 1 ? "one" : "two", GTU_STRING_CODE_UTF8));
            pattern->GetFamilies().resize(static_cast<size_t>(number));
            container.AddHatchingPatternToMap(pattern);
        }
        model->GetModelComponentForQomInternalUse();
        const auto component = f.Component(7);
        component->SetElementIdForQomInternalUse(9);
        component->SetComponentKindForQomInternalUse(2);
        const auto scope = component->GetComponentScope();
        const auto numbered = f.Make<GtmCompRep>();
        numbered->SetCompRepValue(77);
        scope->AddRepresentation(numbered);
        const auto unnumbered = f.Make<GtmCompRep>();
        scope->AddRepresentation(unnumbered);
        unnumbered->SetElementIdForQomInternalUse(-1); // as a file without the id has it
        GtmPropertyValue hatching;
        hatching.SetHatchingReference(2, &f.family.session);
        numbered->SetProperty("hatch", hatching);
        component->CreateOccTree(numbered)->SetElementIdForQomInternalUse(-1);
        bytes = kerneltest::StoredWithMapper(mapper, f.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(model); });
    }
    ModelFixture f;
    Bytes bytes;
};

// Reads a model archive in a fresh family whose session already has a model (the model contents
// are read into it before the model object).
struct LoadedModel {
    explicit LoadedModel(const Bytes& bytes)
    {
        SequentialMapper mapper;
        mapper.autoSymbols = true;
        kerneltest::LoadedWithMapper(bytes, mapper, f.family, [&](GtmArchive& ar) { ar.ReadObjectPtr(model); });
    }
    ModelFixture f;
    GtmSmartPtr<GtmModel> model;
};

TEST(GtmModelArchive, AModelRoundTrips)
{
    const StoredModel stored;
    const LoadedModel loaded(stored.bytes);
    ASSERT_FALSE(loaded.model.IsNull());
    const auto components = ComponentsOf(*loaded.model);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0]->GetComponentNumber(), 0);
    GtmComponent& seven = *components[1];
    EXPECT_EQ(seven.GetComponentNumber(), 7);
    EXPECT_EQ(seven.GetElementId(), 7); // the element id becomes the component number
    EXPECT_EQ(seven.GetComponentKind(), 2u);
    const auto scope = seven.GetComponentScope();
    GtmSmartPtr<GtmElement> owner;
    scope->OnGetOwnerElement(owner);
    EXPECT_EQ(owner.Get(), &seven); // restored from the component's side
    EXPECT_EQ(scope->GetCompRepCounter(), 3u); // 2 stored, the unnumbered one took 3
    EXPECT_EQ(IdsOf<GtmCompRep>(scope->GetCompRepList()), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(IdsOf<GtmOccTree>(scope->GetOccTreeList()), std::vector<int32_t>{2}); // counter 1 + 1
    const auto reps = GtxCollectMembers<GtmCompRep>(scope->GetCompRepList());
    EXPECT_EQ(reps[0]->GetCompRepValue(), 77u);
    EXPECT_EQ(reps[1]->GetCompRepValue(), 0xFFFFFFFFu);
    EXPECT_EQ(reps[0]->GetElementOwnerScope().Get(), scope.Get());
    const auto tree = GtxCollectMembers<GtmOccTree>(scope->GetOccTreeList())[0];
    EXPECT_EQ(tree->GetRootOccurrence()->GetRepresentation().Get(), reps[0].Get());
    EXPECT_EQ(tree->GetOccTreeScope()->GetOccurrenceCounter(), 1u);

    // The patterns: in the session's model (model contents) and in the loaded model's contents.
    for (GtmModel* model : {loaded.f.model.Get(), loaded.model.Get()}) {
        const auto& patterns = model->GetHatchingPatternContainer().GetPatterns();
        ASSERT_EQ(patterns.size(), 2u);
        EXPECT_EQ(patterns.at(2)->GetName().GetUTF8String(), "two");
        EXPECT_EQ(patterns.at(2)->GetFamilies().size(), 2u);
    }
    GtmPropertyValue hatching;
    ASSERT_TRUE(reps[0]->GetProperty("hatch", &hatching));
    EXPECT_EQ(hatching.GetHatchingPatternNumber(), 2u);
    EXPECT_EQ(hatching.GetHatchingSession(), &loaded.f.family.session);
    // The maps after loading are those of a rebuild.
    EXPECT_TRUE(loaded.model->GetOccTreeToOccInstMap().empty());
}

TEST(GtmModelArchive, LoadingAModelWithoutComponentsMakesTheModelComponent)
{
    // Kept as the design has it: the rebuild after loading asks for the current tree.
    ModelFixture f;
    SequentialMapper mapper;
    const Bytes bytes
        = kerneltest::StoredWithMapper(mapper, f.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(f.model); });
    const LoadedModel loaded(bytes);
    ASSERT_FALSE(loaded.model.IsNull());
    const auto components = ComponentsOf(*loaded.model);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0]->GetComponentNumber(), 0);
}

TEST(GtmModelArchive, ACutModelArchiveFailsCleanly)
{
    const StoredModel stored;
    for (size_t cut = 0; cut < stored.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(LoadedModel(Bytes(stored.bytes.begin(), stored.bytes.begin() + static_cast<long>(cut))),
                     GtuException);
    }
}

// ---- An assembly through a model archive ----

// A plug-in that lets model archives carry hatching patterns and counts the loaded occurrences
// and instances it is told about.
class CountingPlugin : public kerneltest::ModelPlugin {
public:
    void OnPostSerializeOccurrence(GtmOccurrence*) override { ++occurrences; }
    void OnPostSerializeOccInst(GtmOccInst*) override { ++instances; }
    int occurrences = 0;
    int instances = 0;
};
using CountingFixture
    = kerneltest::BasicModelFixture<kerneltest::BasicFamilyDouble<kerneltest::ElementSession, CountingPlugin>>;

// A leaf component (1) with two plain children; a sub-assembly (2) that places the leaf twice,
// with "width" 10 and 20 and a "name" on its two placements; the model's tree places the
// sub-assembly. In the model's tree the placed sub-assembly is mirrored two levels deep; the
// second mirrored placement cancels "name" (configuring it and the way to the model's root), and
// a mirrored instance and occurrence lost their ids (as a file without them has it).
struct StoredAssembly {
    StoredAssembly()
    {
        const auto leaf = f.Root(1);
        PlaceUnder(leaf);
        PlaceUnder(leaf);
        const auto sub = f.Root(2);
        const auto first = PlaceUnder(sub, leaf);
        const auto second = PlaceUnder(sub, leaf);
        first->SetTextProperty("width", "10");
        second->SetTextProperty("width", "20");
        second->SetTextProperty("name", "pipe");
        const auto modelRoot = f.model->GetCurrentOccTree()->GetRootOccurrence();
        const auto placed = PlaceUnder(modelRoot, sub)->GetChildOccurrence();
        const auto mirrored = MembersOf<GtmOccInst>(*placed->GetChildOccInstList());
        mirrored[1]->RemoveProperty("name");
        const auto deep = mirrored[0]->GetChildOccurrence();
        deep->GetChildOccInstList();
        treeScope = modelRoot->GetOccTree()->GetOccTreeScope().Get();
        mirrored[0]->SetElementIdForQomInternalUse(-1);
        deep->SetElementIdForQomInternalUse(-1);
        f.model->RecreateAttachOccTreeDataForQomInternalUse();
        bytes = kerneltest::StoredModelArchive(f.family, f.model);
    }
    CountingFixture f;
    GtmOccTreeScope* treeScope = nullptr;
    Bytes bytes;
};

// Reads an assembly archive in a fresh family whose session already holds a model.
struct LoadedAssembly {
    explicit LoadedAssembly(const Bytes& bytes) : model(kerneltest::LoadedModelArchive<GtmModel>(bytes, f.family)) { }
    CountingFixture f;
    GtmSmartPtr<GtmModel> model;
};

std::string ShownText(GtmOccInst& instance, const std::string& key)
{
    std::string text;
    return instance.GetTextProperty(key, &text) ? text : "-";
}

TEST(GtmModelArchive, AMirroredAndConfiguredAssemblyRoundTrips)
{
    const StoredAssembly stored;
    const uint32_t storedInstances = stored.treeScope->GetOccInstCounter();
    const uint32_t storedOccurrences = stored.treeScope->GetOccurrenceCounter();
    const LoadedAssembly loaded(stored.bytes);
    ASSERT_FALSE(loaded.model.IsNull());
    const auto modelTree = loaded.model->GetCurrentOccTree();
    const auto scope = modelTree->GetOccTreeScope();
    const auto placing = MembersOf<GtmOccInst>(*modelTree->GetRootOccurrence()->GetChildOccInstRuhList(false));
    ASSERT_EQ(placing.size(), 1u);
    const auto placed = placing[0]->GetChildOccurrence();
    const auto subRoot = placed->GetBaseOccurrence();
    ASSERT_FALSE(subRoot.IsNull());
    EXPECT_TRUE(subRoot->IsRoot());
    EXPECT_EQ(subRoot->GetOccTree()->GetElementOwner().Get(), loaded.model->LookupComponentByID(2).Get());
    EXPECT_TRUE(placed->IsConfigured());
    EXPECT_TRUE(placing[0]->IsConfigured());

    // The mirrored placements: their bases, what they show, their configuration.
    const auto mirrored = MembersOf<GtmOccInst>(*placed->GetChildOccInstRuhList(false));
    const auto subPlacings = MembersOf<GtmOccInst>(*subRoot->GetChildOccInstRuhList(false));
    ASSERT_EQ(mirrored.size(), 2u);
    ASSERT_EQ(subPlacings.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mirrored[i]->GetBaseOccInst().Get(), subPlacings[i]); // restored by the base's derived list
        EXPECT_EQ(mirrored[i]->GetChildOccurrence()->GetBaseOccurrence().Get(),
                  subPlacings[i]->GetChildOccurrence().Get());
    }
    EXPECT_EQ(ShownText(*mirrored[0], "width"), "10");
    EXPECT_EQ(ShownText(*mirrored[1], "width"), "20");
    EXPECT_EQ(ShownText(*mirrored[1], "name"), "-");
    EXPECT_TRUE(mirrored[1]->IsCancelledProperty("name"));
    EXPECT_EQ(ShownText(*subPlacings[1], "name"), "pipe");
    EXPECT_FALSE(mirrored[0]->IsConfigured());
    EXPECT_TRUE(mirrored[1]->IsConfigured());

    // The second level: the deep mirror is filled (not rebuilt), its bases in the sub-assembly.
    const auto deep = mirrored[0]->GetChildOccurrence();
    EXPECT_FALSE(deep->IsChildOccInstListOmitted());
    const auto deepChildren = MembersOf<GtmOccInst>(*deep->GetChildOccInstRuhList(false));
    ASSERT_EQ(deepChildren.size(), 2u);
    EXPECT_EQ(deepChildren[1]->GetBaseOccInst()->GetParentOccurrence().Get(),
              subPlacings[0]->GetChildOccurrence().Get());
    EXPECT_TRUE(mirrored[1]->GetChildOccurrence()->IsChildOccInstListOmitted()); // never asked for: still omitted

    // Loaded without ids: the next numbers of the tree scope.
    EXPECT_EQ(mirrored[0]->GetElementId(), static_cast<int32_t>(storedInstances + 1));
    EXPECT_EQ(deep->GetElementId(), static_cast<int32_t>(storedOccurrences + 1));
    EXPECT_EQ(scope->GetOccInstCounter(), storedInstances + 1);
    EXPECT_EQ(scope->GetOccInstList().GetCount(), stored.treeScope->GetOccInstList().GetCount());
    EXPECT_EQ(scope->GetOccurrenceList().GetCount(), stored.treeScope->GetOccurrenceList().GetCount());

    // The plug-in heard of every occurrence and instance; the maps are those of a rebuild.
    size_t occurrences = 0;
    size_t instances = 0;
    std::vector<GtmSmartPtr<GtmComponent>> components;
    loaded.model->GetAllComponent(components);
    for (const auto& component : components) {
        for (const auto& tree : GtxCollectMembers<GtmOccTree>(component->GetComponentScope()->GetOccTreeList())) {
            occurrences += tree->GetOccTreeScope()->GetOccurrenceList().GetCount();
            instances += tree->GetOccTreeScope()->GetOccInstList().GetCount();
        }
    }
    EXPECT_EQ(static_cast<size_t>(loaded.f.family.plugin.occurrences), occurrences);
    EXPECT_EQ(static_cast<size_t>(loaded.f.family.plugin.instances), instances);
    const GtmModel::HeaderMap afterLoad = loaded.model->GetOccTreeToOccInstMap();
    EXPECT_EQ(afterLoad,
              (GtmModel::HeaderMap{{subRoot->GetOccTree()->GetObjectHeader(), placing[0]->GetObjectHeader()}}));
    loaded.model->RecreateAttachOccTreeDataForQomInternalUse();
    EXPECT_EQ(loaded.model->GetOccTreeToOccInstMap(), afterLoad);
}

TEST(GtmModelArchive, ACutAssemblyArchiveFailsCleanly)
{
    const StoredAssembly stored;
    for (size_t cut = 0; cut < stored.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(LoadedAssembly(Bytes(stored.bytes.begin(), stored.bytes.begin() + static_cast<long>(cut))),
                     GtuException);
    }
}

TEST(GtmModelArchive, DeletingTheLoadedAssemblyLeavesNothingBehind)
{
    // Under the sanitizers: every cascade of a loaded assembly ends without a dangling link.
    const StoredAssembly stored;
    LoadedAssembly loaded(stored.bytes);
    std::vector<GtmSmartPtr<GtmComponent>> components;
    loaded.model->GetAllComponent(components);
    for (const auto& component : components) component->DeleteElement();
    for (const auto& component : components) EXPECT_TRUE(component->IsDeletedObject());
    EXPECT_TRUE(loaded.model->IsDeletedObject());
}

} // namespace
