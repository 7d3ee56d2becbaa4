// RecordSink: writes a whole record tree as one FBX file in one form.
#pragma once

#include <vector>

#include "platform/fbx/writer/fbxrecord.h"

namespace fbxsdk::detail {

class RecordSink {
public:
  virtual ~RecordSink() = default;
  // Writes the file: header, the top-level records, and the end of the file.
  virtual void Write(const std::vector<Record>& top) = 0;
};

}  // namespace fbxsdk::detail
