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

#include <string>
#include <vector>

using namespace gtl;
using kerneltest::ModelFamily;
using kerneltest::ModelFixture;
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

template <class T>
std::vector<int32_t> IdsOf(const GtmRUH1ToN& list)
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
    EXPECT_EQ((std::vector<int32_t>{t1->GetElementId(), t2->GetElementId(), t3->GetElementId()}), (std::vector<int32_t>{1, 2, 3}));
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
    const Bytes bytes = kerneltest::StoredWithMapper(mapper, f.family, [&](GtmArchive& ar) { ar.WriteObjectPtr(f.model); });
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
        EXPECT_THROW(LoadedModel(Bytes(stored.bytes.begin(), stored.bytes.begin() + static_cast<long>(cut))), GtuException);
    }
}

} // namespace
