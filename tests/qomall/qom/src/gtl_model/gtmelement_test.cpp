// The element base: a new element, deletion with and without the owner's keep-alive mark, the
// deleted test, text properties, copying properties, ids in the contents phase by schema, the
// generic-relations phase in and outside the top-object phase, and a whole model archive with
// properties and generic relations (truncated and lying streams too).
#include "qomall/qom/src/gtl_model/gtmelement.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmobjectheader.h"
#include "qomall/qom/src/gtl_model/gtmsingleton.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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

// Pins the defaults that the archive tests lean on: element id -1 means not numbered, alias id 0
// and a null alias mean none was given. The relation list is created lazily, so size and iterator
// queries must answer for a missing list (0 and begin equal to end) without creating one.
TEST(GtmElement, ANewElement)
{
    ElementFamily family;
    const auto element = NewElement(family);
    EXPECT_EQ(element->GetElementId(), -1);
    EXPECT_EQ(element->GetAliasId(), 0);
    EXPECT_TRUE(element->GetElementAlias().IsNull());
    EXPECT_EQ(element->FindGenericRUHList(), nullptr);
    for (const bool master : {false, true}) {
        for (const bool slave : {false, true}) EXPECT_EQ(element->GetGruhListSize(7, master, slave), 0u);
    }
    EXPECT_TRUE(element->GetGruhMasterListBegin(7) == element->GetGruhMasterListEnd(7));
    EXPECT_EQ(element->FindGenericRUHList(), nullptr); // asking created no list
    EXPECT_FALSE(element->IsDeletedObject());
    EXPECT_FALSE(element->IsComponent());
    // RuntimeErrorMessage yields the text of the condition that failed, so the expected string has
    // to match the check's source spelling exactly. Here an element without a component scope
    // cannot prepare an alias.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->PrepareElementAlias(); }), "!pzScope.IsNull()");
}

// Deleted is a derived state: it takes both an element id and the absence of a scope. The steps
// walk through in scope without a number, in scope with number 1, then number 1 without the scope,
// and only the last counts as deleted.
TEST(GtmElement, AnElementNumberedByAScopeIsDeletedOnceItLeavesIt)
{
    ElementFamily family;
    GtmSmartPtr<kerneltest::ScopedAttribute> element(new kerneltest::ScopedAttribute);
    // This element is made with plain new instead of NewElement, so its family has to be set by
    // hand before it is used.
    element->SetObjectFamily(family.get());
    element->scope = GtxCreateObject<GtmComponentScope>(family.get());
    EXPECT_FALSE(element->IsDeletedObject()); // in a scope, not numbered
    element->SetElementIdForQomInternalUse(1);
    EXPECT_FALSE(element->IsDeletedObject());
    element->scope.Reset();
    EXPECT_TRUE(element->IsDeletedObject());
}

// The mark on the object header says that the owner has one reference of its own to give back.
// DeleteElement releases that reference only when the mark is set, so it never takes one that
// belongs to a smart pointer. The expected counts work out at two per holder: two smart pointers
// give 4, one gives 2.
TEST(GtmElement, DeleteElementDropsOnlyTheOwnersKeepAliveReference)
{
    ElementFamily family;
    auto& observer = family.session.observer;
    {
        SCOPED_TRACE("no mark: the holders' references stay");
        const auto element = NewElement(family);
        GtmObjectHeader* header = element->GetObjectHeader();
        const GtmSmartPtr<GtmAttribute> second = element;
        element->DeleteElement();
        EXPECT_EQ(header->GetCount(), 4u);
        EXPECT_FALSE(header->GetFlag());
    }
    {
        SCOPED_TRACE("marked: the owner's reference goes, the mark is cleared");
        const auto element = NewElement(family);
        GtmObjectHeader* header = element->GetObjectHeader();
        // Reference and mark go together: the added reference plays the owner's share and the flag
        // announces it. With the flag alone, DeleteElement would give back the reference that the
        // smart pointer still relies on.
        header->AddStrongRef();
        header->SetFlag(true);
        element->DeleteElement();
        EXPECT_EQ(header->GetCount(), 2u);
        EXPECT_FALSE(header->GetFlag());
    }
    {
        SCOPED_TRACE("held by the owner alone: the element goes");
        auto element = NewElement(family);
        // The raw pointer is needed because the smart pointer is reset before the call. From then
        // on only the added reference keeps the element alive, and after DeleteElement neither raw
        // nor header may be touched, which is why the result is read from the observer.
        GtmAttribute* raw = element.Get();
        GtmObjectHeader* header = element->GetObjectHeader();
        header->AddStrongRef();
        header->SetFlag(true);
        element.Reset();
        // Counted after Reset, so the difference of one can come only from DeleteElement itself.
        const size_t deletedBefore = observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
        raw->DeleteElement();
        EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), deletedBefore + 1);
    }
}

