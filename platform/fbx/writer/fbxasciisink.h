// AsciiSink: the ASCII form, as the vendor's SDK formats it: the first line
// "; FBX 7.x.0 project file", one record per line ("Name: value,value"), strings after
// ", " and numbers after a bare ",", arrays as "Name: *N {" "a: ..." "}", blocks in braces,
// object names "Class::Name", raw bytes as base64 on the next line.
#pragma once

#include <string>
#include <vector>

#include "platform/fbx/writer/fbxoutput.h"
#include "platform/fbx/writer/fbxrecordsink.h"

namespace fbxsdk::detail {

class AsciiSink : public RecordSink {
public:
  AsciiSink(ByteOutput& out, int fileVersion) : out_(out), fileVersion_(fileVersion) {}
  void Write(const std::vector<Record>& top) override;

private:
  void WriteRecord(const Record& record, int depth);
  template <typename T>
  void WriteArray(const std::string& name, const ArrayOf<T>& array, const std::string& indent);
  void AppendValue(const RecordValue& value, const std::string& indent);
  void AppendQuoted(const std::string& text);
  void FlushIfFull();

  ByteOutput& out_;
  int fileVersion_;
  std::string text_;
};

}  // namespace fbxsdk::detail
