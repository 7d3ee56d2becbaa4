// The model session: shared colours and their numbers, and the model contents of an archive
// (relation codes, colours) through the sequential mapper, alone and ahead of a top object.
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolor.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/hookednode.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using archivetest::MemoryFile;
using kerneltest::ElementFamily;
using kerneltest::SequentialMapper;
using Bytes = std::vector<uint8_t>;

namespace {

GtuString Utf8(const std::string& s)
{
    return GtuString(s, GTU_STRING_CODE_UTF8);
}

GtmMaterialColor Rgb(double r, double g, double b)
{
    const double v[] = {r, g, b};
    return GtmMaterialColor(GTM_COLOR_RGB, v);
}

// The container of the process, for colours made outside a session.
GtmMaterialColorContainer& SharedColours()
{
    GtmSingletonHandle registry;
    GtmSingleton::GetInstance(registry);
    return *registry->GetMaterialColorContainer();
}

// The stream codes 1..n that a loading mapper knows, with the keys of their codes.
std::vector<std::string> KeysOfStreamCodes(SequentialMapper& mapper, ElementFamily& family, uint32_t n)
{
    std::vector<std::string> keys;
    for (uint32_t stream = 1; stream <= n; ++stream) {
        const uint32_t code = mapper.LookUpReadMeaningCode(stream);
        keys.push_back(code == 0 ? "<none>"
                                 : family.session.GetKeyFromMeaningCode(0, static_cast<int32_t>(code)).GetUTF8String());
    }
    return keys;
}

TEST(GtmModelSession, ColourNumbersAreGivenOnceAndNeverReused)
{
    ElementFamily family;
    GtmModelSession& session = family.session;
    GtmMaterialColor* red = session.GetMaterialColorInstanceFor(Rgb(0.9, 0.1, 0.1));
    GtmMaterialColor* blue = SharedColours().GetInstanceForRGB({0.1, 0.1, 0.9});
    EXPECT_EQ(session.GetMaterialColorNumber(red), 1u);
    session.RegisterMaterialColor(red);
    session.RegisterMaterialColor(nullptr);
    EXPECT_EQ(session.GetMaterialColorCount(), 1u);
    session.RegisterMaterialColor(blue);
    EXPECT_EQ(session.GetMaterialColorNumber(blue), 2u);
    EXPECT_EQ(session.GetMaterialColorInstanceFor(Rgb(0.9, 0.1, 0.1)), red);
    EXPECT_EQ(session.GetMaterialColorCount(), 2u);
    EXPECT_EQ(session.GetMaterialColorInstanceFor(GtmMaterialColor()), nullptr); // kind 0
    EXPECT_EQ(session.GetMaterialColorCount(), 2u);
}

TEST(GtmModelSession, HatchingPatternsNeedAModel)
{
    ElementFamily family;
    SequentialMapper mapper;
    std::string message;
    const Bytes withFlag = kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) {
        message = kerneltest::RuntimeErrorMessage([&] { family.session.SerializeModelContents(ar, true); });
    });
    EXPECT_EQ(message, "!m_pzModel.IsNull()");
    SequentialMapper other;
    EXPECT_NO_THROW(kerneltest::StoredWithMapper(
        other, family, [&](GtmArchive& ar) { family.session.SerializeModelContents(ar, false); }));
}

