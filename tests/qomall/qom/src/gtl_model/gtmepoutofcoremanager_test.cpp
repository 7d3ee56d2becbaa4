// Out-of-core keys, managers and blocks over an in-memory storage: key allocation, disabled
// limits, least-recently-used eviction, the rewrite rule, discarding, storage names and failures.
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"

#include "fixtures/fakeoutofcorestorage.h"
#include "fixtures/storagename.h"

#include <gtest/gtest.h>

#include <string>

using namespace gtl;

namespace {

// Counts failure hook calls. SetUp zeroes it, and tests that need an exact count zero it again
// just before the calls they measure.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

// A block whose contents are a text.
class TextBlock : public GtmEpOutOfCoreData {
public:
    // The initial text does not mark the block dirty. If it is unloaded before Change is called,
    // the text is freed without being written.
    explicit TextBlock(uint32_t nKey, std::string text = "") : GtmEpOutOfCoreData(nKey), m_text(std::move(text)) { }
    bool OnReadFromStorage() override
    {
        // Counts calls, not storage reads: a block with nothing stored still adds one here before
        // the early return below.
        ++reads;
        if (GetStorageId() == 0) return true; // never written: the contents are what they are
        // The bytes go into a local string first, so m_text is replaced only after the read has
        // succeeded and the bytes were accepted. On either failure it keeps what it held, which is
        // empty after OnFreeContents.
        std::string text(GetStoredSize(), '\0');
        if (!ReadFromStorage(text.data(), text.size())) return false;
        // This differs from the failed read above because the bytes did arrive. The tests expect a
        // failed read to be tried again on the next Load, but a refusal to stick until the block
        // is written anew.
        if (text == "refused") return GtxEpFail(); // stored bytes this block cannot take
        m_text = text;
        return true;
    }
    bool OnWriteToStorage() override
    {
        // Counted before the write, so attempts that the storage refuses are included.
        ++writes;
        return WriteToStorage(m_text.data(), m_text.size());
    }
    bool OnFreeContents() override
    {
        // After this the stored copy is the only one, so a dirty block has to be written before
        // its contents are freed.
        ++frees;
        m_text.clear();
        return true;
    }
    void Change(const std::string& text)
    {
        m_text = text;
        // Without the dirty mark an eviction would free the new text and never store it. Callers
        // load the block first, since a later read would replace the text set here.
        SetDirty();
    }
    const std::string& Text() const { return m_text; }
    // Public so that tests can compare the counts and restart them midway.
    int reads = 0, writes = 0, frees = 0;

private:
    std::string m_text;
};

class OutOfCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The managers are static state shared by all tests in the process. Resetting them lets
        // each test count on keys starting at 1, an empty work directory and a clear failure flag.
        GtmEpOutOfCoreManager::ResetAll();
        fake_storage::Install();
        g_nHookCalls = 0;
        // Hooked up last, after the counter is zeroed, so nothing done during set-up is counted.
        GtmEpFailureHook = &CountingHook;
    }
    void TearDown() override
    {
        // The blocks and key owners are locals of the test body, so they are already destroyed
        // when this runs and ResetAll finds none of them in use.
        GtmEpFailureHook = nullptr;
        fake_storage::Uninstall();
        GtmEpOutOfCoreManager::ResetAll();
    }
    // An enabled key whose storage is the fake one.
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> EnabledKey(int32_t iLimit)
    {
        // Passing a directory makes the key independent of the work directory, which is empty
        // after a reset.
        const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
        auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(static_cast<uint32_t>(iLimit), false, "blocks", 0, &dir);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns the owner. A failure here is recorded and the test
        // goes on.
        EXPECT_NE(GtmEpOutOfCoreManager::Find(owner->GetKey()), nullptr);
        return owner;
    }
};

