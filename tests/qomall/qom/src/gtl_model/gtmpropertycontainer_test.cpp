// The property container of an element: list order on set and removal, key registration,
// transforms, copy rules, and its archive forms (raw codes, keys as UTF-8 in byte order, the
// library-version filter) against bytes laid by hand, truncated and lying streams.
#include "qomall/qom/src/gtl_model/gtmpropertycontainer.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmmodelsession.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using archivetest::MemoryFile;
using kerneltest::ElementFamily;
using kerneltest::IntegerValue;
using kerneltest::NewElement;
using kerneltest::SequentialMapper;
using kerneltest::TextValue;

namespace {

// The keys of the entries in list order.
std::vector<std::string> Keys(GtmElement& element)
{
    std::vector<std::string> keys;
    // Each entry's slot word is turned back into its key text by the element, so the result shows
    // the real storage order and also contains entries whose value is empty.
    for (size_t i = 0; i < element.GetPropertyCount(); ++i)
        keys.push_back(element.GetKeyFromMeaningCode(element.GetPropertyAt(i).GetSlotWord()));
    return keys;
}

// A missing key is reported with its name but does not end the test: the fatal gtest assertions
// need a void function, and this one returns a value.
uint32_t IntegerOf(GtmElement& element, const std::string& key)
{
    GtmPropertyValue value;
    EXPECT_TRUE(element.GetProperty(key, &value)) << key;
    return value.GetInteger();
}

// A removal fills the gap with the last entry instead of shifting the rest down, so list order is
// insertion order only until something is removed.
TEST(GtmPropertyContainer, ListOrderOnSettingAndRemoving)
{
    struct Row {
        const char* name;
        std::vector<std::string> set; // keys set in this order, each to its position + 1
        std::vector<std::string> remove; // then removed in this order
        std::vector<std::string> expected;
        std::vector<uint32_t> values; // of the expected keys
    };
    // In the second row p, q, r, p receive 1, 2, 3, 4; the last set overwrites the first slot,
    // which leaves p=4, q=2, r=3. In the third row r, the last entry, moves to index 0 and brings
    // its 3 along, which leaves r=3, q=2.
    const Row rows[] = {
        {"a new key is appended", {"p", "q"}, {}, {"p", "q"}, {1, 2}},
        {"setting an existing key keeps its place", {"p", "q", "r", "p"}, {}, {"p", "q", "r"}, {4, 2, 3}},
        {"removing the first of three moves the third there", {"p", "q", "r"}, {"p"}, {"r", "q"}, {3, 2}},
        {"removing the last leaves the others", {"p", "q", "r"}, {"r"}, {"p", "q"}, {1, 2}},
        {"removing the only entry empties the container", {"p"}, {"p"}, {}, {}},
        {"removing an absent key changes nothing", {"p", "q"}, {"z"}, {"p", "q"}, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh family for each row keeps entries and registered keys from carrying over into
        // the next one.
        ElementFamily family;
        const auto element = NewElement(family);
        for (size_t i = 0; i < row.set.size(); ++i)
            element->SetProperty(row.set[i], IntegerValue(static_cast<uint32_t>(i + 1)));
        // No row sets "z", so it is the one key whose removal must return false.
        for (const std::string& key : row.remove) EXPECT_EQ(element->RemoveProperty(key), key != "z");
        EXPECT_EQ(Keys(*element), row.expected);
        for (size_t i = 0; i < row.expected.size(); ++i) EXPECT_EQ(IntegerOf(*element, row.expected[i]), row.values[i]);
        EXPECT_EQ(element->GetPropertyContainer()->OnIsEmptyPropertyContainer(), row.expected.empty());
    }
}

TEST(GtmPropertyContainer, EveryLookUpByKeyRegistersTheKey)
{
    ElementFamily family;
    const auto element = NewElement(family);
    // The probe key takes a code of its own, so the next key that is new to the session is
    // expected to get this code plus one.
    const uint32_t before = element->GetMeaningCode("container probe before");
    const std::string absent = "container key never set " + std::to_string(before);
    // This failing lookup is what registers the key. Nothing that registers another new key may
    // come between the probe and this line, or the absent key would not land on the following
    // code.
    EXPECT_FALSE(element->GetProperty(absent));
    EXPECT_EQ(element->GetPropertyType(absent), 0u);
    // The code is turned back into text instead of asking for the code of the absent key, since
    // asking would register the key and hide whether the lookup had done so.
    EXPECT_EQ(
        family.session.GetKeyFromMeaningCode(CODE_CATEGORY_PROPERTY, static_cast<int32_t>(before + 1)).GetUTF8String(),
        absent);
    // A container without session cannot look keys up.
    kerneltest::ScopedAttribute orphan;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { orphan.GetProperty("x"); }), "pzModel != NULL");
}

