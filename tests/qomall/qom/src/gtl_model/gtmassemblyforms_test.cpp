// The stored forms of the assembly: the contents of components, component scopes, occurrence-tree
// scopes, occurrences, occurrence instances and representations, and the relation records that
// representations and occurrences queue in a raw archive. Every expected stream is laid down
// field by field here; each is read into a fresh object (its fields checked) and stored again.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprep.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmoccinst.h"
#include "qomall/qom/src/gtl_model/gtmocctree.h"
#include "qomall/qom/src/gtl_model/gtmocctreescope.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/assemblyfixture.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using archivetest::MemoryFile;
using kerneltest::ModelFixture;
using Bytes = std::vector<uint8_t>;

namespace {

// The element part of every contents record in a raw archive: no properties (u32 0), the alias
// id (i64), the element id (u32).
ByteWriter ElementPart(int64_t aliasId, int32_t elementId)
{
    return ByteWriter().u32(0).i64(aliasId).i32(elementId);
}

struct ContentsRow {
    const char* name;
    std::function<GtmSmartPtr<GtmObject>(ModelFixture&)> make; // a fresh object of the class
    Bytes stored;
    std::function<void(GtmObject&)> check; // the fields after loading `stored`
    Bytes storedAgain; // what the loaded object stores
};

template <class T> T& As(GtmObject& o)
{
    return static_cast<T&>(o);
}

TEST(GtmAssemblyForms, ContentsLaidDownByHand)
{
    const std::vector<ContentsRow> rows = {
        {"component: element part, kind, number; the number becomes the element id",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmComponent>().Get()); },
         ElementPart(300, 9).u32(4).u32(7).get(),
         [](GtmObject& o) {
             EXPECT_EQ(As<GtmComponent>(o).GetComponentKind(), 4u);
             EXPECT_EQ(As<GtmComponent>(o).GetComponentNumber(), 7);
             EXPECT_EQ(As<GtmElement>(o).GetElementId(), 7);
             EXPECT_EQ(As<GtmElement>(o).GetAliasId(), 300);
         },
         ElementPart(300, 7).u32(4).u32(7).get()},
        {"component scope: next alias index, element-id counter, representation counter, tree counter",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmComponentScope>().Get()); },
         ByteWriter().i64(301).u32(5).u32(2).u32(3).get(),
         [](GtmObject& o) {
             auto& scope = As<GtmComponentScope>(o);
             EXPECT_EQ(scope.GetNextAliasIndex(), 301);
             EXPECT_EQ(scope.GetElementIdCounter(), 5u);
             EXPECT_EQ(scope.GetCompRepCounter(), 2u);
             EXPECT_EQ(scope.GetOccTreeCounter(), 3u);
         },
         {}},
        {"tree scope: next alias index, element-id counter, occurrence counter, instance counter",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmOccTreeScope>().Get()); },
         ByteWriter().i64(12).u32(1).u32(6).u32(4).get(),
         [](GtmObject& o) {
             auto& scope = As<GtmOccTreeScope>(o);
             EXPECT_EQ(scope.GetNextAliasIndex(), 12);
             EXPECT_EQ(scope.GetElementIdCounter(), 1u);
             EXPECT_EQ(scope.GetOccurrenceCounter(), 6u);
             EXPECT_EQ(scope.GetOccInstCounter(), 4u);
         },
         {}},
        {"occurrence: element part, configured byte (any non-zero reads as 1)",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmOccurrence>().Get()); },
         ElementPart(-1, 3).u8(2).get(),
         [](GtmObject& o) {
             EXPECT_TRUE(As<GtmOccurrence>(o).IsConfigured());
             EXPECT_EQ(As<GtmElement>(o).GetElementId(), 3);
         },
         ElementPart(-1, 3).u8(1).get()},
        {"unconfigured occurrence",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmOccurrence>().Get()); },
         ElementPart(40, 2).u8(0).get(),
         [](GtmObject& o) { EXPECT_FALSE(As<GtmOccurrence>(o).IsConfigured()); },
         {}},
        {"occurrence instance: element part, configured byte",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmOccInst>().Get()); },
         ElementPart(8, 5).u8(0xFF).get(),
         [](GtmObject& o) {
             EXPECT_TRUE(As<GtmOccInst>(o).IsConfigured());
             EXPECT_EQ(As<GtmElement>(o).GetElementId(), 5);
             EXPECT_EQ(As<GtmElement>(o).GetAliasId(), 8);
         },
         ElementPart(8, 5).u8(1).get()},
        {"unconfigured instance",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmOccInst>().Get()); },
         ElementPart(8, 5).u8(0).get(),
         [](GtmObject& o) { EXPECT_FALSE(As<GtmOccInst>(o).IsConfigured()); },
         {}},
        {"representation: element part, the value",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmCompRep>().Get()); },
         ElementPart(300, 4).u32(0x01020304).get(),
         [](GtmObject& o) {
             EXPECT_EQ(As<GtmCompRep>(o).GetCompRepValue(), 0x01020304u);
             EXPECT_EQ(As<GtmElement>(o).GetElementId(), 4);
         },
         {}},
        {"representation whose value was never set",
         [](ModelFixture& f) { return GtmSmartPtr<GtmObject>(f.Make<GtmCompRep>().Get()); },
         ElementPart(-1, -1).u32(0xFFFFFFFF).get(),
         [](GtmObject& o) { EXPECT_EQ(As<GtmCompRep>(o).GetCompRepValue(), 0xFFFFFFFFu); },
         {}},
    };
    for (const ContentsRow& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFixture f;
        const auto loaded = row.make(f);
        kerneltest::RawLoaded(row.stored, [&](GtmArchive& ar) {
            loaded->SerializeContents(ar);
            EXPECT_EQ(ar.GetRemainingBytes(), 0u);
            return 0;
        });
        row.check(*loaded);
        EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { loaded->SerializeContents(ar); }),
                  row.storedAgain.empty() ? row.stored : row.storedAgain);
        // A cut record is refused, never taken for a whole one.
        for (size_t cut = 0; cut < row.stored.size(); ++cut) {
            const auto target = row.make(f);
            EXPECT_ANY_THROW(kerneltest::RawLoaded(Bytes(row.stored.begin(), row.stored.begin() + long(cut)),
                                                   [&](GtmArchive& ar) {
                                                       target->SerializeContents(ar);
                                                       return 0;
                                                   }))
                << "cut at " << cut;
        }
    }
}