// An absent key is reported by a false return, while a key of the wrong kind raises an error, and
// only when the caller passes somewhere to put the text. Type 0 is the answer for a key that is
// not there, as seen after the removal.
TEST(GtmElement, TextProperties)
{
    ElementFamily family;
    const auto element = NewElement(family);
    element->SetTextProperty("label", "pump 1");
    element->SetProperty("count", IntegerValue(3));
    std::string text;
    EXPECT_TRUE(element->GetTextProperty("label", &text));
    EXPECT_EQ(text, "pump 1");
    EXPECT_FALSE(element->GetTextProperty("absent", &text));
    EXPECT_TRUE(element->GetTextProperty("count")); // no output: the kind is not checked
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { element->GetTextProperty("count", &text); }),
              "GetPropertyMajorType() == GTM_PROPTYPE_TEXT");
    EXPECT_EQ(element->OnGetPropertyTypeForQomInternalUse("count"), static_cast<uint32_t>(GTM_PROPTYPE_INTEGER));
    EXPECT_TRUE(element->OnRemovePropertyForQomInternalUse("count"));
    EXPECT_EQ(element->OnGetPropertyTypeForQomInternalUse("count"), 0u);
}

// The returned number counts the properties copied, not those the source has: of three, the
// invalid one is passed over, which leaves 2. A null source raises an error instead of returning
// 0.
TEST(GtmElement, CopyPropertiesFromCountsTheCopiableOnes)
{
    ElementFamily family;
    const auto source = NewElement(family);
    source->SetTextProperty("a text", "x");
    source->SetProperty("an integer", IntegerValue(2));
    source->SetProperty("an invalid value", kerneltest::BareValue(GTM_PROPTYPE_INVALID));
    const auto target = NewElement(family);
    EXPECT_EQ(target->CopyPropertiesFrom(source), 2u);
    EXPECT_TRUE(target->GetProperty("an integer"));
    EXPECT_FALSE(target->GetProperty("an invalid value"));
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { target->CopyPropertiesFrom(GtmSmartPtr<GtmElement>()); }),
              "!pzSourceElement.IsNull()");
}

// A relation key is turned into a numeric code through the session, and the session can turn the
// code back into the key. A plain std::string holding valid UTF-8 must give the same code as the
// same text marked explicitly as UTF-8, or relations made through one form would not be found
// through the other.
TEST(GtmElement, RelationKeysAreUtf8WhenTheyCanBe)
{
    ElementFamily family;
    const auto element = NewElement(family);
    const std::string utf8 = "\xE6\x8E\xA5\xE7\xB6\x9A"; // valid UTF-8
    EXPECT_EQ(element->PrepareGruhMeaningCode(utf8),
              element->PrepareGruhMeaningCode(GtuString(utf8, GTU_STRING_CODE_UTF8)));
    const uint32_t code = element->PrepareGruhMeaningCode("element relation key");
    EXPECT_EQ(family.session.GetKeyFromMeaningCode(CODE_CATEGORY_RELATION, static_cast<int32_t>(code)).GetUTF8String(),
              "element relation key");
    // This element was given no family and therefore reaches no session, so there is nothing that
    // could number the key.
    kerneltest::ScopedAttribute orphan;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { orphan.PrepareGruhMeaningCode("x"); }), "pzSession != NULL");
}

// ---- Archive phases ----

