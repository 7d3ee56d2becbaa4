#include "bimexport/cvifcflattable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// How the test hash spreads its keys: well, one hash for every key, or hashes that differ
// only in their upper 32 bits.
enum class Spread { well, oneHash, upperHalfOnly };
Spread g_spread = Spread::well;

struct TestHash {
  std::size_t operator()(std::uint64_t key) const {
    switch (g_spread) {
      case Spread::oneHash: return 0x5bd1e995u;
      case Spread::upperHalfOnly: return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) << 32 | 0x1234u);
      default: return static_cast<std::size_t>(key * 0x9e3779b97f4a7c15ull ^ (key >> 7));
    }
  }
};

using Table = CVIfcFlatTable<std::uint64_t, std::string, TestHash>;

// Every key added is found with its own value through many growths, whatever the hash;
// a key never added is not found.
TEST(FlatTable, EveryKeyKeepsItsValueWhileTheTableGrows) {
  const struct {
    const char* name;
    Spread spread;
    int keys;
  } rows[] = {
      {"well spread", Spread::well, 20000},
      {"one hash for all keys", Spread::oneHash, 300},
      {"hashes equal in their lower half", Spread::upperHalfOnly, 300},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_spread = row.spread;
    Table table;
    for (int k = 0; k < row.keys; ++k) {
      const std::uint64_t key = 3ull * k + 1;
      ASSERT_EQ(table.Find(key), nullptr) << key;
      table.Insert(key, "v" + std::to_string(key));
    }
    EXPECT_EQ(table.Size(), static_cast<std::size_t>(row.keys));
    for (int k = 0; k < row.keys; ++k) {
      const std::uint64_t key = 3ull * k + 1;
      const std::string* value = table.Find(key);
      ASSERT_NE(value, nullptr) << key;
      EXPECT_EQ(*value, "v" + std::to_string(key));
      EXPECT_EQ(table.Find(key + 1), nullptr) << key + 1;
    }
  }
  g_spread = Spread::well;
}

// A reset table holds none of its earlier keys, and takes new ones (also more than before).
TEST(FlatTable, ResetForgetsEveryKey) {
  Table table(4);
  for (std::uint64_t key = 0; key < 1000; ++key) table.Insert(key, "first");
  for (const std::size_t room : {std::size_t{0}, std::size_t{5000}}) {
    SCOPED_TRACE(room);
    table.Reset(room);
    EXPECT_EQ(table.Size(), 0u);
    for (std::uint64_t key = 0; key < 1000; ++key) ASSERT_EQ(table.Find(key), nullptr) << key;
    for (std::uint64_t key = 500; key < 3000; ++key) table.Insert(key, "second");
    for (std::uint64_t key = 0; key < 3000; ++key) {
      const std::string* value = table.Find(key);
      ASSERT_EQ(value != nullptr, key >= 500) << key;
      if (value) {
        EXPECT_EQ(*value, "second");
      }
    }
  }
}

}  // namespace
