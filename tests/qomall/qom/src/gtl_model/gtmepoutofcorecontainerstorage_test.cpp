// Out-of-core storage over the real file container: files per mode, kept and temporary storages,
// reopening, block reads and their refusals, the zero reserve, a full device.
#include "qomall/qom/src/gtl_model/gtmepoutofcorecontainerstorage.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoredata.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include "fixtures/kernel_child_process.h"
#include "fixtures/storagename.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace gtl;
namespace fs = std::filesystem;

namespace {

// Counts the failure-hook calls of one test; SetUp zeroes it. A test that expects no failure
// checks for 0, one that expects a refusal checks that it grew.
int g_nHookCalls = 0;
void CountingHook()
{
    ++g_nHookCalls;
}

// Makes n bytes that depend only on the seed. Tests can therefore build the expected contents
// again when they need them, and blocks with different seeds can be told apart if their bytes are
// mixed up.
std::string Pattern(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    std::mt19937 gen(seed);
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// A block whose contents are bytes.
class BytesBlock : public GtmEpOutOfCoreData {
public:
    // The block starts dirty, because its bytes exist only in memory. Eviction must write them out
    // before they are freed.
    BytesBlock(uint32_t nKey, std::string bytes) : GtmEpOutOfCoreData(nKey), m_bytes(std::move(bytes)) { SetDirty(); }
    // Called when the block is loaded. Storage id 0 means it has not been stored yet, so the bytes
    // in memory are the only copy and must be left as they are.
    bool OnReadFromStorage() override
    {
        if (GetStorageId() == 0) return true;
        // Reads into a separate string sized by the stored length, so a failed read returns false
        // with the old contents untouched.
        std::string bytes(GetStoredSize(), '\0');
        if (!ReadFromStorage(bytes.data(), bytes.size())) return false;
        m_bytes = bytes;
        return true;
    }
    bool OnWriteToStorage() override { return WriteToStorage(m_bytes.data(), m_bytes.size()); }
    bool OnFreeContents() override
    {
        m_bytes.clear();
        return true;
    }
    // Loads first, since an eviction may have freed the bytes. The reference points into the
    // block, so loading other blocks can empty what it refers to; use it before the next load.
    const std::string& Bytes()
    {
        Load();
        return m_bytes;
    }

private:
    std::string m_bytes;
};

// Gives each test a clean set of managers, the built-in storage and a counting failure hook.
// Managers are process-wide, so they are reset both before and after a test to keep one test's
// settings out of the next.
class OutOfCoreContainerStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        GtmEpOutOfCoreManager::ResetAll();
        GtxSetOutOfCoreStorageFactory(nullptr); // the built-in file containers
        g_nHookCalls = 0;
        GtmEpFailureHook = &CountingHook;
    }
    void TearDown() override
    {
        GtmEpFailureHook = nullptr;
        GtmEpOutOfCoreManager::ResetAll();
    }
    // Makes a manager that keeps at most iLimit blocks resident and stores the others in dir. The
    // tests find the manager through the returned owner's key, and keep the owner alive while they
    // use the manager or its blocks. A null name leaves the choice of name to the manager.
    std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner> Key(int32_t iLimit, bool bKeepFiles, const char* acName,
                                                       uint32_t nMode, const fs::path& dir)
    {
        const GtuString directory(dir.string(), GtxGetDefaultStringCode());
        return GtmEpOutOfCoreManager::CreateKeyOwner(static_cast<uint32_t>(iLimit), bKeepFiles, acName, nMode,
                                                     &directory);
    }
    // Returns the file names as a set, so the comparison does not depend on the order in which the
    // directory lists them.
    static std::set<std::string> Names(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
        return names;
    }
};

