// Aliases and alias paths: paths built up the owner chain (making the owners' aliases) and found
// again, splitting and reading path heads (32-bit indexes), what FindAlias reports, the delete
// cascade, and the alias's own archive forms (contents with the id list, the element hook's tags).
#include "qomall/qom/src/gtl_model/gtmelementalias.h"

#include "qomall/qom/src/gtl_model/gtmaliaspath.h"
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmassyelement.h"

#include "fixtures/archive_memory.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/ownerfixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::AddedAttribute;
using kerneltest::AddedImport;
using kerneltest::AliasOf;
using kerneltest::Assembly;
using kerneltest::ElementFamily;
using kerneltest::NewOwner;
using kerneltest::OwnerDouble;

namespace {

// Drives alias objects through small owner chains, raw byte buffers and deliberate misuse,
// comparing paths, indexes, holds and error texts. The path tests go both ways: an alias yields a
// GtmAliasPath made of a root owner and a text of indexes, and Found walks that text back down, so
// equality of the two pointers proves the round trip. Found turns FindAlias's output parameter
// into a return value, where null means that no alias was found, and passes on the optional flag.
// The remaining tests cover the delete cascade and the archive bytes. Tests that need objects make
// their own family.
GtmSmartPtr<GtmElementAlias> Found(const GtmAliasPath& path, bool* loaded = nullptr)
{
    GtmSmartPtr<GtmElementAlias> alias;
    path.FindAlias(alias, loaded);
    return alias;
}

TEST(GtmElementAlias, PathsAreBuiltUpTheOwnerChainAndFoundAgain)
{
    // One family serves the four blocks, but each builds its own Assembly with new scopes, so
    // alias numbering starts afresh in each.
    ElementFamily family;
    {
        SCOPED_TRACE("the representation has alias 2 in the component's scope");
        Assembly a(family);
        a.WithRepAlias(2);
        GtmAliasPath path;
        a.attributeAlias->GetAliasPath(path);
        EXPECT_TRUE(path.GetRootOwner().Get() == a.component.Get());
        // The outermost step comes first: 2 is the representation's index in the component's
        // scope, 7 the attribute's index in the representation's scope. The component itself is
        // the root owner and adds no number.
        EXPECT_EQ(path.GetPath(), "2/7");
        EXPECT_TRUE(Found(path) == a.attributeAlias);
    }
    {
        SCOPED_TRACE("the representation has no alias yet: building the path makes it");
        const Assembly a(family);
        GtmAliasPath path;
        // Asking for a path is not read-only: a step needs an index, so the representation is
        // given one here. Its scope has handed out none before, hence 1 and the path "1/7".
        a.attributeAlias->GetAliasPath(path);
        EXPECT_EQ(path.GetPath(), "1/7");
        ASSERT_FALSE(a.rep->GetElementAlias().IsNull());
        EXPECT_EQ(a.rep->GetAliasId(), 1);
        EXPECT_TRUE(Found(path) == a.attributeAlias);
    }
    {
        SCOPED_TRACE("PrepareElementAlias makes the aliases up the chain");
        const Assembly a(family);
        const auto second = AddedAttribute(family, *a.rep->childScope);
        const auto alias = second->PrepareElementAlias();
        // The attribute with alias 7 has already moved this scope's next index to 8.
        EXPECT_EQ(alias->GetIndex(), 8);
        EXPECT_TRUE(second->PrepareElementAlias() == alias); // found, not made again
        ASSERT_FALSE(a.rep->GetElementAlias().IsNull());
        EXPECT_TRUE(Found(GtmAliasPath(a.component, "1/8")) == alias);
        // A trailing slash leaves an empty rest after the head "8", so the walk ends at the same
        // alias.
        EXPECT_TRUE(Found(GtmAliasPath(a.component, "1/8/")) == alias);
    }
    {
        SCOPED_TRACE("an alias id kept by the element is the index it gets");
        const Assembly a(family);
        const auto element = AddedAttribute(family, *a.rep->childScope);
        // Only the id is set here; the alias does not exist until PrepareElementAlias runs.
        // Without the kept id it would get 8; with it, it gets 40 and the scope goes on from 41.
        element->SetAliasIdForQomInternalUse(40);
        EXPECT_EQ(element->PrepareElementAlias()->GetIndex(), 40);
        EXPECT_EQ(a.rep->childScope->GetNextAliasIndex(), 41);
    }
}

TEST(GtmElementAlias, SeparatePathAndIndexes)
{
    struct Row {
        const char* path;
        const char* head;
        const char* rest;
    };
    // The cut is at the first slash only, so "1/2/3" keeps "2/3" for the next step. With no slash
    // the whole text is the head, and a leading slash gives an empty head.
    for (const Row& row :
         {Row{"12", "12", ""}, Row{"1/2/3", "1", "2/3"}, Row{"5/", "5", ""}, Row{"", "", ""}, Row{"/4", "", "4"}}) {
        SCOPED_TRACE(row.path);
        // Both outputs start as "x", so an output that should be empty but was never written fails
        // the comparison.
        std::string head = "x";
        std::string rest = "x";
        GtmAliasPath::SeparatePath(row.path, &head, &rest);
        EXPECT_EQ(head, row.head);
        EXPECT_EQ(rest, row.rest);
        GtmAliasPath::SeparatePath(row.path, nullptr, &rest); // either output may be left out
        GtmAliasPath::SeparatePath(row.path, &head, nullptr);
    }
    // The optional keeps two results apart: 0 for text without a leading number, and no value for
    // a number that does not fit 32 bits.
    struct IndexRow {
        const char* head;
        std::optional<int32_t> index;
    };
    // Leading blanks and a sign are accepted and reading stops at the first other character, so "
    // +7x" gives 7. Both ends of the 32-bit range are taken and their neighbours refused.
    // 4294967297 is 2^32 + 1, which plain truncation would turn into 1.
    const IndexRow indexes[] = {
        {"7", 7},
        {" +7x", 7},
        {"-3", -3},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967297", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const IndexRow& row : indexes) {
        SCOPED_TRACE(row.head);
        EXPECT_EQ(GtmAliasPath::ParseIndex(row.head), row.index);
    }
}

TEST(GtmElementAlias, AnIndexBeyond32BitsNamesNoAlias)
{
    // Mended: a 64-bit atol would read 4294967297 and find an alias that a 32-bit reader never names.
    ElementFamily family;
    const auto component = NewOwner(family);
    const auto alias = AliasOf(*component->childScope, 4294967297LL, AddedAttribute(family, *component->childScope));
    // A second alias with index 1 catches truncation: 4294967297 cut to 32 bits is 1, so a
    // narrowing reader would find this one, while a 64-bit reader would find the one above.
    AliasOf(*component->childScope, 1, AddedAttribute(family, *component->childScope));
    // With the owner marked as not loaded, the true reported below can't come from the owner's
    // state; it has to come from the index being refused.
    component->loaded = false;
    bool loaded = false;
    EXPECT_TRUE(Found(GtmAliasPath(component, "4294967297"), &loaded).IsNull());
    EXPECT_TRUE(loaded); // final: no loading makes the index fit
}

TEST(GtmElementAlias, WhatFindAliasReports)
{
    ElementFamily family;
    Assembly a(family);
    a.WithRepAlias(2);
    AliasOf(*a.component->childScope, 3, AddedAttribute(family, *a.component->childScope));
    // Only the representation counts as not loaded; the component stays loaded, so a miss can be
    // told apart by the owner in which it happens.
    a.rep->loaded = false;
    struct Row {
        const char* name;
        const char* path;
        bool found;
        bool loaded;
        const char* error;
    };
    // The flag tells whether the answer is final. "2/7" is found although the representation is
    // not loaded, "9" is missing for good, and "2/9" might still appear after loading. In "3/1"
    // alias 3 belongs to a plain attribute, which can't be stepped into, so the lookup raises.
    const Row rows[] = {
        {"found", "2/7", true, true, nullptr},
        {"missing in the loaded root", "9", false, true, nullptr},
        {"missing below an owner that is not loaded", "2/9", false, false, nullptr},
        {"an alias on the way that is no owner", "3/1", false, true, "!pzSubOwner.IsNull()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Primed with the opposite of the expected value, so a lookup that leaves the flag
        // untouched fails.
        bool loaded = !row.loaded;
        std::string error = kerneltest::RuntimeErrorMessage(
            [&] { EXPECT_EQ(!Found(GtmAliasPath(a.component, row.path), &loaded).IsNull(), row.found); });
        EXPECT_EQ(error, row.error ? row.error : "");
        // After a raised error the flag is not compared, and the row's found value is not reached
        // either, because Found throws first.
        if (!row.error) { EXPECT_EQ(loaded, row.loaded); }
    }
    // Invalid paths raise before anything is looked up.
    for (const GtmAliasPath& invalid : {GtmAliasPath(a.component, ""), GtmAliasPath({}, "2/7")}) {
        EXPECT_FALSE(invalid.IsValid());
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { Found(invalid); }), "IsValid()");
    }
    // An alias whose element hook is unpaired resolves to nothing.
    const auto lone = GtxCreateObject<GtmElementAlias>(family.get());
    // The list starts with one entry, so the size check shows both that nothing was appended and
    // that what was there is kept.
    std::vector<GtmSmartPtr<GtmElement>> elements{a.attribute};
    lone->Resolve(&elements);
    EXPECT_EQ(elements.size(), 1u);
    EXPECT_TRUE(lone->IsDeletedObject()); // in no scope
    EXPECT_FALSE(a.attributeAlias->IsDeletedObject());
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { lone->Resolve(nullptr); }), "pzElements != NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { lone->AddReferringElement({}); }),
              "!pzImportedElementBase.IsNull()");
}