TEST_F(OutOfCoreTest, DisabledLimitsNeverMakeAStorage)
{
    struct Row {
        const char* name;
        uint32_t limit;
    };
    // The limit is passed unsigned but read as a signed 32-bit number: 0xFFFFFFFF is -1 and
    // 0x80000000 is -2147483648. Zero and every negative value mean disabled.
    const Row rows[] = {{"minus one", static_cast<uint32_t>(-1)},
                        {"zero", 0},
                        {"0xFFFFFFFF is -1, not 4294967295", 0xFFFFFFFFu},
                        {"most negative", 0x80000000u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtmEpOutOfCoreManager::SetWorkDirectory(""); // an enabled manager would fail here and set the flag
        // Keeping files with no directory given selects the work directory, which was just
        // emptied, so an attempt to make a storage could not go unnoticed.
        auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(row.limit, true, nullptr, 0, nullptr);
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(owner->GetKey());
        ASSERT_NE(pManager, nullptr);
        EXPECT_FALSE(pManager->IsEnabled());
        EXPECT_LE(GtmEpOutOfCoreManager::GetKeyLimit(owner->GetKey()), 0);
        TextBlock block(owner->GetKey(), "abc");
        // Load and Unload succeed without a storage: with a disabled manager the block simply
        // stays in memory, and its state remains 0.
        EXPECT_TRUE(block.Load());
        EXPECT_TRUE(block.Unload());
        EXPECT_EQ(block.GetState(), 0);
        // Zeroed in each row so that the count of 1 belongs to the single write below, which must
        // fail because there is no storage to take it.
        g_nHookCalls = 0;
        EXPECT_FALSE(block.WriteToStorage("x", 1));
        EXPECT_EQ(g_nHookCalls, 1);
        EXPECT_TRUE(fake_storage::Shared().createdNames.empty());
        EXPECT_FALSE(GtmEpOutOfCoreManager::IsFailureFlagSet());
    }
}

TEST_F(OutOfCoreTest, KeysStartAtOneAndReleasedKeysAreReusedSmallestFirst)
{
    auto a = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    auto b = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    auto c = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    EXPECT_EQ(a->GetKey(), 1u);
    EXPECT_EQ(b->GetKey(), 2u);
    EXPECT_EQ(c->GetKey(), 3u);
    // Key 0 is not given to any owner. It reports limit -1 and has no manager as long as no block
    // uses it.
    EXPECT_EQ(GtmEpOutOfCoreManager::GetKeyLimit(0), -1);
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(0), nullptr);
    // Key 3 is released before key 1, so handing keys out in order of release would give 3 first.
    // The expected answer is 1, the smallest free key.
    c.reset();
    a.reset();
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(1), nullptr);
    EXPECT_EQ(GtmEpOutOfCoreManager::GetKeyLimit(1), -1);
    EXPECT_EQ(GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr)->GetKey(), 1u);
    // The temporary owner above released key 1 again.
    auto d = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    // Key 2 is still held by b and key 1 by d, so the smallest free key is 3.
    auto e = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    EXPECT_EQ(d->GetKey(), 1u);
    EXPECT_EQ(e->GetKey(), 3u);
}

TEST_F(OutOfCoreTest, KeyZeroIsAlwaysDisabledAndBlocksKeepTheManagerAlive)
{
    {
        // Constructing the block is enough to bring the manager of key 0 into being; no owner is
        // involved.
        TextBlock block(0, "kept");
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(0);
        ASSERT_NE(pManager, nullptr);
        EXPECT_FALSE(pManager->IsEnabled());
        // The one reference is the block's own. When the block goes out of scope the count drops
        // to zero and the manager goes with it, as the Find after the scope checks.
        EXPECT_EQ(pManager->GetReferenceCount(), 1u);
        EXPECT_TRUE(block.Load());
        EXPECT_EQ(block.Text(), "kept");
    }
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(0), nullptr);
    EXPECT_TRUE(fake_storage::Shared().createdNames.empty());
}

