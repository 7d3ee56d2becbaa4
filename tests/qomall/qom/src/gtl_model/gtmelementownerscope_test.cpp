// Owner scopes: the alias-index rules, element ids, deleting a scope's content (and what it leaves),
// what each list holds, and the scope's contents phase by schema.
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/ownerfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::AddedAttribute;
using kerneltest::AddedImport;
using kerneltest::AliasOf;
using kerneltest::ElementFamily;
using kerneltest::Holds;

namespace {

struct AliasIndexRow {
    const char* name;
    std::vector<int64_t> requested; // indexes asked for, in order (0: a new one)
    std::vector<int64_t> made; // the indexes of the aliases made, in list order
    int64_t next; // the next index afterwards
    const char* error; // the last request's error (nullptr: none)
};

TEST(GtmElementOwnerScope, AliasIndexRules)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const AliasIndexRow rows[] = {
        {"index 0 in a fresh scope: 1, then 2", {0, 0}, {1, 2}, 3, nullptr},
        {"5 moves the next index to 6; 3 leaves it; 5 again is refused", {5, 3, 5}, {5, 3}, 6, "pzOldAlias.IsNull()"},
        {"the next index itself", {1, 2}, {1, 2}, 3, nullptr},
        {"0 after a specified index continues from it", {7, 0}, {7, 8}, 9, nullptr},
        {"a negative index is above every next index (unsigned comparison)", {-5}, {-5}, -4, nullptr},
        {"a negative index taken twice is refused", {-5, -5}, {-5}, -4, "pzOldAlias.IsNull()"},
        {"the largest index wraps the next index without overflow", {kMax}, {kMax}, kMin, nullptr},
    };
    for (const AliasIndexRow& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
        std::vector<GtmSmartPtr<GtmAttribute>> elements;
        std::string error;
        size_t eventsBeforeLast = 0;
        for (const int64_t index : row.requested) {
            elements.push_back(AddedAttribute(family, *scope));
            eventsBeforeLast = family.session.observer.events.size();
            error = kerneltest::RuntimeErrorMessage([&] { AliasOf(*scope, index, elements.back()); });
        }
        EXPECT_EQ(error, row.error ? row.error : "");
        std::vector<int64_t> made;
        for (GtmRUH1ToN::Cursor c = scope->GetAliasList().Begin(); c.m_pCurrentRUH; scope->GetAliasList().Next(c)) {
            const auto* alias = static_cast<GtmElementAlias*>(c.m_pCurrentRUH->GetOwner());
            made.push_back(alias->GetIndex());
            EXPECT_EQ(alias->GetReferredElement()->GetAliasId(), alias->GetIndex());
        }
        EXPECT_EQ(made, row.made);
        EXPECT_EQ(scope->GetNextAliasIndex(), row.next);
        if (row.error) { // refused before anything changed: no alias, no id, no notification
            EXPECT_EQ(elements.back()->GetAliasId(), 0);
            EXPECT_EQ(family.session.observer.events.size(), eventsBeforeLast);
        }
    }
}

TEST(GtmElementOwnerScope, AnIndexEqualToTheNextOneIsTakenWithoutALookUp)
{
    ElementFamily family;
    const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
    const auto first = AliasOf(*scope, 0, AddedAttribute(family, *scope));
    first->SetIndexForQomInternalUse(2); // an alias that already has the next index
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { AliasOf(*scope, 2, AddedAttribute(family, *scope)); }), "");
    EXPECT_EQ(scope->GetAliasList().GetCount(), 2u);
    EXPECT_EQ(scope->GetNextAliasIndex(), 3);
    GtmSmartPtr<GtmElementAlias> found;
    scope->LookupElementAliasById(found, 2);
    EXPECT_TRUE(found == first); // the first of the two
    scope->LookupElementAliasById(found, 9);
    EXPECT_TRUE(found.IsNull());
}