TEST(GtmElementAlias, DeletingAnAliasDeletesTheImportedElementsBoundToIt)
{
    ElementFamily family;
    auto& observer = family.session.observer;
    Assembly a(family);
    const auto other = NewOwner(family);
    // A raw pointer, because the smart pointer is dropped below so that the alias list becomes the
    // only holder.
    GtmElementAlias* alias = a.attributeAlias.Get();
    {
        // Two imported elements in another component's scope, bound to the alias; held by that scope alone.
        AddedImport(family, *other->childScope)->SetReferredElementAlias(a.attributeAlias);
        AddedImport<GtmAssyElement>(family, *other->childScope)->SetReferredElementAlias(a.attributeAlias);
    }
    EXPECT_EQ(alias->GetReferringElementList().GetCount(), 2u);
    a.attributeAlias.Reset(); // the alias list holds it alone now
    // The two kinds of delete event are added up, so the check doesn't depend on which of them
    // reports a given object.
    const size_t before
        = observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    alias->DeleteElement();
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR),
              before + 3);
    EXPECT_EQ(other->childScope->GetImportedElementList().GetCount(), 0u);
    EXPECT_EQ(a.rep->childScope->GetAliasList().GetCount(), 0u);
    EXPECT_TRUE(a.attribute->GetElementAlias().IsNull()); // the element's alias hook is free
    EXPECT_FALSE(a.attribute->GetAliasRUH().IsPaired());
}