TEST_F(OutOfCoreTest, LimitOneEvictsTheOldestAfterWritingItWhenDirty)
{
    auto owner = EnabledKey(1);
    TextBlock a(owner->GetKey(), "alpha"), b(owner->GetKey(), "beta");
    GtmEpOutOfCoreManager* pManager = a.GetManager();
    ASSERT_TRUE(a.Load());
    // Makes a dirty, so loading b under limit 1 has to write a and then free it. Without this
    // change a would be freed unwritten, as b is later.
    a.Change("alpha changed");
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(a.writes, 1);
    EXPECT_EQ(a.frees, 1);
    EXPECT_FALSE(a.IsResident());
    // The text is really gone from memory, so finding it again after the next Load proves that it
    // came back from the storage.
    EXPECT_TRUE(a.Text().empty());
    EXPECT_EQ(pManager->GetResidentCount(), 1);
    EXPECT_EQ(pManager->GetOldest(), &b);
    // Loading a pushes out b in turn. Because b is clean it is freed with no write, and its
    // initial "beta" is not kept anywhere.
    ASSERT_TRUE(a.Load());
    EXPECT_EQ(a.Text(), "alpha changed");
    EXPECT_FALSE(a.IsDirty()); // cleared by the read back
    EXPECT_FALSE(b.IsResident());
    EXPECT_EQ(b.writes, 0); // b was never changed
    EXPECT_EQ(b.frees, 1);
    EXPECT_EQ(pManager->GetNewest(), &a);
    // Eviction is normal operation and must not reach the failure hook.
    EXPECT_EQ(g_nHookCalls, 0);
}

TEST_F(OutOfCoreTest, LoadingAResidentBlockMovesItToTheNewestEnd)
{
    auto owner = EnabledKey(3);
    TextBlock a(owner->GetKey()), b(owner->GetKey()), c(owner->GetKey());
    GtmEpOutOfCoreManager* pManager = a.GetManager();
    // The && operators run the loads from left to right, so the order from oldest to newest is a,
    // b, c.
    ASSERT_TRUE(a.Load() && b.Load() && c.Load());
    EXPECT_EQ(pManager->GetOldest(), &a);
    ASSERT_TRUE(c.Load()); // the newest again: nothing changes
    EXPECT_EQ(pManager->GetNewest(), &c);
    EXPECT_EQ(pManager->GetOldest(), &a);
    // Moves a from the oldest end to the newest, turning a, b, c into b, c, a. The links are then
    // checked one by one, ending in null after a.
    ASSERT_TRUE(a.Load());
    EXPECT_EQ(pManager->GetNewest(), &a);
    EXPECT_EQ(pManager->GetOldest(), &b);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &a);
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(pManager->GetResidentCount(), 3);
    EXPECT_EQ(a.reads + b.reads + c.reads, 3); // each read once, when it first became resident
}

TEST_F(OutOfCoreTest, RewriteKeepsItsStorageIdOnlyWhenSizeFitsCapacityWithinTwice)
{
    struct Row {
        const char* name;
        size_t first;
        size_t second;
        bool kept;
    };
    // The id is kept when the new size is at most the capacity and twice the new size is at least
    // the capacity. For capacity 101, size 50 gives 100 and is replaced, while 51 gives 102 and is
    // kept. For 100, size 49 gives 98 and is replaced.
    const Row rows[] = {
        {"same size", 100, 100, true},
        {"half", 100, 50, true},
        {"just under half", 100, 49, false},
        {"one longer", 100, 101, false},
        {"odd capacity, half rounded down", 101, 50, false},
        {"odd capacity, half rounded up", 101, 51, true},
        {"empty to empty", 0, 0, true},
    };
    auto owner = EnabledKey(10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new block for each row starts with no storage id, so the first write sets the capacity
        // that the second is measured against.
        TextBlock block(owner->GetKey());
        const std::string first(row.first, 'a'), second(row.second, 'b');
        // Writes directly, without Load, so the block never joins the resident list and eviction
        // plays no part.
        ASSERT_TRUE(block.WriteToStorage(first.data(), first.size()));
        const uint64_t nFirstId = block.GetStorageId();
        EXPECT_EQ(block.GetStoredCapacity(), row.first);
        ASSERT_TRUE(block.WriteToStorage(second.data(), second.size()));
        EXPECT_EQ(block.GetStorageId() == nFirstId, row.kept);
        EXPECT_EQ(block.GetStoredSize(), row.second);
        EXPECT_EQ(fake_storage::Shared().blocks.count(nFirstId), row.kept ? 1u : 0u); // a replaced block is removed
        EXPECT_EQ(fake_storage::Shared().blocks.count(block.GetStorageId()), 1u);
    }
}

