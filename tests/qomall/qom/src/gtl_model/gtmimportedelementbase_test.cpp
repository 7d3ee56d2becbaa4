// Imported elements: binding and unbinding, waiting lists, the occurrence checks of the two
// classes, binding after loading (from the stored path), the path refreshed before a write to a
// model archive, the root owner's archive forms, and a scope's whole model archive (truncated too).
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/ownerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::AddedAttribute;
using kerneltest::AddedImport;
using kerneltest::AliasOf;
using kerneltest::ElementFamily;
using kerneltest::NewOwner;
using kerneltest::SequentialMapper;

namespace {

// kHomeNote: an unbound imported element holds its root owner, so one whose path starts at its own
// component holds that component from inside the component's scope until the component's content
// is deleted. The tests keep imported elements in a home owner of their own.

bool Contains(const Bytes& bytes, const std::string& text)
{
    // The search compares raw bytes, so a string counts as found wherever its characters lie in a
    // row in the archive, whatever length or tag stands before them.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// One element is taken from a stored path to the first alias, on to the second, and back to a
// stored path. Each step checks that the new state is there and that the former one is gone, since
// an element refers either through an alias or through a path, not both.
TEST(GtmImportedElementBase, BindingMovesBetweenAliasesAndClearsThePath)
{
    ElementFamily family;
    const auto component = NewOwner(family);
    auto& scope = *component->childScope;
    // Two aliases of different attributes in one scope, so that a move between them shows up in
    // two separate referring lists.
    const auto first = AliasOf(scope, 0, AddedAttribute(family, scope));
    const auto second = AliasOf(scope, 0, AddedAttribute(family, scope));
    const auto home = NewOwner(family); // paths into the component from another one (see kHomeNote)
    const auto imported = AddedImport(family, *home->childScope);
    // The starting state is unbound with a path. Without it, the empty path seen after the binding
    // below would prove nothing about clearing.
    imported->SetUnloadedElementAliasPath(GtmAliasPath(component, "1"));
    EXPECT_EQ(imported->GetReferredAliasPath().GetPath(), "1");
    // Binding has two effects checked here: the element points to the alias, and its stored path
    // goes, root owner included.
    imported->SetReferredElementAlias(first);
    EXPECT_TRUE(imported->GetReferredElementAlias() == first);
    EXPECT_TRUE(imported->GetReferredAliasPath().GetRootOwner().IsNull()); // bound: no stored path
    EXPECT_EQ(imported->GetReferredAliasPath().GetPath(), "");
    imported->SetReferredElementAlias(second);
    // The element must leave the first alias's list when it joins the second one's. If it stayed
    // in both, the first alias would still count a reference that no longer exists.
    EXPECT_EQ(first->GetReferringElementList().GetCount(), 0u);
    EXPECT_EQ(second->GetReferringElementList().GetCount(), 1u);
    second->AddReferringElement(imported); // already there: unchanged
    EXPECT_EQ(second->GetReferringElementList().GetCount(), 1u);
    // The way back: giving a path to a bound element drops the alias and takes the element out of
    // that alias's list, so the count falls from 1 to 0.
    imported->SetUnloadedElementAliasPath(GtmAliasPath(component, "2"));
    EXPECT_TRUE(imported->GetReferredElementAlias().IsNull());
    EXPECT_EQ(second->GetReferringElementList().GetCount(), 0u);
    // Neither setter can be used to reset an element: a null alias and an empty path both fail a
    // check, whose text is what RuntimeErrorMessage gives back.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { imported->SetReferredElementAlias({}); }), "!pzAlias.IsNull()");
    EXPECT_EQ(
        kerneltest::RuntimeErrorMessage([&] { imported->SetUnloadedElementAliasPath(GtmAliasPath(component, "")); }),
        "zPath.IsValid()");
    // A new element has neither an alias to make a path from nor a stored path, so updating it
    // ends with the check that the path is valid.
    const auto unbound = AddedImport(family, *home->childScope);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { unbound->UpdateAliasPath(); }), "GetReferredAliasPath().IsValid()");
}