TEST(GtmElementOwnerScope, ElementIdsAndDeletingTheContent)
{
    ElementFamily family;
    auto& observer = family.session.observer;
    const auto owner = kerneltest::NewOwner(family);
    GtmElementOwnerScope& scope = *owner->childScope;
    GtmSmartPtr<GtmAttribute> created;
    owner->CreateAttribute(created);
    EXPECT_EQ(created->GetElementId(), 1);
    EXPECT_TRUE(created->GetElementOwnerScope() == owner->childScope);
    const auto second = AddedAttribute(family, scope);
    EXPECT_EQ(second->GetElementId(), 2);
    EXPECT_EQ(scope.GetElementIdCounter(), 2u);
    const auto alias = AliasOf(scope, 0, GtmSmartPtr<GtmElement>(second.Get()));
    const auto imported = AddedImport(family, scope);
    const auto extra = GtxCreateObject<GtmAttribute>(family.get());
    scope.GetExtraElementList().InsertAtEnd(&extra->GetOwnerScopeRUH());

    const size_t deletedBefore = observer.Count(GTM_OBJECT_EVENT_DELETED);
    scope.OnDeleteElement();
    EXPECT_EQ(scope.GetAttributeList().GetCount(), 0u);
    EXPECT_EQ(scope.GetAliasList().GetCount(), 0u);
    EXPECT_EQ(scope.GetImportedElementList().GetCount(), 0u);
    EXPECT_EQ(scope.GetExtraElementList().GetCount(), 1u); // the fourth list is left alone
    EXPECT_EQ(scope.GetNextAliasIndex(), 1);
    EXPECT_EQ(scope.GetElementIdCounter(), 0u);
    EXPECT_TRUE(created->IsDeletedObject());
    EXPECT_TRUE(alias->IsDeletedObject());
    EXPECT_TRUE(second->GetElementAlias().IsNull()); // unpaired
    EXPECT_TRUE(imported->GetElementOwnerScope().IsNull());
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_DELETED), deletedBefore); // the test still holds them all

    EXPECT_EQ(AddedAttribute(family, scope)->GetElementId(), 1);
    EXPECT_EQ(AliasOf(scope, 0, GtmSmartPtr<GtmElement>(created.Get()))->GetIndex(), 1);
}

TEST(GtmElementOwnerScope, DeletingTheContentDeletesWhatOnlyTheScopeHeld)
{
    ElementFamily family;
    auto& observer = family.session.observer;
    const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
    GtmElementAlias* alias = nullptr;
    {
        const auto attribute = AddedAttribute(family, *scope);
        alias = AliasOf(*scope, 0, attribute).Get();
        AddedImport(family, *scope)->SetReferredElementAlias(GtmSmartPtr<GtmElementAlias>(alias));
    }
    // The lists hold the attribute, the alias and the imported element alone.
    EXPECT_EQ(Holds(alias), 2u);
    const size_t before
        = observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    scope->OnDeleteElement();
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR),
              before + 3);
}

TEST(GtmElementOwnerScope, WhatEachListHolds)
{
    ElementFamily family;
    const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
    const auto element = GtxCreateObject<GtmAttribute>(family.get());
    const auto imported = GtxCreateObject<GtmImportedElement>(family.get());
    const uint32_t elementHolds = Holds(element.Get());
    GtmSmartPtr<GtmElementAlias> alias = AliasOf(*scope, 0, element);
    EXPECT_EQ(Holds(element.Get()), elementHolds); // the element hook holds nothing
    EXPECT_EQ(Holds(alias.Get()), 4u); // the test and the alias list
    const uint32_t scopeHolds = Holds(scope.Get());
    const uint32_t importedHolds = Holds(imported.Get());
    alias->AddReferringElement(imported);
    EXPECT_EQ(Holds(imported.Get()), importedHolds); // the referring list holds nothing
    EXPECT_EQ(Holds(alias.Get()), 4u);
    EXPECT_EQ(Holds(scope.Get()), scopeHolds); // no member holds its scope
    GtmElementAlias* raw = alias.Get();
    alias.Reset();
    EXPECT_EQ(Holds(raw), 2u); // kept by the list
    EXPECT_TRUE(element->GetElementAlias().Get() == raw);
}

TEST(GtmElementOwnerScope, ContentsPhaseBySchema)
{
    ElementFamily family;
    const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
    AliasOf(*scope, 300, AddedAttribute(family, *scope));
    // The owner-scope part of a component scope (its own counters follow it).
    // Raw: the next alias index (i64) and the element-id counter (u32).
    const Bytes raw
        = kerneltest::RawStored([&](GtmArchive& ar) { scope->GtmElementOwnerScope::SerializeContents(ar); });
    EXPECT_EQ(raw, ByteWriter().i64(301).u32(1).get());
    const auto loaded = GtxCreateObject<GtmComponentScope>(family.get());
    kerneltest::RawLoaded(raw, [&](GtmArchive& ar) {
        loaded->GtmElementOwnerScope::SerializeContents(ar);
        return 0;
    });
    EXPECT_EQ(loaded->GetNextAliasIndex(), 301);
    EXPECT_EQ(loaded->GetElementIdCounter(), 1u);
    // A model archive for library version 1 (schema 41): the next alias index alone.
    {
        const kerneltest::WinntSystemScope system;
        archivetest::MemoryFile file;
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelStore, &mapper, family.get(), 2, {{"GTL", 1}}, 4096, false);
        const uint64_t start = ar.GetStoringPositionInFile();
        scope->GtmElementOwnerScope::SerializeContents(ar);
        ar.Close();
        const Bytes all = file.Content();
        EXPECT_EQ(Bytes(all.begin() + static_cast<long>(start), all.end()), ByteWriter().i64(301).get());
    }
    // Truncated: the archive's end-of-file error, never a half value taken for a whole one.
    for (size_t cut = 0; cut < raw.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto target = GtxCreateObject<GtmComponentScope>(family.get());
        EXPECT_ANY_THROW(
            kerneltest::RawLoaded(Bytes(raw.begin(), raw.begin() + static_cast<long>(cut)), [&](GtmArchive& ar) {
                target->GtmElementOwnerScope::SerializeContents(ar);
                return 0;
            }));
    }
}