// Twelve blocks through a manager that keeps two resident: every block is evicted and read back.
void EvictAndReadBack(uint32_t nKey, size_t nBlocks = 12)
{
    // Sizes grow by 9000 from 100, up to 99100 bytes for the twelfth block, so the stored blocks
    // differ in length as well as in contents.
    std::vector<std::unique_ptr<BytesBlock>> blocks;
    for (size_t i = 0; i < nBlocks; ++i) {
        blocks.push_back(std::make_unique<BytesBlock>(nKey, Pattern(100 + 9000 * i, static_cast<uint32_t>(i))));
        ASSERT_TRUE(blocks.back()->Load());
    }
    // Two rounds, so a block that was read back and evicted again must come back right a second
    // time. The nonzero storage id shows that it really went through the storage and did not just
    // stay in memory.
    for (size_t round = 0; round < 2; ++round)
        for (size_t i = 0; i < nBlocks; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(blocks[i]->Bytes(), Pattern(100 + 9000 * i, static_cast<uint32_t>(i)));
            EXPECT_NE(blocks[i]->GetStorageId(), 0u);
        }
}

TEST_F(OutOfCoreContainerStorage, BlocksEvictedAndReadBackInEveryModeWithItsFiles)
{
    struct Row {
        const char* name;
        uint32_t mode;
        std::set<std::string> files;
    };
    // Mode 0 is the one that keeps a second file beside the first, with .urf added to the name.
    // The other two put everything into one file.
    const Row rows[] = {
        {"two files", 0, {"store", "store.urf"}},
        {"one file, new", 1, {"store"}},
        {"one file, opened or new", 2, {"store"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each mode has a directory of its own, so files kept by one row cannot appear in the list
        // of the next.
        const kerneltest::TestDir dir(std::string("ooc-modes-") + std::to_string(row.mode));
        {
            auto key = Key(2, true, "store", row.mode, dir);
            GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(key->GetKey());
            ASSERT_NE(pManager, nullptr);
            EXPECT_EQ(pManager->GetStorageName(), "store");
            EvictAndReadBack(key->GetKey());
            const std::array<uint8_t, 64> record = pManager->GetStorageParameter();
            // Byte 40 of the parameter record carries the order of the container, the same 20 that
            // the page test below passes to its own container.
            EXPECT_EQ(record[40], 20); // the order
            // The files are compared once while the storage is open and once after the owner is
            // gone, so a kept storage must neither add nor lose a file on closing.
            EXPECT_EQ(Names(dir), row.files);
        }
        EXPECT_EQ(Names(dir), row.files); // kept
        EXPECT_EQ(g_nHookCalls, 0);
    }
}

// The caller's mode decides: opening (2, read-only 3) finds the old blocks and user data, a new
// storage (1) starts empty and does not grow run after run.
TEST_F(OutOfCoreContainerStorage, KeptStorageIsOpenedOrMadeNewAsTheModeSays)
{
    const kerneltest::TestDir dir("ooc-reopen");
    uint64_t nId = 0;
    // Makes the kept storage anew with one block and some user data. The owner dies with the call,
    // which closes the storage, so the file can then be measured and opened again. The block id
    // goes to the outer variable for the later reads.
    const auto makeKept = [&] {
        auto key = Key(2, true, "kept", 1, dir);
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(key->GetKey());
        ASSERT_NE(pManager, nullptr);
        ASSERT_TRUE(pManager->AddBlock("block bytes", 11, 5, &nId));
        ASSERT_TRUE(pManager->WriteStorageUserData({'u', 's', 'e', 'r'}));
        // the block holds its 11 bytes and the 5 reserved behind them, not one more
        EXPECT_TRUE(pManager->BlockCanHold(nId, 16));
        EXPECT_FALSE(pManager->BlockCanHold(nId, 17));
    };
    makeKept();
    // The length after the first run is the measure for the three repeated runs further down.
    const auto nFirstLength = fs::file_size(dir / "kept");
    for (uint32_t mode : {2u, 3u}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
        // Opens the storage directly, without a manager. The functions used here return 0 for
        // success, and the other codes tell the refusals apart.
        ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), true, "kept", mode, pStorage), 0);
        std::vector<uint8_t> user;
        pStorage->ReadUserData(user);
        EXPECT_EQ(std::string(user.begin(), user.end()), "user");
        char read[16] = {};
        uint64_t nRead = 0;
        // Reads all 16 bytes: the 11 that were written and the 5 reserved ones, which must come
        // back as zeros.
        EXPECT_EQ(st_ReadOutOfCoreMemoryStorageData(pStorage.get(), nId, 0, 16, read, &nRead), 0);
        EXPECT_EQ(std::string(read, 16), std::string("block bytes") + std::string(5, '\0'));
    }
    {
        std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
        // Mode 1 over the existing file must forget its user data. The last 8 bytes of the
        // parameter record are where recorded user data would show.
        ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), true, "kept", 1, pStorage), 0);
        const std::array<uint8_t, 64> record = pStorage->GetParameter();
        for (size_t i = 56; i < 64; ++i) EXPECT_EQ(record[i], 0) << "byte " << i; // no user data recorded
    }
    // Three more runs over the same name must end at the length of the first. If a run added to
    // the old file, the length would grow.
    for (int run = 0; run < 3; ++run) makeKept();
    EXPECT_EQ(fs::file_size(dir / "kept"), nFirstLength);
    // A new storage over a longer kept file of its name starts from an empty file: it is as long
    // as a new storage in an empty folder, nothing of the old bytes is left.
    const auto newEmpty = [](const fs::path& folder) {
        // The storage is released before the file is measured, so the length is the one left after
        // closing.
        std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
        EXPECT_EQ(st_CreateOutOfCoreMemoryStorage(folder.string(), true, "long", 1, pStorage), 0);
        pStorage.reset();
        return fs::file_size(folder / "long");
    };
    const kerneltest::TestDir fresh("ooc-reopen-fresh");
    const auto nEmptyLength = newEmpty(fresh.path());
    {
        std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
        ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), true, "long", 1, pStorage), 0);
        // A block of 200000 bytes makes the old file much longer than an empty one. The check
        // after it confirms this, as otherwise equal lengths at the end would prove nothing.
        const std::string big(200000, 'b');
        uint64_t nBig = 0;
        ASSERT_EQ(st_AddOutOfCoreMemoryStorageData(pStorage.get(), big.data(), big.size(), 0, &nBig), 0);
    }
    ASSERT_GT(fs::file_size(dir / "long"), nEmptyLength + 100000);
    EXPECT_EQ(newEmpty(dir.path()), nEmptyLength);
    // Read-only opening creates nothing.
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
    // Code 2 is the answer when the storage cannot be opened or the mode is not known. In both
    // cases the output pointer stays null and no file appears.
    EXPECT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), true, "absent", 3, pStorage), 2);
    EXPECT_FALSE(fs::exists(dir / "absent"));
    // Modes end at 3 (read-only): mode 4 is refused and makes nothing either.
    EXPECT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), true, "kept", 4, pStorage), 2);
    EXPECT_EQ(pStorage, nullptr);
}

