#include "platform/fbx/writer/fbxbinarysink.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {
namespace {

using Bytes = std::vector<unsigned char>;

// A value of a type without FBX type code must not compile into some other code.
static_assert(!std::is_constructible_v<RecordValue, std::size_t>);
static_assert(!std::is_constructible_v<RecordValue, unsigned>);
static_assert(!std::is_constructible_v<RecordValue, long double>);
static_assert(std::is_constructible_v<RecordValue, std::int32_t>);

const RecordLayout& Layout(int version) { return *LayoutOf(version); }

Bytes Le(std::uint64_t value, int width) {
  Bytes out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes WriteOne(const Record& record, int version = 7500) {
  MemoryOutput out;
  BinarySink(out, Layout(version), Id16{}).WriteRecord(record);
  return out.Bytes();
}

TEST(FbxBinarySink, RecordsByteForByte) {
  Record parent = MakeRecord("P");
  parent.Add(MakeRecord("Ab", 7));
  Record object = MakeRecord("Ob", std::int64_t{5});
  object.block = true;
  struct Row {
    const char* name;
    Record record;
    Bytes expected;
  } rows[] = {
      // leaf with a value: no null record
      {"leaf", MakeRecord("Ab", 7), Cat({Le(32, 8), Le(1, 8), Le(5, 8), {2}, Text("Ab"), {'I', 7, 0, 0, 0}})},
      // no values: ends with a null record
      {"empty", MakeRecord("Ref"), Cat({Le(53, 8), Le(0, 8), Le(0, 8), {3}, Text("Ref"), Bytes(25, 0)})},
      // children end with a null record; the end offset includes it
      {"nested", parent,
       Cat({Le(83, 8),
            Le(0, 8),
            Le(0, 8),
            {1},
            Text("P"),
            Le(58, 8),
            Le(1, 8),
            Le(5, 8),
            {2},
            Text("Ab"),
            {'I', 7, 0, 0, 0},
            Bytes(25, 0)})},
      // an object block without children still ends with a null record
      {"object", object,
       Cat({Le(61, 8), Le(1, 8), Le(9, 8), {2}, Text("Ob"), {'L', 5, 0, 0, 0, 0, 0, 0, 0}, Bytes(25, 0)})},
      {"strings", MakeRecord("S", "ab", ObjectName{"n", "C"}),
       Cat({Le(42, 8),
            Le(2, 8),
            Le(16, 8),
            {1},
            Text("S"),
            {'S', 2, 0, 0, 0},
            Text("ab"),
            {'S', 4, 0, 0, 0},
            {'n', 0, 1, 'C'}})},
      {"scalars", MakeRecord("V", std::int16_t{-2}, true, 1.5f, 0.5),
       Cat({Le(45, 8),
            Le(4, 8),
            Le(19, 8),
            {1},
            Text("V"),
            {'Y', 0xfe, 0xff},
            {'C', 1},
            {'F', 0, 0, 0xc0, 0x3f},
            {'D', 0, 0, 0, 0, 0, 0, 0xe0, 0x3f}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WriteOne(row.record), row.expected);
  }
}

// Children made a batch at a time while the file is written, over several batches and with items
// that make no child or several (with arrays to compress), are the bytes of the same children held
// whole, on one thread and on eight.
TEST(FbxBinarySink, MadeChildrenAreTheBytesOfTheSameChildrenHeldWhole) {
  struct Row {
    const char* name;
    std::size_t items;
    std::size_t every;  // item i makes 1 + i % 2 children when i % every == 0, else none
  };
  const Row rows[] = {{"no items", 0, 1},
                      {"one batch", 50, 1},
                      {"several batches", 9000, 1},
                      {"whole batches without a child", 9000, 4500}};
  const auto childrenOf = [](std::size_t item, std::size_t every, std::vector<Record>& out) {
    if (item % every != 0) return;
    for (std::size_t c = 0; c < 1 + item % 2; ++c) {
      std::vector<std::int32_t> values(item % 50 + c * 20, static_cast<std::int32_t>(item));
      out.push_back(MakeRecord("C", static_cast<std::int64_t>(item), ArrayOf<std::int32_t>::Copy(values)));
    }
  };
  const int before = omp_get_max_threads();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Record whole = MakeRecord("Objects");
    whole.block = true;
    for (std::size_t i = 0; i < row.items; ++i) childrenOf(i, row.every, whole.children);
    Record made = MakeRecord("Objects");
    made.block = true;
    auto children = std::make_shared<MadeChildren>();
    children->items = row.items;
    children->make = [&, every = row.every](std::size_t item, std::vector<Record>& out) {
      childrenOf(item, every, out);
    };
    made.made = children;
    const Bytes expected = WriteOne(whole);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      omp_set_num_threads(threads);
      EXPECT_TRUE(WriteOne(made) == expected);
    }
  }
  omp_set_num_threads(before);
}

TEST(FbxBinarySink, SmallArraysRawLargeArraysCompressed) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{1000}}) {
    SCOPED_TRACE(count);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.25 * static_cast<double>(i);
    const Bytes bytes = WriteOne(MakeRecord("A", ArrayOf<double>::Copy(values)));
    const std::size_t at = 25 + 1 + 1;  // header, name "A", type code
    ASSERT_EQ(bytes[at - 1], 'd');
    std::uint32_t stored[3];
    std::memcpy(stored, bytes.data() + at, sizeof stored);
    EXPECT_EQ(stored[0], count);
    const bool compressed = count * 8 >= BinarySink::kCompressFromBytes;
    EXPECT_EQ(stored[1], compressed ? 1u : 0u);
    ASSERT_EQ(bytes.size(), at + 12 + stored[2]);
    std::vector<double> back(count);
    if (compressed) {
      uLongf length = static_cast<uLongf>(count * 8);
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length, bytes.data() + at + 12, stored[2]), Z_OK);
      EXPECT_EQ(length, count * 8);
    } else if (count > 0) {
      std::memcpy(back.data(), bytes.data() + at + 12, stored[2]);
    }
    EXPECT_EQ(back, values);
  }
}

