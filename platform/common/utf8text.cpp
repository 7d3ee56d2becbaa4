/*
 * Checks and repairs UTF-8 by stepping through it with DecodeUtf8, whose length of at least 1
 * keeps both loops moving.
 */
#include "platform/common/utf8text.h"

#include "platform/common/utfcodec.h"

namespace platform {

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const DecodedCharacter c = DecodeUtf8(bytes.substr(i));
    if (!c.ok) return false;
    i += c.length;
  }
  return true;
}

std::string MakeValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  // U+FFFD takes three bytes, so a stray byte grows the text by two; 8 spare bytes cover four.
  text.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const DecodedCharacter c = DecodeUtf8(bytes.substr(i));
    if (c.ok) {
      text.append(bytes.substr(i, c.length));
    } else {
      AppendUtf8(text, kReplacementCharacter);  // policy: replace
    }
    i += c.length;
  }
  return text;
}

}  // namespace platform