TEST_F(OutOfCoreTest, FailedAddOfARewriteKeepsTheOldBlock)
{
    auto owner = EnabledKey(10);
    TextBlock block(owner->GetKey());
    ASSERT_TRUE(block.WriteToStorage("old", 3));
    const uint64_t nOld = block.GetStorageId();
    // Set after the first write, so the failure hits the rewrite. Its 50 bytes do not fit the
    // capacity of 3, which forces a new stored block to be added.
    fake_storage::Shared().failAdds = 1;
    const std::string longer(50, 'n');
    EXPECT_FALSE(block.WriteToStorage(longer.data(), longer.size()));
    EXPECT_GT(g_nHookCalls, 0);
    // The old block may be given up only once the new one has been added. Id, size and bytes must
    // all still describe "old".
    EXPECT_EQ(block.GetStorageId(), nOld);
    EXPECT_EQ(block.GetStoredSize(), 3u);
    char text[3] = {};
    ASSERT_TRUE(block.ReadFromStorage(text, 3));
    EXPECT_EQ(std::string(text, 3), "old");
}

TEST_F(OutOfCoreTest, ResidentBlockWhoseReadFailedIsReadAgainNotHandedOutEmpty)
{
    auto owner = EnabledKey(2);
    TextBlock block(owner->GetKey(), "stored text");
    ASSERT_TRUE(block.Load());
    // The text is the same, but the call marks the block dirty. Otherwise Unload would store
    // nothing and there would be no read to fail later.
    block.Change("stored text");
    ASSERT_TRUE(block.Unload());
    ASSERT_NE(block.GetStorageId(), 0u);
    fake_storage::Shared().failReads = 1;
    EXPECT_FALSE(block.Load());
    // Resident and loaded are separate states. The block joined the list but its contents never
    // arrived, so a Load that looked only at residency would return true with an empty text.
    EXPECT_TRUE(block.IsResident());
    EXPECT_FALSE(block.IsLoaded());
    EXPECT_TRUE(block.Text().empty());
    ASSERT_TRUE(block.Load()); // resident but not loaded: read again
    EXPECT_TRUE(block.IsLoaded());
    EXPECT_EQ(block.Text(), "stored text");
}

// Stored bytes that were read and refused are not read again on every access: each later Load
// fails at once (hook, false) until the block is stored anew.
TEST_F(OutOfCoreTest, BlockWhoseStoredBytesWereRefusedIsNotReadAgainUntilStoredAnew)
{
    auto owner = EnabledKey(2);
    TextBlock block(owner->GetKey(), "refused");
    // Nothing is stored yet, so OnReadFromStorage returns before it looks at the text, and this
    // first Load succeeds.
    ASSERT_TRUE(block.Load());
    block.Change("refused");
    ASSERT_TRUE(block.Unload());
    // The first Load already counted one call, so the count is restarted to show that the stored
    // bytes are fetched exactly once.
    block.reads = 0;
    EXPECT_FALSE(block.Load());
    EXPECT_EQ(block.reads, 1);
    g_nHookCalls = 0;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(block.Load());
    EXPECT_EQ(block.reads, 1) << "not read again";
    // Each of the three loads reports its own failure, even though none of them goes back to the
    // storage.
    EXPECT_EQ(g_nHookCalls, 3);
    EXPECT_FALSE(block.IsLoaded());
    // The new bytes go straight to the storage and m_text is not touched, so "fine" can only
    // appear through the Load that follows. That is the second read, after the refused one.
    ASSERT_TRUE(block.WriteToStorage("fine", 4)); // stored anew: worth reading
    ASSERT_TRUE(block.Load());
    EXPECT_EQ(block.reads, 2);
    EXPECT_EQ(block.Text(), "fine");
}

// The manager's list walked from the oldest end, checked against its count and the blocks' bits.
void ExpectListAgrees(GtmEpOutOfCoreManager& manager, const std::vector<TextBlock*>& blocks)
{
    int nLinked = 0;
    // The bound keeps a list that loops back on itself from hanging the test. The walk then stops
    // at 101, which does not match the resident count.
    for (GtmEpOutOfCoreData* p = manager.GetOldest(); p != nullptr && nLinked <= 100; p = p->GetNext()) ++nLinked;
    int nResident = 0;
    // The caller has to pass every block of this manager that may be resident; one left out would
    // make the counts differ.
    for (const TextBlock* p : blocks) nResident += p->IsResident() ? 1 : 0;
    EXPECT_EQ(manager.GetResidentCount(), nLinked);
    EXPECT_EQ(manager.GetResidentCount(), nResident);
}

