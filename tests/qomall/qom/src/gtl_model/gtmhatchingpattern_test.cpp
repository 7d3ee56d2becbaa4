// Hatching patterns and their container: comparison, the map's rules, symbols, the container's
// archive form (laid down byte by byte), folding of equal patterns on reading, hostile streams,
// and hatching property values that name patterns through a model.
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpatterncontainer.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using kerneltest::ModelFamily;
using kerneltest::SequentialMapper;
using Bytes = std::vector<uint8_t>;
using PatternPtr = GtuRefCountPtr<GtmHatchingPattern>;

namespace {

GtuString Utf8(const std::string& s)
{
    return GtuString(s, GTU_STRING_CODE_UTF8);
}

// A pattern with one family {1, 2, 3} of one member {4, 5} with one pair {6, 7}.
PatternPtr OneFamilyPattern(int32_t number, const std::string& name, double pairSecond = 7)
{
    PatternPtr pattern(new GtmHatchingPattern);
    pattern->SetNumber(number);
    pattern->SetName(Utf8(name));
    GtmHatchFamily family;
    family.adValues[0] = 1;
    family.adValues[1] = 2;
    family.adValues[2] = 3;
    GtmHatchMember member;
    member.dFirst = 4;
    member.dSecond = 5;
    member.zPairs.push_back({6, pairSecond});
    family.zMembers.push_back(member);
    pattern->GetFamilies().push_back(family);
    return pattern;
}

// The form of OneFamilyPattern in an archive without compact coding.
ByteWriter& OneFamilyForm(ByteWriter& w, uint32_t number, const std::string& name)
{
    return w.u32(number).str(name).u32(1).f64s({1, 2, 3}).u32(0).u32(1).f64s({4, 5}).u32(1).f64s({6, 7});
}

// A model in the family's session, owning the container.
GtmSmartPtr<GtmModel> ModelOf(ModelFamily& family)
{
    GtmSmartPtr<GtmModel> model = GtxCreateObject<GtmModel>(family.get());
    family.session.SetModel(model);
    return model;
}

// A pattern made by the model's container (it takes the model's session) and entered.
PatternPtr AddedPattern(GtmModel& model, int32_t number, const std::string& name)
{
    GtmHatchingPatternContainer& container = model.GetHatchingPatternContainer();
    PatternPtr pattern = container.CreateHatchingPattern();
    const PatternPtr shape = OneFamilyPattern(number, name);
    pattern->SetNumber(number);
    pattern->SetName(shape->GetName());
    pattern->GetFamilies() = shape->GetFamilies();
    container.AddHatchingPatternToMap(pattern);
    return pattern;
}

TEST(GtmHatchingPattern, SamePatternRules)
{
    const PatternPtr base = OneFamilyPattern(1, "A");
    struct Row {
        const char* name;
        std::function<PatternPtr()> other;
        bool same;
    } rows[] = {
        {"itself", [&] { return base; }, true},
        {"other name and number", [] { return OneFamilyPattern(9, "Z"); }, true},
        {"pair value 1e-13 away", [] { return OneFamilyPattern(1, "A", 7 + 1e-13); }, true},
        {"pair value 2e-12 away", [] { return OneFamilyPattern(1, "A", 7 + 2e-12); }, false},
        {"NaN never differs", [] { return OneFamilyPattern(1, "A", std::numeric_limits<double>::quiet_NaN()); }, true},
        {"other member count",
         [] {
             PatternPtr p = OneFamilyPattern(1, "A");
             p->GetFamilies()[0].zMembers.emplace_back();
             return p;
         },
         false},
        {"other pair count",
         [] {
             PatternPtr p = OneFamilyPattern(1, "A");
             p->GetFamilies()[0].zMembers[0].zPairs.clear();
             return p;
         },
         false},
        {"other reference",
         [] {
             static int target = 0;
             PatternPtr p = OneFamilyPattern(1, "A");
             p->GetFamilies()[0].pReference = &target;
             return p;
         },
         false},
        {"other family count", [] { return PatternPtr(new GtmHatchingPattern); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(base->IsSamePattern(row.other()), row.same);
    }
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { base->IsSamePattern(PatternPtr()); }), "!pzPattern.IsNull()");
}

TEST(GtmHatchingPattern, SymbolsOfPatterns)
{
    GtmHatchingPattern pattern;
    EXPECT_EQ(pattern.GetSymbolType(), GtmSymbolDefinable::HatchingPattern);
    for (int32_t number : {0, -3, 12, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(number);
        pattern.SetNumber(number);
        EXPECT_EQ(pattern.OnGetSymbolPostfix().GetUTF8String(), std::to_string(number));
    }
}

TEST(GtmHatchingPatternContainer, MapRules)
{
    GtmHatchingPatternContainer container;
    const PatternPtr first = OneFamilyPattern(2, "A");
    container.AddHatchingPatternToMap(first);
    container.AddHatchingPatternToMap(OneFamilyPattern(2, "B")); // number taken: nothing changes
    ASSERT_EQ(container.GetPatterns().size(), 1u);
    EXPECT_EQ(container.LookupHatchingPattern(2).Get(), first.Get());
    EXPECT_TRUE(container.LookupHatchingPattern(3).IsNull());
    // Without an owner model a new pattern has no session and is not entered.
    EXPECT_EQ(container.CreateHatchingPattern()->GetModelSession(), nullptr);
    EXPECT_EQ(container.GetPatterns().size(), 1u);

    // Same families under another name are the same pattern, but FindSamePattern wants the name.
    EXPECT_TRUE(container.FindSamePattern(OneFamilyPattern(7, "B")).IsNull());
    EXPECT_EQ(container.FindSamePattern(OneFamilyPattern(7, "A")).Get(), first.Get());
    const PatternPtr earlier = OneFamilyPattern(1, "A");
    container.AddHatchingPatternToMap(earlier);
    EXPECT_EQ(container.FindSamePattern(OneFamilyPattern(7, "A")).Get(), earlier.Get()); // number order

    // Removing takes the entry under the pattern's number, whatever it holds.
    const PatternPtr stranger = OneFamilyPattern(2, "other");
    container.RemoveHatchingPatternFromMap(stranger);
    EXPECT_TRUE(container.LookupHatchingPattern(2).IsNull());
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { container.RemoveHatchingPatternFromMap(stranger); }),
              "Container don't have the target HatchingPattern");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { container.RemoveHatchingPatternFromMap(PatternPtr()); }),
              "!pzHatchingPattern.IsNull()");
    EXPECT_EQ(earlier->GetRefCount(), 2u); // the test's and the map's
}