// In a compact model archive every u32 and i64 below 255 is one byte, larger ones the byte 255
// and the whole value (little-endian here, as the header's order byte says).
TEST(GtmAssemblyForms, TheRepresentationInACompactArchive)
{
    struct Row {
        const char* name;
        int64_t aliasId;
        int32_t elementId;
        uint32_t value;
        Bytes contents;
    };
    const Row rows[] = {
        {"small values", 7, 4, 254, {0, 7, 4, 254}},
        {"large values", 300, 255, 0xFFFFFFFF,
         ByteWriter()
             .u8(0) // no properties
             .u8(255)
             .i64(300) // alias id
             .u8(255)
             .u32(255) // element id
             .u8(255)
             .u32(0xFFFFFFFF) // value
             .get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFixture f;
        const auto rep = f.Make<GtmCompRep>();
        rep->SetAliasIdForQomInternalUse(row.aliasId);
        rep->SetElementIdForQomInternalUse(row.elementId);
        rep->SetCompRepValue(row.value);
        const kerneltest::WinntSystemScope system;
        MemoryFile file;
        uint64_t start = 0;
        {
            kerneltest::SequentialMapper mapper;
            GtmArchive ar(&file, kerneltest::kModelStore, &mapper, f.family.get(), 2, {}, 4096, true);
            ASSERT_TRUE(ar.IsCompact());
            start = ar.GetStoringPositionInFile();
            rep->SerializeContents(ar);
            ar.Close();
        }
        Bytes all = file.Content();
        ASSERT_EQ(Bytes(all.begin() + long(start), all.end()), row.contents);
        all.resize(start);
        all.insert(all.end(), row.contents.begin(), row.contents.end());
        MemoryFile in(all);
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&in, kerneltest::kModelLoad, &mapper, f.family.get(), 2, {}, 4096, false);
        const auto loaded = f.Make<GtmCompRep>();
        loaded->SerializeContents(ar);
        EXPECT_EQ(loaded->GetAliasId(), row.aliasId);
        EXPECT_EQ(loaded->GetElementId(), row.elementId);
        EXPECT_EQ(loaded->GetCompRepValue(), row.value);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    }
}