// Where the class record of "GtmElement" keeps its schema in a model header (u16 schema, u16
// name length 10, the name).
size_t ElementSchemaOffset(const Bytes& header)
{
    // The needle starts with the schema field itself, so the position found is the one to
    // overwrite. It matches only while the header is written with schema 0x3C (60); if the class
    // schema is raised, this number has to follow.
    const Bytes needle = ByteWriter().u16(0x3C).u16(10).text("GtmElement").get();
    const auto it = std::search(header.begin(), header.end(), needle.begin(), needle.end());
    EXPECT_NE(it, header.end());
    return static_cast<size_t>(it - header.begin());
}

TEST(GtmElement, TheElementIdIsStoredFromSchema50)
{
    ElementFamily family;
    const auto element = NewElement(family);
    element->SetAliasIdForQomInternalUse(300);
    // Four different bytes, so a wrong byte order or a shortened field would show in the
    // comparison.
    element->SetElementIdForQomInternalUse(0x01020304);
    // Stores the contents phase alone for a given target library table and returns just its bytes.
    // An empty table asks for the current form; naming an older GTL version selects that version's
    // schema and with it the shorter form.
    const auto contentsWith = [&](const GtmLibInfoTable& target) {
        const kerneltest::WinntSystemScope system;
        MemoryFile file;
        SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, target,
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // Taken once the archive is constructed, when the header has already been written, so the
        // slice below begins at the element's own data.
        const uint64_t start = ar.GetStoringPositionInFile();
        // The qualified call bypasses virtual dispatch, so nothing that a derived class adds to
        // its contents can get into the expected bytes.
        element->GtmElement::SerializeContents(ar);
        // The archive writes through a buffer, so it is closed before the file's content is looked
        // at.
        ar.Close();
        const Bytes all = file.Content();
        return Bytes(all.begin() + static_cast<long>(start), all.end());
    };
    // No properties (u32 0), the alias id, and from schema 50 the element id.
    EXPECT_EQ(contentsWith({}), ByteWriter().u32(0).i64(300).u32(0x01020304).get());
    EXPECT_EQ(contentsWith({{"GTL", 1}}), ByteWriter().u32(0).i64(300).get()); // schema 41
    EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { element->GtmElement::SerializeContents(ar); }),
              ByteWriter().u32(0).i64(300).u32(0x01020304).get());

    // For schema 49 the expected id is the default -1, because the stream has none and the loaded
    // element must keep its own. The schema 50 row stores 0xFFFFFFFE, which reads back as the
    // signed value -2 and so cannot be mistaken for that default.
    struct Row {
        const char* name;
        uint16_t schema;
        Bytes body;
        int32_t expectedId;
    };
    const Row rows[] = {
        {"schema 49: no element id", 49, ByteWriter().u32(0).i64(300).get(), -1},
        {"schema 50: the element id", 50, ByteWriter().u32(0).i64(300).u32(0xFFFFFFFE).get(), -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = kerneltest::ModelHeader(family);
        const size_t at = ElementSchemaOffset(bytes);
        // Only the two schema bytes of a current header are replaced, so the reader takes the body
        // after it for one written by that older schema.
        std::memcpy(&bytes[at], &row.schema, 2);
        bytes.insert(bytes.end(), row.body.begin(), row.body.end());
        MemoryFile file(bytes);
        SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        const auto loaded = NewElement(family);
        loaded->GtmElement::SerializeContents(ar);
        EXPECT_EQ(loaded->GetAliasId(), 300);
        EXPECT_EQ(loaded->GetElementId(), row.expectedId);
        // Nothing may be left over: at schema 49 the reader must stop after the 12 bytes of
        // property count and alias id, at schema 50 after 16.
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    }
}

