// Attributes: Tav2 records in their two forms, resizing and freeing, the Tav2 properties, the
// properties backed by generic relations, copying from another attribute, the per-type rewrite of
// numbers after a transform, and the archive forms (raw and model archives, laid down by hand,
// truncated and lying).
#include "qomall/qom/src/gtl_model/gtmattribute.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmimportedelement.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/nurbs/erstack.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;
using kerneltest::NewElement;
using kerneltest::RuntimeErrorMessage;

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

// The attribute's own part of a raw archive after the element part: type, Tav2 properties and
// data length, then the block records (index, 89 bytes) and the end mark.
ByteWriter OwnPart(uint32_t type, const Props& props, int32_t dataLength,
                   const std::vector<std::pair<uint32_t, Bytes>>& blocks = {})
{
    ByteWriter w;
    w.u32(type).u32(static_cast<uint32_t>(props.size()));
    for (const auto& [name, value] : props) w.str(name).str(value);
    w.u32(static_cast<uint32_t>(dataLength));
    for (const auto& [index, block] : blocks) w.u32(index).bytes(block);
    // The data length closes the records because no valid record index can equal it: indices run
    // from 0 to dataLength - 1. With length 4 and blocks 1 and 3 the stream reads 4, 1, 89 bytes,
    // 3, 89 bytes, 4. A stream without blocks therefore holds the length twice in a row.
    w.u32(static_cast<uint32_t>(dataLength));
    return w;
}

// A raw element part without properties, alias or id.
ByteWriter EmptyElementPart()
{
    return ByteWriter().u32(0).i64(0).u32(0xFFFFFFFF);
}

// An attribute of the family loaded from a raw archive with the type, Tav2 properties (names and
// stored values) and data length.
template <class Family>
GtmSmartPtr<GtmAttribute> AttributeOf(Family& family, uint32_t type, const Props& props = {}, int32_t dataLength = 0)
{
    // Type, Tav2 properties and data length come in through SerializeContents, because
    // SetTav2PropertyAt only replaces the value of an entry that is already in the list under the
    // same name. The family needs a plug-in for this, since loading the contents hands the
    // attribute to it.
    const auto attribute = GtxCreateObject<GtmAttribute>(family.get());
    const Bytes bytes = EmptyElementPart().bytes(OwnPart(type, props, dataLength).get()).get();
    kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) {
        attribute->SerializeContents(ar);
        return 0;
    });
    return attribute;
}

// An 89-byte block holding the text and zeros.
Bytes BlockOf(const std::string& text)
{
    Bytes block(GTM_LEN_EACH_RECORD_ALLOC, 0);
    // The text may have at most 89 bytes, or the copy would run past the block. Callers in these
    // tests pass 88 at most, so the last byte stays zero, as it does in a block made by
    // SetTav2DataBinaryAt.
    std::memcpy(block.data(), text.data(), text.size());
    return block;
}

// Reads the value as it is held, with its line breaks, whereas GetTav2PropertyAt pads or joins the
// lines. A test that compares this form sees where the lines were cut.
std::string StoredValue(const GtmAttribute& attribute, size_t i)
{
    GtuString value;
    attribute.GetTav2PropertyRawDataAtForQomInternalUse(i, nullptr, &value);
    return value.GetUTF8String();
}

// One number as the rewrite writes it, made here with the C library.
std::string F(double v)
{
    // The widest double in this format, a negative one with a three-digit exponent, takes 24
    // characters, so the field stays 25 wide for finite numbers and 64 bytes are enough.
    char text[64];
    std::snprintf(text, sizeof text, "%25.16E", v);
    return text;
}
// Three fields make 75 characters, which fit into one line of 80 columns with five to spare. The
// expected texts put a line break after each such group.
std::string F3(double x, double y, double z)
{
    return F(x) + F(y) + F(z);
}

// The names of the operations that traced an error while f ran.
template <class Fn> std::vector<std::string> TracedOperations(Fn&& f)
{
    // Errors left over from earlier calls would be counted as errors of f, so the stack is emptied
    // first. The names are copied into strings before the second clearing, because the entries
    // belong to the stack area.
    erClear();
    GtxSetTraceEnabled(true);
    f();
    GtxSetTraceEnabled(false);
    std::vector<std::string> names;
    const ErStack* stack = erGetStackArea();
    for (int32_t i = 0; i < stack->nCount; ++i) names.push_back(stack->aEntries[i].acFunction);
    erClear();
    return names;
}

// Whether the operation is among the traced names (the trace keeps 34 characters of a name).
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    // The wanted name is cut to the same length before comparing, so callers can pass the full
    // name. "st_Transformer::TransformPolyline3DPolyline" has 43 characters and is looked up as
    // "st_Transformer::TransformPolyline3"; "st_Transformer::TransformTav2Data" has 33 and is
    // compared whole. Two operations that share their first 34 characters cannot be told apart
    // here.
    for (const std::string& n : names)
        if (n == name.substr(0, ER_NAME_SIZE - 2)) return true;
    return false;
}

// A call and the runtime error it raises ("" for none).
struct ErrorRow {
    const char* name;
    std::function<void()> call;
    const char* error;
};

// The rows run in order, and in these tests they share one attribute, so what an accepted row
// changes is still there for the rows after it and for the checks that follow the call.
template <size_t N> void ExpectErrors(const ErrorRow (&rows)[N])
{
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RuntimeErrorMessage(row.call), row.error);
    }
}

// ---------------------------------------------------------------------------------------------
// Tav2 records

TEST(GtmAttribute, ANewAttribute)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    EXPECT_EQ(attribute->GetElementTypeCode(), 14);
    EXPECT_EQ(attribute->GetAttributeType(), 0u);
    EXPECT_EQ(attribute->GetTav2DataAllocationLength(), 0);
    EXPECT_EQ(attribute->GetTav2DataLength(), 0);
    EXPECT_EQ(attribute->GetTav2PropertyCount(), 0u);
}