TEST_F(OutOfCoreTest, FailedEvictionWriteThenReloadKeepsTheResidentBitsAndTheList)
{
    auto owner = EnabledKey(1);
    GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(owner->GetKey());
    {
        TextBlock a(owner->GetKey(), "alpha"), b(owner->GetKey(), "beta");
        ASSERT_TRUE(a.Load());
        a.Change("alpha changed");
        // One failing add is enough: a has never been stored, so evicting it needs a new stored
        // block.
        fake_storage::Shared().failAdds = 1; // the device is full once
        // Load of b still succeeds although its victim could not be written. Both blocks are then
        // resident, one more than the limit, because freeing a would lose its change.
        ASSERT_TRUE(b.Load()); // a cannot be written: it stays resident
        EXPECT_TRUE(a.IsResident());
        ExpectListAgrees(*pManager, {&a, &b});
        ASSERT_TRUE(a.Load());
        EXPECT_TRUE(a.IsResident());
        EXPECT_EQ(a.Text(), "alpha changed");
        EXPECT_EQ(pManager->GetNewest(), &a);
        ExpectListAgrees(*pManager, {&a, &b});
    }
    // The owner is declared outside the scope, so the manager outlives both blocks and can be
    // checked after their destructors have unlinked them.
    EXPECT_EQ(pManager->GetResidentCount(), 0);
    EXPECT_EQ(pManager->GetOldest(), nullptr);
    EXPECT_EQ(pManager->GetNewest(), nullptr);
}

// Three blocks under limit 1 or 2, changed and loaded in turn while the storage refuses the n-th
// write (once, or from then on): the list always agrees with the resident bits, no change is lost,
// and destroying the blocks empties the list.
TEST_F(OutOfCoreTest, EveryFailingWriteKeepsTheListAndTheContents)
{
    for (int32_t iLimit : {1, 2}) {
        for (bool bKeepFailing : {false, true}) {
            // Moves the failure through the sequence, so that it strikes a different write on each
            // pass.
            for (int n = 1; n <= 12; ++n) {
                SCOPED_TRACE("limit " + std::to_string(iLimit) + (bKeepFailing ? " full from write " : " write ")
                             + std::to_string(n));
                // SetUp runs once for the whole test, so each combination installs its own fake
                // storage before choosing where it fails.
                fake_storage::Install();
                fake_storage::Shared().writeFailures.failAt = n;
                fake_storage::Shared().writeFailures.keepFailing = bKeepFailing;
                auto owner = EnabledKey(iLimit);
                GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(owner->GetKey());
                {
                    TextBlock a(owner->GetKey()), b(owner->GetKey()), c(owner->GetKey());
                    std::vector<TextBlock*> blocks = {&a, &b, &c};
                    // The expected texts start empty, like the blocks, so the first comparison
                    // holds before anything was changed.
                    std::vector<std::string> expected(3);
                    for (int step = 0; step < 12; ++step) {
                        // Visits the blocks in the order 0, 2, 1, 0, 2, 1 and so on, four times
                        // each. With limit 2 the next block is always the least recently used one,
                        // so when evictions succeed it is no longer resident and has to be read
                        // back.
                        const size_t i = static_cast<size_t>((step * 2) % 3);
                        TextBlock& block = *blocks[i];
                        if (!block.Load()) continue; // a failed read is retried later, never lost
                        EXPECT_EQ(block.Text(), expected[i]);
                        // The text grows with the step: "text 0" has 6 characters and "text 3xxx"
                        // has 9. Each new text of a block is longer than its last, so a rewrite
                        // does not fit the old capacity and also takes the path that adds a new
                        // stored block.
                        expected[i] = "text " + std::to_string(step) + std::string(static_cast<size_t>(step), 'x');
                        block.Change(expected[i]);
                        ExpectListAgrees(*pManager, blocks);
                    }
                    // Turns the failures off. Blocks that could not be written earlier must now
                    // still hold, or be able to read back, their latest text.
                    fake_storage::Shared().writeFailures.failAt = 0;
                    for (size_t i = 0; i < 3; ++i) {
                        ASSERT_TRUE(blocks[i]->Load());
                        EXPECT_EQ(blocks[i]->Text(), expected[i]);
                        ExpectListAgrees(*pManager, blocks);
                    }
                }
                EXPECT_EQ(pManager->GetResidentCount(), 0);
                EXPECT_EQ(pManager->GetOldest(), nullptr);
                EXPECT_EQ(pManager->GetNewest(), nullptr);
            }
        }
    }
}

