// The storage of the octree's per-point arrays: a released chunk handed to the next array of its
// size class and to no other, aligned chunks that keep what is written into them, mappings of
// their own for large arrays, the blocks given back with the last array, and threads that
// allocate and release at the same time. A program of its own: nothing else holds an array of
// the storage while these tests run.
#include "qomall/qom/src/gtl_model/gtmeppointstorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace gtl;

namespace {

constexpr size_t kMiB = size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFromHeap = true; // the arrays come from the general heap there
#else
constexpr bool kFromHeap = false;
#endif

// A chunk filled with bytes made from its address and a seed, checked whole before it goes.
struct Filled {
    uint8_t* p = nullptr;
    size_t nBytes = 0;
    uint8_t seed = 0;

    static uint8_t At(size_t i, uint8_t seed) { return static_cast<uint8_t>(i * 131 + seed); }
    static Filled Make(size_t nBytes, uint8_t seed)
    {
        Filled f{static_cast<uint8_t*>(GtmEpPointStorage::Allocate(nBytes)), nBytes, seed};
        for (size_t i = 0; i < nBytes; ++i) f.p[i] = At(i, seed);
        return f;
    }
    size_t Wrong() const
    {
        size_t n = 0;
        for (size_t i = 0; i < nBytes; ++i) n += p[i] != At(i, seed);
        return n;
    }
    void Release() const { GtmEpPointStorage::Release(p, nBytes); }
};

TEST(PointStorageTest, AReleasedChunkGoesToAnArrayOfItsClassOrOfTheTwoClassesBelow)
{
    if (kFromHeap) GTEST_SKIP() << "the arrays come from the general heap";
    struct Row {
        const char* name;
        size_t nReleased;
        size_t nAsked;
        bool bSame;
    };
    const Row rows[] = {
        {"the same size", 1000, 1000, true},
        {"one byte", 1, 64, true},
        {"the same 64 bytes", 1000, 1024, true},
        {"the next 64 bytes: larger than the chunk", 1024, 1025, false},
        {"64 bytes less: the class below", 1025, 1024, true},
        {"128 bytes less: two classes below", 1152, 1024, true},
        {"192 bytes less: three classes below", 1216, 1024, false},
        {"2047 and 2048 bytes: 32 units each", 2048, 2047, true},
        {"2 KiB and a byte: the next class", 2048, 2049, false},
        {"a sixteenth of a doubling: one class", 2049, 2176, true},
        {"past it: the next class", 2176, 2177, false},
        {"the largest chunk and two classes below it", 4 * kMiB, 4 * kMiB - 3 * kMiB / 8 + 1, true},
        {"three classes below the largest", 4 * kMiB, 4 * kMiB - 3 * kMiB / 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // held throughout, so that the release below is not the last one; its own release is,
        // and leaves no chunk kept for the next row
        const Filled anchor = Filled::Make(100, 1);
        void* pReleased = GtmEpPointStorage::Allocate(row.nReleased);
        GtmEpPointStorage::Release(pReleased, row.nReleased);
        const Filled asked = Filled::Make(row.nAsked, 2);
        EXPECT_EQ(asked.p == pReleased, row.bSame);
        EXPECT_EQ(anchor.Wrong(), 0u);
        asked.Release();
        anchor.Release();
    }
}

TEST(PointStorageTest, ChunksAreAlignedAndKeepWhatIsWrittenAtEverySize)
{
    struct Row {
        const char* name;
        size_t nBytes;
        size_t nAlign;
    };
    const Row rows[] = {
        {"one byte", 1, 64},
        {"a unit less a byte", 63, 64},
        {"a unit and a byte", 65, 64},
        {"2 KiB and a byte", 2049, 64},
        {"a few huge pages", 5 * kMiB / 2, 64},
        {"the largest chunk", 4 * kMiB, 64},
        {"a mapping of its own", 4 * kMiB + 1, kFromHeap ? 64 : 2 * kMiB},
        {"larger than a block", 40 * kMiB, kFromHeap ? 64 : 2 * kMiB},
    };
    std::vector<Filled> held;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        held.push_back(Filled::Make(row.nBytes, static_cast<uint8_t>(held.size())));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(held.back().p) % row.nAlign, 0u);
    }
    for (const Filled& f : held) {
        SCOPED_TRACE(std::to_string(f.nBytes) + " bytes");
        EXPECT_EQ(f.Wrong(), 0u); // nothing written later overlaps it
        f.Release();
    }
}