// Mended: with UTF-8 as the narrow code page, invalid bytes of a key were replaced when it was
// converted, so "key\xFF" and "key\xFE" shared one code and the second value overwrote the first.
// A key that does not convert without loss is refused; the two keys never meet.
TEST(GtmPropertyContainer, NarrowKeysThatDoNotConvertWithoutLossAreRefused)
{
    ElementFamily family;
    const auto element = NewElement(family);
    struct Row {
        const char* name;
        std::string key;
    };
    // C3 opens a two-byte sequence that never gets its second byte, and C0 AF is a two-byte
    // spelling of the slash, which UTF-8 forbids. The last key needs its explicit length of 19 (11
    // characters, the NUL, 7 more); without it the string would end at the NUL and be an ordinary
    // valid key.
    const Row rows[] = {
        {"a byte no UTF-8 text has", "narrow key \xFF"},
        {"another such byte", "narrow key \xFE"},
        {"a cut sequence", "narrow key \xC3"},
        {"an overlong form", "narrow key \xC0\xAF"},
        {"a NUL inside", std::string("narrow key \0 hidden", 19)},
    };
    const size_t before = element->GetPropertyCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reading is refused just like writing, so a damaged key cannot reach the entry of another
        // key through a lookup either.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->SetProperty(row.key, IntegerValue(7)); }),
                  "strKey converts to UTF-8 without loss");
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->GetProperty(row.key); }),
                  "strKey converts to UTF-8 without loss");
    }
    // A refused set must fail before an entry is appended, so the count stays where it was.
    EXPECT_EQ(element->GetPropertyCount(), before);
    // Text that converts as it stands still meets its UTF-8 self.
    element->SetProperty("narrow key \xC3\xA9t\xC3\xA9 \xEF\xBF\xBD", IntegerValue(8));
    // The key ends in EF BF BD, a genuine U+FFFD. It is the character that lossy conversion puts
    // in place of bad bytes, yet as real text it must be accepted, so its mere presence is no sign
    // of loss.
    EXPECT_EQ(IntegerOf(*element, "narrow key \xC3\xA9t\xC3\xA9 \xEF\xBF\xBD"), 8u);
}

TEST(GtmPropertyContainer, OwnerIsNotifiedBeforeEveryChange)
{
    ElementFamily family;
    const auto element = NewElement(family);
    auto& observer = family.session.observer;
    // Only the difference from this count is compared, so events sent while the element was
    // created do not matter.
    const size_t atStart = observer.Count(GTM_OBJECT_EVENT_CHANGED);
    element->SetProperty("n", IntegerValue(1));
    element->SetProperty("n", IntegerValue(2));
    // Removing a key that is not there changes nothing and must send no event.
    EXPECT_FALSE(element->RemoveProperty("absent"));
    EXPECT_TRUE(element->RemoveProperty("n"));
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_CHANGED) - atStart, 3u); // two sets, one removal
}

