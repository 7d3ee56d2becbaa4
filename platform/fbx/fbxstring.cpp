#include "platform/fbx/fbxstring.h"

namespace fbxsdk {

// Returns -1 for a null `what` or a start beyond the end; in "abcb", "b" from 2 is found at 3.
int FbxString::Find(const char* what, size_t start) const {
  if (what == nullptr || start > text_.size()) return -1;
  const size_t at = text_.find(what, start);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

}  // namespace fbxsdk