// Covers the failing calls first and the accepted ones after them, on the same two elements. The
// order matters: the failing rows expect that no waiting owner has been set yet.
TEST(GtmImportedElementBase, OnSetUnloadedAliasChecksAndWaitingLists)
{
    ElementFamily family;
    const auto component = NewOwner(family);
    const auto firstOwner = NewOwner(family);
    auto secondOwner = NewOwner(family);
    const GtmAliasPath valid(component, "4/2");
    // A path of two steps, alias 4 and then alias 2 below it. Nothing here looks it up, so no such
    // aliases have to exist.
    const GtmAliasPath invalid(component, "");
    // The root owner is a real one, so it is the empty path text alone that makes this path
    // invalid.
    const auto occurrence = GtxCreateObject<GtmOccurrence>(family.get());
    const auto home = NewOwner(family);
    const auto imported = AddedImport(family, *home->childScope);
    const auto assy = AddedImport<GtmAssyElement>(family, *home->childScope);
    struct Row {
        const char* name;
        GtmImportedElementBase* element;
        bool withOccurrence;
        const GtmAliasPath* path;
        const char* error;
    };
    // The two classes have opposite rules: an imported element must come without an occurrence, an
    // assembly element with one. The last two rows satisfy that rule for their class, so the path
    // check is the one that fails.
    const Row rows[] = {
        {"imported element with an occurrence", imported.Get(), true, &valid, "pzSpecifyingOcc.IsNull()"},
        {"assembly element without one", assy.Get(), false, &valid, "!pzSpecifyingOcc.IsNull()"},
        {"imported element, invalid path", imported.Get(), false, &invalid, "zPath.IsValid()"},
        {"assembly element, invalid path", assy.Get(), true, &invalid, "zPath.IsValid()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                      row.element->OnSetUnloadedAlias(row.withOccurrence ? occurrence : GtmSmartPtr<GtmOccurrence>(),
                                                      *row.path, firstOwner);
                  }),
                  row.error);
        // A refused call must leave the element out of the waiting list, so the checks have to
        // come before the linking.
        EXPECT_EQ(row.element->GetWaitingOwner(), nullptr);
    }
    for (GtmImportedElementBase* element :
         {static_cast<GtmImportedElementBase*>(imported.Get()), static_cast<GtmImportedElementBase*>(assy.Get())}) {
        // Picks the argument each class accepts: the occurrence for the assembly element, null for
        // the other.
        const GtmSmartPtr<GtmOccurrence> occ = element->IsAssyElement() ? occurrence : GtmSmartPtr<GtmOccurrence>();
        element->OnSetUnloadedAlias(occ, valid, firstOwner);
        // The second call finds the element already waiting with the first owner. It has to leave
        // that list before it enters the new one, because a list refuses a node that is already
        // linked.
        element->OnSetUnloadedAlias(occ, valid, secondOwner);
        EXPECT_EQ(element->GetWaitingOwner(), secondOwner.Get()); // only in the second owner's list
        EXPECT_EQ(element->GetReferredAliasPath().GetPath(), "4/2");
    }
    // The same result seen from the owners: both elements moved, so the counts are 0 and 2.
    EXPECT_EQ(firstOwner->GetWaitingList().GetCount(), 0u);
    EXPECT_EQ(secondOwner->GetWaitingList().GetCount(), 2u);
    // One variable is used for both calls on purpose. It still holds the occurrence when the
    // imported element is asked, so the null afterwards shows that the call overwrites its output
    // rather than leaving it alone.
    GtmSmartPtr<GtmOccurrence> seen;
    assy->GetSpecifyingOcc(seen);
    EXPECT_TRUE(seen == occurrence);
    imported->GetSpecifyingOcc(seen);
    EXPECT_TRUE(seen.IsNull());
    // Adding directly does not move an element as OnSetUnloadedAlias does. The element is still
    // linked in this owner's list, so the list's own insert check fails.
    EXPECT_EQ(
        kerneltest::RuntimeErrorMessage([&] { secondOwner->AddImportedElementOfReferredUnloadedAlias(imported); }),
        "pInserted->GetLinkedList() == NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { secondOwner->AddImportedElementOfReferredUnloadedAlias({}); }),
              "!pzImportedElement.IsNull()");

    // Deleting the owner's content leaves its waiting elements; destroying the owner unlinks them.
    secondOwner->childScope->OnDeleteElement();
    EXPECT_EQ(secondOwner->GetWaitingList().GetCount(), 2u);
    // Drops the handle so that the owner is destroyed while two elements still wait in its list.
    // Their back pointers must be null afterwards, or they would point to freed memory.
    secondOwner.Reset();
    EXPECT_EQ(imported->GetWaitingOwner(), nullptr);
    EXPECT_EQ(assy->GetWaitingOwner(), nullptr);
    // Waiting does not mean being owned: the end of the owner leaves the element itself undeleted.
    EXPECT_FALSE(imported->IsDeletedObject());
}

