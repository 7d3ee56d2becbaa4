// BinarySink: the binary form. Header "Kaydara FBX Binary  \0\x1a\0" + u32 version; each
// record: end offset, value count, value-list length (widths from the version's layout),
// u8 name length, name, values, children, and a null record where the record has a block;
// arrays above a size threshold stored zlib-compressed; then the footer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fbx/writer/fbxfileid.h"
#include "platform/fbx/writer/fbxfileversions.h"
#include "platform/fbx/writer/fbxoutput.h"
#include "platform/fbx/writer/fbxrecordsink.h"

namespace fbxsdk::detail {

class BinarySink : public RecordSink {
 public:
  // Arrays of at least this many bytes are stored compressed.
  static constexpr std::uint64_t kCompressFromBytes = 128;

  BinarySink(ByteOutput& out, const RecordLayout& layout, const Id16& footerId)
      : out_(out), layout_(layout), footerId_(footerId) {}
  void Write(const std::vector<Record>& top) override;
  // One record with its children (used by Write).
  void WriteRecord(const Record& record);

 private:
  void WriteValue(const RecordValue& value);
  template <typename T>
  void WriteArray(char code, const ArrayOf<T>& array);
  template <typename T>
  void WriteCompressed(const ArrayOf<T>& array);
  void WriteString(char code, const void* data, std::uint64_t size);
  void WriteField(std::uint64_t value);  // an offset-width field
  void WriteNullRecord();
  void WriteFooter();
  template <typename T>
  void Put(T value) {
    out_.Write(&value, sizeof value);
  }

  ByteOutput& out_;
  const RecordLayout& layout_;
  Id16 footerId_;
  std::vector<unsigned char> scratch_;
};

}  // namespace fbxsdk::detail
