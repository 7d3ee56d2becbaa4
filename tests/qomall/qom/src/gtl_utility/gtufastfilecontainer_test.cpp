/*
 * Checks a container that stores many files as blocks in one data file, tracking freed blocks in a
 * tree ordered by size. Tests add, remove and rewrite files through the container, then read the
 * raw bytes with their own field reader and compare them with positions worked out from the
 * layout. A block is an 8-byte size, an 8-byte content length, the content and an 8-byte trailer
 * holding the block's own position, so it takes 24 bytes more than its content; equal size and
 * length fields mark it free. Other tests cover the lock held by an open contained file, refused
 * calls, damaged input, reopening, a full device and long random sequences. The container works on
 * a raw pointer to its data file, so each test declares the file first and lets it outlive the
 * container.
 */
#include "qomall/qom/src/gtl_utility/gtufastfilecontainer.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"
#include "qomall/qom/src/gtl_utility/gtuwinmappedfile.h"

#include "fixtures/inplacefile.h"
#include "fixtures/kernel_child_process.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

// ---- an independent reader and writer of little-endian fields ----

uint64_t U64(const Bytes& b, size_t at)
{
    // Starts at the highest byte and shifts towards the lowest, so the result does not depend on
    // the machine's byte order. The at() calls throw when a field reaches past the end of the
    // bytes.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}
uint32_t U32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned before its shift, since shifting it into the sign bit of
    // an int would be wrong for values from 128 up.
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}
void PutU64(Bytes& b, size_t at, uint64_t v)
{
    // Grows the buffer when needed, so a test can build a patch from an empty vector: writing at 0
    // and then at 8 gives 16 bytes. PutU32 does not grow and throws instead.
    if (b.size() < at + 8) b.resize(at + 8);
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> 8 * i);
}
void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> 8 * i);
}

// The same length and seed give the same bytes every time, so a test can recreate the expected
// content instead of keeping it. Different seeds tell files apart, and a shorter pattern is a
// prefix of a longer one with the same seed.
Bytes Pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    std::mt19937 gen(seed);
    for (auto& c : b) c = static_cast<uint8_t>(gen());
    return b;
}

// A memory file holding `bytes`, positioned at `from`.
std::unique_ptr<GtuMemFile> MemFile(const Bytes& bytes, uint64_t from = 0)
{
    auto file = std::make_unique<GtuMemFile>(65536, nullptr);
    if (!bytes.empty()) file->OnWrite(bytes.data(), bytes.size());
    // Writing leaves the position at the end, and AddFile stores from the source's current
    // position on. Without this seek the container would receive an empty file.
    file->OnSeek(static_cast<int64_t>(from), GTU_SEEK_BEGIN);
    return file;
}

// Returns the index the container hands out, which is the position of the new block in the data
// file. The source exists until the end of this statement, long enough for the call to take its
// bytes.
uint64_t Add(GtuFileContainer& c, const Bytes& bytes)
{
    return c.AddFile(MemFile(bytes).get());
}

Bytes Content(GtuFastFileContainer& c, uint64_t index)
{
    Bytes out;
    c.ReadFileContent(index, out);
    return out;
}

// ---- the data files a container is tested over ----

enum class Kind { Memory, Stdio, Mapped };
const char* KindName(Kind k)
{
    return k == Kind::Memory ? "memory" : k == Kind::Stdio ? "stdio" : "mapped";
}

// An empty path means the bytes live in memory, and Snapshot uses that to choose how to read them.
struct Store {
    std::unique_ptr<GtuFile> file;
    fs::path path;
};

Store MakeStore(Kind kind, const kerneltest::TestDir& dir, const std::string& name)
{
    const fs::path path = dir / name;
    switch (kind) {
    case Kind::Memory: return {std::make_unique<GtuMemFile>(65536, nullptr), {}};
    case Kind::Stdio: return {std::make_unique<GtuStdioFile>(path.c_str(), "w+b"), path};
    case Kind::Mapped: {
        // Truncating matters where several rows use the same name in one directory: each of them
        // starts with an empty file instead of the bytes of the row before.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return {std::make_unique<GtuWinMappedFile>(fd, path.c_str()), path};
    }
    }
    return {};
}