TEST_F(OutOfCoreContainerStorage, DamagedKeptStorageIsRefusedThroughTheHook)
{
    const kerneltest::TestDir dir("ooc-damaged");
    // The stream is a temporary that closes at the end of the statement, so all 5000 bytes are in
    // the file before the storage tries to open it.
    std::ofstream(dir / "junk") << std::string(5000, 'j');
    auto key = Key(2, true, "junk", 2, dir); // opened (mode 1 would make a new storage in its place)
    // The owner object exists all the same; the refusal shows in that its key leads to no manager.
    // Callers must therefore check the result of Find.
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(key->GetKey()), nullptr);
    EXPECT_GT(g_nHookCalls, 0);
    EXPECT_EQ(fs::file_size(dir / "junk"), 5000u); // left as it was
}

TEST_F(OutOfCoreContainerStorage, BlockReadsReplacesAndTheirRefusals)
{
    const kerneltest::TestDir dir("ooc-reads");
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
    ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), false, "reads", 1, pStorage), 0);
    GtmEpOutOfCoreMemoryStorage* s = pStorage.get();
    uint64_t nId = 0;
    // Ten bytes and a reserve of six make a block of 16 bytes, and 16 is the limit that the reads
    // and replacements below are measured against.
    ASSERT_EQ(st_AddOutOfCoreMemoryStorageData(s, "0123456789", 10, 6, &nId), 0);
    char buffer[32] = {};
    uint64_t nRead = 99;
    EXPECT_EQ(st_ReadOutOfCoreMemoryStorageData(s, nId, 4, 3, buffer, &nRead), 0);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Offset 10 and size 7 would end at 17, one past the block. The read is refused as a whole
    // with code 3, and the count, which began at 99, is set to 0.
    EXPECT_EQ(st_ReadOutOfCoreMemoryStorageData(s, nId, 10, 7, buffer, &nRead), 3); // past the 16 bytes
    EXPECT_EQ(nRead, 0u);
    char a[2], b[3];
    // Two pieces in one call: offset 1 with 2 bytes gives "12", and offset 8 with 3 bytes gives
    // "89" and the first zero of the reserve.
    const uint64_t offsets[] = {1, 8};
    const uint64_t sizes[] = {2, 3};
    void* const buffers[] = {a, b};
    EXPECT_EQ(st_ReadOutOfCoreMemoryStorageDataPartially(s, nId, 2, offsets, sizes, buffers), 0);
    EXPECT_EQ(std::string(a, 2) + std::string(b, 3), "12" + std::string("89") + '\0');
    // The first piece is fine and the second ends at 8 + 9 = 17, so one bad piece is enough to
    // refuse the call.
    const uint64_t badSizes[] = {2, 9};
    EXPECT_EQ(st_ReadOutOfCoreMemoryStorageDataPartially(s, nId, 2, offsets, badSizes, buffers), 3);
    // A replacement may use the reserve as well, so 16 bytes fit although only 10 were added at
    // first. One of 17 is refused, and the read after it shows that the contents of the last good
    // replacement remain.
    EXPECT_EQ(st_ReplaceOutOfCoreMemoryStorageData(s, nId, "abcdefghijklmnop", 16), 0);
    EXPECT_EQ(st_ReplaceOutOfCoreMemoryStorageData(s, nId, "abcdefghijklmnopq", 17), 3);
    EXPECT_EQ(st_ReadOutOfCoreMemoryStorageData(s, nId, 0, 16, buffer, &nRead), 0);
    EXPECT_EQ(std::string(buffer, 16), "abcdefghijklmnop");
    EXPECT_EQ(st_RemoveOutOfCoreMemoryStorageData(s, nId), 0);
    // Using the id of a removed block throws, unlike the range errors above, which come back as
    // codes. Code that calls these functions has to expect both.
    EXPECT_THROW(st_ReadOutOfCoreMemoryStorageData(s, nId, 0, 1, buffer, &nRead), GtuException); // a removed block
    EXPECT_THROW(st_RemoveOutOfCoreMemoryStorageData(s, nId), GtuException);
    EXPECT_EQ(st_AddOutOfCoreMemoryStorageData(nullptr, "a", 1, 0, &nId), 1);
    EXPECT_TRUE(Names(dir).empty()); // a temporary storage is never visible
}

