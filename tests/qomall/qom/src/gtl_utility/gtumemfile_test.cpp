/*
 * Drives GtuMemFile, a file held in memory blocks of fixed size, through writes, seeks, reads and
 * Close. A write past the capacity adds blocks, and the counts of blocks and bytes are checked
 * against the sizes written. RationedMemFile overrides the Alloc and Free hooks to make growth
 * fail midway, and the last test then checks that length, position and contents are as before.
 */
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

using namespace gtl;

namespace {

std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    // Byte i is (i * 7 + 1) mod 256, so neighbours differ and a copy shifted by one byte shows.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

TEST(GtuMemFile, CallerBlockServesAsBlockZero)
{
    // Declared before the file, so the block outlives the file that writes into it.
    std::vector<unsigned char> first(1024);
    GtuMemFile file(1024, first.data());
    const auto bytes = Pattern(3000);
    file.OnWrite(bytes.data(), 1000);
    EXPECT_EQ(file.GetAllocatedBlockCount(), 0u);
    EXPECT_EQ(first[999], bytes[999]);
    file.OnWrite(bytes.data() + 1000, 2000);
    // 3000 bytes need three blocks of 1024; the caller gave one, so two are allocated and the
    // capacity is 3 * 1024 = 3072.
    EXPECT_EQ(file.GetAllocatedBlockCount(), 2u);
    EXPECT_EQ(file.GetCapacity(), 3072u);
    EXPECT_EQ(file.OnSeek(0, 0), 0u);
    std::vector<unsigned char> read(3100);
    // The read stops at the length 3000, not at the capacity 3072 or the 3100 asked for.
    EXPECT_EQ(file.OnRead(read.data(), read.size()), 3000u);
    read.resize(3000);
    EXPECT_EQ(read, bytes);
}

TEST(GtuMemFile, SeekReadAndLengthEdges)
{
    GtuMemFile file(16, nullptr);
    file.OnWrite("abcd", 4);
    char byte = 0;
    EXPECT_EQ(file.OnSeek(10, 0), 10u);
    EXPECT_EQ(file.OnRead(&byte, 1), 0u);
    // 7 is no known origin: the result is the largest uint64_t and the position stays at 10.
    EXPECT_EQ(file.OnSeek(7, 7), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(file.OnGetPosition(), 10u);
    EXPECT_EQ(file.OnSeek(-2, 2), 2u);
    EXPECT_EQ(file.OnSeek(1, 1), 3u);
    EXPECT_EQ(file.OnRead(&byte, 1), 1u);
    EXPECT_EQ(byte, 'd');
    file.OnSeek(40, 0);
    file.OnWrite("z", 1); // past the length: grows
    EXPECT_EQ(file.OnGetLength(), 41u);
    EXPECT_EQ(file.OnRead(&byte, 0), 0u);

    file.Close();
    EXPECT_EQ(file.OnGetLength(), 0u);
    EXPECT_EQ(file.OnRead(&byte, 1), 0u);
    EXPECT_THROW(file.OnWrite("x", 1), GtuMemoryException);
}

// Hands out a fixed number of blocks, then none.
class RationedMemFile : public GtuMemFile {
public:
    RationedMemFile(int blocks) : GtuMemFile(8, nullptr), m_left(blocks) { }
    void* Alloc(uint64_t size) override { return m_left-- > 0 ? GtuMemFile::Alloc(size) : nullptr; }
    void Free(void* block) override
    {
        ++freed;
        GtuMemFile::Free(block);
    }
    int freed = 0;

private:
    // Goes on below zero, so later calls get null too.
    int m_left;
};

TEST(GtuMemFile, FailedGrowthLeavesTheStateUnchanged)
{
    RationedMemFile file(3);
    file.OnWrite("0123456789", 10); // two blocks
    file.OnSeek(4, 0);
    EXPECT_THROW(file.OnWrite(Pattern(30).data(), 30), GtuMemoryException); // needs three more, one left
    EXPECT_EQ(file.freed, 1); // the one it got went back
    EXPECT_EQ(file.GetCapacity(), 16u);
    EXPECT_EQ(file.GetAllocatedBlockCount(), 2u);
    EXPECT_EQ(file.OnGetLength(), 10u);
    EXPECT_EQ(file.OnGetPosition(), 4u);
    char read[6] = {};
    EXPECT_EQ(file.OnRead(read, 6), 6u);
    EXPECT_EQ(std::string(read, 6), "456789");
    // As an unsigned position -3 is 2^64 - 3, and eight more bytes would wrap to 5.
    file.OnSeek(-3, 0);
    EXPECT_THROW(file.OnWrite("01234567", 8), GtuMemoryException); // bounded: the end would wrap past 64 bits
    file.OnSeek(1ll << 62, 0);
    EXPECT_THROW(file.OnWrite("0", 1), GtuMemoryException); // more than memory can address: refused at once
    EXPECT_EQ(file.GetAllocatedBlockCount(), 2u);
}

} // namespace