// Mended: colours are written in the order of their numbers (the order they entered the
// session), not of their addresses, so one session's archive has the same bytes in every run.
TEST(GtmModelSession, ColoursAreStoredInTheOrderOfTheirNumbers)
{
    ElementFamily family;
    GtmMaterialColorContainer& shared = SharedColours();
    GtmMaterialColor* a = shared.GetInstanceForRGB({0.01, 0.02, 0.03});
    GtmMaterialColor* b = shared.GetInstanceForAlpha(0.75);
    GtmMaterialColor* c = shared.GetInstanceForRGBA({0.2, 0.4, 0.6, 0.8});
    // Entered against the order of their addresses (whatever that is).
    std::vector<GtmMaterialColor*> byAddress{a, b, c};
    std::sort(byAddress.begin(), byAddress.end());
    const std::vector<GtmMaterialColor*> entered{byAddress[2], byAddress[0], byAddress[1]};
    for (GtmMaterialColor* colour : entered) family.session.RegisterMaterialColor(colour);

    SequentialMapper mapper;
    const Bytes bytes = kerneltest::StoredWithMapper(
        mapper, family, [&](GtmArchive& ar) { family.session.SerializeMaterialColors(ar); });
    ByteWriter expected;
    expected.u32(3);
    for (GtmMaterialColor* colour : entered) {
        expected.u32(colour->GetKind());
        for (size_t i = 0; i < GtmMaterialColor::GetComponentCount(colour->GetKind()); ++i)
            expected.f64(colour->GetComponent(i));
    }
    EXPECT_EQ(bytes, expected.get());
    // Each colour is registered with the archive, so references to it resolve.
    ASSERT_EQ(mapper.entries.size(), 3u);
    for (size_t i = 0; i < entered.size(); ++i) EXPECT_EQ(mapper.entries[i].pointer, entered[i]);

    ElementFamily empty;
    SequentialMapper other;
    EXPECT_EQ(
        kerneltest::StoredWithMapper(other, empty, [&](GtmArchive& ar) { empty.session.SerializeMaterialColors(ar); }),
        (Bytes{0, 0, 0, 0}));
}

TEST(GtmModelSession, EqualColoursLoadAsOneSharedColour)
{
    ByteWriter stream;
    stream.u32(2).u32(GTM_COLOR_RGB).f64s({0.3, 0.6, 0.9}).u32(GTM_COLOR_RGB).f64s({0.3, 0.6, 0.9 + 1e-13});
    ElementFamily family;
    SequentialMapper mapper;
    kerneltest::LoadedWithMapper(stream.get(), mapper, family,
                                 [&](GtmArchive& ar) { family.session.SerializeMaterialColors(ar); });
    EXPECT_EQ(family.session.GetMaterialColorCount(), 1u);
    ASSERT_EQ(mapper.entries.size(), 2u);
    EXPECT_EQ(mapper.entries[0].pointer, mapper.entries[1].pointer);
    EXPECT_EQ(mapper.entries[0].pointer, SharedColours().GetInstanceForRGB({0.3, 0.6, 0.9}));

    // An empty list changes nothing.
    ElementFamily other;
    SequentialMapper otherMapper;
    kerneltest::LoadedWithMapper(Bytes{0, 0, 0, 0}, otherMapper, other,
                                 [&](GtmArchive& ar) { other.session.SerializeMaterialColors(ar); });
    EXPECT_EQ(other.session.GetMaterialColorCount(), 0u);
    EXPECT_TRUE(otherMapper.entries.empty());
}

TEST(GtmModelSession, AColourThatFailsLeavesTheOnesBefore)
{
    ByteWriter stream;
    stream.u32(2).u32(GTM_COLOR_ALPHA).f64(0.5).u32(GTM_COLOR_ALPHA).f64(2.0);
    ElementFamily family;
    SequentialMapper mapper;
    const std::string message = kerneltest::RuntimeErrorMessage([&] {
        kerneltest::LoadedWithMapper(stream.get(), mapper, family,
                                     [&](GtmArchive& ar) { family.session.SerializeMaterialColors(ar); });
    });
    EXPECT_EQ(message, "0 <= dAlpha && dAlpha <= 1.0");
    EXPECT_EQ(family.session.GetMaterialColorCount(), 1u);
}