// Runs the imported element's after-loading step in a model archive (what the archive does after
// the relation phases).
void PostLoad(ElementFamily& family, GtmImportedElementBase& element)
{
    // No symbols and no input bytes are given, so the step works just from the path already held
    // by the element.
    SequentialMapper mapper;
    kerneltest::LoadedWithMapper({}, mapper, family, [&](GtmArchive& ar) { element.OnPostSerialize(ar); });
}

// Each row gives an element a path as loading would leave it, runs the after-loading step and
// looks at three results: the binding, the path that remains and the list it waits in.
TEST(GtmImportedElementBase, BindingAfterLoading)
{
    ElementFamily family;
    kerneltest::Assembly assembly(family);
    // Gives the rep alias 2 in the component, which makes the first step of a path such as "2/7"
    // lead into the rep's scope, where 7 is the attribute's alias.
    assembly.WithRepAlias(2);
    const auto& component = assembly.component;
    const auto& rep = assembly.rep;
    const auto& target = assembly.attributeAlias;
    // Decides between the two ways of missing an alias. Below the rep, a missing alias may still
    // arrive with its content, so the element waits; a missing alias in the component itself is
    // final. An alias that is present, as in the first row, binds despite this flag.
    rep->loaded = false;
    struct Row {
        const char* name;
        const char* path;
        bool bound;
        bool waiting;
    };
    const Row rows[] = {
        {"the path names an alias: bound, path cleared", "2/7", true, false},
        {"missing below an owner that is not loaded: waits in the root owner's list", "2/8", false, true},
        {"missing in loaded content: stays unbound, waits nowhere", "3", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The handle to the home owner lasts just for this statement, while imported keeps the
        // element alive for the rest of the row.
        const auto imported = AddedImport(family, *NewOwner(family)->childScope);
        imported->SetAliasPath(GtmAliasPath(component, row.path));
        PostLoad(family, *imported);
        // The comparison is itself the expected value: it must be true in the row that binds and
        // false in the other two.
        EXPECT_EQ(imported->GetReferredElementAlias() == target, row.bound);
        EXPECT_EQ(imported->GetReferredAliasPath().GetPath(), row.bound ? "" : row.path);
        // For "2/8" the missing alias lies below the rep, yet the element waits with the
        // component, because the waiting list belongs to the root owner of the path.
        EXPECT_EQ(imported->GetWaitingOwner(), row.waiting ? component.Get() : nullptr);
        // Takes the element out of the component's waiting list before the next row. It is called
        // for the rows that do not wait as well, so it has to accept an element without a waiting
        // owner.
        imported->RemovePairOfReferredUnloadedAlias();
    }
    EXPECT_EQ(target->GetReferringElementList().GetCount(), 0u); // the bound one went with its scope
}

// A bound element keeps no path, while the archive stores the reference as one. The path must
// therefore be made from the alias for the write and removed again after it.
TEST(GtmImportedElementBase, APathIsRefreshedBeforeAModelWriteAndGivenBack)
{
    ElementFamily family;
    kerneltest::Assembly assembly(family);
    assembly.WithRepAlias(2);
    const auto& component = assembly.component;
    const auto& rep = assembly.rep;
    const auto& target = assembly.attributeAlias;
    // The element lives inside the component it refers to, the case in which a path left behind
    // would keep the component alive from within.
    const auto imported = AddedImport(family, *rep->childScope);
    imported->SetReferredElementAlias(target);
    SequentialMapper mapper;
    // The cast selects the symbol base of the component. With several bases its address can differ
    // from that of the component, so the pointer has to be registered as this type.
    mapper.symbols["component 1"] = static_cast<GtmSymbolDefinable*>(component.Get()); // the symbol part
    // The three calls run in the order contents, pointers, later phases, as one write. The element
    // had no path before them, so the "2/7" found in the bytes was made during the write: alias 2
    // leads to the rep and alias 7 to the attribute.
    const Bytes stored = kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) {
        imported->SerializeContents(ar);
        imported->SerializeSmartPtrs(ar);
        imported->OnPostSerializePhases(ar);
    });
    EXPECT_TRUE(Contains(stored, "2/7"));
    EXPECT_TRUE(Contains(stored, "component 1")); // the root owner as its component's symbol
    // Given back: a bound element keeps no path (and so does not hold the component from inside it).
    EXPECT_TRUE(imported->GetReferredAliasPath().GetRootOwner().IsNull());
    // Making the path must not go through the setter for unloaded aliases, which would drop the
    // binding.
    EXPECT_TRUE(imported->GetReferredElementAlias() == target);
}