// Stored blocks read through their manager from eight threads at once, whole and in pieces, each
// give their own bytes: the container's files keep one position, which the manager's lock keeps to
// one reader at a time.
TEST_F(OutOfCoreContainerStorage, StoredBlocksReadFromEightThreadsAtOnceGiveTheirOwnBytes)
{
    const kerneltest::TestDir dir("ooc-threads");
    auto key = Key(1, false, "threads", 1, dir);
    GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(key->GetKey());
    ASSERT_NE(pManager, nullptr);
    std::vector<std::unique_ptr<BytesBlock>> blocks;
    std::vector<std::string> expected;
    // Sizes run from 5000 to 77024 bytes. With a limit of one resident block, each Load pushes the
    // block before it into the storage, so after the loop all but the last are stored.
    for (uint32_t i = 0; i < 25; ++i) {
        expected.push_back(Pattern(5000 + 3001 * i, i));
        blocks.push_back(std::make_unique<BytesBlock>(key->GetKey(), expected.back()));
        ASSERT_TRUE(blocks.back()->Load()); // evicts, and so stores, the block before
    }
    // Wrong reads are counted in an atomic and judged after the threads have joined, which keeps
    // the test's assertions in the main thread.
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (size_t round = 0; round < 300; ++round) {
                // The last block is still resident and has not been stored, so it is left out by
                // taking the remainder by 24. Threads start 7 blocks apart, so they mostly ask for
                // different blocks at the same moment.
                const size_t i = (7 * t + round) % (blocks.size() - 1); // the stored ones
                const std::string& bytes = expected[i];
                std::string whole(bytes.size(), '\0');
                if (!pManager->ReadBlock(blocks[i]->GetStorageId(), whole.data(), whole.size()) || whole != bytes)
                    ++nWrong;
                char head[64], tail[64];
                // The head piece starts at 0 to 96, changing with the round, and the tail is the
                // last 64 bytes. Even the smallest block, with 5000 bytes, has room for both.
                const uint64_t offsets[] = {round % 97, bytes.size() - 64};
                const uint64_t sizes[] = {64, 64};
                void* const buffers[] = {head, tail};
                if (!pManager->ReadBlockPartially(blocks[i]->GetStorageId(), 2, offsets, sizes, buffers)
                    || std::string(head, 64) != bytes.substr(offsets[0], 64)
                    || std::string(tail, 64) != bytes.substr(offsets[1], 64))
                    ++nWrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(nWrong.load(), 0);
    EXPECT_EQ(g_nHookCalls, 0);
}

TEST_F(OutOfCoreContainerStorage, ReserveIsStoredAsZerosBehindLargeBlocks)
{
    const kerneltest::TestDir dir("ooc-reserve");
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
    ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir.path().string(), false, "reserve", 1, pStorage), 0);
    const std::string data = Pattern(3 << 20, 7); // several copy pieces: stale bytes would show
    // The reserve is 2621440 bytes, two and a half times 1 << 20, so it too is larger than a
    // single piece of that size.
    const uint64_t nReserve = (5 << 20) / 2;
    uint64_t nId = 0;
    ASSERT_EQ(st_AddOutOfCoreMemoryStorageData(pStorage.get(), data.data(), data.size(), nReserve, &nId), 0);
    // The buffer is filled with 'x', so a byte the read did not write would not pass for a zero of
    // the reserve.
    std::string back(data.size() + nReserve, 'x');
    uint64_t nRead = 0;
    ASSERT_EQ(st_ReadOutOfCoreMemoryStorageData(pStorage.get(), nId, 0, back.size(), back.data(), &nRead), 0);
    EXPECT_EQ(back.substr(0, data.size()), data);
    // Finding no byte other than zero from the end of the data onwards means that the whole
    // reserve is zero.
    EXPECT_EQ(back.find_first_not_of('\0', data.size()), std::string::npos);
}

