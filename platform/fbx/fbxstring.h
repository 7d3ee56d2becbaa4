// FbxString: the SDK's narrow (UTF-8) string.
#pragma once

#include <string>

namespace fbxsdk {

class FbxString {
public:
  FbxString() = default;
  FbxString(const char* text) : text_(text ? text : "") {}  // NOLINT: implicit like the SDK's
  FbxString(std::string text) : text_(std::move(text)) {}   // NOLINT

  // Position of the first occurrence of `what` at or after `start` (case-sensitive), or -1.
  int Find(const char* what, size_t start = 0) const;
  // The text as a NUL-terminated buffer.
  const char* Buffer() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT
  size_t GetLen() const { return text_.size(); }
  const std::string& Str() const { return text_; }

private:
  std::string text_;
};

}  // namespace fbxsdk