TEST_F(OutOfCoreTest, StorageExceptionsBecomeFailuresAtTheManager)
{
    auto owner = EnabledKey(2);
    TextBlock block(owner->GetKey(), "text");
    // Gives the block a storage id; without one, Load would succeed without touching the storage
    // and nothing would throw.
    ASSERT_TRUE(block.WriteToStorage("text", 4));
    fake_storage::Shared().throwOnRead = true;
    char buffer[4];
    // Starts as true so that the false checked below has to come from the call itself. An
    // exception would leave it unchanged.
    bool bResult = true;
    EXPECT_NO_THROW(bResult = block.ReadFromStorage(buffer, 4));
    EXPECT_FALSE(bResult);
    // Load reaches the same throwing read through OnReadFromStorage, so this covers the path
    // through the block as well as the direct one.
    EXPECT_NO_THROW(bResult = block.Load());
    EXPECT_FALSE(bResult);
    EXPECT_GT(g_nHookCalls, 0);
    fake_storage::Shared().throwOnRead = false;
}

TEST_F(OutOfCoreTest, DiscardingSkipsTheRemovalOfEachBlock)
{
    auto owner = EnabledKey(4);
    {
        TextBlock a(owner->GetKey()), b(owner->GetKey());
        ASSERT_TRUE(a.WriteToStorage("a", 1) && b.WriteToStorage("b", 1));
        // Leaves a resident and b only stored, so both kinds are destroyed while discarding.
        ASSERT_TRUE(a.Load());
        // Has to be set while the blocks still exist, because their destructors are what would
        // otherwise remove the stored data.
        GtmEpOutOfCoreManager::SetDiscarding(owner->GetKey());
    }
    EXPECT_EQ(fake_storage::Shared().removes, 0);
    // Discarding skips only the removal from storage. The resident block must still leave the
    // list, or the manager would point at a destroyed object.
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(owner->GetKey())->GetResidentCount(), 0);
    {
        auto other = EnabledKey(4);
        TextBlock c(other->GetKey());
        ASSERT_TRUE(c.WriteToStorage("c", 1));
    }
    EXPECT_EQ(fake_storage::Shared().removes, 1); // a manager that is not discarding removes its blocks
}