// The pass removes entries from the list it is walking. With the last entry filling each gap,
// "position" moves from index 3 to index 1 whichever array goes first, and a walk that stepped
// over the moved entry would leave it untransformed.
TEST(GtmPropertyContainer, TransformDropsEveryDroppedArrayAndMovesPositions)
{
    ElementFamily family;
    const auto element = NewElement(family);
    const double array[] = {1, 2, 3};
    GtmPropertyValue dropped;
    dropped.SetFloatingPointArrayImpl(array, 3, GtxMakePropertyType(GTM_PROPTYPE_FLOATING_ARRAY, 3));
    const double origin[] = {0, 0, 0};
    GtmPropertyValue position;
    position.SetFloatingPoint3(origin, 1);
    element->SetProperty("first", IntegerValue(1));
    element->SetProperty("dropped 1", dropped);
    element->SetProperty("dropped 2", dropped);
    element->SetProperty("position", position);
    // The matrix is laid out row by row with the translation (1, 2, 3) in the fourth column, so
    // the origin must come out as (1, 2, 3). Read as its transpose, it would leave the origin's
    // coordinates at zero.
    const double translation[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    element->TransformProperties(1e-9, translation);
    EXPECT_EQ(Keys(*element), (std::vector<std::string>{"first", "position"}));
    GtmPropertyValue moved;
    // This check is fatal because the lines after it read coordinates that exist only if the
    // property was found.
    ASSERT_TRUE(element->GetProperty("position", &moved));
    EXPECT_EQ(moved.GetFloatingPoint3()[0], 1.0);
    EXPECT_EQ(moved.GetFloatingPoint3()[2], 3.0);
}

TEST(GtmPropertyContainer, CopiableMajors)
{
    ElementFamily family;
    const auto source = NewElement(family);
    const auto target = NewElement(family);
    GtmPropertyValue pointer;
    pointer.SetPointer(&family);
    struct Row {
        const char* name;
        GtmPropertyValue value;
        bool copiable;
    };
    const Row rows[] = {
        {"text", TextValue("t"), true},
        {"integer", IntegerValue(4), true},
        {"pointer (9)", pointer, true},
        {"cancelled (10)", GtmPropertyValue::MakeCancelled(), false},
        {"invalid (5)", kerneltest::BareValue(GTM_PROPTYPE_INVALID), false},
    };
    for (const Row& row : rows) source->SetProperty(row.name, row.value);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The query and the copy itself must agree for each kind of value: a refused copy returns
        // false and leaves no entry in the target.
        EXPECT_EQ(target->GetPropertyContainer()->IsCopiablePropertyFrom(row.name, source->GetPropertyContainer()),
                  row.copiable);
        EXPECT_EQ(target->SetPropertyFrom(row.name, source->GetPropertyContainer()), row.copiable);
        EXPECT_EQ(target->GetProperty(row.name), row.copiable);
    }
    EXPECT_FALSE(target->GetPropertyContainer()->IsCopiablePropertyFrom("never set", source->GetPropertyContainer()));
    EXPECT_EQ(
        kerneltest::RuntimeErrorMessage([&] { target->GetPropertyContainer()->IsCopiablePropertyFrom("x", nullptr); }),
        "pzSourceContainer != NULL");
}

// ---- Archive forms ----