TEST(PointStorageTest, LargeArraysAreMappedAloneAndTheLastReleaseGivesTheBlocksBack)
{
    if (kFromHeap) GTEST_SKIP() << "the arrays come from the general heap";
    const Filled anchor = Filled::Make(100, 3); // a block is there to cut from
    const size_t nBefore = GtmEpPointStorage::HeldBytes();
    // above the largest chunk: a mapping of its own, whole small pages, given back with it
    struct Row {
        const char* name;
        size_t nBytes;
        bool bOwn;
    };
    const Row rows[] = {
        {"the largest chunk: from a block", 4 * kMiB, false},
        {"a byte more: a mapping of its own", 4 * kMiB + 1, true},
        {"a small page more", 4 * kMiB + 4096, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t nHeld = GtmEpPointStorage::HeldBytes();
        const Filled f = Filled::Make(row.nBytes, 7);
        EXPECT_EQ(GtmEpPointStorage::HeldBytes() - nHeld == 4 * kMiB + 4096, row.bOwn);
        f.Release();
        if (row.bOwn) { EXPECT_EQ(GtmEpPointStorage::HeldBytes(), nHeld); }
    }
    anchor.Release();
    // the largest chunk comes from a block; 100 MB of them take several blocks
    std::vector<Filled> chunks;
    for (int i = 0; i < 25; ++i) chunks.push_back(Filled::Make(4 * kMiB, static_cast<uint8_t>(i)));
    const size_t nDuring = GtmEpPointStorage::HeldBytes();
    EXPECT_GE(nDuring, 100 * kMiB);
    EXPECT_LE(nDuring, nBefore + 160 * kMiB);
    // the same chunks again take the room of the released ones
    for (const Filled& f : chunks) f.Release();
    chunks.clear();
    const size_t nAfter = GtmEpPointStorage::HeldBytes();
    EXPECT_LT(nAfter, nDuring);
    EXPECT_LE(nAfter, nBefore + 32 * kMiB); // at most the block being cut from stays
    for (int i = 0; i < 25; ++i) chunks.push_back(Filled::Make(4 * kMiB, static_cast<uint8_t>(i)));
    EXPECT_LE(GtmEpPointStorage::HeldBytes(), nDuring);
    for (const Filled& f : chunks) {
        EXPECT_EQ(f.Wrong(), 0u);
        f.Release();
    }
}

// Arrays grown a point at a time, one after the other, as the edits grow a leaf's arrays: each
// grows into the room the one before released, and keeps its values.
TEST(PointStorageTest, ArraysGrownAPointAtATimeReuseTheRoomTheyGrewOutOf)
{
    const size_t nBefore = GtmEpPointStorage::HeldBytes();
    // held throughout, so that no release below is the last one
    const Filled anchor = Filled::Make(100, 2);
    size_t nFirst = 0;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("array " + std::to_string(k));
        GtmEpPointVector<float> v;
        for (uint32_t i = 0; i < 3 * 200000u; ++i) v.push_back(static_cast<float>(i + k));
        size_t nWrong = 0;
        for (uint32_t i = 0; i < v.size(); ++i) nWrong += v[i] != static_cast<float>(i + k);
        EXPECT_EQ(nWrong, 0u);
        if (k == 0) nFirst = GtmEpPointStorage::HeldBytes();
        // without the reuse, 20 arrays of 2.4 MB and the room they grew out of would take blocks
        EXPECT_EQ(GtmEpPointStorage::HeldBytes(), nFirst);
    }
    EXPECT_EQ(anchor.Wrong(), 0u);
    anchor.Release();
    EXPECT_LE(GtmEpPointStorage::HeldBytes(), nBefore + 32 * kMiB);
}

TEST(PointStorageTest, ThreadsAllocateAndReleaseAtTheSameTime)
{
    const size_t nBefore = GtmEpPointStorage::HeldBytes();
    constexpr int kThreads = 8;
    std::vector<size_t> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            std::mt19937 random(static_cast<uint32_t>(t));
            std::uniform_int_distribution<size_t> size(1, 20000);
            std::vector<Filled> held;
            for (int i = 0; i < 5000; ++i) {
                if (held.size() == 16 || (!held.empty() && random() % 3 == 0)) {
                    const size_t k = random() % held.size();
                    wrong[t] += held[k].Wrong();
                    held[k].Release();
                    held[k] = held.back();
                    held.pop_back();
                } else {
                    held.push_back(Filled::Make(size(random), static_cast<uint8_t>(t * 16 + i)));
                }
            }
            for (const Filled& f : held) {
                wrong[t] += f.Wrong();
                f.Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0u) << "thread " << t;
    EXPECT_LE(GtmEpPointStorage::HeldBytes(), nBefore + 32 * kMiB);
}

} // namespace