// Calling SerializeGenericRelations directly, without WriteObjectPtr, keeps the archive out of the
// top-object phase. The leading byte tells whether a list exists, not whether it holds anything.
TEST(GtmElement, OutsideTheTopObjectPhaseTheListIsAnnouncedByOneByte)
{
    ElementFamily family;
    const auto element = NewElement(family);
    SequentialMapper mapper;
    EXPECT_EQ(
        kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) { element->SerializeGenericRelations(ar); }),
        Bytes{0});
    EXPECT_EQ(kerneltest::RawStored([&](GtmArchive& ar) { element->SerializeGenericRelations(ar); }), Bytes{0});
    EXPECT_EQ(archivetest::Stored([&](GtmArchive& ar) { element->SerializeGenericRelations(ar); }), Bytes{0});
    // Unlike FindGenericRUHList, this creates the list when there is none. An empty list is enough
    // to turn the announcing byte from 0 to 1.
    element->GetGenericRUHList();
    SequentialMapper second;
    // One byte 1, then the list's form: no hooks.
    EXPECT_EQ(
        kerneltest::StoredWithMapper(second, family, [&](GtmArchive& ar) { element->SerializeGenericRelations(ar); }),
        ByteWriter().u8(1).u32(0).get());
    // Reading: 1 reads the list, any other byte nothing more.
    for (const uint8_t announced : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(announced));
        const auto loaded = NewElement(family);
        SequentialMapper reader;
        Bytes body{announced};
        // The four zero bytes are a hook count of 0, given only after the byte 1. For 0 and 2 the
        // body ends at the announcing byte, so a reader that went on would run out of data.
        if (announced == 1) body.insert(body.end(), {0, 0, 0, 0});
        kerneltest::LoadedWithMapper(body, reader, family, [&](GtmArchive& ar) {
            loaded->SerializeGenericRelations(ar);
            EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        });
        EXPECT_EQ(loaded->FindGenericRUHList() != nullptr, announced == 1);
    }
}

// A master with properties, an alias id and one relation to a slave that the relation holds
// (neither is numbered: a numbered element outside a scope counts as deleted, and relations to
// deleted elements are not saved).
struct RelatedPair {
    explicit RelatedPair(ElementFamily& family) : master(NewElement(family))
    {
        // The slave's only smart pointer ends with this constructor. Afterwards it lives through
        // the chain from master to list to relation, so the caller has to keep just the master.
        const auto slave = NewElement(family);
        master->SetTextProperty("\xE5\x90\x8D\xE5\x89\x8D",
                                "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97"); // Japanese key and text
        master->SetProperty("count", IntegerValue(3));
        master->SetAliasIdForQomInternalUse(7);
        slave->SetTextProperty("name", "slave");
        code = master->PrepareGruhMeaningCode("connected to");
        // The two flags after the code are hold master (false) and hold slave (true); the loading
        // test reads them back through IsHoldMaster and IsHoldSlave.
        master->GetGenericRUHList()->MakeRelation(slave, code, false, true, nullptr, nullptr, false, false);
    }
    GtmSmartPtr<GtmAttribute> master;
    uint32_t code = 0;
};

// WriteObjectPtr stores the element as a top object with all its phases, unlike the tests above
// that call a single phase. The result is the body without the model header, in the form
// LoadedModel expects.
Bytes StoredModel(ElementFamily& family, const GtmSmartPtr<GtmAttribute>& top)
{
    SequentialMapper mapper;
    return kerneltest::StoredWithMapper(mapper, family, [&](GtmArchive& ar) { ar.WriteObjectPtr(top); });
}

// The returned pointer outlives the archive and the mapper. An exception raised while reading
// passes through to the caller, and the partly filled pointer is released on the way out.
GtmSmartPtr<GtmAttribute> LoadedModel(const Bytes& bytes, ElementFamily& family)
{
    SequentialMapper mapper;
    GtmSmartPtr<GtmAttribute> loaded;
    kerneltest::LoadedWithMapper(bytes, mapper, family, [&](GtmArchive& ar) { ar.ReadObjectPtr(loaded); });
    return loaded;
}