// An array of more than 4 MiB is compressed in parts of 4 MiB side by side, still one zlib stream
// that zlib's own inflate reads back (its Adler-32 checked), the same bytes on one thread and on
// eight; an array of exactly 4 MiB is one stream as zlib makes it.
TEST(FbxBinarySink, LargeArraysArePartsOfOneZlibStreamAtAnyThreadCount) {
  constexpr std::size_t kPartItems = (std::size_t{4} << 20) / 8;
  struct Row {
    const char* name;
    std::size_t count;
    bool parted;
  };
  const Row rows[] = {
      {"exactly one part", kPartItems, false},
      {"one item over a part", kPartItems + 1, true},
      {"three and a half parts", 3 * kPartItems + kPartItems / 2, true},
  };
  const int before = omp_get_max_threads();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> values(row.count);
    for (std::size_t i = 0; i < row.count; ++i) values[i] = 0.25 * static_cast<double>(i % 5000) + (i % 7 == 0);
    const Record record = MakeRecord("A", ArrayOf<double>::Copy(values));
    omp_set_num_threads(1);
    const Bytes one = WriteOne(record);
    omp_set_num_threads(8);
    const Bytes eight = WriteOne(record);
    EXPECT_TRUE(one == eight);
    const std::size_t at = 25 + 1 + 1;  // header, name "A", type code
    std::uint32_t stored[3];
    std::memcpy(stored, one.data() + at, sizeof stored);
    EXPECT_EQ(stored[0], row.count);
    EXPECT_EQ(stored[1], 1u);
    ASSERT_EQ(one.size(), at + 12 + stored[2]);
    const Bytef* stream = one.data() + at + 12;
    std::vector<double> back(row.count);
    uLongf length = static_cast<uLongf>(row.count * 8);
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length, stream, stored[2]), Z_OK);
    EXPECT_EQ(length, row.count * 8);
    EXPECT_TRUE(back == values);
    // a whole stream of zlib's fastest level, or parts each ended by a sync flush (00 00 ff ff)
    Bytes whole(compressBound(static_cast<uLong>(row.count * 8)));
    uLongf wholeLength = static_cast<uLongf>(whole.size());
    ASSERT_EQ(compress2(whole.data(), &wholeLength, reinterpret_cast<const Bytef*>(values.data()),
                        static_cast<uLong>(row.count * 8), Z_BEST_SPEED),
              Z_OK);
    EXPECT_EQ(Bytes(stream, stream + stored[2]) == Bytes(whole.begin(), whole.begin() + wholeLength), !row.parted);
    const Bytes flush = {0x00, 0x00, 0xff, 0xff};
    std::size_t flushes = 0;
    for (std::size_t i = at + 12; i + 4 <= one.size() - 4; ++i)  // up to the Adler-32
      flushes += std::equal(flush.begin(), flush.end(), one.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_GE(flushes, row.parted ? (row.count * 8 - 1) / (std::size_t{4} << 20) : 0u);
  }
  omp_set_num_threads(before);
}