// The name check the tests below rely on.
TEST(OutOfCoreStorageName, ShapeOfUnnamedStorageNames)
{
    struct Row {
        const char* name;
        bool fits;
    };
    // A fitting name is GTMEP followed by three numbers and one final digit, joined by
    // underscores. The first and third numbers may be negative but the second may not. The final
    // part is a single digit, so 0 to 9 fit and 10 does not.
    const Row rows[] = {
        {"GTMEP12_3_45_0", true},   {"GTMEP-12_3_-45_9", true}, {"GTMEP12_3_45_10", false},
        {"GTMEP12_-3_45_0", false}, {"GTMEP12_3_0", false},     {"XGTMEP12_3_45_0", false},
        {"GTMEP_3_45_0", false},    {"GTMEP12_3_45_", false},   {"GTMEP12_3_45_0x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::SplitStorageName(row.name).has_value(), row.fits);
    }
    // The base leaves out both the prefix and the final attempt digit, here 7, so names from one
    // series of attempts share the same base.
    EXPECT_EQ(kerneltest::SplitStorageName("GTMEP-12_3_-45_7")->base, "-12_3_-45");
}

TEST_F(OutOfCoreTest, UnnamedStorageTriesTenNamesThenStopsOnlyNewStorages)
{
    // Created before any failure, to show later that managers which already exist are not affected
    // by it.
    auto disabled = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    fake_storage::Shared().failCreations = 10;
    const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
    auto failed = GtmEpOutOfCoreManager::CreateKeyOwner(5, false, nullptr, 0, &dir);
    // A reference, not a copy, so the size check near the end also sees names added by the later
    // key.
    const auto& names = fake_storage::Shared().createdNames;
    ASSERT_EQ(names.size(), 10u);
    std::string base;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::optional<kerneltest::StorageNameParts> parts = kerneltest::SplitStorageName(names[i]);
        ASSERT_TRUE(parts);
        if (i == 0) base = parts->base;
        EXPECT_EQ(parts->base, base);
        // The attempts run in order from 0 to 9 while the base stays the same, so the digit is the
        // only difference between the ten names.
        EXPECT_EQ(parts->attempt, static_cast<int>(i));
    }
    // The owner still holds a valid key, but no manager stands behind it. Callers have to expect
    // null from Find here.
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(failed->GetKey()), nullptr);
    EXPECT_TRUE(GtmEpOutOfCoreManager::IsFailureFlagSet());
    // An existing manager stays reachable; new storages are not made any more.
    EXPECT_NE(GtmEpOutOfCoreManager::FindOrCreate(disabled->GetKey()), nullptr);
    auto later = GtmEpOutOfCoreManager::CreateKeyOwner(5, false, "named", 0, &dir);
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(later->GetKey()), nullptr);
    // Still ten: the failure flag stops the creation before the storage is even asked, although
    // this key has a name and a directory.
    EXPECT_EQ(names.size(), 10u);
    TextBlock orphan(later->GetKey(), "in memory");
    EXPECT_TRUE(orphan.Load()); // no manager: stays in memory
    EXPECT_EQ(orphan.Text(), "in memory");
}

TEST_F(OutOfCoreTest, StorageDirectoryChoiceAndEmptyDirectory)
{
    struct Row {
        const char* name;
        const char* work;
        bool keepFiles;
        const char* given;
        const char* expected;
    };
    // A null expected directory means that creation must fail. A given directory takes precedence
    // over both others, whatever the value of keepFiles.
    const Row rows[] = {
        {"given directory wins", "/work/dir", true, "/given", "/given"},
        {"keep files: the work directory", "/work/dir", true, nullptr, "/work/dir"},
        {"temporary: the temporary-storage directory, else the system's", "/work/dir", false, nullptr, "(temporary)"},
        {"keep files with an empty work directory", "", true, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own reset, since the failure flag and the recorded directories would
        // otherwise carry over from one row to the next.
        GtmEpOutOfCoreManager::ResetAll();
        fake_storage::Install();
        GtmEpOutOfCoreManager::SetWorkDirectory(row.work);
        const GtuString given(row.given != nullptr ? row.given : "", GtxGetDefaultStringCode());
        auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(3, row.keepFiles, "store", 0, row.given ? &given : nullptr);
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(owner->GetKey());
        if (row.expected == nullptr) {
            EXPECT_EQ(pManager, nullptr);
            // The empty directory is noticed before any storage is requested, yet the failure flag
            // is set all the same.
            EXPECT_TRUE(fake_storage::Shared().createdNames.empty());
            EXPECT_TRUE(GtmEpOutOfCoreManager::IsFailureFlagSet());
        } else {
            ASSERT_NE(pManager, nullptr);
            ASSERT_EQ(fake_storage::Shared().createdDirectories.size(), 1u);
            // The temporary directory depends on the system, so the row holds only a marker and
            // the real path is taken from the manager.
            const std::string expected = std::string(row.expected) == "(temporary)"
                ? GtmEpOutOfCoreManager::GetTemporaryStorageDirectory()
                : row.expected;
            EXPECT_EQ(fake_storage::Shared().createdDirectories[0], expected);
            EXPECT_EQ(pManager->GetStorageName(), "store");
        }
    }
}

TEST_F(OutOfCoreTest, StorageThatThrowsOnCreationIsAFailedAttempt)
{
    fake_storage::Shared().throwOnCreate = true;
    const GtuString dir("/fake/dir", GtxGetDefaultStringCode());
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> owner;
    EXPECT_NO_THROW(owner = GtmEpOutOfCoreManager::CreateKeyOwner(3, false, "named", 0, &dir));
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(owner->GetKey()), nullptr);
    // A storage with a given name gets one attempt, unlike the ten made for unnamed ones.
    EXPECT_EQ(fake_storage::Shared().createdNames.size(), 1u);
    EXPECT_GT(g_nHookCalls, 0);
}