TEST(GtmHatchingPatternContainer, RemovingClearsTheSession)
{
    ModelFamily family;
    const auto model = ModelOf(family);
    const PatternPtr pattern = AddedPattern(*model, 4, "A");
    EXPECT_EQ(pattern->GetModelSession(), &family.session);
    model->GetHatchingPatternContainer().RemoveHatchingPatternFromMap(pattern);
    EXPECT_EQ(pattern->GetModelSession(), nullptr);
    EXPECT_EQ(pattern->GetRefCount(), 1u);
}

// Patterns 1 and 2 as the container writes them (no compact coding), symbols "#1" and "#2".
Bytes TwoPatternForm(uint32_t counter)
{
    ByteWriter w;
    w.i64(2);
    OneFamilyForm(w, 1, "A").str("#1");
    w.u32(2).str("B").u32(0).str("#2");
    return w.u32(counter).get();
}

TEST(GtmHatchingPatternContainer, WrittenInNumberOrderWithSymbolsAndReadBack)
{
    ModelFamily writer;
    const auto model = ModelOf(writer);
    AddedPattern(*model, 2, "B")->GetFamilies().clear();
    AddedPattern(*model, 1, "A");
    SequentialMapper mapper;
    mapper.autoSymbols = true;
    const Bytes stored
        = kerneltest::StoredWithMapper(mapper, writer, [&](GtmArchive& ar) { model->SerializeHatchingPatterns(ar); });
    EXPECT_EQ(stored, TwoPatternForm(0));

    ModelFamily reader;
    const auto loaded = ModelOf(reader);
    SequentialMapper readMapper;
    readMapper.autoSymbols = true;
    kerneltest::LoadedWithMapper(TwoPatternForm(77), readMapper, reader,
                                 [&](GtmArchive& ar) { loaded->SerializeHatchingPatterns(ar); });
    const GtmHatchingPatternContainer& container = loaded->GetHatchingPatternContainer();
    ASSERT_EQ(container.GetPatterns().size(), 2u);
    EXPECT_EQ(container.GetCounter(), 77u);
    const PatternPtr a = container.LookupHatchingPattern(1);
    const PatternPtr b = container.LookupHatchingPattern(2);
    ASSERT_FALSE(a.IsNull());
    ASSERT_FALSE(b.IsNull());
    EXPECT_EQ(a->GetName().GetUTF8String(), "A");
    EXPECT_TRUE(a->IsSamePattern(OneFamilyPattern(0, "")));
    EXPECT_EQ(b->GetName().GetUTF8String(), "B");
    EXPECT_TRUE(b->GetFamilies().empty());
    EXPECT_EQ(a->GetModelSession(), &reader.session);
    EXPECT_EQ(readMapper.symbols.at("#1"), static_cast<void*>(static_cast<GtmSymbolDefinable*>(a.Get())));
    EXPECT_EQ(readMapper.symbols.at("#2"), static_cast<void*>(static_cast<GtmSymbolDefinable*>(b.Get())));
}