TEST(GtmElementAlias, ContentsWithTheIdList)
{
    ElementFamily family;
    const auto alias = GtxCreateObject<GtmElementAlias>(family.get());
    // The layout is a 64-bit index, a 32-bit id count, then that many 64-bit ids: 8 + 4 + 2 * 8 =
    // 28 bytes. The second id needs more than 32 bits, so a narrowed read would show.
    const Bytes stored = ByteWriter().i64(-9).u32(2).i64(5).i64(0x123456789).get();
    kerneltest::RawLoaded(stored, [&](GtmArchive& ar) {
        alias->SerializeContents(ar);
        return 0;
    });
    EXPECT_EQ(alias->GetIndex(), -9);
    EXPECT_EQ(alias->GetIdList(), (std::vector<uint64_t>{5, 0x123456789}));
    EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { alias->SerializeContents(ar); }), stored);
    // Cuts from 0 to 27 bytes fall inside and between the fields, and each must raise the
    // archive's own exception. Every cut gets a new alias, so no earlier partial read can affect
    // it.
    for (size_t cut = 0; cut < stored.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto target = GtxCreateObject<GtmElementAlias>(family.get());
        EXPECT_THROW(kerneltest::RawLoaded(Bytes(stored.begin(), stored.begin() + static_cast<long>(cut)),
                                           [&](GtmArchive& ar) {
                                               target->SerializeContents(ar);
                                               return 0;
                                           }),
                     GtmArchiveException);
    }
    // Two ids follow in the stream, so 3 is the smallest count that is too large. The largest
    // would need about 32 GiB for its ids; the reader must end with the archive's exception, and
    // an allocation failure would not pass.
    for (const uint32_t lie : {3u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE("id count " + std::to_string(lie));
        const auto target = GtxCreateObject<GtmElementAlias>(family.get());
        EXPECT_THROW(kerneltest::RawLoaded(ByteWriter().i64(1).u32(lie).i64(5).i64(6).get(),
                                           [&](GtmArchive& ar) {
                                               target->SerializeContents(ar);
                                               return 0;
                                           }),
                     GtmArchiveException);
    }
}

TEST(GtmElementAlias, ElementHookTags)
{
    ElementFamily family;
    const auto alias = GtxCreateObject<GtmElementAlias>(family.get());
    // A single tag byte of 0 stands for an empty hook: nothing follows it and the hook stays
    // unpaired.
    kerneltest::RawLoaded(ByteWriter().u8(0).get(), [&](GtmArchive& ar) {
        GtmRUH1To1::Serialize(&alias->GetElementRUH(), ar);
        return 0;
    });
    EXPECT_FALSE(alias->GetElementRUH().IsPaired());
    // Tag 2 is refused by name instead of being read as some kind of pairing.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  kerneltest::RawLoaded(ByteWriter().u8(2).get(), [&](GtmArchive& ar) {
                      GtmRUH1To1::Serialize(&alias->GetElementRUH(), ar);
                      return 0;
                  });
              }),
              "invalid tag");
}

} // namespace