// The setters check the index against the allocated slots and not against the data length.
// Reserving one slot leaves the data length at 0, yet index 0 is accepted and index 1 is refused.
TEST(GtmAttribute, RecordPreconditions)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->ReserveTav2Data(1);
    const std::string bytes88(88, 'b');
    const std::string bytes89(89, 'b');
    // A block has 89 bytes and one of them is kept for the closing zero, so 88 is the largest
    // count that passes. Each refused row breaks one condition and expects the text of exactly
    // that condition.
    const ErrorRow rows[] = {
        {"binary: index 0, 88 bytes", [&] { attribute->SetTav2DataBinaryAt(0, bytes88.data(), 88); }, ""},
        {"binary: 89 bytes", [&] { attribute->SetTav2DataBinaryAt(0, bytes89.data(), 89); },
         "nChar < GTM_LEN_EACH_RECORD_ALLOC"},
        {"binary: index 1", [&] { attribute->SetTav2DataBinaryAt(1, bytes88.data(), 88); },
         "i < GetTav2DataAllocationLength()"},
        {"binary: index -1", [&] { attribute->SetTav2DataBinaryAt(-1, bytes88.data(), 1); }, "0 <= i"},
        {"binary: no data", [&] { attribute->SetTav2DataBinaryAt(0, nullptr, 1); }, "pcData != NULL"},
        {"binary: negative count", [&] { attribute->SetTav2DataBinaryAt(0, bytes88.data(), -1); }, "0 <= nChar"},
        {"text: index 1", [&] { attribute->SetTav2DataAt(1, "t"); }, "i < GetTav2DataAllocationLength()"},
        {"text: index -1", [&] { attribute->SetTav2DataAt(-1, "t"); }, "0 <= i"},
        {"alloc: index 1", [&] { attribute->AllocTav2DataAt(1); }, "i < GetTav2DataAllocationLength()"},
        {"resize: -1", [&] { attribute->ResizeTav2Data(-1); }, "0 <= iNewDataLength"},
    };
    // The first row is the one that is accepted. The block read back below must still hold its 88
    // bytes, which shows that the nine refused calls after it wrote nothing into it.
    ExpectErrors(rows);
    // The accepted block: 88 bytes and a zero byte at position 88.
    const char* block = attribute->GetTav2DataBinaryAt(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 88), bytes88);
    EXPECT_EQ(block[88], '\0');
    // A shorter record ends with its own zero byte.
    attribute->SetTav2DataBinaryAt(0, "xyz", 3);
    EXPECT_STREQ(attribute->GetTav2DataBinaryAt(0), "xyz");
}

// A record lives in one of two places: as text it is an ordinary text property under the key
// "$TAV2Data/$" plus index, as binary it is a block in the slot of that index. Setting one form
// has to clear the other, or one index would have two contents.
TEST(GtmAttribute, SettingOneFormRemovesTheOther)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->ResizeTav2Data(1);
    attribute->SetTav2DataAt(0, "1 2 3");
    std::string text;
    EXPECT_TRUE(attribute->GetTextProperty("$TAV2Data/$0", &text));
    EXPECT_EQ(text, "1 2 3");
    // The two getters report a missing record differently. The binary one returns null, while the
    // text one raises the error "bFound", so a caller that does not know the form of a record asks
    // for the block first.
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(0), nullptr);
    EXPECT_EQ(attribute->GetTav2DataAt(0), "1 2 3");

    attribute->SetTav2DataBinaryAt(0, "abc", 3);
    EXPECT_FALSE(attribute->GetTextProperty("$TAV2Data/$0"));
    EXPECT_STREQ(attribute->GetTav2DataBinaryAt(0), "abc");
    EXPECT_EQ(RuntimeErrorMessage([&] { attribute->GetTav2DataAt(0); }), "bFound");

    attribute->SetTav2DataAt(0, "back");
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(0), nullptr);
    EXPECT_EQ(attribute->GetTav2DataAt(0), "back");
    // An empty zero-filled block, and a text record beyond the data length.
    attribute->AllocTav2DataAt(0);
    EXPECT_STREQ(attribute->GetTav2DataBinaryAt(0), "");
    // Reserving adds slots but leaves the data length at 1. Index 2 is then a valid place to write
    // although it lies outside the data, and its text can be read back.
    attribute->ReserveTav2Data(3);
    attribute->SetTav2DataAt(2, "beyond");
    EXPECT_EQ(attribute->GetTav2DataLength(), 1);
    EXPECT_EQ(attribute->GetTav2DataAt(2), "beyond");
}

// Shrinking from 3 to 1 has to clear both places a record can live in: the slot of index 1 and the
// property of index 2. The slots themselves stay allocated, so the allocation length remains 3.
TEST(GtmAttribute, ResizeDropsRecordsInEitherForm)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->ReserveTav2Data(3);
    attribute->ResizeTav2Data(3);
    attribute->SetTav2DataAt(0, "zero");
    attribute->SetTav2DataBinaryAt(1, "one", 3);
    attribute->SetTav2DataAt(2, "two");
    attribute->ResizeTav2Data(1);
    EXPECT_EQ(attribute->GetTav2DataLength(), 1);
    EXPECT_EQ(attribute->GetTav2DataAllocationLength(), 3);
    EXPECT_EQ(attribute->GetTav2DataAt(0), "zero");
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(1), nullptr);
    EXPECT_FALSE(attribute->GetTextProperty("$TAV2Data/$2"));
    // Text records count as properties and blocks do not. Two text records existed before the
    // resize, and the one of index 0 is left.
    EXPECT_EQ(attribute->GetPropertyCount(), 1u);
    // Growing again brings nothing back.
    attribute->ResizeTav2Data(3);
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(1), nullptr);
    EXPECT_EQ(RuntimeErrorMessage([&] { attribute->GetTav2DataAt(2); }), "bFound");
}

// Mended: growing the data length beyond the allocation length only set the length, so freeing,
// destroying and copying walked slots that did not exist. A larger length grows the slots too.
TEST(GtmAttribute, ResizingUpGrowsTheSlotsSoEveryRecordHasOne)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->ResizeTav2Data(4);
    EXPECT_EQ(attribute->GetTav2DataLength(), 4);
    EXPECT_EQ(attribute->GetTav2DataAllocationLength(), 4);
    attribute->SetTav2DataBinaryAt(3, "last", 4);
    attribute->SetTav2DataAt(2, "text");
    // The slots grow from 4 to 9 while one of them is in use, so the block of index 3 must be
    // carried over to the larger set.
    attribute->ResizeTav2Data(9);
    EXPECT_EQ(attribute->GetTav2DataAllocationLength(), 9);
    EXPECT_STREQ(attribute->GetTav2DataBinaryAt(3), "last");

    const auto copy = NewElement(family);
    EXPECT_EQ(copy->CopyPropertiesFrom(attribute), 2u); // the text record and the block
    EXPECT_EQ(copy->GetTav2DataLength(), 9);
    EXPECT_STREQ(copy->GetTav2DataBinaryAt(3), "last");

    // The new length is the first index to go: with 3, the block at index 3 is dropped and the
    // text at index 2 stays. Resizing to 0 then removes that text, the last property the attribute
    // had.
    attribute->ResizeTav2Data(3);
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(3), nullptr);
    EXPECT_EQ(attribute->GetTav2DataAt(2), "text");
    attribute->ResizeTav2Data(0);
    EXPECT_EQ(attribute->GetPropertyCount(), 0u);
}