// The byte offset of a hook inside its owner, as raw records name it.
int64_t OffsetIn(const GtmObject* owner, const void* hook)
{
    return static_cast<const char*>(hook) - reinterpret_cast<const char*>(owner);
}

// Runs the relations phase of `subject` and the queued records in a raw archive whose mapper
// knows `objects` as 1, 2, 3 ...; stores into `out` when `in` is null, else loads `in`.
void RawRelations(GtmElement& subject, const std::vector<GtmObject*>& objects, GtmObjectFamily* family, Bytes* out,
                  const Bytes* in)
{
    MemoryFile file(in ? *in : Bytes{});
    {
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, (in ? 10 : 9) | GTM_ARCHIVE_RAW, &mapper, family, 2, {}, 4096, false);
        for (GtmObject* object : objects) ar.RegisterObject(object);
        subject.SerializeRelations(ar);
        ar.ExecDelaySerialize();
        if (in) { EXPECT_EQ(ar.GetRemainingBytes(), 0u); }
        ar.Close();
    }
    if (out) *out = file.Content();
}

// A representation in a component scope, with its scope and one occurrence showing it, out of
// any equality group.
struct RepWorld {
    explicit RepWorld(ModelFixture& f)
        : componentScope(f.Make<GtmComponentScope>()), rep(f.Make<GtmCompRep>()), occurrence(f.Make<GtmOccurrence>())
    {
        componentScope->AddRepresentation(rep);
        occurrence->SetRepresentation(&rep->GetOccurrenceList());
        scope = rep->GetCompRepScope();
    }
    std::vector<GtmObject*> Objects() const { return {rep.Get(), componentScope.Get(), occurrence.Get(), scope.Get()}; }
    GtmSmartPtr<GtmComponentScope> componentScope;
    GtmSmartPtr<GtmCompRep> rep;
    GtmSmartPtr<GtmOccurrence> occurrence;
    GtmSmartPtr<GtmCompRepScope> scope;
};

TEST(GtmAssemblyForms, TheRepresentationsRelationRecordsInTheirOrder)
{
    ModelFixture f;
    RepWorld w(f);
    // Objects: 1 the representation, 2 the component scope, 3 the occurrence, 4 the scope.
    const Bytes expected
        = ByteWriter()
              .u8(0) // the alias hook: unpaired
              .u8(1)
              .u32(2)
              .i64(OffsetIn(w.componentScope.Get(), &w.componentScope->GetCompRepList())) // in the component scope
              .u8(0) // in no equality group
              .i64(1)
              .u32(3)
              .i64(OffsetIn(w.occurrence.Get(), &w.occurrence->GetCompRepRUH())) // the occurrences showing it
              .u8(1)
              .u32(4)
              .i64(OffsetIn(w.scope.Get(), &w.scope->GetOwnerCompRepRUH())) // its scope
              .get();
    Bytes stored;
    RawRelations(*w.rep, w.Objects(), f.family.get(), &stored, nullptr);
    EXPECT_EQ(stored, expected);

    // Read into fresh objects: each link comes back where the record names it.
    ModelFixture g;
    const auto componentScope = g.Make<GtmComponentScope>();
    const auto rep = g.Make<GtmCompRep>();
    const auto occurrence = g.Make<GtmOccurrence>();
    const auto scope = g.Make<GtmCompRepScope>();
    RawRelations(*rep, {rep.Get(), componentScope.Get(), occurrence.Get(), scope.Get()}, g.family.get(), nullptr,
                 &expected);
    EXPECT_EQ(rep->GetComponentScopeRUH().GetPair(), &componentScope->GetCompRepList());
    EXPECT_FALSE(rep->GetCompRepEqualityRUH().IsAttached());
    EXPECT_EQ(kerneltest::MembersOf<GtmOccurrence>(rep->GetOccurrenceList()),
              std::vector<GtmOccurrence*>{occurrence.Get()});
    EXPECT_EQ(rep->GetCompRepScopeRUH().GetPair(), &scope->GetOwnerCompRepRUH());
    rep->GetCompRepScopeRUH().Attach(nullptr);
    rep->GetOccurrenceList().DetachAllOnDestroy();
}