// Any owner can start a path in memory, but a write accepts just a component as the root. A rep
// passes the path setter and fails later, when the pointers are stored.
TEST(GtmImportedElementBase, TheRootOwnerMustBeAComponent)
{
    ElementFamily family;
    const auto component = NewOwner(family);
    const auto rep = NewOwner<GtmCompRep>(family, component->childScope);
    const auto home = NewOwner(family);
    const auto imported = AddedImport(family, *home->childScope);
    imported->SetUnloadedElementAliasPath(GtmAliasPath(rep, "1"));
    // Done once in a raw archive and once with a mapper, because both ways of writing have to
    // refuse such a root. The expected text "false" is the condition of a check that fails
    // whenever it is reached.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage(
                  [&] { kerneltest::RawStored([&](GtmArchive& ar) { imported->SerializeSmartPtrs(ar); }); }),
              "false");
    SequentialMapper mapper;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  kerneltest::StoredWithMapper(mapper, family,
                                               [&](GtmArchive& ar) { imported->SerializeSmartPtrs(ar); });
              }),
              "false");
}

TEST(GtmImportedElementBase, AComponentSymbolGivesTheRootOwner)
{
    // The symbol names the component's symbol part; a symbol of another type (or none) leaves the
    // root owner as it was.
    ElementFamily family;
    const auto component = NewOwner(family);
    // A symbol that is not a component: the mapper finds it, but its type does not fit a root
    // owner.
    GtmHatchingPattern pattern;
    SequentialMapper mapper;
    mapper.symbols["component 1"] = static_cast<GtmSymbolDefinable*>(component.Get());
    mapper.symbols["pattern 1"] = static_cast<GtmSymbolDefinable*>(&pattern);
    const auto imported = GtxCreateObject<GtmImportedElement>(family.get());
    // Loads one symbol name into the same element at each call, so a call starts with the root
    // owner that the call before it left.
    const auto read = [&](const std::string& symbol) {
        kerneltest::LoadedWithMapper(ByteWriter().str(symbol).get(), mapper, family,
                                     [&](GtmArchive& ar) { imported->SerializeSmartPtrs(ar); });
        return imported->GetReferredAliasPath().GetRootOwner().Get();
    };
    // This read has to come first. It sets the root owner that the next two must leave unchanged;
    // on a new element they would have nothing to preserve.
    EXPECT_EQ(read("component 1"), component.Get());
    EXPECT_EQ(read("pattern 1"), component.Get());
    EXPECT_EQ(read("unknown"), component.Get());
}

