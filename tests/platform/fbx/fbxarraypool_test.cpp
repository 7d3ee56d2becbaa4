// The pool of a scene's arrays: aligned room that holds what is written into it, arrays of every
// size class, the room of released arrays handed out again, and blocks given back once every
// array cut from them is released.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fbx/fbxarraypool.h"

using fbxsdk::FbxPoolVector;
using fbxsdk::detail::FbxArrayPool;

namespace {

TEST(FbxArrayPoolTest, HoldsWhatIsWrittenAtEverySize) {
  struct Row {
    const char* name;
    std::size_t bytes;
  };
  const Row rows[] = {{"empty", 0},
                      {"one byte", 1},
                      {"one line", 64},
                      {"a line and a byte", 65},
                      {"a few pages", 40000},
                      {"just below own mapping", 4u << 20},
                      {"own mapping", (4u << 20) + 1},
                      {"larger than a block", 40u << 20}};
  std::vector<std::pair<unsigned char*, std::size_t>> held;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* p = static_cast<unsigned char*>(FbxArrayPool::Allocate(row.bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    for (std::size_t i = 0; i < row.bytes; ++i) p[i] = static_cast<unsigned char>(i * 7 + row.bytes);
    held.emplace_back(p, row.bytes);
  }
  // Nothing written later overlaps what was written before.
  for (const auto& [p, bytes] : held) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i) wrong += p[i] != static_cast<unsigned char>(i * 7 + bytes);
    EXPECT_EQ(wrong, 0u);
    FbxArrayPool::Release(p, bytes);
  }
}

TEST(FbxArrayPoolTest, GivesBlocksBackWhenTheirArraysAreReleased) {
  const std::size_t before = FbxArrayPool::BlocksHeld();
  // About 100 MB in arrays of 1 MB: several blocks.
  std::vector<FbxPoolVector<double>> arrays(100);
  for (std::size_t k = 0; k < arrays.size(); ++k) arrays[k].assign(131072, static_cast<double>(k));
  const std::size_t during = FbxArrayPool::BlocksHeld();
  // One array kept holds its block, and keeps its values while the others go.
  FbxPoolVector<double> kept = std::move(arrays[3]);
  arrays.clear();
  EXPECT_LE(FbxArrayPool::BlocksHeld(), before + 2);
  ASSERT_EQ(kept.size(), 131072u);
  EXPECT_EQ(kept.front(), 3.0);
  EXPECT_EQ(kept.back(), 3.0);
  kept = FbxPoolVector<double>();
  EXPECT_LE(FbxArrayPool::BlocksHeld(), before + 1);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GE(during, before + 3);
#else
  (void)during;  // the arrays come from the general heap there
#endif
}

// Arrays grown an item at a time, one after the other (as a mesh's arrays are filled by Add),
// release the room they grew out of at every step; the next array grows into it, so the arrays
// hold about their own size, and every array keeps its values.
TEST(FbxArrayPoolTest, ArraysGrownAnItemAtATimeReuseTheRoomTheyGrewOutOf) {
  const std::size_t before = FbxArrayPool::BlocksHeld();
  // About 100 MB in arrays of 1 MB; without reuse they would hold twice that.
  std::vector<FbxPoolVector<double>> arrays(100);
  for (std::size_t k = 0; k < arrays.size(); ++k)
    for (std::size_t i = 0; i < 131072; ++i) arrays[k].push_back(static_cast<double>(k * 131072 + i));
  const std::size_t during = FbxArrayPool::BlocksHeld();
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < arrays.size(); ++k)
    for (std::size_t i = 0; i < arrays[k].size(); ++i) wrong += arrays[k][i] != static_cast<double>(k * 131072 + i);
  EXPECT_EQ(wrong, 0u);
  arrays.clear();
  EXPECT_LE(FbxArrayPool::BlocksHeld(), before + 1);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(during, before + 5);  // 100 MB in blocks of 32 MB, one grown array's room beside
#else
  (void)during;  // the arrays come from the general heap there
#endif
}

}  // namespace