// Blocks of a page and a byte either side, with and without a reserve (the reserve taking the
// content over a page or not), stored through the storage: each block's frame, bytes and zero
// reserve lie at its id as the layout says, and the data file holds, byte for byte, what a
// container given the same contents from a memory file (copied, not taken in place) holds, also
// after blocks were removed and their room split or taken whole.
TEST_F(OutOfCoreContainerStorage, BlocksAroundAPageAreStoredAsACopiedContainerStoresThem)
{
    struct Row {
        const char* name;
        uint64_t size, reserve;
    };
    // The reserves of 95, 96 and 97 bring 4000 bytes to 4095, 4096 and 4097, the same three
    // lengths that the plain rows have without a reserve.
    const Row rows[] = {
        {"one byte", 1, 0},
        {"a page less one byte", 4095, 0},
        {"a page", 4096, 0},
        {"a page and one byte", 4097, 0},
        {"reserve to a page less one byte", 4000, 95},
        {"reserve to a page", 4000, 96},
        {"reserve to a page and one byte", 4000, 97},
        {"reserve alone", 0, 12},
        {"several pages and a reserve", 70001, 3500},
    };
    const kerneltest::TestDir dir("ooc-pages");
    std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
    // The storage is a kept one because the test reads its file by name while it is open, which a
    // temporary storage would not allow.
    ASSERT_EQ(GtmEpOutOfCoreContainerStorage::Create(dir.path().string(), true, "stored", 1, pStorage), 0);
    const fs::path copiedPath = dir / "copied";
    const int fd = ::open(copiedPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    GtuWinMappedFile copiedFile(fd, copiedPath.c_str());
    // The comparison container uses the same order, 20, as the storage. The two files can match
    // byte for byte only if both are set up alike.
    GtuFastFileContainer copied(&copiedFile, nullptr, 20, GtuFastFileContainer::MODE_NEW);
    auto file = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Reads eight bytes as a little-endian number, starting with the highest: the bytes 1, 2 and
    // six zeros give 2 * 256 + 1 = 513. Using at() makes an offset past the end throw.
    auto u64 = [](const std::string& b, uint64_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
        return v;
    };
    uint32_t nSeed = 0;
    // Adds the same contents to the storage and to the comparison container, then checks the frame
    // in the stored file. Both must return the same id, as the id is the block's place in the
    // file.
    auto add = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        const std::string bytes = Pattern(row.size, ++nSeed);
        uint64_t nId = 0;
        EXPECT_EQ(st_AddOutOfCoreMemoryStorageData(pStorage.get(), bytes.data(), row.size, row.reserve, &nId), 0);
        // The storage gets the data and the reserve separately, but the container gets one file,
        // so the zeros are appended here. The file is set back to its start before it is handed
        // over, because writing left it at the end.
        GtuMemFile source(65536, nullptr);
        const std::string content = bytes + std::string(row.reserve, '\0');
        source.OnWrite(content.data(), content.size());
        source.OnSeek(0, GTU_SEEK_BEGIN);
        EXPECT_EQ(copied.AddFile(&source), nId);
        const std::string stored = file(dir / "stored");
        // At the id stands the size of the frame, 8 bytes later the length of the contents, and at
        // 16 the contents. The last 8 bytes repeat the id. That makes 24 bytes around the
        // contents, and the frame may be larger than the sum.
        const uint64_t nSize = u64(stored, nId);
        EXPECT_EQ(u64(stored, nId + 8), content.size());
        EXPECT_TRUE(stored.compare(nId + 16, content.size(), content) == 0);
        EXPECT_GE(nSize, content.size() + 24);
        EXPECT_EQ(u64(stored, nId + nSize - 8), nId); // the trailer
        return nId;
    };
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::string stored = file(dir / "stored"), expected = file(copiedPath);
        // Only the bytes up to the container's end are compared, since either file may be longer
        // than that. The stored file records the same end at offset 8.
        const uint64_t nEnd = copied.GetParameter().nEnd;
        EXPECT_EQ(u64(stored, 8), nEnd);
        ASSERT_GE(stored.size(), nEnd);
        ASSERT_GE(expected.size(), nEnd);
        EXPECT_TRUE(stored.compare(0, nEnd, expected, 0, nEnd) == 0);
    };
    // The ids stay in the order of the rows, so the removals below can name a block by its row
    // number.
    std::vector<uint64_t> ids;
    for (const Row& row : rows) ids.push_back(add(row));
    same("appended");
    // Removes the block from both sides, so that their free room stays the same and the next add
    // finds the same choice.
    auto remove = [&](size_t i) {
        EXPECT_EQ(st_RemoveOutOfCoreMemoryStorageData(pStorage.get(), ids[i]), 0);
        copied.RemoveFile(ids[i]);
    };
    remove(3); // 4097 bytes: split by the next add
    add({"split", 4000, 0});
    remove(5); // 4096 bytes: taken whole by the next add
    // Contents of 4001 + 95 = 4096 bytes need exactly the room that the removed block of 4000 + 96
    // had, so nothing is left over to split.
    add({"reserve to a page, taken whole", 4001, 95});
    same("split and taken whole");
}