// The relation codes and colours of one session, stored and loaded into another through
// sequential mappers: every stream code means the same key on both sides, the reader's session
// knows the same shared colours, and anonymous codes stay apart.
TEST(GtmModelSession, ModelContentsRoundTrip)
{
    ElementFamily writer;
    GtmModelSession& session = writer.session;
    session.GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, Utf8("contents.holds"));
    session.MakeNewMeaningCode(CODE_CATEGORY_RELATION);
    session.MakeNewMeaningCode(CODE_CATEGORY_RELATION);
    session.GetMeaningCodeFromKey(CODE_CATEGORY_RELATION, Utf8("contents.refers"));
    session.GetMeaningCodeFromKey(CODE_CATEGORY_PROPERTY, Utf8("contents.property")); // not stored
    GtmMaterialColor* colours[] = {
        session.GetMaterialColorInstanceFor(Rgb(0.7, 0.7, 0.2)),
        session.GetMaterialColorInstanceFor(GtmMaterialColor(GTM_COLOR_ALPHA, std::vector<double>{0.3}.data())),
    };

    SequentialMapper storeMapper;
    const Bytes bytes = kerneltest::StoredWithMapper(
        storeMapper, writer, [&](GtmArchive& ar) { session.SerializeModelContents(ar, false); });

    // What the writer meant by each stream code.
    uint32_t n = 0;
    std::memcpy(&n, bytes.data(), 4);
    std::vector<std::string> written;
    for (uint32_t code = 1; code <= n; ++code)
        written.push_back(session.GetKeyFromMeaningCode(0, static_cast<int32_t>(code)).GetUTF8String());
    ASSERT_GE(n, 4u);

    ElementFamily reader;
    SequentialMapper loadMapper;
    kerneltest::LoadedWithMapper(bytes, loadMapper, reader, [&](GtmArchive& ar) {
        reader.session.SerializeModelContents(ar, false);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    });
    EXPECT_EQ(KeysOfStreamCodes(loadMapper, reader, n), written);
    std::set<uint32_t> codes;
    for (uint32_t stream = 1; stream <= n; ++stream) codes.insert(loadMapper.LookUpReadMeaningCode(stream));
    EXPECT_EQ(codes.size(), n); // each stream code has a code of its own, the empty ones too
    EXPECT_EQ(reader.session.GetMaterialColorCount(), 2u);
    for (GtmMaterialColor* colour : colours) EXPECT_NE(reader.session.GetMaterialColorNumber(colour), 0u);
    EXPECT_EQ(loadMapper.entries.size(), 2u);
}

// Mended: a category 0 with several empty keys (codes made while reading unknown stream codes)
// could not be read back: every empty key found the same code, whose archive index was the first
// one's ("iCodeIndex == ar.MapMeaningCode(iCode)").
TEST(GtmModelSession, SeveralEmptyKeysLoad)
{
    ElementFamily family;
    ByteWriter stream;
    stream.u32(3).u32(1).str("").u32(2).str("").u32(3).str("empty.named");
    stream.u32(0); // no colours
    SequentialMapper mapper;
    kerneltest::LoadedWithMapper(stream.get(), mapper, family,
                                 [&](GtmArchive& ar) { family.session.SerializeModelContents(ar, false); });
    EXPECT_EQ(KeysOfStreamCodes(mapper, family, 3), (std::vector<std::string>{"", "", "empty.named"}));
    EXPECT_NE(mapper.LookUpReadMeaningCode(1), mapper.LookUpReadMeaningCode(2));
}

// Mended: every load gave each text-less entry a new code, and the contents store every code, so
// a model stored after a load held the text-less codes twice, and every further load and store in
// one process doubled them (a stored model grew from 1.4 KB to 340 KB in one test program). The
// j-th text-less entry now takes the j-th text-less code: the writer's process gets its own codes
// back, and loading again makes no new code.
TEST(GtmModelSession, TextlessCodesReadBackAsTheWritersOwnAndLoadingAgainMakesNoNewCode)
{
    ElementFamily writer;
    const uint32_t first = writer.session.MakeNewMeaningCode(0);
    writer.session.GetMeaningCodeFromKey(0, Utf8("textless.neighbour"));
    const uint32_t second = writer.session.MakeNewMeaningCode(0);
    const auto store = [&](ElementFamily& family) {
        SequentialMapper mapper;
        return kerneltest::StoredWithMapper(mapper, family,
                                            [&](GtmArchive& ar) { family.session.SerializeModelContents(ar, false); });
    };
    const Bytes stored = store(writer);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ElementFamily reader;
        SequentialMapper mapper;
        kerneltest::LoadedWithMapper(stored, mapper, reader,
                                     [&](GtmArchive& ar) { reader.session.SerializeModelContents(ar, false); });
        // The sequential mapper stored code c (of 1..n, in order) as stream code c.
        EXPECT_EQ(mapper.LookUpReadMeaningCode(first), first);
        EXPECT_EQ(mapper.LookUpReadMeaningCode(second), second);
        EXPECT_EQ(store(reader), stored); // nothing was added
    }
}