TEST(GtmAttribute, FreeReleasesEveryRecordAndTheSlots)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    // Five slots with a data length of 2 give indices 3 and 4 that can be written but are no part
    // of the data. The two forms behave differently there when the data is freed.
    attribute->ReserveTav2Data(5);
    attribute->ResizeTav2Data(2);
    attribute->SetTav2DataAt(0, "zero");
    attribute->SetTav2DataBinaryAt(1, "one", 3);
    attribute->SetTav2DataBinaryAt(4, "beyond", 6); // beyond the data length: goes with the slots
    attribute->SetTav2DataAt(3, "text beyond"); // a property beyond the data length: stays
    attribute->FreeTav2Data();
    EXPECT_EQ(attribute->GetTav2DataAllocationLength(), 0);
    EXPECT_EQ(attribute->GetTav2DataLength(), 0);
    EXPECT_FALSE(attribute->GetTextProperty("$TAV2Data/$0"));
    EXPECT_TRUE(attribute->GetTextProperty("$TAV2Data/$3"));
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(1), nullptr);
    // With no slots left, index 4 is far out of range, and the binary getter still answers null
    // and raises no error.
    EXPECT_EQ(attribute->GetTav2DataBinaryAt(4), nullptr);
    // Keys that only look like record keys are not records.
    attribute->SetTextProperty("$TAV2Data/$01", "not a record");
    attribute->ResizeTav2Data(2);
    attribute->ResizeTav2Data(0);
    EXPECT_TRUE(attribute->GetTextProperty("$TAV2Data/$01"));
}

// ---------------------------------------------------------------------------------------------
// Tav2 properties

TEST(GtmAttribute, Tav2PropertiesAreReadInOneLineAndStoredInMemoryForm)
{
    ElementFamily family;
    // The stored value keeps its line break. In the padded form each line is filled to 80 columns,
    // so "ab" takes 2 + 78 and "c" takes 1 + 79, 160 characters in all. Without padding the lines
    // are joined directly and give "abc".
    const auto attribute = AttributeOf(family, 7, {{"NAME", "ab\nc"}, {"OTHER", "x"}});
    ASSERT_EQ(attribute->GetTav2PropertyCount(), 2u);
    GtuString name;
    GtuString value;
    attribute->GetTav2PropertyAt(0, true, &name, &value);
    EXPECT_EQ(name.GetUTF8String(), "NAME");
    EXPECT_EQ(value.GetUTF8String(), "ab" + std::string(78, ' ') + "c" + std::string(79, ' '));
    attribute->GetTav2PropertyAt(0, false, nullptr, &value);
    EXPECT_EQ(value.GetUTF8String(), "abc");

    // With 0 as the last argument the text is cut at 80 columns and blanks at the end of a line
    // are dropped. The "x" and its 79 blanks fill the first line and "y  " is the second, which is
    // stored as "x\ny".
    attribute->SetTav2PropertyAt(0, GtuString("NAME", GTU_STRING_CODE_ACP),
                                 GtuString("x" + std::string(79, ' ') + "y  ", GTU_STRING_CODE_UTF8), 0);
    EXPECT_EQ(StoredValue(*attribute, 0), "x\ny");
    // With 1 as the last argument the value becomes one line: the line break turns into a blank
    // and the blanks at the end go, so "p\nq  " is stored as "p q". The other entry of the list
    // must stay as it was.
    attribute->SetTav2PropertyAt(0, GtuString("NAME", GTU_STRING_CODE_UTF8), GtuString("p\nq  ", GTU_STRING_CODE_UTF8),
                                 1);
    EXPECT_EQ(StoredValue(*attribute, 0), "p q");
    EXPECT_EQ(StoredValue(*attribute, 1), "x");

    // The setter needs both the index and the name to match, because names may repeat in the list
    // and the index alone decides which entry is meant. An index past the end raises the subscript
    // error in the setter and in both getters.
    const ErrorRow rows[] = {
        {"set under another name",
         [&] {
             attribute->SetTav2PropertyAt(1, GtuString("NAME", GTU_STRING_CODE_ACP),
                                          GtuString("v", GTU_STRING_CODE_ACP), 1);
         },
         "zProp.first == strKey"},
        {"set beyond the list",
         [&] {
             attribute->SetTav2PropertyAt(2, GtuString("NAME", GTU_STRING_CODE_ACP),
                                          GtuString("v", GTU_STRING_CODE_ACP), 1);
         },
         "invalid vector<T> subscript"},
        {"get beyond the list", [&] { attribute->GetTav2PropertyAt(2, true, nullptr, nullptr); },
         "invalid vector<T> subscript"},
        {"raw beyond the list", [&] { attribute->GetTav2PropertyRawDataAtForQomInternalUse(5, nullptr, nullptr); },
         "invalid vector<T> subscript"},
    };
    ExpectErrors(rows);
    EXPECT_EQ(StoredValue(*attribute, 1), "x");
}

// ---------------------------------------------------------------------------------------------
// Properties backed by generic relations

TEST(GtmAttribute, PropertiesBackedByGenericRelations)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->SetProperty("count", kerneltest::IntegerValue(4));
    // The text "linked" is turned into a code, and relations made with this code in which the
    // attribute is the master appear as the property "linked". Two relations with one code make
    // one property with two elements.
    const uint32_t code = attribute->PrepareGruhMeaningCode("linked");
    // The plain pointer serves only for comparing identity further down. The smart pointers to
    // both slaves end with the block below, so from then on the relations alone keep the slaves
    // alive.
    GtmElement* slaveObject = nullptr;
    {
        const auto slave = NewElement(family);
        slaveObject = slave.Get();
        attribute->GetGenericRUHList()->MakeRelation(slave, code, false, true, nullptr, nullptr, false, false);
        const auto other = NewElement(family);
        attribute->GetGenericRUHList()->MakeRelation(other, code, false, true, nullptr, nullptr, false, false);
        // A relation in which the attribute is slave is no property of it.
        const auto master = NewElement(family);
        master->GetGenericRUHList()->MakeRelation(attribute, master->PrepareGruhMeaningCode("owned by"), false, false,
                                                  nullptr, nullptr, false, false);
    }
    // A property held as a value reports the type of that value, a property backed by relations
    // reports 5, and a name with neither behind it reports 0.
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("count"), static_cast<uint32_t>(GTM_PROPTYPE_INTEGER));
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("linked"), 5u);
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("owned by"), 0u);
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("nothing"), 0u);

    uint32_t count = 99;
    // The count of 99 and the one null entry are there to be overwritten. After a hit the list has
    // two entries and not three, and after a miss the count is 0 and the list is empty, so nothing
    // from an earlier call can be mistaken for a result.
    std::vector<GtmGenericRUHListRelation*> relations{nullptr};
    EXPECT_TRUE(attribute->GetElementProperty("linked", &count, &relations));
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_EQ(relations[0]->GetSlaveElement().Get(), slaveObject); // master-list order
    EXPECT_FALSE(attribute->GetElementProperty("nothing", &count, &relations));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(relations.empty());

    // Removing the key removes its relations (the held slaves go with them); then nothing is left.
    const size_t deletedBefore = family.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    EXPECT_TRUE(attribute->OnRemovePropertyForQomInternalUse("linked"));
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), deletedBefore + 2);
    EXPECT_EQ(attribute->GetGruhListSize(code, true, true), 0u);
    EXPECT_FALSE(attribute->OnRemovePropertyForQomInternalUse("linked"));
    // The same call removes a property held as a value. For a name with nothing left behind it, as
    // with the second removal of "linked", it returns false.
    EXPECT_TRUE(attribute->OnRemovePropertyForQomInternalUse("count"));
    EXPECT_FALSE(attribute->GetProperty("count"));
}