// Every byte of the data file as it is now, read past the container's own access.
Bytes Snapshot(Store& store)
{
    if (store.path.empty()) {
        // A memory file can be read only through the object itself, so this moves its position.
        // Tests go on using the container afterwards, so its operations must not rely on where the
        // position was left.
        Bytes b(store.file->OnGetLength());
        store.file->OnSeek(0, GTU_SEEK_BEGIN);
        store.file->OnRead(b.data(), b.size());
        return b;
    }
    // Pushes out buffered writes first, because the stream below opens the path separately and
    // sees just what has reached the file.
    store.file->OnFlush();
    std::ifstream in(store.path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The expected bytes of a new one-file container of order 20, from the layout table.
Bytes NewContainerBytes()
{
    // The directory block takes bytes 0 to 95 and the node storage block 2072 bytes from 96, so
    // the first free position is 2168. Everything not set below must be zero, including the first
    // 8 bytes.
    Bytes b(2168, 0);
    PutU64(b, 8, 2168); // end
    PutU64(b, 16, 1); // used nodes
    PutU64(b, 24, 1); // node slots
    PutU64(b, 32, 8); // root
    PutU64(b, 40, 0); // probe
    PutU32(b, 48, 20); // order
    PutU64(b, 52, 96); // node storage
    PutU64(b, 60, 0); // user data
    PutU64(b, 88, 8); // trailer of the directory block
    PutU64(b, 96, 2072); // node storage block: size
    PutU64(b, 104, 2048); // content length
    // The node storage content starts at 96 + 16 = 112, and node positions count from there. The
    // root has position 8, which puts its record at 120.
    b[120] = 1; // root record: used, leaf, no entries
    // The root covers every block size, from 0 to the largest 64-bit value.
    PutU64(b, 120 + 16, kAllOnes);
    PutU64(b, 120 + 32, 8);
    PutU64(b, 2160, 96); // trailer of the node storage block
    return b;
}

// A node record read from a container's bytes (node storage at 96).
struct NodeView {
    // Single bytes at offsets 0, 1 and 2 of the record; the 64-bit fields follow from offset 8 and
    // the entries from offset 40.
    uint8_t used, inner, count;
    uint64_t min, max, parent, self;
    std::vector<std::pair<uint64_t, uint64_t>> entries; // leaf: {size, index}; inner: {child, 0}
};
// Takes a position as stored in the nodes, relative to the node storage content. For position 8
// and storage 96 the record starts at 96 + 16 + 8 = 120.
NodeView ReadNodeAt(const Bytes& b, uint64_t position, uint64_t storage = 96)
{
    const size_t at = storage + 16 + position;
    NodeView n{b.at(at),        b.at(at + 1),    b.at(at + 2),    U64(b, at + 8),
               U64(b, at + 16), U64(b, at + 24), U64(b, at + 32), {}};
    // The record's flag decides the entry format: an inner node has 8-byte child positions, a leaf
    // has 16-byte pairs of block size and block index. With 20 pairs a record is 40 + 320 = 360
    // bytes long.
    for (int i = 0; i < n.count; ++i)
        n.entries.emplace_back(n.inner ? U64(b, at + 40 + 8 * i) : U64(b, at + 40 + 16 * i),
                               n.inner ? 0 : U64(b, at + 48 + 16 * i));
    return n;
}

// ---- layout ----

class GtuFastFileContainerLayout : public ::testing::TestWithParam<Kind> {
protected:
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the directory and data file exist before the container starts and until it is
    // gone.
    kerneltest::TestDir dir{std::string("container-layout-") + KindName(GetParam())};
    Store store = MakeStore(GetParam(), dir, "c.bin");
    GtuFastFileContainer container{store.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW};
};

TEST_P(GtuFastFileContainerLayout, NewContainerHasTheDirectoryNodeStorageAndRootRecord)
{
    const Bytes bytes = Snapshot(store);
    const Bytes expected = NewContainerBytes();
    // The data file may be longer than the container, for example when a mapped file grows ahead
    // of its use. The bytes past the expected ones are therefore accepted, provided they are all
    // zero.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + expected.size()), expected);
    EXPECT_EQ(std::count(bytes.begin() + expected.size(), bytes.end(), 0),
              std::ptrdiff_t(bytes.size() - expected.size()));
    EXPECT_EQ(container.IsBaseMapped(), GetParam() == Kind::Mapped);
    EXPECT_TRUE(container.OnIsValidStructure());
}

TEST_P(GtuFastFileContainerLayout, AddedFileIsABlockAndItsFreedSpaceIsReusedWithoutASmallSplit)
{
    const Bytes hundred = Pattern(100, 1);
    // A new container ends at 2168, so the first file starts there. Its block is 100 + 24 = 124
    // bytes: content from 2184, trailer at 2284, new end at 2292.
    EXPECT_EQ(Add(container, hundred), 2168u);
    Bytes b = Snapshot(store);
    EXPECT_EQ(U64(b, 2168), 124u);
    EXPECT_EQ(U64(b, 2176), 100u);
    EXPECT_EQ(Bytes(b.begin() + 2184, b.begin() + 2284), hundred);
    EXPECT_EQ(U64(b, 2284), 2168u); // trailer
    EXPECT_EQ(U64(b, 8), 2292u); // end in the directory

    // Removal moves no data. It sets the length field equal to the size field and enters the pair
    // {124, 2168} in the root leaf, and the end of the container stays where it was.
    container.RemoveFile(2168);
    b = Snapshot(store);
    EXPECT_EQ(U64(b, 2168), 124u);
    EXPECT_EQ(U64(b, 2176), 124u); // equal fields: free
    const NodeView root = ReadNodeAt(b, 8);
    EXPECT_EQ(root.entries, (std::vector<std::pair<uint64_t, uint64_t>>{{124, 2168}}));

    // The new file needs 60 + 24 = 84 of the 124 bytes. The 40 bytes left are fewer than the 50 a
    // split requires, so the block keeps its full size, the length field says 60 and the tree
    // becomes empty.
    EXPECT_EQ(Add(container, Pattern(60, 2)), 2168u); // 40 bytes left over are kept in the block
    b = Snapshot(store);
    EXPECT_EQ(U64(b, 2168), 124u);
    EXPECT_EQ(U64(b, 2176), 60u);
    EXPECT_EQ(ReadNodeAt(b, 8).count, 0);
    EXPECT_EQ(U64(b, 8), 2292u);
    EXPECT_TRUE(container.OnIsValidStructure());
}

TEST_P(GtuFastFileContainerLayout, LargeFreeBlockIsSplitAndTheRemainderStaysFree)
{
    const uint64_t a = Add(container, Pattern(176, 3)); // a 200-byte block
    // A file that stays in use behind the block, so that the freed block has no free neighbour to
    // merge with.
    Add(container, Pattern(10, 4));
    container.RemoveFile(a);
    // The new file takes the front of the freed block and so gets the same index. It needs 34 of
    // the 200 bytes, and the other 166 become a free block at a + 34 with a trailer of its own.
    EXPECT_EQ(Add(container, Pattern(10, 5)), a);
    const Bytes b = Snapshot(store);
    EXPECT_EQ(U64(b, a), 34u);
    EXPECT_EQ(U64(b, a + 8), 10u);
    EXPECT_EQ(U64(b, a + 26), a);
    EXPECT_EQ(U64(b, a + 34), 166u);
    EXPECT_EQ(U64(b, a + 42), 166u);
    EXPECT_EQ(U64(b, a + 34 + 158), a + 34); // the remainder's own trailer
    EXPECT_EQ(ReadNodeAt(b, 8).entries, (std::vector<std::pair<uint64_t, uint64_t>>{{166, a + 34}}));
    EXPECT_TRUE(container.OnIsValidStructure());
}

// The split rule at its threshold: a free block of 200 bytes is split when it is at least the
// block needed (the length + 24) plus 50, and used whole when one byte short of that.
TEST_P(GtuFastFileContainerLayout, FreeBlockIsSplitFromExactlyFiftyBytesOverTheNeed)
{
    struct Row {
        const char* name;
        size_t length;
        uint64_t block; // the new file's block size
        uint64_t remainder; // the free block after it (0: none)
    };
    // Both rows start from a free block of 200 bytes. Length 126 needs 150 and leaves exactly 50,
    // so it is split; length 127 needs 151 and leaves 49, which stay in the file's block as slack.
    const Row rows[] = {
        {"need + 50: split", 126, 150, 50},
        {"need + 49: used whole", 127, 200, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own directory and container, so the positions do not depend on the row
        // before.
        kerneltest::TestDir rowDir{std::string("container-split-") + KindName(GetParam()) + "-"
                                   + std::to_string(row.length)};
        Store rowStore = MakeStore(GetParam(), rowDir, "c.bin");
        GtuFastFileContainer c{rowStore.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW};
        const uint64_t a = Add(c, Pattern(176, 3)); // a 200-byte block
        Add(c, Pattern(10, 4));
        c.RemoveFile(a);
        EXPECT_EQ(Add(c, Pattern(row.length, 5)), a);
        const Bytes b = Snapshot(rowStore);
        EXPECT_EQ(U64(b, a), row.block);
        EXPECT_EQ(U64(b, a + 8), row.length);
        // In both cases the trailer sits at the end of the whole block, not straight after the
        // content. For length 127 that is a + 192, although the content ends at a + 143.
        EXPECT_EQ(U64(b, a + row.block - 8), a); // the block's trailer
        const auto free = ReadNodeAt(b, 8).entries;
        if (row.remainder == 0) {
            EXPECT_TRUE(free.empty());
        } else {
            EXPECT_EQ(U64(b, a + row.block), row.remainder);
            EXPECT_EQ(U64(b, a + row.block + 8), row.remainder);
            EXPECT_EQ(free, (std::vector<std::pair<uint64_t, uint64_t>>{{row.remainder, a + row.block}}));
        }
        EXPECT_TRUE(c.OnIsValidStructure());
    }
}

TEST_P(GtuFastFileContainerLayout, FreeNeighboursMergeIntoOneBlock)
{
    struct Row {
        const char* name;
        std::vector<int> removed; // files 0, 1, 2 of 124 bytes each, then a kept one
    };
    // In the last row the two outer blocks are freed while the middle one is in use, so they stay
    // apart. Removing the middle one must then join it with both sides in one step, giving 3 * 124
    // = 372 bytes.
    const Row rows[]
        = {{"first then second", {0, 1}}, {"second then first", {1, 0}}, {"outer two then middle", {0, 2, 1}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kerneltest::TestDir rowDir(std::string("container-merge-") + KindName(GetParam()));
        Store rowStore = MakeStore(GetParam(), rowDir, "m.bin");
        GtuFastFileContainer c(rowStore.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
        uint64_t index[4];
        for (int i = 0; i < 4; ++i) index[i] = Add(c, Pattern(100, 10 + i));
        for (int i : row.removed) c.RemoveFile(index[i]);
        const uint64_t size = 124 * row.removed.size();
        // Whatever the order of removal, the merged block begins at the first file and has one
        // trailer at its far end. The tree must hold exactly one entry, so the entries of the
        // smaller blocks have to be taken out during the merge.
        const Bytes b = Snapshot(rowStore);
        EXPECT_EQ(U64(b, index[0]), size);
        EXPECT_EQ(U64(b, index[0] + 8), size);
        EXPECT_EQ(U64(b, index[0] + size - 8), index[0]);
        EXPECT_EQ(ReadNodeAt(b, 8).entries, (std::vector<std::pair<uint64_t, uint64_t>>{{size, index[0]}}));
        EXPECT_EQ(Content(c, index[3]), Pattern(100, 13));
        EXPECT_TRUE(c.OnIsValidStructure());
    }
}

TEST_P(GtuFastFileContainerLayout, TwentyOneFreeBlocksSplitTheRootIntoTwoLeaves)
{
    std::vector<uint64_t> index;
    // All files are added before the first removal; otherwise a later file could move into a hole.
    // Their different lengths give every freed block its own size.
    for (int i = 0; i < 42; ++i) index.push_back(Add(container, Pattern(10 * i + 1, 100 + i)));
    std::vector<uint64_t> sizes;
    for (int i = 0; i < 42; i += 2) {
        container.RemoveFile(index[i]); // neighbours stay in use: no merging
        sizes.push_back(10 * i + 1 + 24);
    }
    const Bytes b = Snapshot(store);
    // A node holds at most 20 entries, so the 21st free block forces a split. The root keeps its
    // position 8 but turns into an inner node with two new leaves below it, which makes three used
    // nodes.
    const NodeView root = ReadNodeAt(b, 8);
    ASSERT_EQ(root.inner, 1);
    ASSERT_EQ(root.count, 2);
    const NodeView left = ReadNodeAt(b, root.entries[0].first);
    const NodeView right = ReadNodeAt(b, root.entries[1].first);
    EXPECT_EQ(left.count, 10);
    EXPECT_EQ(right.count, 11);
    EXPECT_EQ(left.parent, 8u);
    EXPECT_EQ(right.parent, 8u);
    // The two ranges meet at the largest size kept on the left. Here that is sizes[9] = 181 + 24 =
    // 205, so a block of 205 bytes belongs to the left leaf and a larger one to the right.
    EXPECT_EQ(left.min, 0u);
    EXPECT_EQ(left.max, sizes[9]);
    EXPECT_EQ(right.min, sizes[9]);
    EXPECT_EQ(right.max, kAllOnes);
    // Reading the leaves from left to right must give the sizes in ascending order, and each entry
    // must point to a block whose own size field agrees.
    std::vector<uint64_t> keys;
    for (const NodeView* leaf : {&left, &right})
        for (const auto& [size, at] : leaf->entries) {
            keys.push_back(size);
            EXPECT_EQ(U64(b, at), size);
        }
    EXPECT_EQ(keys, sizes);
    EXPECT_EQ(U64(b, 16), 3u); // used nodes
    EXPECT_TRUE(container.OnIsValidStructure());
}

INSTANTIATE_TEST_SUITE_P(Files, GtuFastFileContainerLayout, ::testing::Values(Kind::Memory, Kind::Mapped),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(GtuFastFileContainer, OrderIsMadeEvenAndKeptWithinTwoToTwenty)
{
    // Odd orders are rounded down and the result is limited to the range: 7 becomes 6, 21 and 40
    // become 20, 0 and 1 become 2. The second check confirms that the adjusted value is also the
    // one stored.
    const std::pair<uint32_t, uint32_t> rows[] = {{7, 6}, {1, 2}, {40, 20}, {0, 2}, {20, 20}, {21, 20}, {2, 2}};
    for (const auto& [asked, stored] : rows) {
        SCOPED_TRACE(asked);
        GtuMemFile file(65536, nullptr);
        GtuFastFileContainer c(&file, nullptr, asked, GtuFastFileContainer::MODE_NEW);
        EXPECT_EQ(c.GetParameter().nOrder, stored);
        Bytes b(file.OnGetLength());
        file.OnSeek(0, GTU_SEEK_BEGIN);
        file.OnRead(b.data(), b.size());
        EXPECT_EQ(U32(b, 48), stored);
    }
}

TEST(GtuFastFileContainer, TwoFileContainerKeepsTheTreeInTheRecordFile)
{
    GtuMemFile data(65536, nullptr);
    GtuMemFile records(65536, nullptr);
    GtuFastFileContainer c(&data, &records, 20, GtuFastFileContainer::MODE_TWO_FILES);
    // The data file holds just 8 leading bytes before the first block, so the first index is 8
    // instead of 2168.
    EXPECT_EQ(Add(c, Pattern(100, 1)), 8u); // no directory block
    c.RemoveFile(8);
    Bytes r(records.OnGetLength());
    records.OnSeek(0, GTU_SEEK_BEGIN);
    records.OnRead(r.data(), r.size());
    // The record file has 8 leading bytes and then the root record of 360 bytes, which makes 368.
    // Positions count from the start of this file, so the root is again at position 8.
    ASSERT_GE(r.size(), 368u);
    EXPECT_EQ(U64(r, 0), 0u);
    EXPECT_EQ(r[8], 1); // root at 8: used
    EXPECT_EQ(r[10], 1); // one entry
    EXPECT_EQ(U64(r, 8 + 32), 8u); // its own position
    EXPECT_EQ(U64(r, 8 + 40), 124u); // {size, index}
    EXPECT_EQ(U64(r, 8 + 48), 8u);
    Bytes ignored;
    // The position of the user data is kept in the directory block. Without a directory there is
    // nowhere to record it, and both calls are refused.
    EXPECT_EQ(RuntimeErrorMessage([&] { c.ReadUserData(ignored); }), "invalid mode");
    EXPECT_EQ(RuntimeErrorMessage([&] { c.WriteUserData(ignored); }), "invalid mode");
    EXPECT_TRUE(c.OnIsValidStructure());
}

// ---- the lock while a contained file is open ----

TEST(GtuFastFileContainer, EveryOperationIsRefusedWhileAContainedFileIsOpen)
{
    GtuMemFile file(65536, nullptr);
    GtuFastFileContainer c(&file, nullptr, 20, GtuFastFileContainer::MODE_NEW);
    uint64_t kept = Add(c, Pattern(300, 1));
    const uint64_t other = Add(c, Pattern(30, 2));
    Bytes out;
    // Stored as callables so that the same list can be run while the lock is held. Flush and the
    // structure check are included although they change no content.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"add", [&] { Add(c, Pattern(5, 3)); }},
        {"remove", [&] { c.RemoveFile(other); }},
        {"open", [&] { c.OpenFileToRead(other); }},
        {"read content", [&] { c.ReadFileContent(other, out); }},
        {"write content", [&] { c.WriteFileContent(&kept, Pattern(3, 4)); }},
        {"read user data", [&] { c.ReadUserData(out); }},
        {"write user data", [&] { c.WriteUserData(Pattern(3, 5)); }},
        {"flush", [&] { c.Flush(); }},
        {"check", [&] { c.OnIsValidStructure(); }},
    };
    {
        // The lock lasts as long as this object. It is released when the pointer goes out of scope
        // at the end of the block, and the calls below work again.
        std::unique_ptr<GtuFile> open = c.OpenFileToRead(kept);
        EXPECT_TRUE(c.IsLocked());
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            EXPECT_EQ(RuntimeErrorMessage(operation), "!IsLocked()");
        }
        Bytes head(300);
        EXPECT_EQ(open->OnRead(head.data(), 400), 300u); // the file is the content, nothing more
        EXPECT_EQ(head, Pattern(300, 1));
    }
    EXPECT_FALSE(c.IsLocked());
    EXPECT_EQ(Content(c, other), Pattern(30, 2)); // nothing changed while refused
    // The block of the other file takes 30 + 24 = 54 bytes, so the new file lands directly behind
    // it. The refused add above therefore used no space.
    EXPECT_EQ(Add(c, Pattern(5, 3)), other + 54);
    EXPECT_TRUE(c.OnIsValidStructure());
}

TEST(GtuFastFileContainer, ContainedFileForWritingOverwritesButNeverLengthens)
{
    GtuMemFile file(65536, nullptr);
    GtuFastFileContainer c(&file, nullptr, 20, GtuFastFileContainer::MODE_NEW);
    const uint64_t a = Add(c, Pattern(10, 1));
    const uint64_t b = Add(c, Pattern(10, 2));
    {
        std::unique_ptr<GtuFile> open = c.OpenFileToWrite(a);
        // Writing four bytes from offset 4 leaves the position at 8, with two bytes of room in the
        // 10-byte content.
        open->OnSeek(4, GTU_SEEK_BEGIN);
        open->OnWrite("WXYZ", 4);
        // A write that does not fit is refused whole. Even the two bytes that had room stay as
        // they were, as the comparison with the expected content shows, and the file behind it is
        // untouched.
        EXPECT_EQ(RuntimeErrorMessage([&] { open->OnWrite("tail", 4); }), "Some data cannot be written.");
        char c1;
        EXPECT_EQ(RuntimeErrorMessage([&] { open->OnRead(&c1, 1); }), "IsReadable()");
    }
    Bytes expected = Pattern(10, 1);
    std::copy_n("WXYZ", 4, expected.begin() + 4);
    EXPECT_EQ(Content(c, a), expected);
    EXPECT_EQ(Content(c, b), Pattern(10, 2));
    EXPECT_EQ(RuntimeErrorMessage([&] { c.OnOpenFile(a, 3); }), "invalid mode flag");
}

// ---- refusals that keep the container whole ----

TEST(GtuFastFileContainer, IndexesThatHoldNoFileAreRefusedAndChangeNothing)
{
    GtuMemFile file(65536, nullptr);
    GtuFastFileContainer c(&file, nullptr, 20, GtuFastFileContainer::MODE_NEW);
    const uint64_t kept = Add(c, Pattern(100, 1));
    const uint64_t freed = Add(c, Pattern(100, 2));
    // Keeps a used block between the freed one and the user data, so freeing the second file
    // causes no merge and its index still marks the start of a block.
    Add(c, Pattern(100, 3));
    c.WriteUserData(Pattern(40, 4));
    c.RemoveFile(freed);
    const uint64_t userData = c.GetParameter().nUserData;
    const uint64_t end = c.GetParameter().nEnd;
    Bytes out;
    struct Row {
        const char* name;
        std::function<void()> operation;
        const char* message;
    };
    // The indexes cover the ways a number can fail to name a stored file: inside a block, a free
    // block, one of the container's own blocks, the end and beyond it. Index 0 is caught by a
    // check of its own, so its message differs.
    const Row rows[] = {
        {"removing a free block again", [&] { c.RemoveFile(freed); }, "invalid file index"},
        {"removing inside a block", [&] { c.RemoveFile(kept + 16); }, "invalid file index"},
        {"removing one byte off", [&] { c.RemoveFile(kept + 1); }, "invalid file index"},
        {"removing the directory", [&] { c.RemoveFile(8); }, "invalid file index"},
        {"removing the node storage", [&] { c.RemoveFile(96); }, "invalid file index"},
        // found by fuzzing: the directory went on naming the freed block as the user data
        {"removing the user data", [&] { c.RemoveFile(userData); }, "invalid file index"},
        {"removing at the end", [&] { c.RemoveFile(end); }, "invalid file index"},
        {"removing far beyond", [&] { c.RemoveFile(end + 123456); }, "invalid file index"},
        {"removing index 0", [&] { c.RemoveFile(0); }, "iFile != NULL_FILE_INDEX"},
        {"opening a free block", [&] { c.OpenFileToRead(freed); }, "pzFile != NULL"},
        {"opening inside a block", [&] { c.OpenFileToWrite(kept + 8); }, "invalid file index"},
        {"opening the node storage to write", [&] { c.OpenFileToWrite(96); }, "invalid file index"},
        {"opening index 0", [&] { c.OpenFileToRead(0); }, "iFile != NULL_FILE_INDEX"},
        {"reading a free block", [&] { c.ReadFileContent(freed, out); }, "invalid file index"},
        {"reading index 0", [&] { c.ReadFileContent(0, out); }, "no user data"},
        {"rewriting a free block",
         [&] {
             // WriteFileContent takes the index by pointer because a rewrite may move the file. A
             // local copy keeps the shared constant out of reach.
             uint64_t i = freed;
             c.WriteFileContent(&i, Bytes(3));
         },
         "invalid file index"},
        {"rewriting the node storage in place",
         [&] {
             uint64_t i = 96;
             c.WriteFileContent(&i, Bytes(3));
         },
         "invalid file index"},
        {"rewriting the node storage longer",
         [&] {
             uint64_t i = 96;
             c.WriteFileContent(&i, Bytes(5000));
         },
         "invalid file index"},
        {"adding no file", [&] { c.AddFile(nullptr); }, "pzFile != NULL"},
    };
    auto bytes = [&] {
        Bytes b(file.OnGetLength());
        file.OnSeek(0, GTU_SEEK_BEGIN);
        file.OnRead(b.data(), b.size());
        return b;
    };
    // Taken once, before the first row, so every row must leave the whole data file exactly as it
    // was, free-block tree included. The lock is checked too, because a refused open must not keep
    // it.
    const Bytes before = bytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RuntimeErrorMessage(row.operation), row.message);
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(c.IsLocked());
    }
    EXPECT_TRUE(c.OnIsValidStructure());
    EXPECT_EQ(Content(c, kept), Pattern(100, 1));
}

TEST(GtuFastFileContainer, DamagedFreeNeighbourRefusesTheRemovalAndChangesNothing)
{
    const kerneltest::TestDir dir("container-neighbours");
    struct Row {
        const char* name;
        bool freeFirst; // the first block is freed (a free predecessor), else the second (a free successor)
        // For instance, 124 - 8 = 116 addresses the trailer of a 124-byte block, while offset 0
        // addresses its size field and the value behind it the length field.
        uint64_t fieldAt, value[2]; // offsets from the freed block; value[1] is written 8 bytes further
        bool two;
        const char* message;
    };
    // Equal values in both fields keep the block marked as free, so the fault lies in its size
    // alone. A predecessor claiming 100 bytes instead of 124 ends 24 bytes before the block being
    // removed, and a size of 16 is less than the 24 bytes every block needs.
    const Row rows[] = {
        {"free successor with a trailer that points elsewhere", false, 124 - 8, {2168, 0}, false, "invalid file index"},
        {"free successor reaching past the end", false, 0, {1 << 20, 1 << 20}, true, "invalid file index"},
        {"free successor smaller than a frame", false, 0, {16, 16}, true, "invalid file index"},
        {"free predecessor that ends before the block", true, 0, {100, 100}, true, "invalid free block tree"},
    };
    for (const Kind kind : {Kind::Memory, Kind::Mapped}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(KindName(kind)) + ": " + row.name);
            Store store = MakeStore(kind, dir, "c.bin");
            GtuFastFileContainer c(store.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
            const uint64_t first = Add(c, Pattern(100, 1));
            const uint64_t second = Add(c, Pattern(100, 2));
            Add(c, Pattern(100, 3));
            ASSERT_EQ(second, first + 124);
            const uint64_t freed = row.freeFirst ? first : second;
            c.RemoveFile(freed);
            Bytes damage;
            PutU64(damage, 0, row.value[0]);
            if (row.two) PutU64(damage, 8, row.value[1]);
            // Writes to the data file directly, without the container's knowledge, after the block
            // has already entered the free-block tree.
            store.file->OnSeek(static_cast<int64_t>(freed + row.fieldAt), GTU_SEEK_BEGIN);
            store.file->OnWrite(damage.data(), damage.size());
            const Bytes before = Snapshot(store);
            // Removes the intact neighbour, which would merge with the damaged free block. The
            // damage must be noticed before the first byte changes, and the file that could not be
            // removed must still be readable.
            EXPECT_EQ(RuntimeErrorMessage([&] { c.RemoveFile(row.freeFirst ? second : first); }), row.message);
            EXPECT_EQ(Snapshot(store), before);
            EXPECT_EQ(Content(c, row.freeFirst ? second : first), Pattern(100, row.freeFirst ? 2 : 1));
        }
    }
}

TEST(GtuFastFileContainer, BlockWithADamagedTrailerIsNotRead)
{
    const kerneltest::TestDir dir("container-trailer");
    struct Row {
        const char* name;
        size_t stored, rewritten; // a rewrite in place leaves the difference as slack
    };
    const Row rows[] = {
        {"no slack", 100, 100},
        {"small slack", 300, 200},
        {"large slack", 5000, 10},
    };
    for (const Kind kind : {Kind::Memory, Kind::Mapped}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(KindName(kind)) + ": " + row.name);
            Store store = MakeStore(kind, dir, "c.bin");
            GtuFastFileContainer c(store.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
            // A rewrite in place keeps the block size. Storing 5000 bytes and rewriting 10 leaves
            // a block of 5024 bytes with 4990 bytes of slack between content and trailer.
            uint64_t index = Add(c, Pattern(row.stored, 1));
            Add(c, Pattern(100, 2));
            c.WriteFileContent(&index, Pattern(row.rewritten, 3));
            ASSERT_EQ(Content(c, index), Pattern(row.rewritten, 3));
            Bytes damage;
            PutU64(damage, 0, index + 1);
            // The trailer is found from the stored length, not the rewritten one: index + (stored
            // + 24) - 8. Writing index + 1 there makes it name a different block.
            store.file->OnSeek(static_cast<int64_t>(index + row.stored + 16), GTU_SEEK_BEGIN);
            store.file->OnWrite(damage.data(), damage.size());
            // Filled with known bytes first, so that any of the damaged block's content reaching
            // the caller would show.
            Bytes out = Pattern(7, 4);
            EXPECT_EQ(RuntimeErrorMessage([&] { c.ReadFileContent(index, out); }), "invalid file index");
            EXPECT_TRUE(out.empty() || out == Pattern(7, 4)); // never the damaged block's bytes
        }
    }
}

