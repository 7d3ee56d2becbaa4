#include "platform/fbx/writer/fbxbinarysink.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

static_assert(std::endian::native == std::endian::little, "the binary form is little-endian");

namespace {

constexpr unsigned char kMagic[23] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ',
                                      'B', 'i', 'n', 'a', 'r', 'y', ' ', ' ', 0x00, 0x1a, 0x00};
constexpr unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                            0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
constexpr std::size_t kChunkItems = 65536;
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void BinarySink::Write(const std::vector<Record>& top) {
  out_.Write(kMagic, sizeof kMagic);
  Put(static_cast<std::uint32_t>(layout_.fileVersion));
  for (const Record& record : top) WriteRecord(record);
  WriteNullRecord();
  WriteFooter();
}

void BinarySink::WriteField(std::uint64_t value) {
  if (layout_.offsetBytes == 8) {
    Put(value);
  } else {
    if (value > kMaxU32) throw WriteError("the file is too large for FBX version " + std::to_string(layout_.fileVersion));
    Put(static_cast<std::uint32_t>(value));
  }
}

void BinarySink::WriteNullRecord() {
  static constexpr unsigned char kZeros[32] = {};
  out_.Write(kZeros, static_cast<std::size_t>(layout_.nullRecordBytes));
}

void BinarySink::WriteRecord(const Record& record) {
  // check: the name length is one byte; refuse rather than cut a longer name
  if (record.name.size() > 255) throw WriteError("record name \"" + record.name.substr(0, 40) + "...\" is longer than 255 bytes");
  const std::uint64_t start = out_.Position();
  WriteField(0);  // end offset, patched below
  WriteField(record.values.size());
  WriteField(0);  // value-list length, patched below
  Put(static_cast<std::uint8_t>(record.name.size()));
  out_.Write(record.name.data(), record.name.size());
  const std::uint64_t valuesStart = out_.Position();
  for (const RecordValue& value : record.values) WriteValue(value);
  const std::uint64_t valuesLength = out_.Position() - valuesStart;
  for (const Record& child : record.children) WriteRecord(child);
  if (record.HasBlock()) WriteNullRecord();
  const std::uint64_t end = out_.Position();
  const auto width = static_cast<std::size_t>(layout_.offsetBytes);
  if (width == 8) {
    out_.Patch(start, &end, 8);
    out_.Patch(start + 16, &valuesLength, 8);
  } else {
    const auto end32 = static_cast<std::uint32_t>(end), length32 = static_cast<std::uint32_t>(valuesLength);
    if (end > kMaxU32) throw WriteError("the file is too large for FBX version " + std::to_string(layout_.fileVersion));
    out_.Patch(start, &end32, 4);
    out_.Patch(start + 8, &length32, 4);
  }
}

void BinarySink::WriteString(char code, const void* data, std::uint64_t size) {
  if (size > kMaxU32) throw WriteError("a string or embedded file of more than 4 GiB cannot be stored");
  Put(code);
  Put(static_cast<std::uint32_t>(size));
  out_.Write(data, static_cast<std::size_t>(size));
}

void BinarySink::WriteValue(const RecordValue& value) {
  const char code = value.TypeCode();
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          WriteString(code, v.data(), v.size());
        } else if constexpr (std::is_same_v<V, ObjectName>) {
          std::string text = v.name;
          text.append("\x00\x01", 2);
          text += v.className;
          WriteString(code, text.data(), text.size());
        } else if constexpr (std::is_same_v<V, RawBytes>) {
          const std::vector<unsigned char> bytes = v.load();
          WriteString(code, bytes.data(), bytes.size());
        } else if constexpr (std::is_same_v<V, bool>) {
          Put(code);
          Put(static_cast<std::uint8_t>(v ? 1 : 0));
        } else if constexpr (std::is_arithmetic_v<V>) {
          Put(code);
          Put(v);
        } else {
          WriteArray(code, v);
        }
      },
      value.Get());
}

template <typename T>
void BinarySink::WriteArray(char code, const ArrayOf<T>& array) {
  static_assert(sizeof(T) <= 8);
  // check: count and stored length are u32 fields
  if (array.count > kMaxU32) throw WriteError("an array of more than 4294967295 items cannot be stored");
  const std::uint64_t bytes = array.count * sizeof(T);
  Put(code);
  Put(static_cast<std::uint32_t>(array.count));
  if (bytes >= kCompressFromBytes) {
    WriteCompressed(array);
    return;
  }
  Put(std::uint32_t{0});
  Put(static_cast<std::uint32_t>(bytes));
  scratch_.resize(static_cast<std::size_t>(bytes));
  if (array.count > 0) array.fill(0, static_cast<std::size_t>(array.count), reinterpret_cast<T*>(scratch_.data()));
  out_.Write(scratch_.data(), scratch_.size());
}

template <typename T>
void BinarySink::WriteCompressed(const ArrayOf<T>& array) {
  Put(std::uint32_t{1});
  const std::uint64_t lengthAt = out_.Position();
  Put(std::uint32_t{0});  // stored length, patched below
  z_stream zs{};
  // Fastest level: geometry compresses little better at higher levels and far slower.
  if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK) throw WriteError("zlib could not be set up");
  const auto items = std::make_unique<T[]>(static_cast<std::size_t>(std::min<std::uint64_t>(array.count, kChunkItems)));
  std::vector<unsigned char> packed(256 * 1024);
  std::uint64_t stored = 0;
  try {
    for (std::uint64_t first = 0; first < array.count || first == 0;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(array.count - first, kChunkItems));
      if (n > 0) array.fill(first, n, items.get());
      first += n;
      const bool last = first >= array.count;
      zs.next_in = reinterpret_cast<Bytef*>(items.get());
      zs.avail_in = static_cast<uInt>(n * sizeof(T));
      int result;
      do {
        zs.next_out = packed.data();
        zs.avail_out = static_cast<uInt>(packed.size());
        result = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) throw WriteError("zlib failed while compressing an array");
        const std::size_t made = packed.size() - zs.avail_out;
        out_.Write(packed.data(), made);
        stored += made;
      } while (zs.avail_out == 0 || (last && result != Z_STREAM_END));
      if (last) break;
    }
  } catch (...) {
    deflateEnd(&zs);
    throw;
  }
  deflateEnd(&zs);
  if (stored > kMaxU32) throw WriteError("a compressed array of more than 4 GiB cannot be stored");
  const auto stored32 = static_cast<std::uint32_t>(stored);
  out_.Patch(lengthAt, &stored32, 4);
}

void BinarySink::WriteFooter() {
  out_.Write(footerId_.data(), footerId_.size());
  static constexpr unsigned char kZeros[128] = {};
  const auto pad = static_cast<std::size_t>((16 - out_.Position() % 16) % 16);
  out_.Write(kZeros, pad + 4);
  Put(static_cast<std::uint32_t>(layout_.fileVersion));
  out_.Write(kZeros, 120);
  out_.Write(kFooterMagic, sizeof kFooterMagic);
}

}  // namespace fbxsdk::detail