TEST(GtmPropertyContainer, RawFormHoldsCodesInListOrderAndEmptyEntries)
{
    ElementFamily family;
    const auto element = NewElement(family);
    // The keys are set against alphabetical order, so a writer that sorted them would produce
    // different bytes here.
    element->SetProperty("raw b", IntegerValue(7));
    element->SetProperty("raw a", GtmPropertyValue());
    const uint32_t b = element->GetMeaningCode("raw b");
    const uint32_t a = element->GetMeaningCode("raw a");
    const Bytes stored = kerneltest::RawStored([&](GtmArchive& ar) { ar << *element->GetPropertyContainer(); });
    // The layout is the entry count, then for each entry its code, its type word and its value.
    // The empty entry keeps its place as a code followed by type 0, with no value bytes.
    EXPECT_EQ(stored, ByteWriter().u32(2).u32(b).u32(2).u32(7).u32(a).u32(0).get());

    // The reader belongs to the same family because raw codes have a meaning only in the session
    // that assigned them.
    const auto loaded = NewElement(family);
    // Loading replaces the contents rather than adding to them, so this entry must be gone
    // afterwards.
    loaded->SetProperty("raw old", IntegerValue(1));
    kerneltest::RawLoaded(stored, [&](GtmArchive& ar) { ar >> *loaded->GetPropertyContainer(); });
    EXPECT_EQ(Keys(*loaded), (std::vector<std::string>{"raw b", "raw a"}));
    EXPECT_EQ(IntegerOf(*loaded, "raw b"), 7u);
}

TEST(GtmPropertyContainer, ModelArchivesWriteUtf8KeysInByteOrder)
{
    ElementFamily family;
    const auto element = NewElement(family);
    element->SetProperty("b", IntegerValue(2));
    element->SetProperty("\xE5\x90\x8D", IntegerValue(3)); // U+540D
    element->SetProperty("a", IntegerValue(1));
    element->SetProperty("empty", GtmPropertyValue()); // major 0: left out
    GtmPropertyValue noPattern;
    noPattern.SetHatchingReference(0, nullptr); // names no pattern: left out
    element->SetProperty("hatching", noPattern);
    SequentialMapper mapper;
    const Bytes stored
        = kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) { ar << *element->GetPropertyContainer(); });
    // The count is 3 although five properties were set, so the writer must leave entries out
    // before it writes the count. Byte order puts 61 (a) before 62 (b) before E5, the first byte
    // of the third key.
    const Bytes expected
        = ByteWriter().u32(3).str("a").u32(2).u32(1).str("b").u32(2).u32(2).str("\xE5\x90\x8D").u32(2).u32(3).get();
    EXPECT_EQ(stored, expected);

    // The reader has its own session, which works because this form carries keys as text and does
    // not depend on codes.
    ElementFamily readerFamily;
    const auto loaded = NewElement(readerFamily);
    loaded->SetProperty("old", IntegerValue(9));
    SequentialMapper readMapper;
    kerneltest::LoadedWithMapper(stored, readMapper, readerFamily,
                                 [&](GtmArchive& ar) { ar >> *loaded->GetPropertyContainer(); });
    // After loading, list order is the order in the archive, not the order in which the source was
    // set: b came first there and is second here.
    EXPECT_EQ(Keys(*loaded), (std::vector<std::string>{"a", "b", "\xE5\x90\x8D"}));
    EXPECT_EQ(IntegerOf(*loaded, "\xE5\x90\x8D"), 3u);
}

TEST(GtmPropertyContainer, ALibraryVersion1ArchiveLeavesOutMajors16AndUp)
{
    ElementFamily family;
    const auto element = NewElement(family);
    element->SetProperty("kept", IntegerValue(5));
    GtmPropertyValue big;
    big.SetInteger64(-3);
    element->SetProperty("integer 64", big);
    element->SetProperty("volume", kerneltest::BareValue(GTM_PROPTYPE_VOLUME_NURBS + 1)); // above 17 is left out too
    const kerneltest::WinntSystemScope system;
    MemoryFile file;
    {
        // The writing archive lives in its own block so that it is closed and destroyed before the
        // file is rewound and read.
        SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {{"GTL", 1}},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // What gets written depends on this version, so it is confirmed before the container is
        // stored.
        EXPECT_EQ(ar.GetLibVersion(), 1u);
        ar << *element->GetPropertyContainer();
        ar.Close();
    }
    file.OnSeek(0, 0);
    SequentialMapper mapper;
    GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    const auto loaded = NewElement(family);
    ar >> *loaded->GetPropertyContainer();
    EXPECT_EQ(Keys(*loaded), (std::vector<std::string>{"kept"}));
}