// A component scope with two attributes, their aliases and an imported element bound to the first
// alias, and one element in the fourth list, as a whole model archive.
struct ScopeModel {
    explicit ScopeModel(ElementFamily& family) : scope(GtxCreateObject<GtmComponentScope>(family.get()))
    {
        first = AddedAttribute(family, *scope);
        // An explicit index of 5 moves the scope's counter on, so the next alias given 0 receives
        // index 6 and the counter ends at 7.
        AliasOf(*scope, 5, first);
        second = AddedAttribute(family, *scope);
        AliasOf(*scope, 0, second);
        // Binds inside the same scope, so that the written model contains a live reference whose
        // absence after loading can be checked.
        AddedImport(family, *scope)->SetReferredElementAlias(first->GetElementAlias());
        extra = GtxCreateObject<GtmAttribute>(family.get());
        // Put straight into the list, without the steps AddedAttribute takes. The id counter
        // expected after loading is 2, so this element does not add to it.
        scope->GetExtraElementList().InsertAtEnd(&extra->GetOwnerScopeRUH());
    }
    GtmSmartPtr<GtmComponentScope> scope;
    // The handles let the constructor reach the attributes again after they have entered the
    // scope's lists.
    GtmSmartPtr<GtmAttribute> first;
    GtmSmartPtr<GtmAttribute> second;
    GtmSmartPtr<GtmAttribute> extra; // in the fourth list
};

// Written by one family and read by another, so the observer of the reader counts just the objects
// made by the load.
TEST(GtmImportedElementBase, AScopeRoundTripsThroughAModelArchive)
{
    ElementFamily writer;
    const ScopeModel model(writer);
    const Bytes stored = kerneltest::StoredModelArchive(writer, model.scope);
    ElementFamily reader;
    auto loaded = kerneltest::LoadedModelArchive<GtmComponentScope>(stored, reader);
    ASSERT_FALSE(loaded.IsNull());
    // Both counters must come back as stored: 7 follows the alias indices 5 and 6, and 2 is the
    // last element id given. A lower value would hand out numbers that are already in use.
    EXPECT_EQ(loaded->GetNextAliasIndex(), 7);
    EXPECT_EQ(loaded->GetElementIdCounter(), 2u);
    ASSERT_EQ(loaded->GetAttributeList().GetCount(), 2u);
    ASSERT_EQ(loaded->GetAliasList().GetCount(), 2u);
    ASSERT_EQ(loaded->GetImportedElementList().GetCount(), 1u);
    EXPECT_EQ(loaded->GetExtraElementList().GetCount(), 1u); // saved from schema 20
    std::vector<int32_t> ids;
    // The list links members through nodes inside them, so the cursor gives a node and GetOwner
    // gives the object around it. The cast holds because this list contains attributes.
    for (GtmRUH1ToN::Cursor c = loaded->GetAttributeList().Begin(); c.m_pCurrentRUH;
         loaded->GetAttributeList().Next(c)) {
        auto* attribute = static_cast<GtmAttribute*>(c.m_pCurrentRUH->GetOwner());
        ids.push_back(attribute->GetElementId());
        EXPECT_TRUE(attribute->GetElementOwnerScope() == loaded);
        ASSERT_FALSE(attribute->GetElementAlias().IsNull()); // paired again
        EXPECT_EQ(attribute->GetElementAlias()->GetIndex(), attribute->GetAliasId());
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    GtmSmartPtr<GtmElementAlias> alias;
    // Index 6 belongs to the second attribute, so a correct lookup leads to element id 2, not to
    // the first one bound to index 5.
    loaded->LookupElementAliasById(alias, 6);
    ASSERT_FALSE(alias.IsNull());
    EXPECT_EQ(alias->GetReferredElement()->GetElementId(), 2);
    // The binding is not stored in model archives (it comes back from the path, which a scope
    // without an owner element cannot give): the imported element is unbound.
    auto* imported = static_cast<GtmImportedElementBase*>(loaded->GetImportedElementList().GetFirst()->GetOwner());
    EXPECT_TRUE(imported->GetReferredElementAlias().IsNull());
    EXPECT_TRUE(imported->GetElementOwnerScope() == loaded);

    // The lists hold their members: dropping the scope frees everything it loaded.
    auto& observer = reader.session.observer;
    // Both handles must go before the counts are compared, since the alias handle would keep a
    // loaded object alive on its own.
    alias.Reset();
    loaded.Reset();
    // An object can end by either of two events, so their sum has to equal the number created. A
    // difference would mean an object that still lives, for example through a cycle of references.
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_CREATED),
              observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
}