TEST(GtmAttribute, ARecordKeyBackedByARelationIsDroppedWithTheRecord)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->ResizeTav2Data(2);
    const auto slave = NewElement(family);
    // The key of a record can be backed by a relation instead of a text. Dropping the record has
    // to go through the removal that also covers relations, or the relation would outlive the
    // record; here its type goes from 5 to 0 once the length falls to 1.
    attribute->GetGenericRUHList()->MakeRelation(slave, attribute->PrepareGruhMeaningCode("$TAV2Data/$1"), false, false,
                                                 nullptr, nullptr, false, false);
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("$TAV2Data/$1"), 5u);
    attribute->ResizeTav2Data(1);
    EXPECT_EQ(attribute->OnGetPropertyTypeForQomInternalUse("$TAV2Data/$1"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(GtmAttribute, CopyingFromAnotherAttribute)
{
    ElementFamily family;
    // The two Tav2 properties have to come from loading; the records and the "count" property are
    // added afterwards. Index 2 is left empty on purpose, so the source also has a gap within its
    // data length.
    const auto source = AttributeOf(family, 8, {{"POSI", "1 2 3"}, {"NOTE", "n"}});
    source->ReserveTav2Data(6);
    source->ResizeTav2Data(4);
    source->SetTav2DataAt(0, "text zero");
    source->SetTav2DataBinaryAt(1, "block one", 9);
    source->SetTav2DataBinaryAt(3, "block three", 11);
    source->SetTav2DataBinaryAt(5, "beyond", 6); // beyond the data length: not copied
    source->SetProperty("count", kerneltest::IntegerValue(1));

    const auto target = NewElement(family);
    // Two properties (the text record and "count"), two blocks and two Tav2 properties.
    EXPECT_EQ(target->CopyPropertiesFrom(source), 6u);
    EXPECT_EQ(target->GetTav2DataLength(), 4);
    // The target takes over the number of slots, 6, as well as the data length, 4. Slot 5
    // therefore exists in the target but is empty.
    EXPECT_EQ(target->GetTav2DataAllocationLength(), 6);
    EXPECT_EQ(target->GetTav2DataAt(0), "text zero");
    EXPECT_STREQ(target->GetTav2DataBinaryAt(1), "block one");
    EXPECT_STREQ(target->GetTav2DataBinaryAt(3), "block three");
    EXPECT_EQ(target->GetTav2DataBinaryAt(5), nullptr);
    EXPECT_NE(target->GetTav2DataBinaryAt(1), source->GetTav2DataBinaryAt(1)); // a block of its own
    ASSERT_EQ(target->GetTav2PropertyCount(), 2u);
    EXPECT_EQ(StoredValue(*target, 0), "1 2 3");
    EXPECT_EQ(StoredValue(*target, 1), "n");

    // A source that is no attribute: nothing.
    const auto imported = GtxCreateObject<GtmImportedElement>(family.get());
    // The source type is checked before anything in the target is touched, so a foreign source
    // returns 0 and leaves the target's records and Tav2 properties in place.
    EXPECT_EQ(target->CopyPropertiesOutOfValueMapFrom(imported), 0u);
    EXPECT_EQ(target->GetTav2DataLength(), 4);
    EXPECT_EQ(target->GetTav2PropertyCount(), 2u);
    // Onto itself: the count, and nothing changes.
    EXPECT_EQ(target->CopyPropertiesOutOfValueMapFrom(target), 4u);
    EXPECT_EQ(target->GetTav2DataAt(0), "text zero");
    EXPECT_STREQ(target->GetTav2DataBinaryAt(3), "block three");
}

// Mended: copying resized the target to 0 after its properties had been copied, which removed
// the text records just copied from the source. Text records that the source holds stay.
TEST(GtmAttribute, CopyingOntoAnAttributeWithRecordsKeepsTheCopiedTextRecords)
{
    ElementFamily family;
    const auto source = NewElement(family);
    source->ResizeTav2Data(2);
    source->SetTav2DataAt(0, "source zero");
    source->SetTav2DataBinaryAt(1, "source one", 10);
    const auto target = NewElement(family);
    // The target differs from the source at each index: record 0 has another text, record 1 is a
    // text where the source has a block, and record 2 lies beyond the source's length of 2. All
    // three old contents have to go, while the newly copied text of record 0 has to stay.
    target->ResizeTav2Data(3);
    target->SetTav2DataAt(0, "target zero");
    target->SetTav2DataAt(1, "target one");
    target->SetTav2DataBinaryAt(2, "target two", 10);

    EXPECT_EQ(target->CopyPropertiesFrom(source), 2u);
    EXPECT_EQ(target->GetTav2DataLength(), 2);
    EXPECT_EQ(target->GetTav2DataAt(0), "source zero");
    EXPECT_FALSE(target->GetTextProperty("$TAV2Data/$1")); // record 1 is a block now
    EXPECT_STREQ(target->GetTav2DataBinaryAt(1), "source one");
    EXPECT_EQ(target->GetTav2DataBinaryAt(2), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Rewriting numbers after a transform

// A translation by (10, 0, 0) whose directions get normalised: points move, directions only lose
// their length.
const double kTranslation[16] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The matrix is read row by row, so the 10 at index 3 is the shift in x: 1 + 10 = 11, while 2 and
// 3 stay. A direction takes no shift, and 0 0 2 only becomes 0 0 1.
const std::string kP = F3(11, 2, 3); // the point 1 2 3 moved
const std::string kDz = F3(0, 0, 1); // the direction 0 0 2
const std::string kDy = F3(0, 1, 0); // the direction 0 3 0
// Fills a group of three numbers, 75 characters, up to the 80 columns of a line in the padded
// form.
const std::string k5 = "     ";

struct TransformRow {
    const char* name;
    uint32_t type;
    Props props;
    // The number of entries also sets the data length of the attribute. An empty entry therefore
    // still takes up its index, as index 1 does in the first row.
    std::vector<std::string> records; // text records from index 0 ("" : none)
    Props expectedProps; // stored values afterwards, in list order
    std::vector<std::string> expectedRecords;
};

std::vector<TransformRow> TransformRows()
{
    // A witness holds ten numbers: a point, which moves; a direction, which is normalised; two
    // reals, which are only written anew; and two integers, which are written in fields of eight
    // characters. Each of the four groups gets a line of its own.
    const std::string witness = "1 2 3 0 0 2 7.5 8.5 12 -3";
    const std::string witnessAfter = kP + "\n" + kDz + "\n" + F(7.5) + F(8.5) + "\n" + "      12      -3";
    // The first line is a heading and is kept as it is. Each later line is a point of its own, so
    // 4 5 6 becomes 14 5 6 and 7 8 9 becomes 17 8 9.
    const std::string polyline = "head\n1 2 3\n4 5 6\n7 8 9";
    // POSI and ARWPOSI appear twice with equal values, so the result shows whether a step stops at
    // the first entry of a name or goes on to the others. OTHER holds a valid point under a name
    // that no step looks for, and has to stay.
    const Props pmi = {{"POSI", "1 2 3"},    {"POSI", "1 2 3"},    {"DIRC", "0 0 2"}, {"NORM", "0 3 0"},
                       {"ARWPOSI", "1 2 3"}, {"ARWPOSI", "1 2 3"}, {"OTHER", "1 2 3"}};
    const Props pmiAll = {{"POSI", kP},    {"POSI", "1 2 3"}, {"DIRC", kDz},     {"NORM", kDy},
                          {"ARWPOSI", kP}, {"ARWPOSI", kP},   {"OTHER", "1 2 3"}};
    // Type 10 differs from the other types of this set in one entry: index 5, the second ARWPOSI,
    // keeps its old value.
    Props pmiFirst = pmiAll;
    pmiFirst[5].second = "1 2 3";
    // Several rows hold values that would scan but must be left alone, such as record 0 of type 1
    // or the whole of type 9; this shows that the type picks the entries, not the look of the
    // text. In the type 25 row, a polyline of one line has no points after its heading and stays,
    // and a line of 100 characters ends up as lines of 80 and 20.
    return {
        {"type 1: record 2 a point, 3 to 5 directions",
         1,
         {},
         {"1 2 3", "", "1 2 3", "0 0 2", "0 3 0", "4 0 0"},
         {},
         {"1 2 3", "", kP, kDz, kDy, F3(1, 0, 0)}},
        {"type 1: a record of two numbers stays, the next step runs",
         1,
         {},
         {"", "", "1 2", "0 0 2"},
         {},
         {"", "", "1 2", kDz}},
        {"type 17: record 0 a point", 17, {}, {"1 2 3", "1 2 3"}, {}, {kP, "1 2 3"}},
        {"type 6: PMI set, one line, every arrow", 6, pmi, {}, pmiAll, {}},
        {"type 8: PMI set, 80 columns, every arrow", 8, pmi, {}, pmiAll, {}},
        {"type 10: PMI set, first arrow only", 10, pmi, {}, pmiFirst, {}},
        {"type 21: as type 6", 21, pmi, {}, pmiAll, {}},
        {"type 22: as type 6", 22, pmi, {}, pmiAll, {}},
        {"type 35: as type 8", 35, pmi, {}, pmiAll, {}},
        {"type 7: first of each, every witness",
         7,
         {{"POSI", "1 2 3"},
          {"POSI", "1 2 3"},
          {"DIREC", "0 0 2"},
          {"PLANE", "1 2 3 0 0 2"},
          {"TXTPLANE", "0 0 2 0 3 0"},
          {"CIRCLE_CENTER", "1 2 3"},
          {"WITNESS", witness},
          {"WITNESS", witness}},
         {},
         {{"POSI", kP},
          {"POSI", "1 2 3"},
          {"DIREC", kDz},
          {"PLANE", kP + "\n" + kDz},
          {"TXTPLANE", kDz + "\n" + kDy},
          {"CIRCLE_CENTER", kP},
          {"WITNESS", witnessAfter},
          {"WITNESS", witnessAfter}},
         {}},
        {"type 25: first frame, every polyline from its second line",
         25,
         {{"2D_FRAME", "1 2 3 0 0 2 0 3 0"},
          {"2D_FRAME", "1 2 3 0 0 2 0 3 0"},
          {"3D_POLYLN", polyline},
          {"3D_POLYLN", "1 2 3"},
          {"3D_POLYLN", std::string(100, 'x')}},
         {},
         {{"2D_FRAME", kP + "\n" + kDz + "\n" + kDy},
          {"2D_FRAME", "1 2 3 0 0 2 0 3 0"},
          {"3D_POLYLN", "head\n" + kP + "\n" + F3(14, 5, 6) + "\n" + F3(17, 8, 9)},
          {"3D_POLYLN", "1 2 3"},
          {"3D_POLYLN", std::string(80, 'x') + "\n" + std::string(20, 'x')}},
         {}},
        {"type 9: nothing", 9, {{"POSI", "1 2 3"}}, {"1 2 3"}, {{"POSI", "1 2 3"}}, {"1 2 3"}},
    };
}

TEST(GtmAttribute, OnPostTransformPropertiesRewritesWhatTheTypeNames)
{
    for (const TransformRow& row : TransformRows()) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        // The data length is set while loading so that each record of the row has a slot. Without
        // that, SetTav2DataAt would refuse the index.
        const auto attribute = AttributeOf(family, row.type, row.props, static_cast<int32_t>(row.records.size()));
        for (size_t i = 0; i < row.records.size(); ++i)
            if (!row.records[i].empty()) attribute->SetTav2DataAt(static_cast<int32_t>(i), row.records[i]);

        attribute->OnPostTransformProperties(1e-12, kTranslation);

        // The loop below reads by index from the attribute, and an index past its list would raise
        // an error, so a wrong count ends the test here.
        ASSERT_EQ(attribute->GetTav2PropertyCount(), row.expectedProps.size());
        for (size_t i = 0; i < row.expectedProps.size(); ++i) {
            SCOPED_TRACE(row.expectedProps[i].first + " #" + std::to_string(i));
            EXPECT_EQ(StoredValue(*attribute, i), row.expectedProps[i].second);
        }
        for (size_t i = 0; i < row.expectedRecords.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            // Declared inside the loop so that it starts empty for each record. Where the row
            // expects no record, the lookup must return false and leave the text empty, which the
            // two checks cover together.
            std::string text;
            EXPECT_EQ(attribute->GetTextProperty(GtxMakeIndexedPropertyKey("$TAV2Data", static_cast<long>(i)), &text),
                      !row.expectedRecords[i].empty());
            EXPECT_EQ(text, row.expectedRecords[i]);
        }
    }
}

TEST(GtmAttribute, TheRewrittenTextsHaveTheirExactLayout)
{
    // 11 in a field of 25 characters; the witness value in three lines of 80 columns and one of 16.
    EXPECT_EQ(F(11), "   1.1000000000000000E+01");
    ElementFamily family;
    const auto attribute = AttributeOf(family, 7, {{"WITNESS", "1 2 3 0 0 2 7.5 8.5 12 -3"}});
    attribute->OnPostTransformProperties(1e-12, kTranslation);
    GtuString value;
    attribute->GetTav2PropertyAt(0, true, nullptr, &value);
    const std::string oneLine = value.GetUTF8String();
    // Four lines of 80 columns make 320: the point, the direction, the two reals and the two
    // integers. Each line is padded to its full width, including the last one, which has only 16
    // characters of its own.
    ASSERT_EQ(oneLine.size(), 320u);
    EXPECT_EQ(oneLine.substr(0, 80), kP + k5);
    EXPECT_EQ(oneLine.substr(80, 80), kDz + k5);
    // Two fields of 25 take 50 characters, and 30 blanks fill the line.
    EXPECT_EQ(oneLine.substr(160, 80), F(7.5) + F(8.5) + std::string(30, ' '));
    EXPECT_EQ(oneLine.substr(240, 16), "      12      -3");
    // The six-number form: five spaces between the groups.
    const auto plane = AttributeOf(family, 7, {{"PLANE", "1 2 3 0 0 2"}});
    plane->OnPostTransformProperties(1e-12, kTranslation);
    // Read without padding, the two stored lines follow each other directly, 75 + 75 characters;
    // the five blanks appear only when the lines are padded to 80 columns.
    plane->GetTav2PropertyAt(0, false, nullptr, &value);
    EXPECT_EQ(value.GetUTF8String(), kP + kDz);
}

TEST(GtmAttribute, EachStepSwallowsItsFailureAndTheNextStepRuns)
{
    ElementFamily family;
    // Two steps fail for different reasons and the third can succeed. Failures do not reach the
    // caller as errors, so the trace and the unchanged values are the only signs of them.
    const auto attribute = AttributeOf(family, 7, {{"POSI", "a b c"}, {"DIREC", "0 0 0"}, {"CIRCLE_CENTER", "1 2 3"}});
    const auto traced = TracedOperations([&] { attribute->OnPostTransformProperties(1e-12, kTranslation); });
    EXPECT_TRUE(Contains(traced, "st_Transformer::TransformTav2Property"));
    EXPECT_EQ(StoredValue(*attribute, 0), "a b c"); // does not scan
    EXPECT_EQ(StoredValue(*attribute, 1), "0 0 0"); // a direction of length 0
    EXPECT_EQ(StoredValue(*attribute, 2), kP);

    // Every arrow of type 8: the second does not scan, so the first keeps its rewrite and the
    // third is not reached.
    const auto arrows = AttributeOf(family, 8, {{"ARWPOSI", "1 2 3"}, {"ARWPOSI", "1 2"}, {"ARWPOSI", "1 2 3"}});
    // Within one step the arrows are handled in list order, and each is written back before the
    // next is read. A failure at the second therefore ends the step but does not undo the first.
    arrows->OnPostTransformProperties(1e-12, kTranslation);
    EXPECT_EQ(StoredValue(*arrows, 0), kP);
    EXPECT_EQ(StoredValue(*arrows, 1), "1 2");
    EXPECT_EQ(StoredValue(*arrows, 2), "1 2 3");

    // A polyline whose third line does not scan: that polyline, and the rest of its step, stay.
    const auto polylines = AttributeOf(family, 25, {{"3D_POLYLN", "head\n1 2 3\nx"}, {"3D_POLYLN", "head\n1 2 3"}});
    const auto tracedPolylines = TracedOperations([&] { polylines->OnPostTransformProperties(1e-12, kTranslation); });
    EXPECT_TRUE(Contains(tracedPolylines, "st_Transformer::TransformPolyline3DPolyline"));
    EXPECT_EQ(StoredValue(*polylines, 0), "head\n1 2 3\nx");
    EXPECT_EQ(StoredValue(*polylines, 1), "head\n1 2 3");

    // A record that the attribute does not have.
    const auto records = AttributeOf(family, 1, {}, 1);
    const auto tracedRecords = TracedOperations([&] { records->OnPostTransformProperties(1e-12, kTranslation); });
    EXPECT_TRUE(Contains(tracedRecords, "st_Transformer::TransformTav2Data"));
}

// ---------------------------------------------------------------------------------------------
// Archive forms

// A plug-in that records where in the stream it was handed each attribute.
class PositionPlugin : public kerneltest::NullPlugin {
public:
    void OnSerializeAttribute(GtmAttribute* attribute, GtmArchive& ar) override
    {
        // The position getter has to match the direction of the archive, so storing and loading
        // each use their own. Calls pile up in order over several archives, and a test that counts
        // them clears the list first.
        calls.push_back({attribute, ar.IsStoring(),
                         ar.IsStoring() ? ar.GetStoringPositionInFile() : ar.GetReadingPositionInFile()});
    }
    struct Call {
        GtmAttribute* attribute;
        bool storing;
        uint64_t position;
    };
    std::vector<Call> calls;
};
using PositionFamily = kerneltest::BasicFamilyDouble<kerneltest::ElementSession, PositionPlugin>;

// An attribute with every kind of content: type 6, a property, a text record (0), blocks (1 and
// 3, and 5 beyond the data length) and two Tav2 properties.
const Props kFullProps = {{"POSI", "1 2 3"}, {"\xE5\x90\x8D", "a\nb"}};

template <class Family> GtmSmartPtr<GtmAttribute> FullAttribute(Family& family)
{
    const auto attribute = AttributeOf(family, 6, kFullProps);
    // The attribute comes from loading with a data length of 0; the slots and the length are set
    // here. Six slots for a length of 4 make room for the block at index 5, which the archives
    // must leave out, and index 2 stays empty as a gap.
    attribute->SetProperty("count", kerneltest::IntegerValue(3));
    attribute->ReserveTav2Data(6);
    attribute->ResizeTav2Data(4);
    attribute->SetTav2DataAt(0, "text zero");
    attribute->SetTav2DataBinaryAt(1, "block one", 9);
    attribute->SetTav2DataBinaryAt(3, std::string(88, 'z').data(), 88);
    attribute->SetTav2DataBinaryAt(5, "beyond", 6);
    return attribute;
}

TEST(GtmAttribute, RawArchivesKeepTheBlockRecords)
{
    PositionFamily family;
    const auto attribute = FullAttribute(family);
    // FullAttribute loads its attribute from an archive and has already called the plug-in once.
    // Without the clearing, the count of one call after storing would be wrong.
    family.plugin.calls.clear();
    // Calling the base class version directly gives the bytes that come before the attribute's own
    // part. The text record and "count" are ordinary properties and lie in there, which is why the
    // expected own part lists only blocks 1 and 3.
    const Bytes elementPart
        = kerneltest::RawStored([&](GtmArchive& ar) { attribute->GtmElement::SerializeContents(ar); });
    const Bytes stored = kerneltest::RawStored([&](GtmArchive& ar) { attribute->SerializeContents(ar); });
    const Bytes expected
        = ByteWriter()
              .bytes(elementPart)
              .bytes(OwnPart(6, kFullProps, 4, {{1, BlockOf("block one")}, {3, BlockOf(std::string(88, 'z'))}}).get())
              .get();
    EXPECT_EQ(stored, expected);
    // The plug-in gets the attribute after the type and before the Tav2 properties.
    ASSERT_EQ(family.plugin.calls.size(), 1u);
    EXPECT_EQ(family.plugin.calls[0].attribute, attribute.Get());
    EXPECT_TRUE(family.plugin.calls[0].storing);
    // The type takes 4 bytes after the element part, so the plug-in is called at that offset. The
    // loading side must call it at the same offset, or whatever a plug-in writes would be read
    // from the wrong place.
    EXPECT_EQ(family.plugin.calls[0].position, elementPart.size() + 4);

    const auto loaded = GtxCreateObject<GtmAttribute>(family.get());
    kerneltest::RawLoaded(stored, [&](GtmArchive& ar) {
        loaded->SerializeContents(ar);
        // Nothing may be left over: the end mark has to be read along with the records, or data
        // that follows the attribute in a larger archive would be read 4 bytes too early.
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
        return 0;
    });
    ASSERT_EQ(family.plugin.calls.size(), 2u);
    EXPECT_FALSE(family.plugin.calls[1].storing);
    EXPECT_EQ(family.plugin.calls[1].position, elementPart.size() + 4);
    EXPECT_EQ(loaded->GetAttributeType(), 6u);
    EXPECT_EQ(loaded->GetTav2DataLength(), 4);
    EXPECT_EQ(loaded->GetTav2DataAt(0), "text zero");
    EXPECT_STREQ(loaded->GetTav2DataBinaryAt(1), "block one");
    EXPECT_EQ(loaded->GetTav2DataBinaryAt(2), nullptr);
    EXPECT_EQ(std::string(loaded->GetTav2DataBinaryAt(3)), std::string(88, 'z'));
    EXPECT_EQ(loaded->GetTav2DataBinaryAt(5), nullptr);
    ASSERT_EQ(loaded->GetTav2PropertyCount(), 2u);
    GtuString name;
    loaded->GetTav2PropertyRawDataAtForQomInternalUse(1, &name, nullptr);
    // A name outside ASCII has to come back with the same UTF-8 bytes, and the line break in the
    // value must survive as well.
    EXPECT_EQ(name.GetUTF8String(), "\xE5\x90\x8D");
    EXPECT_EQ(StoredValue(*loaded, 1), "a\nb");
}

// A whole attribute copied through a raw archive (as a memento is): the reader takes the record
// as far as the writer wrote it, so the copy has its generic relation and nothing is left unread.
TEST(GtmAttribute, ARawCopyOfTheWholeObjectKeepsItsRelations)
{
    ElementFamily family;
    const auto attribute = NewElement(family);
    attribute->SetProperty("count", kerneltest::IntegerValue(4));
    const uint32_t code = attribute->PrepareGruhMeaningCode("linked");
    {
        // The slave's smart pointer ends with this block, so when the attribute is written, the
        // relation is what keeps the slave alive.
        const auto slave = NewElement(family);
        slave->SetProperty("count", kerneltest::IntegerValue(9));
        attribute->GetGenericRUHList()->MakeRelation(slave, code, false, true, nullptr, nullptr, false, false);
    }
    archivetest::MemoryFile file;
    {
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.WriteObjectPtr(GtmSmartPtr<GtmObject>(attribute.Get()));
        ar.Close();
    }
    GtmSmartPtr<GtmObject> copy;
    {
        archivetest::MemoryFile in(file.Content());
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&in, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.ReadObjectPtr(copy);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    }
    auto* pCopy = GtxDynamicCast<GtmAttribute>(copy.Get());
    ASSERT_NE(pCopy, nullptr);
    // Reading into the same family must make a new object. If the archive handed back the
    // original, the comparison of relation counts below would hold without proving anything.
    ASSERT_NE(pCopy, attribute.Get());
    // One relation hook, as the source has (a raw copy carries no meaning-code texts: the reader
    // gives the copied relation a code of its own).
    ASSERT_NE(pCopy->FindGenericRUHList(), nullptr);
    EXPECT_EQ(pCopy->FindGenericRUHList()->GetCount(), attribute->GetGenericRUHList()->GetCount());
    EXPECT_EQ(pCopy->FindGenericRUHList()->GetCount(), 1u);
}

TEST(GtmAttribute, ModelArchivesKeepOnlyTheTextRecords)
{
    ElementFamily writer;
    const auto attribute = FullAttribute(writer);
    const Bytes stored = kerneltest::StoredModelArchive(writer, attribute);
    ElementFamily reader;
    const auto loaded = kerneltest::LoadedModelArchive<GtmAttribute>(stored, reader);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(loaded->GetAttributeType(), 6u);
    EXPECT_EQ(loaded->GetTav2DataLength(), 4);
    // The loaded attribute gets as many slots as its data length, 4, and not the 6 that the writer
    // had reserved. The blocks are gone, but the length still counts their indices.
    EXPECT_EQ(loaded->GetTav2DataAllocationLength(), 4);
    EXPECT_EQ(loaded->GetTav2DataAt(0), "text zero");
    for (const int32_t i : {1, 3}) EXPECT_EQ(loaded->GetTav2DataBinaryAt(i), nullptr) << i;
    ASSERT_EQ(loaded->GetTav2PropertyCount(), 2u);
    EXPECT_EQ(StoredValue(*loaded, 0), "1 2 3");
    EXPECT_EQ(StoredValue(*loaded, 1), "a\nb");
    GtmPropertyValue value;
    ASSERT_TRUE(loaded->GetProperty("count", &value));
    EXPECT_EQ(value.GetInteger(), 3u);
}

TEST(GtmAttribute, AStreamLaidDownByHandLoads)
{
    ElementFamily family;
    std::ifstream in(std::string(VARNOX_FIXTURES) + "/elementarchive/tav2-attribute.bin", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a vector.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened gives an empty vector, so the test stops here and not with an
    // archive error further on.
    ASSERT_FALSE(bytes.empty());
    archivetest::MemoryFile file(bytes);
    kerneltest::SequentialMapper mapper;
    GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    GtmSmartPtr<GtmAttribute> loaded;
    ar.ReadObjectPtr(loaded);
    EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(loaded->GetAttributeType(), 25u);
    EXPECT_EQ(loaded->GetTav2DataLength(), 2);
    EXPECT_EQ(loaded->GetTav2DataAt(1), "1 2 3");
    // Index 0 lies within the data length of 2 but has no text in the stream. The length says how
    // many indices there are, not that each of them has a record.
    EXPECT_EQ(RuntimeErrorMessage([&] { loaded->GetTav2DataAt(0); }), "bFound");
    ASSERT_EQ(loaded->GetTav2PropertyCount(), 2u);
    GtuString value;
    loaded->GetTav2PropertyAt(0, true, nullptr, &value);
    // Two lines padded to 80 columns: 2 + 78 for the heading and 5 + 75 for the point.
    EXPECT_EQ(value.GetUTF8String(), "p0" + std::string(78, ' ') + "1 2 3" + std::string(75, ' '));
    EXPECT_EQ(StoredValue(*loaded, 1), "");
    // Its polyline follows a transform.
    loaded->OnPostTransformProperties(1e-12, kTranslation);
    EXPECT_EQ(StoredValue(*loaded, 0), "p0\n" + kP);
}

TEST(GtmAttribute, WithoutAPluginTheContentsFail)
{
    kerneltest::BasicFamilyDouble<kerneltest::ElementSession, kerneltest::NullPlugin> family;
    // The attribute can be created without a plug-in; it is the serialising of the contents that
    // demands one.
    family.plugins.m_pDefaultPlugin = nullptr;
    const auto attribute = GtxCreateObject<GtmAttribute>(family.get());
    EXPECT_EQ(
        RuntimeErrorMessage([&] { kerneltest::RawStored([&](GtmArchive& ar) { attribute->SerializeContents(ar); }); }),
        "pzPlugin != NULL");
    // An attribute made without a family fails one condition earlier, as the plug-in is found
    // through the family. The two messages together fix the order of the checks.
    GtmAttribute orphan;
    EXPECT_EQ(RuntimeErrorMessage(
                  [&] { kerneltest::RawStored([&](GtmArchive& ar) { orphan.GtmAttribute::SerializeContents(ar); }); }),
              "pzObjectFamily != NULL");
}

TEST(GtmAttribute, TruncatedStreamsRaiseTheArchiveException)
{
    ElementFamily family;
    const Bytes raw = kerneltest::RawStored([&](GtmArchive& ar) { FullAttribute(family)->SerializeContents(ar); });
    // The loop stops one byte short of the full stream, so each proper prefix has to fail. This
    // includes the cut just before the end mark, where the records are complete and only the
    // closing length is missing.
    for (size_t cut = 0; cut < raw.size(); ++cut) {
        SCOPED_TRACE("raw, cut at " + std::to_string(cut));
        // A load that fails may leave its target partly filled, so each cut gets a new one.
        const auto target = NewElement(family);
        EXPECT_THROW(kerneltest::RawLoaded(Bytes(raw.begin(), raw.begin() + static_cast<long>(cut)),
                                           [&](GtmArchive& ar) {
                                               target->SerializeContents(ar);
                                               return 0;
                                           }),
                     GtmArchiveException);
    }
    const Bytes model = kerneltest::StoredModelArchive(family, FullAttribute(family));
    for (size_t cut = 0; cut < model.size(); ++cut) {
        SCOPED_TRACE("model, cut at " + std::to_string(cut));
        ElementFamily reader;
        EXPECT_THROW(kerneltest::LoadedModelArchive<GtmAttribute>(
                         Bytes(model.begin(), model.begin() + static_cast<long>(cut)), reader),
                     GtmArchiveException);
        // The reader family is new for each cut, so its counts start fresh. As many objects
        // deleted as created means that a load broken off by the exception leaves no object
        // behind.
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
}

TEST(GtmAttribute, LyingCountsAreRefusedAndLargeLengthsCostNothing)
{
    ElementFamily family;
    const struct {
        const char* name;
        // The bytes after an empty element part. Among the refused rows, the second promises two
        // properties and holds one; the 8 bytes behind that one are just enough for the data
        // length and the end mark, so nothing is left for a second property. 0x80000000 is the
        // first length that a signed 32-bit number cannot hold.
        Bytes own;
        // False marks a stream that loads although its numbers look wrong. A length of 0x7FFFFFFF
        // is allowed as long as the end mark follows, and an index of 9 with a length of 3 is
        // taken as the end mark itself.
        bool refused;
    } rows[] = {
        {"a Tav2 property count beyond the stream",
         ByteWriter().u32(1).u32(0x7FFFFFFF).str("a").str("b").u32(0).u32(0).get(), true},
        {"a Tav2 property count one too many", ByteWriter().u32(1).u32(2).str("a").str("b").u32(0).u32(0).get(), true},
        {"a data length beyond 32-bit signed", ByteWriter().u32(1).u32(0).u32(0x80000000u).get(), true},
        {"a block record without its bytes", ByteWriter().u32(1).u32(0).u32(5).u32(2).text("short").get(), true},
        {"a data length with no record behind it", ByteWriter().u32(1).u32(0).u32(0x7FFFFFFF).u32(0x7FFFFFFF).get(),
         false},
        {"an index beyond the data length ends the records", ByteWriter().u32(1).u32(0).u32(3).u32(9).get(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The accepted rows go on using the target after the load, so it must carry nothing over
        // from the row before.
        const auto target = NewElement(family);
        const Bytes bytes = EmptyElementPart().bytes(row.own).get();
        const auto load = [&] {
            kerneltest::RawLoaded(bytes, [&](GtmArchive& ar) {
                target->SerializeContents(ar);
                return 0;
            });
        };
        if (row.refused) {
            EXPECT_THROW(load(), GtmArchiveException);
        } else {
            // For the row with 0x7FFFFFFF, a load or a resize that went through the indices one by
            // one would take over two thousand million steps, so this row guards the running time
            // as well as the result.
            EXPECT_NO_THROW(load());
            target->ResizeTav2Data(0); // visits only the records that exist
            EXPECT_EQ(target->GetTav2DataLength(), 0);
        }
    }
}

} // namespace