TEST(GtmPropertyContainer, AKeyStoredTwiceKeepsItsFirstValue)
{
    ElementFamily family;
    // The bytes are laid by hand because setting a key twice overwrites its entry, so a container
    // cannot write this stream itself.
    const Bytes stored = ByteWriter().u32(2).str("twice").u32(2).u32(1).str("twice").u32(2).u32(2).get();
    const auto loaded = NewElement(family);
    SequentialMapper mapper;
    kerneltest::LoadedWithMapper(stored, mapper, family,
                                 [&](GtmArchive& ar) { ar >> *loaded->GetPropertyContainer(); });
    EXPECT_EQ(Keys(*loaded), (std::vector<std::string>{"twice"}));
    // The duplicate is no error, but the first value wins. This is the reverse of SetProperty,
    // where the later value replaces the earlier one, so a loader that simply set each pair it
    // read would give 2.
    EXPECT_EQ(IntegerOf(*loaded, "twice"), 1u);
}

TEST(GtmPropertyContainer, TruncatedAndLyingStreamsRaiseTheArchiveException)
{
    ElementFamily family;
    const auto element = NewElement(family);
    element->SetProperty("first", TextValue("some text"));
    element->SetProperty("second", IntegerValue(12));
    SequentialMapper writeMapper;
    const Bytes model = kerneltest::StoredWithMapper(writeMapper, family,
                                                     [&](GtmArchive& ar) { ar << *element->GetPropertyContainer(); });
    const Bytes raw = kerneltest::RawStored([&](GtmArchive& ar) { ar << *element->GetPropertyContainer(); });
    // Each attempt loads into a new element, so whatever a failed load leaves behind cannot affect
    // the next one.
    const auto loadModel = [&](const Bytes& bytes) {
        const auto loaded = NewElement(family);
        SequentialMapper mapper;
        kerneltest::LoadedWithMapper(bytes, mapper, family,
                                     [&](GtmArchive& ar) { ar >> *loaded->GetPropertyContainer(); });
    };
    const auto loadRaw = [&](const Bytes& bytes) {
        const auto loaded = NewElement(family);
        kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) { ar >> *loaded->GetPropertyContainer(); });
    };
    // Every proper prefix is tried, from the empty stream to one byte short, so cuts also fall
    // inside the count, the keys, the type words and the values. The full length is excluded
    // because it loads.
    for (size_t cut = 0; cut < model.size(); ++cut) {
        SCOPED_TRACE("model form cut at " + std::to_string(cut));
        EXPECT_THROW(loadModel(Bytes(model.begin(), model.begin() + static_cast<long>(cut))), GtmArchiveException);
    }
    for (size_t cut = 0; cut < raw.size(); ++cut) {
        SCOPED_TRACE("raw form cut at " + std::to_string(cut));
        EXPECT_THROW(loadRaw(Bytes(raw.begin(), raw.begin() + static_cast<long>(cut))), GtmArchiveException);
    }
    // Three is just one more than the two entries present, so the reader runs off the end after
    // good data. The huge counts must raise the same exception: an allocation failure from
    // reserving room for the claimed entries would be another type and fail the test.
    for (const uint32_t lie : {3u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE("count " + std::to_string(lie));
        Bytes lyingModel = model;
        Bytes lyingRaw = raw;
        // Both forms start with the 32-bit entry count, so overwriting four bytes changes the
        // count and leaves the entries intact.
        std::memcpy(lyingModel.data(), &lie, 4);
        std::memcpy(lyingRaw.data(), &lie, 4);
        EXPECT_THROW(loadModel(lyingModel), GtmArchiveException);
        EXPECT_THROW(loadRaw(lyingRaw), GtmArchiveException);
    }
}

} // namespace