// Mended: the reader removed the entry under an equal pattern's number, or failed with "Container
// don't have the target HatchingPattern" when there was none, so two equal patterns that this
// writer stores under two numbers could not be read back. The equal pattern is folded into the
// first: nothing is removed, its symbol and its number resolve to the pattern found.
TEST(GtmHatchingPatternContainer, AnEqualPatternUnderAnotherNumberFoldsIntoTheFirst)
{
    ModelFamily writer;
    const auto model = ModelOf(writer);
    AddedPattern(*model, 1, "A");
    AddedPattern(*model, 2, "A");
    GtmPropertyValue second;
    second.SetHatchingReference(2, &writer.session);
    SequentialMapper mapper;
    mapper.autoSymbols = true;
    const Bytes stored = kerneltest::StoredWithMapper(mapper, writer, [&](GtmArchive& ar) {
        model->SerializeHatchingPatterns(ar);
        ar << second;
    });

    ModelFamily reader;
    const auto loaded = ModelOf(reader);
    SequentialMapper readMapper;
    readMapper.autoSymbols = true;
    GtmPropertyValue read;
    ASSERT_NO_THROW(kerneltest::LoadedWithMapper(stored, readMapper, reader, [&](GtmArchive& ar) {
        loaded->SerializeHatchingPatterns(ar);
        ar >> read;
    }));
    const GtmHatchingPatternContainer& container = loaded->GetHatchingPatternContainer();
    ASSERT_EQ(container.GetPatterns().size(), 1u);
    const PatternPtr first = container.LookupHatchingPattern(1);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(container.LookupHatchingPattern(2).Get(), first.Get());
    EXPECT_EQ(readMapper.symbols.at("#2"), static_cast<void*>(static_cast<GtmSymbolDefinable*>(first.Get())));
    EXPECT_EQ(read.GetHatchingPatternNumber(), 1u);
    EXPECT_EQ(read.GetHatchingSession(), &reader.session);
    EXPECT_EQ(read.GetHatchingPattern().Get(), first.Get());
}

// A hand-laid stream: pattern 5 "A", pattern 2 "B", then a pattern numbered 2 equal to 5. The
// fold keeps "B" under 2 (the reader of the descriptions would have removed it).
TEST(GtmHatchingPatternContainer, AFoldRemovesNoEntry)
{
    ByteWriter w;
    w.i64(3);
    OneFamilyForm(w, 5, "A").str("");
    w.u32(2).str("B").u32(0).str("");
    OneFamilyForm(w, 2, "A").str("");
    w.u32(0);
    ModelFamily reader;
    const auto loaded = ModelOf(reader);
    SequentialMapper mapper;
    kerneltest::LoadedWithMapper(w.get(), mapper, reader,
                                 [&](GtmArchive& ar) { loaded->SerializeHatchingPatterns(ar); });
    const GtmHatchingPatternContainer& container = loaded->GetHatchingPatternContainer();
    ASSERT_EQ(container.GetPatterns().size(), 2u);
    EXPECT_EQ(container.LookupHatchingPattern(2)->GetName().GetUTF8String(), "B");
    EXPECT_EQ(container.LookupHatchingPattern(5)->GetName().GetUTF8String(), "A");
}

