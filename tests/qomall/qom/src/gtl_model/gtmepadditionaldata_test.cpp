// Additional-data channels: creation, element access and growth, tags, rearranging, equality,
// validity, the archive form (golden bytes, hostile lengths) and the out-of-core block.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepadditionaldata.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoreadditionaldata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include "fixtures/fakeoutofcorestorage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

using namespace gtl;
using Bytes = std::vector<uint8_t>;

namespace {

// Exercises a table of channels, whose slots hold a type code, an element size, flag bytes and
// data bytes, and the out-of-core block that moves such a table to storage and back. Write and
// Read pass a table through an in-memory archive, while LE builds byte forms by hand, so the
// archive is not checked only against itself. Reported failures are counted in g_nHookCalls
// through a global hook that HookScope installs; tests open the scope after their setup, so that
// setup calls do not count. The out-of-core tests run on a fake storage.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

// Counts failures for as long as it lives. The destructor sets the hook to null, not to its former
// value, so scopes must not be nested: an inner one would zero the count and leave the outer one
// without a hook.
class HookScope {
public:
    HookScope()
    {
        g_nHookCalls = 0;
        GtmEpFailureHook = &CountingHook;
    }
    ~HookScope() { GtmEpFailureHook = nullptr; }
};

// Little-endian byte writer of the full-width archive values (independent of the archive).
struct LE {
    Bytes b;
    // Shifts an unsigned copy, so a negative value gives its two's complement bytes, low byte
    // first: -8 becomes F8 followed by seven FF, whatever the byte order of the machine.
    LE& i64(int64_t v)
    {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
        return *this;
    }
    LE& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Appends the bytes without a count; where the archive form has one, the caller puts it in
    // front with i64.
    LE& raw(std::initializer_list<uint8_t> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
};

// Returns the archive form of a table. The file is measured and read after the archive is closed,
// which the NO_CLOSE mode allows.
Bytes Write(const GtmEpAdditionalData& data)
{
    GtuMemFile file(1024, nullptr);
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar << data;
    // The archive buffers its output, so it must be closed before the file's length is taken.
    ar.Close();
    Bytes bytes(file.OnGetLength());
    file.OnSeek(0, 0);
    if (!bytes.empty()) file.OnRead(bytes.data(), bytes.size());
    return bytes;
}

// Loads a table from raw bytes. An archive exception passes straight through to the caller, which
// the tests of broken and truncated bytes rely on.
void Read(const Bytes& bytes, GtmEpAdditionalData& data)
{
    GtuMemFile file(1024, nullptr);
    if (!bytes.empty()) file.OnWrite(bytes.data(), bytes.size());
    // Writing leaves the position at the end of the file; without the seek the archive would find
    // nothing to load.
    file.OnSeek(0, 0);
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar >> data;
    ar.Close();
}

// Copies the bytes because channel data is a byte array that need not be aligned for an int32_t.
// The pointer must be non-null and have four readable bytes.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(GtmEpAdditionalData, CreateData)
{
    struct Row {
        const char* name;
        // Prepares the table ahead of the HookScope, so that its own calls stay out of the failure
        // count.
        std::function<void(GtmEpAdditionalData&)> before;
        uint32_t id, type;
        int32_t size;
        bool ok;
        size_t slots;
    };
    // Leaves the count at 3, so in the row that adds a second slot the 9 of the tested call has to
    // replace it.
    const auto one = [](GtmEpAdditionalData& d) { d.CreateData(0, 1, 4, 3); };
    const Row rows[] = {
        {"id = slot count appends", nullptr, 0, 1, 4, true, 1},
        {"id past the slot count", nullptr, 1, 1, 4, false, 0},
        {"slot in use", one, 0, 1, 4, false, 1},
        {"second slot", one, 1, 6, 24, true, 2},
        {"typed size mismatch", nullptr, 0, 2, 4, false, 0},
        {"type past 8", nullptr, 0, 9, 0, false, 0},
        {"untyped takes any size", nullptr, 0, GTM_EP_UNTYPED_CHANNEL, 7, true, 1},
        {"untyped refuses a free-slot size", nullptr, 0, GTM_EP_UNTYPED_CHANNEL, -1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpAdditionalData d;
        if (row.before) row.before(d);
        HookScope hook;
        EXPECT_EQ(d.CreateData(row.id, row.type, row.size, 9), row.ok);
        // A refused call reports exactly one failure and, by the next check, adds no slot.
        EXPECT_EQ(g_nHookCalls, row.ok ? 0 : 1);
        EXPECT_EQ(d.GetSlotCount(), row.slots);
        if (row.ok) {
            EXPECT_EQ(d.GetElementCount(), 9u); // every success resets the table's count
        }
    }
}

// An unset element and a failed access both give a null pointer; only the hook count tells them
// apart.
TEST(GtmEpAdditionalData, NewChannelIsEmptyWithoutFailure)
{
    GtmEpAdditionalData d;
    ASSERT_TRUE(d.CreateData(0, 1, 4, 4));
    HookScope hook;
    EXPECT_EQ(d.GetDataPtr(2, 0), nullptr);
    EXPECT_EQ(d.GetDataTag(2, 0), -1);
    EXPECT_EQ(g_nHookCalls, 0);
    EXPECT_EQ(d.GetDataPtr(4, 0), nullptr); // index past the count: a failure
    EXPECT_EQ(g_nHookCalls, 1);
    uint32_t type = 0;
    int32_t size = 0;
    EXPECT_TRUE(d.GetDataType(0, &type));
    EXPECT_EQ(type, 1u);
    // A missing slot still writes the output, so the 1 left from the call before cannot be taken
    // for its type.
    EXPECT_FALSE(d.GetDataType(3, &type));
    EXPECT_EQ(type, GTM_EP_NO_CHANNEL_TYPE);
    EXPECT_TRUE(d.GetDataSize(0, &size));
    EXPECT_EQ(size, 4);
}

TEST(GtmEpAdditionalData, SetDataGrowsTheChannelNotTheCount)
{
    GtmEpAdditionalData d;
    ASSERT_TRUE(d.CreateData(0, 1, 4, 4));
    const int32_t v = 77, w = 5;
    // Index 10 lies past the count of 4: the flags grow to 10 + 1 = 11 entries and the data to 11
    // x 4 = 44 bytes, while the table's count stays 4.
    ASSERT_TRUE(d.SetData(10, 0, &v));
    EXPECT_EQ(d.GetChannel(0)->flags.size(), 11u);
    EXPECT_EQ(d.GetChannel(0)->data.size(), 44u);
    EXPECT_EQ(d.GetElementCount(), 4u);
    EXPECT_TRUE(d.IsValid());
    // Elements that came before the written one stay unset.
    EXPECT_EQ(d.GetDataPtr(0, 0), nullptr);
    ASSERT_TRUE(d.SetData(1, 0, &w));
    ASSERT_NE(d.GetDataPtr(1, 0), nullptr);
    EXPECT_EQ(I32(d.GetDataPtr(1, 0)), 5);
}

TEST(GtmEpAdditionalData, TagsSetDataAndClear)
{
    GtmEpAdditionalData d;
    ASSERT_TRUE(d.CreateData(0, 1, 4, 3));
    ASSERT_TRUE(d.SetDataTag(1, 0, 5));
    // The flag byte keeps the tag above a presence bit: 5 x 2 + 1 = 11.
    EXPECT_EQ(d.GetChannel(0)->flags[1], 11);
    EXPECT_EQ(d.GetDataTag(1, 0), 5);
    const int32_t v = 9;
    // Writing data must leave the upper seven bits alone; clearing, further down, drops the tag
    // together with the data.
    ASSERT_TRUE(d.SetData(1, 0, &v));
    EXPECT_EQ(d.GetDataTag(1, 0), 5);
    ASSERT_TRUE(d.ClearData(1, 0));
    EXPECT_EQ(d.GetDataTag(1, 0), -1);
    EXPECT_EQ(d.GetDataPtr(1, 0), nullptr);
    HookScope hook;
    EXPECT_FALSE(d.SetDataTag(1, 0, 128)); // a tag has seven bits
    EXPECT_FALSE(d.SetDataTag(1, 0, -1));
    EXPECT_EQ(g_nHookCalls, 2);
}

// A channel longer than the table's count is valid, but a shorter one is not: even element 1,
// which was set, is refused once the count has passed the channel's length.
TEST(GtmEpAdditionalData, ChannelShorterThanTheCountGivesNull)
{
    GtmEpAdditionalData d;
    ASSERT_TRUE(d.CreateData(0, 1, 4, 2));
    const int32_t v = 3;
    ASSERT_TRUE(d.SetData(1, 0, &v));
    ASSERT_TRUE(d.CreateData(1, 1, 4, 5)); // the table now counts 5; channel 0 holds 2
    EXPECT_EQ(d.GetDataPtr(1, 0), nullptr);
    EXPECT_FALSE(d.IsValid());
}

TEST(GtmEpAdditionalData, RearrangeMovesElementsAndUnsetsMissingOnes)
{
    GtmEpAdditionalData d;
    ASSERT_TRUE(d.CreateData(0, 1, 4, 3));
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t v = 100 + i;
        ASSERT_TRUE(d.SetData(static_cast<uint32_t>(i), 0, &v));
    }
    ASSERT_TRUE(d.CreateData(1, 0, 0, 3)); // an empty channel is skipped
    // The list names, for each new position, the old index to take, with -1 for none: 102 moves to
    // the front, the middle is unset, 100 goes last and 101 is dropped.
    ASSERT_TRUE(d.Rearrange({2, -1, 0}));
    EXPECT_EQ(d.GetElementCount(), 3u);
    EXPECT_EQ(I32(d.GetDataPtr(0, 0)), 102);
    EXPECT_EQ(d.GetDataPtr(1, 0), nullptr);
    EXPECT_EQ(I32(d.GetDataPtr(2, 0)), 100);
}

TEST(GtmEpAdditionalData, EqualityIgnoresTypeCodes)
{
    GtmEpAdditionalData a, b;
    ASSERT_TRUE(a.CreateData(0, 1, 4, 2));
    // Types 1 and 3 both take 4-byte elements, so the type code is the only difference between the
    // two tables here.
    ASSERT_TRUE(b.CreateData(0, 3, 4, 2));
    const int32_t v = 1;
    ASSERT_TRUE(a.SetData(0, 0, &v) && b.SetData(0, 0, &v));
    EXPECT_TRUE(a.IsEqual(b));
    const int32_t w = 2;
    ASSERT_TRUE(b.SetData(1, 0, &w));
    HookScope hook;
    // Element 1 is set in b alone. A mismatch is reported through the hook as well as returned as
    // false.
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_EQ(g_nHookCalls, 1);
    GtmEpAdditionalData c(a);
    EXPECT_TRUE(c.IsEqual(a));
}

TEST(GtmEpAdditionalData, GoldenArchiveForms)
{
    GtmEpAdditionalData empty;
    // An empty table is two 64-bit zeros, the element count and the slot count.
    EXPECT_EQ(Write(empty), Bytes(16, 0));

    GtmEpAdditionalData table;
    ASSERT_TRUE(table.CreateData(0, 1, 4, 2));
    const int32_t v = 0x04030201;
    ASSERT_TRUE(table.SetDataTag(0, 0, 3));
    ASSERT_TRUE(table.SetData(0, 0, &v));
    ASSERT_TRUE(table.CreateData(1, GTM_EP_UNTYPED_CHANNEL, 2, 2));
    ASSERT_TRUE(table.RemoveData(1)); // a free slot keeps its type code
    // After the element count and slot count, a slot gives its type code, element size, flag
    // count, flags, data length and data. Tag 3 with the presence bit is 3 x 2 + 1 = 7. The unset
    // second element has flag 0 but still takes four zero bytes, so the data length is 2 x 4 = 8.
    const Bytes expected = LE{}.i64(2)
                               .i64(2)
                               .u32(1)
                               .u32(4)
                               .i64(2)
                               .raw({7, 0})
                               .i64(8)
                               .raw({1, 2, 3, 4, 0, 0, 0, 0})
                               .u32(GTM_EP_UNTYPED_CHANNEL)
                               .u32(0xFFFFFFFF)
                               .i64(0)
                               .i64(0)
                               .b;
    EXPECT_EQ(Write(table), expected);
    GtmEpAdditionalData back;
    Read(expected, back);
    EXPECT_TRUE(back.IsEqual(table));
    EXPECT_FALSE(back.HasData(1));
    EXPECT_EQ(back.GetChannel(1)->iElementSize, -1);
    // Comparing bytes also proves that the free slot's type code came back, which IsEqual does not
    // look at.
    EXPECT_EQ(Write(back), expected);
}

// What CreateData makes is read back: each type with its own size, an untyped channel of any
// size, a free slot of any type code.
TEST(GtmEpAdditionalData, ChannelsOfTheirTypesSizeAreRead)
{
    struct Row {
        const char* name;
        uint32_t type;
        // Unsigned to match the byte writer; 0xFFFFFFFF reads back as -1, the size that marks a
        // free slot.
        uint32_t size;
    };
    const Row rows[] = {
        {"type 0 of size 0", 0, 0},
        {"type 3 of size 4", 3, 4},
        {"type 4 of size 8", 4, 8},
        {"type 7 of size 12", 7, 12},
        {"type 8 of size 24", 8, 24},
        {"untyped of size 5", GTM_EP_UNTYPED_CHANNEL, 5},
        {"free slot of type 9", 9, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpAdditionalData d;
        HookScope hook;
        // The table counts one element while the channel brings no flags and no data. Reading
        // accepts that, so type and size alone decide the outcome.
        EXPECT_NO_THROW(Read(LE{}.i64(1).i64(1).u32(row.type).u32(row.size).i64(0).i64(0).b, d));
        EXPECT_EQ(g_nHookCalls, 0);
        ASSERT_NE(d.GetChannel(0), nullptr);
        EXPECT_EQ(d.GetChannel(0)->iElementSize, static_cast<int32_t>(row.size));
    }
}

TEST(GtmEpAdditionalData, HostileArchiveFormsRaiseQuickly)
{
    struct Row {
        const char* name;
        Bytes bytes;
        // Separates a length that asks for more bytes than are left, an end of file, from a value
        // that is wrong in itself, a generic error.
        int32_t cause;
    };
    // The size 0xFFFFFFFB is -5 when read as signed, below the -1 of a free slot.
    const Row rows[] = {
        {"2^40 slots", LE{}.i64(1).i64(int64_t{1} << 40).b, GTM_ARCHIVE_END_OF_FILE},
        {"negative slot count", LE{}.i64(1).i64(-1).b, GTM_ARCHIVE_GENERIC},
        {"2^40 flag bytes", LE{}.i64(1).i64(1).u32(1).u32(4).i64(int64_t{1} << 40).b, GTM_ARCHIVE_END_OF_FILE},
        {"flag bytes past the end", LE{}.i64(1).i64(1).u32(1).u32(4).i64(5).raw({1, 1}).b, GTM_ARCHIVE_END_OF_FILE},
        {"2^40 data bytes", LE{}.i64(1).i64(1).u32(1).u32(4).i64(0).i64(int64_t{1} << 40).b, GTM_ARCHIVE_END_OF_FILE},
        {"negative data count", LE{}.i64(1).i64(1).u32(1).u32(4).i64(0).i64(-8).b, GTM_ARCHIVE_GENERIC},
        {"element size below -1", LE{}.i64(1).i64(1).u32(1).u32(0xFFFFFFFB).i64(0).i64(0).b, GTM_ARCHIVE_GENERIC},
        // A typed channel's elements have its type's size: a reader copies that many bytes.
        {"type 6 with 4-byte elements", LE{}.i64(1).i64(1).u32(6).u32(4).i64(1).raw({1}).i64(4).raw({1, 2, 3, 4}).b,
         GTM_ARCHIVE_GENERIC},
        {"type 1 with 8-byte elements", LE{}.i64(1).i64(1).u32(1).u32(8).i64(0).i64(0).b, GTM_ARCHIVE_GENERIC},
        {"type 0 with 4-byte elements", LE{}.i64(1).i64(1).u32(0).u32(4).i64(0).i64(0).b, GTM_ARCHIVE_GENERIC},
        {"present channel of type 9", LE{}.i64(1).i64(1).u32(9).u32(0).i64(0).i64(0).b, GTM_ARCHIVE_GENERIC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpAdditionalData d;
        const auto start = std::chrono::steady_clock::now();
        try {
            Read(row.bytes, d);
            ADD_FAILURE() << "no exception";
        } catch (const GtmArchiveException& e) {
            EXPECT_EQ(e.GetCause(), row.cause);
        }
        // Catches a reader that spends its time on a claimed length of 2^40 before it notices that
        // the bytes are missing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(GtmEpAdditionalData, EveryTruncationRaisesTheArchiveException)
{
    GtmEpAdditionalData table;
    ASSERT_TRUE(table.CreateData(0, 2, 8, 3));
    const int64_t v = -2;
    ASSERT_TRUE(table.SetData(2, 0, &v));
    const Bytes whole = Write(table);
    // Tries each proper prefix, from the empty file up to one byte short. The full form is 16
    // bytes of counts and a slot of 4 + 4 + 8 + 3 + 8 + 24 = 51, so 67 lengths are tried, with
    // cuts inside numbers as well as between them.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        GtmEpAdditionalData d;
        EXPECT_THROW(Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), d), GtmArchiveException);
    }
}

TEST(GtmEpAdditionalData, ProductThatWrapsIn32BitsIsInconsistent)
{
    // 4 flags x 2^30 bytes = 2^32, which is 0 in 32 bits: the empty data must not pass for it.
    const Bytes bytes
        = LE{}.i64(1).i64(1).u32(GTM_EP_UNTYPED_CHANNEL).u32(0x40000000).i64(4).raw({1, 1, 1, 1}).i64(0).b;
    GtmEpAdditionalData d;
    // Reading raises nothing, since an untyped channel may have any size; the mismatch between
    // flags and data shows up on access.
    Read(bytes, d);
    HookScope hook;
    EXPECT_EQ(d.GetDataPtr(0, 0), nullptr);
    // A single byte will do as the source only because SetData must refuse before it copies an
    // element of 2^30 bytes.
    const uint8_t source[1] = {0};
    EXPECT_FALSE(d.SetData(0, 0, source));
    EXPECT_EQ(d.GetDataTag(0, 0), -1);
    EXPECT_FALSE(d.IsValid());
    // Four refused calls, four failures: pointer, write, tag and validity check must each notice
    // the mismatch.
    EXPECT_EQ(g_nHookCalls, 4);
}

// The manager's state and the installed storage are global, so both are reset around a test to
// keep blocks and keys from reaching the next one.
class OutOfCoreAdditionalDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GtmEpOutOfCoreManager::ResetAll();
        fake_storage::Install();
    }
    void TearDown() override
    {
        fake_storage::Uninstall();
        GtmEpOutOfCoreManager::ResetAll();
    }
};

// The reserve is a plain share with no minimum: 100 + 5 = 105, and 0 stays 0.
TEST_F(OutOfCoreAdditionalDataTest, StorageCapacityReservesFivePercent)
{
    GtmEpOutOfCoreAdditionalData block(0);
    EXPECT_EQ(block.GetStorageCapacity(100), 105u);
    EXPECT_EQ(block.GetStorageCapacity(0), 0u);
    EXPECT_EQ(block.GetStorageCapacity(1000000), 1050000u);
}

TEST_F(OutOfCoreAdditionalDataTest, KeyZeroBlockStaysInMemory)
{
    GtmEpOutOfCoreAdditionalData block(0);
    ASSERT_TRUE(block.GetDataForModify()->CreateData(0, 1, 4, 1));
    // Unload reports success although nothing is freed or stored: a block with key 0 has nowhere
    // to go, and its contents must remain usable.
    EXPECT_TRUE(block.Unload());
    EXPECT_TRUE(block.HasContents());
    EXPECT_TRUE(block.GetData()->HasData(0));
    EXPECT_TRUE(fake_storage::Shared().blocks.empty());
}

TEST_F(OutOfCoreAdditionalDataTest, EvictedTableComesBackThroughItsArchiveForm)
{
    const GtuString dir("/fake", GtxGetDefaultStringCode());
    // Under this owner, loading one of the two blocks pushes the other out, which is how the test
    // sends a to storage without calling Unload.
    auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(1, false, "tables", 0, &dir);
    GtmEpOutOfCoreAdditionalData a(owner->GetKey()), b(owner->GetKey());
    // Points into the contents of a, so it must not be used once the access to b has evicted them.
    GtmEpAdditionalData* pA = a.GetDataForModify();
    ASSERT_NE(pA, nullptr);
    ASSERT_TRUE(pA->CreateData(0, 5, 12, 2));
    const float xyz[3] = {1.5f, -2.0f, 3.25f};
    ASSERT_TRUE(pA->SetData(1, 0, xyz));
    ASSERT_NE(b.GetData(), nullptr); // evicts a: written, then freed
    EXPECT_FALSE(a.HasContents());
    ASSERT_EQ(fake_storage::Shared().blocks.size(), 1u);
    // The stored block has the reserved capacity as its length, which is more than the archive
    // form inside it needs.
    EXPECT_EQ(fake_storage::Shared().blocks.begin()->second.size(), a.GetStorageCapacity(a.GetStoredSize()));
    const GtmEpAdditionalData* pBack = a.GetData();
    ASSERT_NE(pBack, nullptr);
    ASSERT_NE(pBack->GetDataPtr(1, 0), nullptr);
    EXPECT_EQ(std::memcmp(pBack->GetDataPtr(1, 0), xyz, 12), 0);
    EXPECT_FALSE(b.HasContents());
    // b was never written: after its contents were freed it reads back as an empty table.
    EXPECT_EQ(b.GetStoredSize(), 0u);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(b.GetData()->GetSlotCount(), 0u);
}

TEST_F(OutOfCoreAdditionalDataTest, UnreadableStoredTableIsNotHandedOutForChange)
{
    const GtuString dir("/fake", GtxGetDefaultStringCode());
    auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(1, false, "tables", 0, &dir);
    GtmEpOutOfCoreAdditionalData a(owner->GetKey()), b(owner->GetKey());
    ASSERT_TRUE(a.GetDataForModify()->CreateData(0, 1, 4, 1));
    ASSERT_NE(b.GetData(), nullptr); // a goes to storage
    const Bytes stored = fake_storage::Shared().blocks.begin()->second;
    // Makes the next read fail and lets the following one succeed, which the second access below
    // depends on.
    fake_storage::Shared().failReads = 1;
    HookScope hook;
    // Null matters here: a caller given an empty table instead could change it, and a later
    // eviction would write it over the stored one.
    EXPECT_EQ(a.GetDataForModify(), nullptr);
    EXPECT_GT(g_nHookCalls, 0);
    EXPECT_EQ(fake_storage::Shared().blocks.begin()->second, stored);
    GtmEpAdditionalData* pAgain = a.GetDataForModify(); // read again on the next access
    ASSERT_NE(pAgain, nullptr);
    EXPECT_TRUE(pAgain->HasData(0));
}

TEST_F(OutOfCoreAdditionalDataTest, FailedReadThenEvictionKeepsTheStoredTable)
{
    const GtuString dir("/fake", GtxGetDefaultStringCode());
    auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(1, false, "tables", 0, &dir);
    GtmEpOutOfCoreAdditionalData a(owner->GetKey()), b(owner->GetKey());
    ASSERT_TRUE(a.GetDataForModify()->CreateData(0, 1, 4, 1));
    const int32_t value = 77;
    ASSERT_TRUE(a.GetDataForModify()->SetData(0, 0, &value));
    ASSERT_NE(b.GetData(), nullptr); // a goes to storage
    // A copy, not a reference, because the entry in the fake storage is what a wrong eviction
    // would overwrite.
    const Bytes stored = fake_storage::Shared().blocks.begin()->second;
    const uint64_t nStoredSize = a.GetStoredSize();
    fake_storage::Shared().failReads = 1;
    HookScope hook;
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_FALSE(a.HasContents()); // no empty table stands in for the unread one
    ASSERT_NE(b.GetData(), nullptr); // evicts a again: nothing of it is in memory to write
    // Size and bytes must both be untouched; an empty table written during the eviction would have
    // changed them.
    EXPECT_EQ(a.GetStoredSize(), nStoredSize);
    ASSERT_EQ(fake_storage::Shared().blocks.size(), 1u);
    EXPECT_EQ(fake_storage::Shared().blocks.begin()->second, stored);
    const GtmEpAdditionalData* pBack = a.GetData();
    ASSERT_NE(pBack, nullptr);
    ASSERT_NE(pBack->GetDataPtr(0, 0), nullptr);
    EXPECT_EQ(I32(static_cast<const uint8_t*>(pBack->GetDataPtr(0, 0))), 77);
}

TEST_F(OutOfCoreAdditionalDataTest, CopyIntoAKeyZeroBlock)
{
    GtmEpOutOfCoreAdditionalData source(0), target(0), keyed(0);
    ASSERT_TRUE(source.GetDataForModify()->CreateData(0, 2, 8, 1));
    ASSERT_TRUE(source.CopyTo(target));
    EXPECT_TRUE(target.GetData()->IsEqual(*source.GetData()));
    // A copy counts as a change of the target, just as an edit through GetDataForModify would.
    EXPECT_TRUE(target.IsDirty());
    auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    GtmEpOutOfCoreAdditionalData other(owner->GetKey());
    HookScope hook;
    // This target takes its key from an owner, unlike the source with key 0, so the copy is
    // refused and reported once.
    EXPECT_FALSE(source.CopyTo(other));
    EXPECT_EQ(g_nHookCalls, 1);
}

} // namespace