TEST(GtmElement, GenericRelationsWrittenInTheTopObjectPhaseLoadAgain)
{
    ElementFamily writer;
    const RelatedPair pair(writer);
    const Bytes stored = StoredModel(writer, pair.master);

    // A second family with its own session, so that properties, keys and relations can come only
    // from the bytes.
    ElementFamily reader;
    const auto loaded = LoadedModel(stored, reader);
    ASSERT_FALSE(loaded.IsNull());
    std::string text;
    EXPECT_TRUE(loaded->GetTextProperty("\xE5\x90\x8D\xE5\x89\x8D", &text));
    EXPECT_EQ(text, "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97");
    EXPECT_EQ(loaded->GetPropertyCount(), 2u);
    EXPECT_EQ(loaded->GetAliasId(), 7);
    EXPECT_EQ(loaded->GetElementId(), -1);

    // The code is asked for anew by key text, because codes belong to a session and the writer's
    // number need not hold in the reader's.
    const uint32_t code = loaded->PrepareGruhMeaningCode("connected to");
    ASSERT_EQ(loaded->GetGruhListSize(code, true, false), 1u);
    EXPECT_EQ(loaded->GetGruhListSize(code, false, true), 0u);
    GtmGenericRUHListIterator it = loaded->GetGruhMasterListBegin(code);
    ASSERT_FALSE(it == loaded->GetGruhMasterListEnd(code));
    const GtmGenericRUHListRelation* relation = it.GetCurrent();
    EXPECT_FALSE(relation->IsHoldMaster());
    EXPECT_TRUE(relation->IsHoldSlave());
    // The address is kept as a raw pointer on purpose. The smart pointer in the block below would
    // count as another holder of the slave and must be gone before the relation is removed.
    GtmElement* slaveObject = nullptr;
    {
        const GtmSmartPtr<GtmElement> slave = relation->GetSlaveElement();
        ASSERT_FALSE(slave.IsNull());
        EXPECT_TRUE(slave->GetTextProperty("name", &text));
        EXPECT_EQ(text, "slave");
        EXPECT_EQ(slave->GetGruhListSize(code, false, true), 1u);
        slaveObject = slave.Get();
    }
    EXPECT_TRUE(++it == loaded->GetGruhMasterListEnd(code));

    // Removing the relation lets the slave go: the relation was its only holder.
    const size_t deletedBefore = reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    // The temporary smart pointer keeps the slave alive during the call and lets go at the end of
    // the statement, so the deletion has happened by the time the next line counts it.
    EXPECT_TRUE(loaded->RemoveGruhRelation(GtmSmartPtr<GtmElement>(slaveObject), code));
    EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), deletedBefore + 1);
    EXPECT_EQ(loaded->GetGruhListSize(code, true, true), 0u);
    EXPECT_EQ(loaded->GetGenericRUHList()->FindRelationHook(code), nullptr); // cleaned
}

TEST(GtmElement, AnElementWithoutRelationsLoadsWithoutAList)
{
    ElementFamily writer;
    const auto element = NewElement(writer);
    element->SetProperty("count", IntegerValue(1));
    element->SetElementIdForQomInternalUse(4);
    // Needs more than 32 bits, so the alias id survives only if it is stored and read in full
    // width.
    element->SetAliasIdForQomInternalUse(0x123456789);
    ElementFamily reader;
    const auto loaded = LoadedModel(StoredModel(writer, element), reader);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(loaded->FindGenericRUHList(), nullptr);
    EXPECT_EQ(loaded->GetElementId(), 4);
    EXPECT_EQ(loaded->GetAliasId(), 0x123456789);
    EXPECT_EQ(loaded->GetPropertyCount(), 1u);
}