// Cuts the archive at every length from 0 to one byte short of complete, so the end of input falls
// inside each field in turn. The complete archive is left out because it loads.
TEST(GtmImportedElementBase, TruncatedScopeArchivesRaiseTheArchiveExceptionAndLeaveNothing)
{
    ElementFamily writer;
    const ScopeModel model(writer);
    const Bytes stored = kerneltest::StoredModelArchive(writer, model.scope);
    for (size_t cut = 0; cut < stored.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A new family for each cut starts the counts at zero, so a leak shows at the cut that
        // caused it.
        ElementFamily reader;
        EXPECT_THROW(kerneltest::LoadedModelArchive<GtmComponentScope>(
                         Bytes(stored.begin(), stored.begin() + static_cast<long>(cut)), reader),
                     GtmArchiveException);
        // The exception can come when part of the scope already exists; those objects must be gone
        // by now as well.
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED)
                      + reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
}

} // namespace

namespace {

// Overwrites one count in an otherwise intact archive, which shows that the loader does not rely
// on the stored number of members.
TEST(GtmImportedElementBase, LyingListCountsOfAScopeAreRefused)
{
    ElementFamily writer;
    const ScopeModel model(writer);
    const Bytes stored = kerneltest::StoredModelArchive(writer, model.scope);
    // The scope's relations chunk follows the end of the records: u32 chunk size, then the alias
    // list's i64 member count (2).
    const Bytes marker = ByteWriter().i64(GTM_ARCHIVE_END_OF_RECORDS).get();
    const auto found = std::search(stored.begin(), stored.end(), marker.begin(), marker.end());
    ASSERT_NE(found, stored.end());
    // Skips the 8 bytes of the marker and the 4 of the chunk size. With the marker at offset 100,
    // the count starts at offset 112.
    const size_t count = static_cast<size_t>(found - stored.begin()) + 8 + 4;
    // Confirms that the offset really holds the count of 2. If the layout changed, the test would
    // stop here instead of damaging some other field and passing for the wrong reason.
    ASSERT_EQ(Bytes(stored.begin() + static_cast<long>(count), stored.begin() + static_cast<long>(count) + 8),
              ByteWriter().i64(2).get());
    // One more than is stored, far more than the data can hold, a value that overflows when
    // multiplied by a size of 4 or more, and a negative one that becomes huge as an unsigned
    // number.
    for (const int64_t lie : {int64_t{3}, int64_t{1000}, int64_t{1} << 62, int64_t{-1}}) {
        SCOPED_TRACE("alias count " + std::to_string(lie));
        // Each value goes into a fresh copy, so the count is the one thing that differs from the
        // good archive.
        Bytes lying = stored;
        const Bytes value = ByteWriter().i64(lie).get();
        std::copy(value.begin(), value.end(), lying.begin() + static_cast<long>(count));
        ElementFamily reader;
        EXPECT_THROW(kerneltest::LoadedModelArchive<GtmComponentScope>(lying, reader), GtmArchiveException);
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED)
                      + reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
}

} // namespace