// Pieces of a content read at their offsets (the reads several threads may make at once) give the
// content's bytes; a piece past the content is refused with nothing read, and a free block, an
// index inside a block, the end, a damaged trailer and an unmapped data file are errors.
TEST(GtuFastFileContainer, PiecesReadAtTheirOffsetsGiveTheContentAndRefuseTheRest)
{
    const kerneltest::TestDir dir("container-pieces");
    Store store = MakeStore(Kind::Mapped, dir, "c.bin");
    GtuFastFileContainer c(store.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
    ASSERT_TRUE(c.IsBaseMapped());
    const uint64_t large = Add(c, Pattern(5000, 1));
    const uint64_t freed = Add(c, Pattern(100, 2));
    uint64_t rewritten = Add(c, Pattern(300, 3));
    const uint64_t damaged = Add(c, Pattern(100, 4));
    c.RemoveFile(freed);
    c.WriteFileContent(&rewritten, Pattern(200, 5)); // in place: 100 bytes of slack after the content
    Bytes trailer;
    PutU64(trailer, 0, damaged + 1);
    store.file->OnSeek(static_cast<int64_t>(damaged + 124 - 8), GTU_SEEK_BEGIN);
    store.file->OnWrite(trailer.data(), trailer.size());
    // There are two ways to fail. Pieces that do not fit the content make the call return false;
    // an index that names no intact file makes it throw.
    enum class Outcome { Read, Refused, Error };
    struct Row {
        const char* name;
        uint64_t index;
        std::vector<uint64_t> offsets, sizes;
        Outcome outcome;
    };
    const uint64_t end = c.GetParameter().nEnd;
    // The limit is the content length, not the block. Offset 5000 with size 0 is still inside a
    // 5000-byte content, offset 5001 is not even when empty, and 150 + 51 = 201 exceeds the 200
    // rewritten bytes although the block has room for 300.
    const Row rows[] = {
        {"first and last byte", large, {0, 4999}, {1, 1}, Outcome::Read},
        {"the whole content", large, {0}, {5000}, Outcome::Read},
        {"pieces out of order", large, {4000, 10}, {1000, 90}, Outcome::Read},
        {"an empty piece at the end", large, {5000}, {0}, Outcome::Read},
        {"the content of a rewritten file", rewritten, {0}, {200}, Outcome::Read},
        {"one byte past the content", large, {10, 4999}, {5, 2}, Outcome::Refused},
        {"an offset past the content", large, {5001}, {0}, Outcome::Refused},
        {"into a rewritten file's slack", rewritten, {150}, {51}, Outcome::Refused},
        {"a free block", freed, {0}, {1}, Outcome::Error},
        {"inside a block", large + 16, {0}, {1}, Outcome::Error},
        {"at the end", end, {0}, {1}, Outcome::Error},
        {"a damaged trailer", damaged, {0}, {1}, Outcome::Error},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Bytes> pieces;
        std::vector<void*> buffers;
        // The filler lets a buffer that was not written be told apart from one that was.
        for (uint64_t size : row.sizes) pieces.push_back(Bytes(size, 0xEE));
        // The addresses are collected after all the pieces exist, so adding to the outer vector
        // can no longer affect them.
        for (Bytes& piece : pieces) buffers.push_back(piece.data());
        const auto read = [&] {
            return c.ReadContentPieces(row.index, row.offsets.size(), row.offsets.data(), row.sizes.data(),
                                       buffers.data());
        };
        if (row.outcome == Outcome::Error) {
            EXPECT_EQ(RuntimeErrorMessage(read), "invalid file index");
            // There is no content to compare with: reading the file whole would fail for the same
            // reason.
            continue;
        }
        EXPECT_EQ(read(), row.outcome == Outcome::Read);
        const Bytes content = Content(c, row.index);
        for (size_t i = 0; i < pieces.size(); ++i) {
            // A refused request must leave all its buffers alone. In the row with offsets 10 and
            // 4999 the first piece would fit by itself, yet it must still hold the filler, so all
            // the ranges are checked before any copying.
            const Bytes expected = row.outcome == Outcome::Read
                ? Bytes(content.begin() + static_cast<long>(row.offsets[i]),
                        content.begin() + static_cast<long>(row.offsets[i] + row.sizes[i]))
                : Bytes(row.sizes[i], 0xEE);
            EXPECT_EQ(pieces[i], expected) << "piece " << i;
        }
    }
    EXPECT_FALSE(c.IsLocked());
    GtuMemFile memory(65536, nullptr);
    // Reading pieces requires a mapped data file. The index and range here are valid, so the mode
    // is the sole reason for the error.
    GtuFastFileContainer unmapped(&memory, nullptr, 20, GtuFastFileContainer::MODE_NEW);
    const uint64_t index = Add(unmapped, Pattern(10, 6));
    const uint64_t offset = 0, size = 1;
    uint8_t byte = 0;
    void* const target[] = {&byte};
    EXPECT_EQ(RuntimeErrorMessage([&] { unmapped.ReadContentPieces(index, 1, &offset, &size, target); }),
              "invalid mode");
}

// ---- user data and reopening ----

TEST(GtuFastFileContainer, UserDataIsKeptInPlaceWhenItFitsAndFoundAgainAfterReopening)
{
    const kerneltest::TestDir dir("container-userdata");
    Store store = MakeStore(Kind::Mapped, dir, "u.bin");
    uint64_t kept = 0;
    {
        GtuFastFileContainer c(store.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
        // Starts with content to show that a failed read empties the vector instead of leaving old
        // bytes in it.
        Bytes out{1, 2, 3};
        EXPECT_EQ(RuntimeErrorMessage([&] { c.ReadUserData(out); }), "no user data");
        EXPECT_TRUE(out.empty());
        c.WriteUserData(Pattern(40, 1));
        const uint64_t first = c.GetParameter().nUserData;
        // Offset 60 of the directory holds the position of the user data block. It has to follow
        // every move, because reopening finds the user data through it.
        EXPECT_EQ(U64(Snapshot(store), 60), first);
        c.WriteUserData(Pattern(20, 2)); // fits: same block
        EXPECT_EQ(c.GetParameter().nUserData, first);
        kept = Add(c, Pattern(5000, 3));
        // The first block has room for 40 bytes, so 400 need another one.
        c.WriteUserData(Pattern(400, 4)); // longer: moved, the directory follows
        EXPECT_NE(c.GetParameter().nUserData, first);
        EXPECT_EQ(U64(Snapshot(store), 60), c.GetParameter().nUserData);
        EXPECT_EQ(c.ReadUserData(out), 400u);
        EXPECT_EQ(out, Pattern(400, 4));
    }
    for (int mode : {GtuFastFileContainer::MODE_OPEN, GtuFastFileContainer::MODE_OPEN_READ_ONLY}) {
        SCOPED_TRACE(mode);
        // Asks for order 8 to show that the argument has no effect on an existing container. The
        // nodes are already laid out for the stored order. The mode, too, is reported as MODE_NEW
        // after opening.
        GtuFastFileContainer c(store.file.get(), nullptr, 8, mode);
        EXPECT_EQ(c.GetMode(), GtuFastFileContainer::MODE_NEW);
        EXPECT_EQ(c.GetParameter().nOrder, 20u); // the stored order wins
        Bytes out;
        c.ReadUserData(out);
        EXPECT_EQ(out, Pattern(400, 4));
        EXPECT_EQ(Content(c, kept), Pattern(5000, 3));
        EXPECT_TRUE(c.OnIsValidStructure());
    }
}

// ---- damaged and truncated containers ----

Bytes SmallContainer()
{
    // The blocks begin at known positions: the freed file at 2168 (124 bytes), the second at 2292
    // (74), the third at 2366 (324) and the user data at 2690 (224). The damage tests rely on the
    // first two.
    GtuMemFile file(65536, nullptr);
    {
        GtuFastFileContainer c(&file, nullptr, 20, GtuFastFileContainer::MODE_NEW);
        const uint64_t a = Add(c, Pattern(100, 1));
        Add(c, Pattern(50, 2));
        c.RemoveFile(a);
        Add(c, Pattern(300, 3)); // too long for the freed block: it stays free
        c.WriteUserData(Pattern(200, 4));
    }
    Bytes b(file.OnGetLength());
    file.OnSeek(0, GTU_SEEK_BEGIN);
    file.OnRead(b.data(), b.size());
    return b;
}

// Opens the bytes as a container in `mode`; "" when it opened, else what refused it.
std::string Refusal(const Bytes& bytes, int mode)
{
    // Works on a fresh copy of the bytes, so one attempt cannot influence the next. A file
    // exception is caught before its base class, and a container that opens must still pass the
    // structure check to count as accepted.
    auto file = MemFile(bytes);
    try {
        GtuFastFileContainer c(file.get(), nullptr, 20, mode);
        return c.OnIsValidStructure() ? "" : "opened but not valid";
    } catch (const GtuFileException& e) {
        return e.GetCause() == GTU_FILE_INVALID_FILE ? "invalid file" : "other file error";
    } catch (const GtuException&) {
        return "other error";
    }
}

TEST(GtuFastFileContainer, TruncatedContainerIsRefusedAtEveryLength)
{
    const Bytes whole = SmallContainer();
    // Shows that the undamaged bytes do open; otherwise every refusal below would prove nothing.
    ASSERT_EQ(Refusal(whole, GtuFastFileContainer::MODE_OPEN), "");
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Lets the two modes take turns over the lengths, so each is tried on half of them without
        // doubling the run time.
        const int mode = cut % 2 ? GtuFastFileContainer::MODE_OPEN : GtuFastFileContainer::MODE_OPEN_READ_ONLY;
        ASSERT_EQ(Refusal(Bytes(whole.begin(), whole.begin() + cut), mode), "invalid file");
    }
}

TEST(GtuFastFileContainer, DamagedContainerIsRefusedBeforeAnythingIsWritten)
{
    const Bytes whole = SmallContainer();
    const uint64_t firstFile = 2168; // freed: a free block of 124 bytes
    const uint64_t secondFile = 2168 + 124;
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Each row breaks one rule and leaves the rest intact, so one missing check is enough to fail
    // it. Offsets from 120 on lie in the root record: 120 is its used byte, 121 its inner flag,
    // 122 its entry count, 136 its upper limit, and 160 and 168 the size and index of its first
    // entry.
    const Row rows[] = {
        {"header not 0", [](Bytes& b) { b[3] = 1; }},
        {"end beyond the file", [](Bytes& b) { PutU64(b, 8, U64(b, 8) + 1); }},
        {"end inside a block", [](Bytes& b) { PutU64(b, 8, U64(b, 8) - 1); }},
        {"no used nodes", [](Bytes& b) { PutU64(b, 16, 0); }},
        {"more used nodes than slots", [](Bytes& b) { PutU64(b, 16, 2); }},
        {"node slots beyond the storage",
         [](Bytes& b) {
             // A thousand records of 360 bytes need far more than the 2048 bytes of the storage.
             // The used count stays at 1, so the slot count is the only thing wrong.
             PutU64(b, 24, 1000);
             PutU64(b, 16, 1);
         }},
        {"root not a slot", [](Bytes& b) { PutU64(b, 32, 9); }},
        {"probe beyond the slots", [](Bytes& b) { PutU64(b, 40, 1u << 30); }},
        {"probe at the slot count", [](Bytes& b) { PutU64(b, 40, U64(b, 24)); }},
        {"odd order", [](Bytes& b) { PutU32(b, 48, 7); }},
        {"order 0", [](Bytes& b) { PutU32(b, 48, 0); }},
        {"order above 20", [](Bytes& b) { PutU32(b, 48, 22); }},
        {"node storage not a block", [](Bytes& b) { PutU64(b, 52, 97); }},
        {"node storage a free block", [=](Bytes& b) { PutU64(b, 52, firstFile); }},
        {"user data not a block", [](Bytes& b) { PutU64(b, 60, 2170); }},
        {"directory trailer", [](Bytes& b) { PutU64(b, 88, 9); }},
        {"block size", [=](Bytes& b) { PutU64(b, secondFile, 75); }},
        {"block content longer than the block", [=](Bytes& b) { PutU64(b, secondFile + 8, 1000); }},
        {"block trailer", [=](Bytes& b) { PutU64(b, secondFile + 74 - 8, 5); }},
        {"free block marked in use", [=](Bytes& b) { PutU64(b, firstFile + 8, 10); }},
        {"root entry count", [](Bytes& b) { b[122] = 200; }},
        {"root entry size", [](Bytes& b) { PutU64(b, 160, 125); }},
        {"root entry index", [](Bytes& b) { PutU64(b, 168, 2170); }},
        {"root is its own child",
         [](Bytes& b) {
             // Turns the root into an inner node whose first child is position 8, the root itself.
             // A check that followed children without watching for this would not come to an end.
             b[121] = 1;
             PutU64(b, 160, 8);
         }},
        {"root range", [](Bytes& b) { PutU64(b, 136, 5000); }},
        {"root used byte", [](Bytes& b) { b[120] = 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes damaged = whole;
        row.damage(damaged);
        // Guards against a row that writes a value already there and so damages nothing.
        ASSERT_NE(damaged, whole);
        for (int mode : {GtuFastFileContainer::MODE_OPEN, GtuFastFileContainer::MODE_OPEN_READ_ONLY})
            EXPECT_EQ(Refusal(damaged, mode), "invalid file");
    }
}

// Found by fuzzing: a container whose node storage must grow as it is opened (more node slots than
// the storage has room for with its margin) and whose free-block tree does not hold its free
// blocks was grown, so written to, before its structure was checked; the growth gave the freed old
// storage to the tree and threw "invalid free block tree" from there. It is refused as an invalid
// file before anything is written.
TEST(GtuFastFileContainer, DamagedContainerWhoseNodeStorageMustGrowIsRefusedUnchanged)
{
    std::ifstream in(std::string(VARNOX_FIXTURES) + "/filecontainer/damaged-tree-storage-to-grow.fuzz",
                     std::ios::binary);
    const Bytes damaged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Confirms that the fixture was found and read whole, since a missing file would give an empty
    // vector, which is refused as well.
    ASSERT_EQ(damaged.size(), 2690u);
    for (int mode : {GtuFastFileContainer::MODE_OPEN, GtuFastFileContainer::MODE_OPEN_READ_ONLY}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Refusal(damaged, mode), "invalid file");
        // Refusal keeps its file to itself, so the container is opened a second time over a file
        // the test can read afterwards. The bytes are compared in full to show that nothing was
        // written before the refusal.
        auto file = MemFile(damaged);
        EXPECT_THROW(GtuFastFileContainer(file.get(), nullptr, 20, mode), GtuFileException);
        Bytes after(file->OnGetLength());
        file->OnSeek(0, GTU_SEEK_BEGIN);
        file->OnRead(after.data(), after.size());
        EXPECT_EQ(after, damaged);
    }
}

// ---- a long seeded sequence against an in-memory reference ----

struct SequenceSetup {
    const char* name;
    Kind kind;
    int mode;
};

class GtuFastFileContainerSequence : public ::testing::TestWithParam<SequenceSetup> { };

TEST_P(GtuFastFileContainerSequence, RandomAddRemoveRewriteKeepsEveryContentAndTheStructure)
{
    const SequenceSetup setup = GetParam();
    const kerneltest::TestDir dir(std::string("container-sequence-") + setup.name);
    Store data = MakeStore(setup.kind, dir, "data.bin");
    // With one file there is no record store, so its file pointer is null, as the other modes
    // expect.
    Store records
        = setup.mode == GtuFastFileContainer::MODE_TWO_FILES ? MakeStore(setup.kind, dir, "data.bin.urf") : Store{};
    auto container = std::make_unique<GtuFastFileContainer>(data.file.get(), records.file.get(), 20, setup.mode);
    // The model of what the container should hold, from index to content. Each step changes both,
    // and checkAll compares them.
    std::map<uint64_t, Bytes> reference;
    // A fixed seed makes each run take the same steps, so a failure at a given step can be
    // repeated.
    std::mt19937_64 gen(20261216);
    // Needs at least one stored file, since it divides by the count. The loop ensures that by
    // always adding when the model is empty.
    auto pick = [&] {
        auto it = reference.begin();
        std::advance(it, static_cast<long>(gen() % reference.size()));
        return it;
    };
    // About one file in ten may be up to 199999 bytes long and the others up to 2999, so both
    // splits of large blocks and tight fits come up.
    auto size = [&]() -> size_t { return gen() % 10 == 0 ? gen() % 200000 : gen() % 3000; };
    auto checkAll = [&] {
        ASSERT_TRUE(container->OnIsValidStructure());
        for (const auto& [index, bytes] : reference) ASSERT_EQ(Content(*container, index), bytes) << index;
    };
    for (int step = 0; step < 1500; ++step) {
        const unsigned choice = gen() % 100;
        // Of a hundred draws, 40 add, 30 remove, 18 rewrite, 6 write into an open file and 6 read
        // from one. Adds outnumber removals, so the container tends to fill up.
        if (reference.empty() || choice < 40) {
            const Bytes bytes = Pattern(size(), static_cast<uint32_t>(step));
            const uint64_t skip = gen() % 3 == 0 ? gen() % 50 : 0; // stored from the source's position on
            // The filler before the source's position must not be stored. If it were, the content
            // would be too long and begin with 0xEE.
            Bytes source(skip, 0xEE);
            source.insert(source.end(), bytes.begin(), bytes.end());
            const uint64_t index = container->AddFile(MemFile(source, skip).get());
            // The insertion fails if the index is already in the model, which would mean two live
            // files share a block.
            ASSERT_TRUE(reference.emplace(index, bytes).second) << "index handed out twice: " << index;
        } else if (choice < 70) {
            const auto it = pick();
            container->RemoveFile(it->first);
            reference.erase(it);
        } else if (choice < 88) {
            const auto it = pick();
            uint64_t index = it->first;
            // Half of the rewrites halve the length, so they fit in the present block; the others
            // draw a new length and may have to move. The index is passed as a copy that the call
            // can update.
            const Bytes bytes = Pattern(gen() % 2 ? it->second.size() / 2 : size(), static_cast<uint32_t>(step));
            container->WriteFileContent(&index, bytes);
            // The old entry goes first, because a rewrite in place returns the same index and the
            // insertion would otherwise fail.
            reference.erase(it);
            ASSERT_TRUE(reference.emplace(index, bytes).second);
        } else if (choice < 94) {
            const auto it = pick();
            Bytes& bytes = it->second;
            // The open file locks the container until the end of this branch, so it is closed
            // before checkAll or the next step uses the container.
            auto open = container->OpenFileToWrite(it->first);
            if (!bytes.empty()) {
                const size_t at = gen() % bytes.size();
                // Limited to the bytes after the chosen offset, since a contained file cannot be
                // lengthened by writing to it.
                const Bytes piece
                    = Pattern(std::min<size_t>(bytes.size() - at, 1 + gen() % 500), static_cast<uint32_t>(step));
                open->OnSeek(static_cast<int64_t>(at), GTU_SEEK_BEGIN);
                open->OnWrite(piece.data(), piece.size());
                std::copy(piece.begin(), piece.end(), bytes.begin() + static_cast<long>(at));
            }
        } else {
            const auto it = pick();
            auto open = container->OpenFileToRead(it->first);
            ASSERT_EQ(open->OnGetLength(), it->second.size());
            const size_t at = it->second.empty() ? 0 : gen() % it->second.size();
            // Has room for ten bytes more than remain, so the read asks past the end of the
            // content and must return just the remaining count, not bytes of the trailer or the
            // next block.
            Bytes piece(it->second.size() - at + 10);
            open->OnSeek(static_cast<int64_t>(at), GTU_SEEK_BEGIN);
            ASSERT_EQ(open->OnRead(piece.data(), piece.size()), it->second.size() - at);
            ASSERT_TRUE(std::equal(it->second.begin() + static_cast<long>(at), it->second.end(), piece.begin()));
        }
        // Checking reads every stored file, so it is done every 150 steps and once more after the
        // loop.
        if (step % 150 == 0) checkAll();
    }
    checkAll();
    EXPECT_GT(container->GetParameter().nNodeSlots, 3u); // the node storage had to grow
    if (setup.mode != GtuFastFileContainer::MODE_NEW) return;
    // Opens the same data file again, so every index and the free-block tree must be recoverable
    // from the stored bytes alone. The two-file setup leaves the test before this.
    container = std::make_unique<GtuFastFileContainer>(data.file.get(), nullptr, 20, GtuFastFileContainer::MODE_OPEN);
    checkAll();
}

INSTANTIATE_TEST_SUITE_P(
    Files, GtuFastFileContainerSequence,
    ::testing::Values(SequenceSetup{"memory", Kind::Memory, GtuFastFileContainer::MODE_NEW},
                      SequenceSetup{"stdio", Kind::Stdio, GtuFastFileContainer::MODE_NEW},
                      SequenceSetup{"mapped", Kind::Mapped, GtuFastFileContainer::MODE_NEW},
                      SequenceSetup{"mapped_two_files", Kind::Mapped, GtuFastFileContainer::MODE_TWO_FILES},
                      SequenceSetup{"memory_two_files", Kind::Memory, GtuFastFileContainer::MODE_TWO_FILES}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sources that hand out their bytes in place ----

// Appended blocks, a split free block, a free block taken whole (its trailer kept), merges and
// rewrites give the same bytes, up to the end, whether the content is copied from a memory file
// or written together with its frame from a source that hands out its bytes in place.
TEST(GtuFastFileContainer, GatheredFrameAndContentWriteTheSameBytesAsSeparateWrites)
{
    const kerneltest::TestDir dir("container-gathered");
    Store copied = MakeStore(Kind::Mapped, dir, "copied.bin");
    Store gathered = MakeStore(Kind::Mapped, dir, "gathered.bin");
    GtuFastFileContainer a(copied.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
    GtuFastFileContainer b(gathered.file.get(), nullptr, 20, GtuFastFileContainer::MODE_NEW);
    ASSERT_TRUE(a.IsBaseMapped() && b.IsBaseMapped());
    int handedOut = 0;
    // Stores the same bytes in both containers and requires the same index from both. From then on
    // the two must make the same choices about free blocks, or their bytes would drift apart.
    auto add = [&](size_t size, uint32_t seed) {
        const Bytes bytes = Pattern(size, seed);
        kerneltest::InPlaceFile inPlace(bytes.data(), bytes.size());
        const uint64_t index = a.AddFile(MemFile(bytes).get());
        EXPECT_EQ(b.AddFile(&inPlace), index);
        handedOut += inPlace.HandedOut();
        EXPECT_EQ(Content(b, index), bytes);
        return index;
    };
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        // The comparison stops at the end of the containers, since what follows in the data files
        // does not belong to them.
        const uint64_t end = a.GetParameter().nEnd;
        ASSERT_EQ(b.GetParameter().nEnd, end);
        const Bytes x = Snapshot(copied), y = Snapshot(gathered);
        ASSERT_GE(x.size(), end);
        ASSERT_GE(y.size(), end);
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + static_cast<long>(end), y.begin()));
        EXPECT_TRUE(a.OnIsValidStructure());
        EXPECT_TRUE(b.OnIsValidStructure());
    };
    const uint64_t first = add(5000, 1);
    const uint64_t second = add(100, 2);
    const uint64_t third = add(70000, 3);
    add(1, 4);
    same("appended");
    // Every removal is made in both containers, so that the next file finds the same free blocks
    // in each.
    for (GtuFastFileContainer* c : {&a, &b}) c->RemoveFile(first);
    // The new file needs 1024 of the 5024 bytes in the freed block, so 4000 are left as a free
    // block.
    add(1000, 5); // the 5000-byte block is split
    same("split");
    for (GtuFastFileContainer* c : {&a, &b}) c->RemoveFile(second);
    // Needs 90 + 24 = 114 of the 124 bytes. The 10 left over are too few for a split, so the old
    // trailer at the end of the block stays valid and sits apart from the content.
    add(90, 6); // the 100-byte block is taken whole
    same("taken whole");
    for (GtuFastFileContainer* c : {&a, &b}) c->RemoveFile(third);
    // An empty file is allowed too and has a block made up of nothing but its 24-byte frame.
    add(0, 7);
    add(3000, 8);
    same("merged and reused");
    // Makes sure the in-place route was really used. If the container had copied the content from
    // each source, the byte comparison would pass without testing it.
    EXPECT_GE(handedOut, 6);
}

// ---- a full device ----

class GtuFastFileContainerFullDevice : public ::testing::TestWithParam<Kind> { };

TEST_P(GtuFastFileContainerFullDevice, AddFailsWithAnErrorAndEveryStoredFileStaysReadable)
{
    const kerneltest::TestDir dir(std::string("container-full-") + KindName(GetParam()));
    // Runs in a child because the size limit and the signal setting apply to the whole process.
    // Each failed check returns its own number, so the result tells which one it was.
    EXPECT_EQ(kerneltest::RunInChild(dir, {},
                                     [&] {
                                         ::signal(SIGXFSZ, SIG_IGN);
                                         // Limits each file to 1 MiB. A write beyond that normally
                                         // ends the process with SIGXFSZ; with the signal ignored
                                         // it fails with an error, much as on a full device.
                                         const rlimit limit{1 << 20, 1 << 20};
                                         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
                                         Store store = MakeStore(GetParam(), dir, "full.bin");
                                         GtuFastFileContainer c(store.file.get(), nullptr, 20,
                                                                GtuFastFileContainer::MODE_NEW);
                                         std::map<uint64_t, Bytes> stored;
                                         try {
                                             for (uint32_t i = 0; i < 100; ++i) {
                                                 const Bytes bytes = Pattern(30000 + i, i);
                                                 // When AddFile throws, no entry has been made yet,
                                                 // so the map holds just the files that were stored
                                                 // completely.
                                                 stored[c.AddFile(MemFile(bytes).get())] = bytes;
                                             }
                                             return 2; // 3 MB never fit in 1 MiB
                                         } catch (const GtuException&) {
                                         }
                                         // About 34 blocks of this size fit in 1 MiB. Fewer than
                                         // ten would mean the failure came from something other
                                         // than the limit.
                                         if (stored.size() < 10) return 3;
                                         if (!c.OnIsValidStructure()) return 4;
                                         for (const auto& [index, bytes] : stored)
                                             if (Content(c, index) != bytes) return 5;
                                         // The freed block of about 30000 bytes has room for the
                                         // new file, so this add must work without making the data
                                         // file longer.
                                         c.RemoveFile(stored.begin()->first); // freed space is still usable
                                         if (Content(c, c.AddFile(MemFile(Pattern(1000, 7)).get())) != Pattern(1000, 7))
                                             return 6;
                                         return c.OnIsValidStructure() ? 0 : 7;
                                     }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Files, GtuFastFileContainerFullDevice, ::testing::Values(Kind::Stdio, Kind::Mapped),
                         [](const auto& info) { return std::string(KindName(info.param)); });

} // namespace

namespace {

// Many small free blocks that do not merge make a deep free-block tree: leaves split under full and
// non-full parents, node records are freed and probed for again, and the node storage moves into
// larger blocks taken out of a large free one, again and again.
TEST(GtuFastFileContainer, DeepFreeBlockTreeKeepsEveryFileAndTheStructure)
{
    // Several seeds give different orders of removal, and so different shapes of the tree.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        GtuMemFile file(65536, nullptr);
        GtuFastFileContainer c(&file, nullptr, 20, GtuFastFileContainer::MODE_NEW);
        std::mt19937 gen(seed);
        std::vector<size_t> sizes(600);
        // Lengths 1 to 600 give blocks of 25 to 624 bytes, each with a size of its own. The
        // shuffle then makes the sizes arrive in the tree out of order.
        for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = 1 + i;
        std::shuffle(sizes.begin(), sizes.end(), gen);
        std::vector<std::pair<uint64_t, Bytes>> files;
        // With no free block to reuse, the files lie one behind another in this order. Files next
        // to each other in the vector are therefore neighbours in the container, which the removal
        // loop depends on.
        for (size_t i = 0; i < sizes.size(); ++i) {
            files.emplace_back(0, Pattern(sizes[i], seed * 1000 + static_cast<uint32_t>(i)));
            files.back().first = Add(c, files.back().second);
        }
        // Leaves a free block of 200024 bytes, from which the node storage can take its larger
        // blocks while the tree grows.
        c.RemoveFile(Add(c, Pattern(200000, seed))); // a large free block at the end
        std::map<uint64_t, Bytes> kept;
        for (size_t i = 0; i < files.size(); ++i) {
            // Files at odd places stay and the others go, so 300 small free blocks end up between
            // used ones. With at most 20 entries in a leaf, they need at least 15 leaves.
            if (i % 2) {
                kept.insert(files[i]);
                continue;
            }
            c.RemoveFile(files[i].first); // its neighbours stay: no merging
            // Checks at every twentieth removal, while the tree is still growing, so a broken
            // state is found close to the step that caused it.
            if (i % 40 == 0) { ASSERT_TRUE(c.OnIsValidStructure()); }
        }
        ASSERT_TRUE(c.OnIsValidStructure());
        EXPECT_GT(c.GetParameter().nNodeSlots, 20u); // the node storage moved at least three times
        // The files that stayed must be intact after all the splits and the moves of the node
        // storage around them.
        for (const auto& [index, bytes] : kept) ASSERT_EQ(Content(c, index), bytes);
    }
}

} // namespace