// Mended: a second, different pattern under a number already taken was not entered, yet the
// symbol after it was bound to it and it was freed; a hatching value naming that symbol then read
// freed memory. A writer never stores two patterns under one number, so the stream is refused.
TEST(GtmHatchingPatternContainer, ADifferentPatternUnderATakenNumberIsRefused)
{
    ByteWriter w;
    w.i64(2);
    OneFamilyForm(w, 5, "A").str("#a");
    w.u32(5).str("B").u32(0).str("#b");
    w.u32(0);
    w.u32(11).str("#b"); // a hatching value naming the second pattern
    ModelFamily reader;
    const auto loaded = ModelOf(reader);
    SequentialMapper mapper;
    mapper.autoSymbols = true;
    GtmPropertyValue read;
    try {
        kerneltest::LoadedWithMapper(w.get(), mapper, reader, [&](GtmArchive& ar) {
            loaded->SerializeHatchingPatterns(ar);
            ar >> read;
        });
        ADD_FAILURE() << "accepted";
    } catch (const GtmArchiveException& e) {
        EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_BAD_INDEX);
    }
    EXPECT_EQ(mapper.symbols.count("#b"), 0u);
    const GtmHatchingPatternContainer& container = loaded->GetHatchingPatternContainer();
    ASSERT_EQ(container.GetPatterns().size(), 1u);
    EXPECT_EQ(container.LookupHatchingPattern(5)->GetName().GetUTF8String(), "A");
}

TEST(GtmHatchingPatternContainer, TruncatedStreamsFailCleanly)
{
    const Bytes whole = TwoPatternForm(3);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        ModelFamily reader;
        const auto loaded = ModelOf(reader);
        SequentialMapper mapper;
        EXPECT_THROW(kerneltest::LoadedWithMapper(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), mapper,
                                                  reader,
                                                  [&](GtmArchive& ar) { loaded->SerializeHatchingPatterns(ar); }),
                     GtuException);
    }
}

TEST(GtmHatchingPatternContainer, LyingCountsAreRefusedBeforeSizing)
{
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"entry count", ByteWriter().i64(int64_t{1} << 40).get()},
        {"negative entry count", ByteWriter().i64(-1).get()},
        {"family count", ByteWriter().i64(1).u32(1).str("A").u32(0x10000000).get()},
        {"member count", ByteWriter().i64(1).u32(1).str("A").u32(1).f64s({1, 2, 3}).u32(0).u32(0x10000000).get()},
        {"pair count",
         ByteWriter().i64(1).u32(1).str("A").u32(1).f64s({1, 2, 3}).u32(0).u32(1).f64s({4, 5}).u32(0xFFFFFFFF).get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFamily reader;
        const auto loaded = ModelOf(reader);
        SequentialMapper mapper;
        EXPECT_THROW(kerneltest::LoadedWithMapper(row.bytes, mapper, reader,
                                                  [&](GtmArchive& ar) { loaded->SerializeHatchingPatterns(ar); }),
                     GtmArchiveException);
    }
}

TEST(GtmHatchingPatternContainer, HatchingValuesNamePatternsThroughTheModel)
{
    ModelFamily family;
    const auto model = ModelOf(family);
    const PatternPtr pattern = AddedPattern(*model, 3, "A");
    GtmPropertyValue value;
    value.SetHatchingReference(3, &family.session);
    EXPECT_EQ(value.GetHatchingPattern().Get(), pattern.Get());
    value.SetHatchingReference(4, &family.session);
    EXPECT_TRUE(value.GetHatchingPattern().IsNull());
    value.SetHatchingReference(3, nullptr);
    EXPECT_TRUE(value.GetHatchingPattern().IsNull());

    // A raw archive stores the number; reading looks it up in the archive session's model.
    archivetest::MemoryFile file(ByteWriter().u32(11).u32(3).get());
    SequentialMapper rawMapper;
    GtmArchive raw(&file, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &rawMapper, family.get(),
                   GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
    GtmPropertyValue read;
    raw >> read;
    EXPECT_EQ(read.GetHatchingPatternNumber(), 3u);
    EXPECT_EQ(read.GetHatchingSession(), &family.session);

    // A symbol of another type is refused.
    struct ComponentSymbol : GtmSymbolDefinable {
        SymbolType GetSymbolType() const override { return Component; }
        GtuString MakeSymbolPostfix(int32_t n) const override { return GtxMakeSymbolPostfix(n); }
        GtuString OnGetSymbolPostfix() const override { return MakeSymbolPostfix(0); }
    } component;
    SequentialMapper mapper;
    mapper.symbols["c"] = static_cast<GtmSymbolDefinable*>(&component);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] {
                  kerneltest::LoadedWithMapper(ByteWriter().u32(11).str("c").get(), mapper, family,
                                               [&](GtmArchive& ar) { ar >> read; });
              }),
              "pzSymbolDefinable == NULL || pzSymbolDefinable->GetSymbolType() == GtmSymbolDefinable::HatchingPattern");
}

} // namespace