// Archives as a writer that gives "GtmElementOwnerScope" the schema (the class record's schema
// function is swapped for the test and given back), and the schema patched in a header.
class OwnerScopeSchema {
public:
    explicit OwnerScopeSchema(uint32_t schema)
        : m_previous(GtmElementOwnerScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget)
    {
        s_schema = schema;
        GtmElementOwnerScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget
            = [](const GtmLibInfoTable&) { return s_schema; };
    }
    ~OwnerScopeSchema() { GtmElementOwnerScope::GetRuntimeClassStatic()->m_pfnGetSchemaForTarget = m_previous; }
    OwnerScopeSchema(const OwnerScopeSchema&) = delete;
    OwnerScopeSchema& operator=(const OwnerScopeSchema&) = delete;

private:
    static inline uint32_t s_schema = 0;
    GtmSchemaForTargetFunction m_previous;
};
Bytes HeaderWithOwnerScopeSchema(ElementFamily& family, uint16_t schema)
{
    Bytes header = kerneltest::ModelHeader(family);
    // The class table: u16 schema, u16 name length, the name.
    const Bytes needle = ByteWriter().u16(20).text("GtmElementOwnerScope").get();
    const auto it = std::search(header.begin(), header.end(), needle.begin(), needle.end());
    EXPECT_NE(it, header.end());
    const auto at = static_cast<size_t>(it - header.begin()) - 2;
    header[at] = static_cast<uint8_t>(schema & 0xFF);
    header[at + 1] = static_cast<uint8_t>(schema >> 8);
    return header;
}

// The element-id counter is stored from schema 50 and the fourth list takes part in the relations
// from schema 20: rows on both sides of each threshold, writing and reading.
TEST(GtmElementOwnerScope, TheSchemaThresholdsOfTheCounterAndTheFourthList)
{
    struct Row {
        uint16_t schema;
        Bytes contents;
        uint32_t counterRead;
        size_t delayedRelations; // lists queued by the relations phase
    };
    const Row rows[] = {
        {19, ByteWriter().i64(301).get(), 0, 3},
        {20, ByteWriter().i64(301).get(), 0, 4},
        {49, ByteWriter().i64(301).get(), 0, 4},
        {50, ByteWriter().i64(301).u32(5).get(), 5, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.schema);
        ElementFamily family;
        const auto scope = GtxCreateObject<GtmComponentScope>(family.get());
        AliasOf(*scope, 300, AddedAttribute(family, *scope));
        for (int i = 0; i < 4; ++i) AddedAttribute(family, *scope); // the counter reads 5
        ASSERT_EQ(scope->GetElementIdCounter(), 5u);
        {
            const OwnerScopeSchema schema(row.schema);
            const kerneltest::WinntSystemScope system;
            archivetest::MemoryFile file;
            kerneltest::SequentialMapper mapper;
            GtmArchive ar(&file, kerneltest::kModelStore, &mapper, family.get(), 2, {}, 4096, false);
            const uint64_t start = ar.GetStoringPositionInFile();
            scope->GtmElementOwnerScope::SerializeContents(ar);
            scope->GtmElementOwnerScope::SerializeRelations(ar);
            EXPECT_EQ(ar.GetDelayedCount(), row.delayedRelations);
            ar.ClearDelayedList();
            ar.Close();
            const Bytes all = file.Content();
            EXPECT_EQ(Bytes(all.begin() + static_cast<long>(start), all.end()), row.contents);
        }
        Bytes stream = HeaderWithOwnerScopeSchema(family, row.schema);
        stream.insert(stream.end(), row.contents.begin(), row.contents.end());
        archivetest::MemoryFile file(stream);
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), 2, {}, 4096, false);
        const auto loaded = GtxCreateObject<GtmComponentScope>(family.get());
        loaded->GtmElementOwnerScope::SerializeContents(ar);
        EXPECT_EQ(loaded->GetNextAliasIndex(), 301);
        EXPECT_EQ(loaded->GetElementIdCounter(), row.counterRead);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        loaded->GtmElementOwnerScope::SerializeRelations(ar);
        EXPECT_EQ(ar.GetDelayedCount(), row.delayedRelations);
        ar.ClearDelayedList();
    }
}

} // namespace