// Streams laid down byte by byte by tests/fixtures/elementarchive/make_seeds.py (also the fuzz
// target's seeds), read with their own header.
GtmSmartPtr<GtmAttribute> LoadedFixture(const std::string& name, ElementFamily& family)
{
    std::ifstream in(std::string(VARNOX_FIXTURES) + "/elementarchive/" + name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that is missing or cannot be opened gives an empty buffer here, so the failure names
    // the fixture before the archive complains about its header.
    EXPECT_FALSE(bytes.empty()) << name;
    MemoryFile file(bytes);
    SequentialMapper mapper;
    GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    GtmSmartPtr<GtmAttribute> loaded;
    ar.ReadObjectPtr(loaded);
    EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    return loaded;
}

// All the streams are read into one family, so the relation code prepared after the first file
// also serves for the second. These bytes do not come from the writer under test, so a mistake
// made alike in writing and reading would show here.
TEST(GtmElement, StreamsLaidDownByHandLoad)
{
    ElementFamily family;
    const auto pair = LoadedFixture("related-pair.bin", family);
    ASSERT_FALSE(pair.IsNull());
    std::string text;
    EXPECT_TRUE(pair->GetTextProperty("\xE5\x90\x8D\xE5\x89\x8D", &text));
    EXPECT_EQ(text, "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97");
    EXPECT_EQ(pair->GetAliasId(), 7);
    const uint32_t code = pair->PrepareGruhMeaningCode("connected to");
    ASSERT_EQ(pair->GetGruhListSize(code, true, true), 1u);
    // The iterator is a temporary, but the relation belongs to the element's list and stays valid
    // while pair is held.
    const GtmGenericRUHListRelation* relation = pair->GetGruhMasterListBegin(code).GetCurrent();
    ASSERT_NE(relation, nullptr);
    EXPECT_TRUE(relation->IsHoldSlave());
    EXPECT_FALSE(relation->IsHoldMaster());
    EXPECT_TRUE(relation->GetSlaveElement()->GetTextProperty("name", &text));
    EXPECT_EQ(text, "slave");

    const auto shortHeader = LoadedFixture("related-pair-short-header.bin", family);
    ASSERT_FALSE(shortHeader.IsNull());
    EXPECT_EQ(shortHeader->GetGruhListSize(code, true, false), 1u);

    const auto single = LoadedFixture("single-element.bin", family);
    ASSERT_FALSE(single.IsNull());
    EXPECT_EQ(single->GetElementId(), 4);
    EXPECT_EQ(single->GetAliasId(), 0x123456789);
    EXPECT_EQ(single->GetPropertyCount(), 8u);
    EXPECT_EQ(single->FindGenericRUHList(), nullptr);
    GtmPropertyValue value;
    ASSERT_TRUE(single->GetProperty("big", &value));
    EXPECT_EQ(value.GetInteger64(), -5);
    ASSERT_TRUE(single->GetProperty("position", &value));
    EXPECT_EQ(value.GetPropertyType(), 0x10004u);
    EXPECT_EQ(value.GetFloatingPoint3()[2], 3.0);
    // A cancelled property keeps its entry after loading and reports its own type.
    EXPECT_EQ(single->GetPropertyType("cancelled"), static_cast<uint32_t>(GTM_PROPTYPE_CANCELLED));
}

// Tries each shorter length from 0 up to one byte less than the whole body. Besides raising the
// archive exception, a failed load must release what it had built: objects created and objects
// deleted have to balance.
TEST(GtmElement, TruncatedModelArchivesRaiseTheArchiveExceptionAndLeaveNothing)
{
    ElementFamily writer;
    const RelatedPair pair(writer);
    const Bytes stored = StoredModel(writer, pair.master);
    for (size_t cut = 0; cut < stored.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // A fresh family for each cut starts the observer's counts anew, so one cut cannot hide or
        // cause an imbalance in another.
        ElementFamily reader;
        EXPECT_THROW(LoadedModel(Bytes(stored.begin(), stored.begin() + static_cast<long>(cut)), reader),
                     GtmArchiveException);
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
}

TEST(GtmElement, LyingRelationCountsAreRefused)
{
    ElementFamily writer;
    const RelatedPair pair(writer);
    const Bytes stored = StoredModel(writer, pair.master);
    // The master's list in its generic-relations chunk (21 bytes): one hook, its stream code, one
    // master record holding its slave (flags 2) ...
    size_t hooks = 0;
    const auto u32At = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, &stored[at], 4);
        return v;
    };
    // Looks for the chunk by its shape: length 21 just before, hook count 1, four bytes of stream
    // code at +4, master count 1 at +8 and flags 2 at +12. Starting at 4 leaves room for the
    // length and lets 0 stand for not found; the bound of 13 keeps the flags byte inside the data.
    for (size_t at = 4; at + 13 <= stored.size() && hooks == 0; ++at) {
        if (u32At(at - 4) == 21 && u32At(at) == 1 && u32At(at + 8) == 1 && stored[at + 12] == 2) hooks = at;
    }
    ASSERT_NE(hooks, 0u);
    // The two counts under test are the number of hooks and the number of master records below the
    // hook.
    for (const size_t offset : {hooks, hooks + 8}) {
        // From one more than is present up to the largest signed and unsigned values, so both a
        // slightly wrong count and an absurd one have to end in the archive exception. The chunk
        // length stays at 21.
        for (const uint32_t lie : {2u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE("count at " + std::to_string(offset) + ": " + std::to_string(lie));
            Bytes lying = stored;
            std::memcpy(&lying[offset], &lie, 4);
            ElementFamily reader;
            EXPECT_THROW(LoadedModel(lying, reader), GtmArchiveException);
            EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                      reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
        }
    }
}

} // namespace