// The stored form of an array made ahead (a packed mesh's) is what the file holds after the type
// code and count: encoding 0, the length and the items below 128 bytes; encoding 1, the length and
// zlib's fastest stream from 128 bytes up to 4 MiB; nothing (and false) above 4 MiB, where the
// writer compresses in parts. It is appended to what the buffer holds.
TEST(FbxBinarySink, StoredFormOfAnArrayIsItsBytesInTheFile) {
  constexpr std::size_t kPartItems = (std::size_t{4} << 20) / 8;
  struct Row {
    const char* name;
    std::size_t count;
    bool ints;   // int32 items, else doubles
    int stored;  // -1: refused, 0: raw, 1: compressed
  };
  const Row rows[] = {
      {"no items", 0, false, 0},
      {"120 bytes of doubles", 15, false, 0},
      {"128 bytes of doubles", 16, false, 1},
      {"124 bytes of ints", 31, true, 0},
      {"128 bytes of ints", 32, true, 1},
      {"exactly 4 MiB", kPartItems, false, 1},
      {"one item over 4 MiB", kPartItems + 1, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes items;
    bool stored = false;
    Bytes out = {0xab};
    if (row.ints) {
      std::vector<std::int32_t> values(row.count);
      for (std::size_t i = 0; i < row.count; ++i) values[i] = static_cast<std::int32_t>(i % 3) - 1;
      items.assign(reinterpret_cast<const unsigned char*>(values.data()),
                   reinterpret_cast<const unsigned char*>(values.data() + values.size()));
      stored = BinarySink::StoreArray(ArrayOf<std::int32_t>::Copy(values), out);
    } else {
      std::vector<double> values(row.count);
      for (std::size_t i = 0; i < row.count; ++i) values[i] = 0.25 * static_cast<double>(i % 5000);
      items.assign(reinterpret_cast<const unsigned char*>(values.data()),
                   reinterpret_cast<const unsigned char*>(values.data() + values.size()));
      stored = BinarySink::StoreArray(ArrayOf<double>::Copy(values), out);
    }
    EXPECT_EQ(stored, row.stored >= 0);
    Bytes expected = {0xab};
    if (row.stored == 0) {
      expected = Cat({expected, Le(0, 4), Le(items.size(), 4), items});
    } else if (row.stored == 1) {
      Bytes stream(compressBound(static_cast<uLong>(items.size())));
      uLongf length = static_cast<uLongf>(stream.size());
      ASSERT_EQ(compress2(stream.data(), &length, items.data(), static_cast<uLong>(items.size()), Z_BEST_SPEED), Z_OK);
      stream.resize(length);
      expected = Cat({expected, Le(1, 4), Le(length, 4), stream});
    }
    EXPECT_TRUE(out == expected) << out.size() << " bytes, expected " << expected.size();
  }
}

TEST(FbxBinarySink, RecordNameOver255BytesIsRefusedNotCut) {
  EXPECT_NO_THROW(WriteOne(MakeRecord(std::string(255, 'n'), 1)));
  EXPECT_THROW(WriteOne(MakeRecord(std::string(256, 'n'), 1)), WriteError);
}

TEST(FbxBinarySink, HeaderAndFooterLayout) {
  Id16 footerId;
  for (std::size_t i = 0; i < footerId.size(); ++i) footerId[i] = static_cast<std::uint8_t>(0xa0 + i);
  for (const int version : {7500, 7700}) {
    SCOPED_TRACE(version);
    MemoryOutput out;
    BinarySink(out, Layout(version), footerId).Write({});
    const Bytes expected =
        Cat({Text("Kaydara FBX Binary  "),
             {0x00, 0x1a, 0x00},
             Le(static_cast<std::uint64_t>(version), 4),
             Bytes(25, 0),
             Bytes(footerId.begin(), footerId.end()),
             Bytes(12 + 4, 0),  // zeros up to a multiple of 16, then 4
             Le(static_cast<std::uint64_t>(version), 4),
             Bytes(120, 0),
             {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e, 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b}});
    EXPECT_EQ(out.Bytes(), expected);
    EXPECT_EQ(out.Bytes().size() % 16, 0u);
  }
}

}  // namespace
}  // namespace fbxsdk::detail