// The root of a tree that shows a representation, with one child instance, derived from no base,
// placed once by another tree (the placing occurrence derives from it).
TEST(GtmAssemblyForms, TheOccurrencesRelationRecordsInTheirOrder)
{
    ModelFixture f;
    const auto component = f.Component(1);
    const auto rep = f.Make<GtmCompRep>();
    component->GetComponentScope()->AddRepresentation(rep);
    const auto tree = component->CreateOccTree(rep);
    const auto root = tree->GetRootOccurrence();
    const auto instance = kerneltest::PlaceUnder(root);
    const auto treeScope = tree->GetOccTreeScope();
    const auto placing = kerneltest::PlaceUnder(f.Root(2), root)->GetChildOccurrence();
    // Objects: 1 the root, 2 the tree scope, 3 the instance, 4 the representation, 5 the placing
    // occurrence.
    const Bytes expected
        = ByteWriter()
              .u8(0) // the alias hook: unpaired
              .u8(1)
              .u32(2)
              .i64(OffsetIn(treeScope.Get(), &treeScope->GetOccurrenceList())) // in the tree scope
              .u8(1)
              .u32(2)
              .i64(OffsetIn(treeScope.Get(), &treeScope->GetRootOccurrenceRUH())) // the root pair
              .u8(0) // no parent instance
              .i64(1)
              .u32(3)
              .i64(OffsetIn(instance.Get(), &instance->GetParentOccurrenceRUH())) // the child instances
              .u8(0) // no base occurrence
              .i64(1)
              .u32(5)
              .i64(OffsetIn(placing.Get(), &placing->GetBaseOccurrenceRUH())) // derived from it
              .u8(1)
              .u32(4)
              .i64(OffsetIn(rep.Get(), &rep->GetOccurrenceList())) // the representation it shows
              .get();
    Bytes stored;
    RawRelations(*root, {root.Get(), treeScope.Get(), instance.Get(), rep.Get(), placing.Get()}, f.family.get(),
                 &stored, nullptr);
    EXPECT_EQ(stored, expected);

    ModelFixture g;
    const auto occurrence = g.Make<GtmOccurrence>();
    const auto scope = g.Make<GtmOccTreeScope>();
    const auto child = g.Make<GtmOccInst>();
    const auto shown = g.Make<GtmCompRep>();
    const auto derived = g.Make<GtmOccurrence>();
    RawRelations(*occurrence, {occurrence.Get(), scope.Get(), child.Get(), shown.Get(), derived.Get()}, g.family.get(),
                 nullptr, &expected);
    EXPECT_EQ(occurrence->GetOccTreeScopeRUH().GetPair(), &scope->GetOccurrenceList());
    EXPECT_EQ(occurrence->GetRootRUH().GetPair(), &scope->GetRootOccurrenceRUH());
    EXPECT_FALSE(occurrence->GetParentOccInstRUH().IsPaired());
    EXPECT_EQ(child->GetParentOccurrenceRUH().GetPair(), occurrence->GetChildOccInstRuhList(false));
    EXPECT_FALSE(occurrence->GetBaseOccurrenceRUH().IsAttached());
    EXPECT_EQ(derived->GetBaseOccurrenceRUH().GetPair(), occurrence->GetDerivedOccurrenceRuhList(false));
    EXPECT_EQ(occurrence->GetCompRepRUH().GetPair(), &shown->GetOccurrenceList());
}

} // namespace