TEST_F(OutOfCoreTest, SetMaxActiveElementUnloadsTheOldest)
{
    auto owner = EnabledKey(3);
    TextBlock a(owner->GetKey()), b(owner->GetKey()), c(owner->GetKey());
    ASSERT_TRUE(a.Load() && b.Load() && c.Load());
    GtmEpOutOfCoreManager* pManager = a.GetManager();
    // Lowering the limit from 3 to 1 takes effect at once: a and b are unloaded from the oldest
    // end, and c, loaded last, remains.
    EXPECT_TRUE(pManager->SetMaxActiveElement(1));
    EXPECT_EQ(pManager->GetResidentCount(), 1);
    EXPECT_TRUE(c.IsResident());
    EXPECT_EQ(GtmEpOutOfCoreManager::GetKeyLimit(owner->GetKey()), 1);
    // Disabling leaves the resident block where it is and says so.
    EXPECT_FALSE(pManager->SetMaxActiveElement(0));
    EXPECT_TRUE(c.IsResident());
    // A limit above zero is accepted again after the refused change, with c still resident.
    EXPECT_TRUE(pManager->SetMaxActiveElement(3));
}

TEST_F(OutOfCoreTest, ManagerWithoutStorageAnswersItsDefaults)
{
    auto owner = GtmEpOutOfCoreManager::CreateKeyOwner(0, false, nullptr, 0, nullptr);
    GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(owner->GetKey());
    // Fetched once and then compared from the copy, so the loop adds no hook calls to the total
    // checked at the end.
    const std::array<uint8_t, 64> record = pManager->GetStorageParameter();
    for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(record[i], i == 40 ? 20 : 0) << "byte " << i;
    EXPECT_EQ(pManager->GetStorageName(), "");
    std::vector<uint8_t> data;
    EXPECT_FALSE(pManager->ReadStorageUserData(data));
    EXPECT_FALSE(pManager->FlushStorage());
    // One call for each question that needs a storage: the parameter record, the name, the user
    // data and the flush.
    EXPECT_EQ(g_nHookCalls, 4);
}

TEST_F(OutOfCoreTest, WorkDirectorySetting)
{
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), "");
    EXPECT_TRUE(GtmEpOutOfCoreManager::SetWorkDirectory("/some/where"));
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), "/some/where");
    // Null is accepted and clears the setting, just as an empty string would.
    EXPECT_TRUE(GtmEpOutOfCoreManager::SetWorkDirectory(nullptr));
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), "");
    EXPECT_EQ(GtmEpOutOfCoreManager::GetExtraPathSetting(), "");
}

TEST(OutOfCoreStorageBuiltIn, UnusableDirectoryOrNullArgumentsAreRefused)
{
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
    // The return code is 2 when the second argument is true, and pStorage stays null. The same
    // call with false throws instead, so callers have to handle both forms of failure.
    EXPECT_EQ(st_CreateOutOfCoreMemoryStorage("/nonexistent-varnox-dir", true, "x", 1, pStorage), 2);
    EXPECT_EQ(pStorage, nullptr);
    EXPECT_THROW(st_CreateOutOfCoreMemoryStorage("/nonexistent-varnox-dir", false, "x", 1, pStorage), GtuFileException);
    uint64_t nId = 0;
    // A null storage is answered with code 1 by both functions rather than being dereferenced.
    EXPECT_EQ(st_AddOutOfCoreMemoryStorageData(nullptr, "a", 1, 0, &nId), 1);
    EXPECT_EQ(st_RemoveOutOfCoreMemoryStorageData(nullptr, 1), 1);
}

} // namespace