TEST(GtmModelSession, StoredIndexThatDisagreesIsRefused)
{
    ElementFamily family;
    ByteWriter stream;
    stream.u32(2).u32(1).str("index.one").u32(7).str("index.two").u32(0);
    SequentialMapper mapper;
    const std::string message = kerneltest::RuntimeErrorMessage([&] {
        kerneltest::LoadedWithMapper(stream.get(), mapper, family,
                                     [&](GtmArchive& ar) { family.session.SerializeModelContents(ar, false); });
    });
    EXPECT_EQ(message, "iCodeIndex == ar.MapMeaningCode(iCode)");
    EXPECT_EQ(KeysOfStreamCodes(mapper, family, 1), std::vector<std::string>{"index.one"}); // kept
}

TEST(GtmModelSession, TruncatedOrLyingContentsRaise)
{
    ElementFamily writer;
    writer.session.GetMeaningCodeFromKey(0, Utf8("cut.key"));
    writer.session.GetMaterialColorInstanceFor(Rgb(0.2, 0.3, 0.4));
    SequentialMapper storeMapper;
    const Bytes bytes = kerneltest::StoredWithMapper(
        storeMapper, writer, [&](GtmArchive& ar) { writer.session.SerializeModelContents(ar, false); });
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ElementFamily reader;
        SequentialMapper mapper;
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(
            kerneltest::LoadedWithMapper(part, mapper, reader,
                                         [&](GtmArchive& ar) { reader.session.SerializeModelContents(ar, false); }),
            GtuException);
    }
    for (const Bytes& lying : {ByteWriter().u32(0x7FFFFFFF).get(), ByteWriter().u32(0).u32(0xFFFFFFF0).get()}) {
        ElementFamily reader;
        SequentialMapper mapper;
        EXPECT_THROW(
            kerneltest::LoadedWithMapper(lying, mapper, reader,
                                         [&](GtmArchive& ar) { reader.session.SerializeModelContents(ar, false); }),
            GtmArchiveException);
    }
}

// A whole model archive: the contents come ahead of the first top object, and the reader's
// session gets the writer's colours; a relation code written by the object reads back as its key.
TEST(GtmModelSession, ModelArchiveCarriesTheContents)
{
    kerneltest::RegisterHookedNode();
    const kerneltest::WinntSystemScope system;
    ElementFamily writer;
    GtmMaterialColor* colour = writer.session.GetMaterialColorInstanceFor(Rgb(0.11, 0.22, 0.33));
    writer.session.GetMeaningCodeFromKey(0, Utf8("archive.relation"));
    GtmSmartPtr<kerneltest::HookedNode> node = GtxCreateObject<kerneltest::HookedNode>(writer.get());
    node->value = 77;
    MemoryFile file;
    {
        SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelStore, &mapper, writer.get(), GTM_ARCHIVE_PLAIN_PHASES, {{"GTL", 2}},
                      GTM_ARCHIVE_DEFAULT_BUFFER, true);
        ar.WriteXmObject(GtmSmartPtr<GtmObject>(node.Get()));
        ar.Close();
    }
    const Bytes bytes = file.Content();

    ElementFamily reader;
    MemoryFile in(bytes);
    SequentialMapper mapper;
    GtmSmartPtr<GtmObject> read;
    {
        GtmArchive ar(&in, kerneltest::kModelLoad, &mapper, reader.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.ReadXmObject(read, GtmObject::GetRuntimeClassStatic(), nullptr);
    }
    auto* readNode = GtxDynamicCast<kerneltest::HookedNode>(read.Get());
    ASSERT_NE(readNode, nullptr);
    EXPECT_EQ(readNode->value, 77u);
    EXPECT_EQ(reader.session.GetMaterialColorCount(), 1u);
    EXPECT_NE(reader.session.GetMaterialColorNumber(colour), 0u);
    read.Reset();
    node.Reset();
    kerneltest::HookedNode::DropAll();
}

} // namespace