TEST_F(OutOfCoreContainerStorage, UnnamedAndTemporaryStoragesLeaveNoFile)
{
    const kerneltest::TestDir dir("ooc-temporary");
    {
        // Without a name the manager makes one up, which must have the form that SplitStorageName
        // accepts. The directory is looked at while blocks are being stored and again after
        // closing, and it must be empty both times.
        auto key = Key(1, false, nullptr, 1, dir);
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(key->GetKey());
        ASSERT_NE(pManager, nullptr);
        EXPECT_TRUE(kerneltest::SplitStorageName(pManager->GetStorageName())) << pManager->GetStorageName();
        EvictAndReadBack(key->GetKey(), 4);
        EXPECT_TRUE(Names(dir).empty());
    }
    EXPECT_TRUE(Names(dir).empty());
    {
        // A kept storage without a name must still leave its files, here the two of mode 0, under
        // the name that the manager reports.
        auto kept = Key(1, true, nullptr, 0, dir);
        const std::string name = GtmEpOutOfCoreManager::Find(kept->GetKey())->GetStorageName();
        EXPECT_EQ(Names(dir), (std::set<std::string>{name, name + ".urf"}));
    }
}

TEST_F(OutOfCoreContainerStorage, TemporaryStorageOfAKilledProcessLeavesNoFile)
{
    const kerneltest::TestDir dir("ooc-killed");
    // The child reports through this pipe once its block is stored, so the parent does not kill it
    // too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Empties the output buffers before the fork, as otherwise the child would hold a copy of the
    // pending text that could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        auto key = Key(1, false, "held", 0, dir);
        // With one resident block allowed, loading b evicts a. That a is no longer resident shows
        // that its 200000 bytes went to the storage files, so there is something that could be
        // left behind.
        BytesBlock a(key->GetKey(), Pattern(200000, 1)), b(key->GetKey(), Pattern(1000, 2));
        const bool stored = a.Load() && b.Load() && !a.IsResident();
        const char c = stored ? 'y' : 'n';
        // The child leaves through _exit, so it does not run the rest of the tests or the parent's
        // exit handlers. After writing it waits, with the storage still open, to be killed.
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Ending by signal means that no destructor ran in the child, so the empty directory cannot be
    // the work of a normal cleanup.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Names(dir).empty());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(OutOfCoreContainerStorage, TemporaryDirectoryDefaultsToTheSystemsAndAnUnusableOneFailsLoudly)
{
    const kerneltest::TestDir dir("ooc-tmpdir");
    // Runs in a child because it changes the environment and the process-wide directory. Each
    // return value names the step that failed, and 0 means that all passed.
    EXPECT_EQ(
        kerneltest::RunInChild(dir, {{"TMPDIR", dir.path().string()}},
                               [&] {
                                   if (GtmEpOutOfCoreManager::GetTemporaryStorageDirectory() != dir.path().string())
                                       return 1;
                                   auto key = GtmEpOutOfCoreManager::CreateKeyOwner(2, false, "t", 1, nullptr);
                                   if (GtmEpOutOfCoreManager::Find(key->GetKey()) == nullptr) return 2;
                                   // Points the default at a directory that does not exist. The
                                   // next owner must get no manager and the hook must be called,
                                   // while the manager made before the change goes on working.
                                   GtmEpOutOfCoreManager::SetTemporaryStorageDirectory((dir / "missing").c_str());
                                   const int hooks = g_nHookCalls;
                                   auto lost = GtmEpOutOfCoreManager::CreateKeyOwner(2, false, "u", 1, nullptr);
                                   if (GtmEpOutOfCoreManager::Find(lost->GetKey()) != nullptr || g_nHookCalls == hooks)
                                       return 3;
                                   if (GtmEpOutOfCoreManager::Find(key->GetKey()) == nullptr)
                                       return 4; // the first still resolves
                                   return 0;
                               }),
        0);
    EXPECT_FALSE(GtmEpOutOfCoreManager::IsOutOfCoreDefault());
    GtmEpOutOfCoreManager::SetOutOfCoreDefault(true);
    EXPECT_TRUE(GtmEpOutOfCoreManager::IsOutOfCoreDefault());
    // ResetAll also puts the out-of-core default back to off, so the setting does not reach the
    // tests that follow.
    GtmEpOutOfCoreManager::ResetAll();
    EXPECT_FALSE(GtmEpOutOfCoreManager::IsOutOfCoreDefault());
}

TEST_F(OutOfCoreContainerStorage, FullDeviceGivesFalseAndTheHookAndStoredBlocksStayReadable)
{
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        const kerneltest::TestDir dir("ooc-full-" + std::to_string(mode));
        // The file size limit holds for the whole process, so each mode is tried in a child of its
        // own. With SIGXFSZ ignored, a write past the limit fails with an error and does not end
        // the process.
        EXPECT_EQ(kerneltest::RunInChild(dir, {},
                                         [&] {
                                             ::signal(SIGXFSZ, SIG_IGN);
                                             // The limit is 1048576 bytes. Seventeen blocks of
                                             // 60000 bytes make 1020000 and an eighteenth would go
                                             // past it, so storing has to fail well before the 40
                                             // blocks of the loop.
                                             const rlimit limit{1 << 20, 1 << 20};
                                             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
                                             auto key = Key(1, true, "full", mode, dir);
                                             if (GtmEpOutOfCoreManager::Find(key->GetKey()) == nullptr) return 2;
                                             std::vector<std::unique_ptr<BytesBlock>> blocks;
                                             size_t stored = 0;
                                             for (uint32_t i = 0; i < 40; ++i) {
                                                 blocks.push_back(
                                                     std::make_unique<BytesBlock>(key->GetKey(), Pattern(60000, i)));
                                                 // The count is taken before each Load, so a rise can
                                                 // be put down to the eviction that this Load caused.
                                                 const int hooks = g_nHookCalls;
                                                 blocks.back()->Load(); // evicts the one before
                                                 // A block that could not be written must stay
                                                 // resident, as its only copy is in memory. That is
                                                 // how the test recognises the full device, and the
                                                 // hook must have been called by then.
                                                 if (i > 0 && blocks[i - 1]->IsResident()) {
                                                     if (g_nHookCalls == hooks) return 3; // a failed write said nothing
                                                     break;
                                                 }
                                                 // Reached only if the block before was evicted, so
                                                 // blocks 0 to i - 1 are stored and the value is
                                                 // their number.
                                                 stored = i;
                                             }
                                             // The bounds are wide, as the exact number depends on
                                             // the room the container needs beyond the blocks.
                                             // Without any failed write the value would end at 39
                                             // and be refused here.
                                             if (stored < 5 || stored > 30) return 4;
                                             // Blocks stored before the failure must still give
                                             // their exact bytes, so the failed write must not
                                             // have damaged what the container already held.
                                             for (uint32_t i = 0; i < stored; ++i)
                                                 if (blocks[i]->Bytes() != Pattern(60000, i)) return 5;
                                             return 0;
                                         }),
                  0);
    }
}

} // namespace
