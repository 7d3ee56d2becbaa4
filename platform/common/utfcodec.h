// UTF-8 and UTF-16 in one place: one decoding step for each form and the two encoders, used by
// every conversion of the stand-ins and the kernel (header only, so the kernel needs no link to
// platform/common).
//
// A decoding step never decides what happens to ill-formed input; it reports it (ok false) with
// the length of the maximal ill-formed subsequence, as Unicode defines it (a lead byte and the
// continuation bytes that could still begin a well-formed character, else one byte; a lone
// surrogate is one unit). Each caller states its policy in one line:
//   refuse   the text is rejected (the primitive XML reader);
//   replace  each maximal ill-formed subsequence becomes one U+FFFD (every writer and log);
//   escape   each byte of it becomes U+DC80..U+DCFF, so it comes back unchanged (the "ANSI"
//            conversions of VarnoxBaseEnv, which carry paths that need not be UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoding step: the code point (U+FFFD when ill-formed), how many bytes or units it took
// (at least 1 for a non-empty input) and whether they were well-formed.
struct DecodedCharacter {
  char32_t codePoint;
  std::size_t length;
  bool ok;
};

// Decodes the character at the start of bytes (not empty).
constexpr DecodedCharacter DecodeUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte (Unicode table 3-7)
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return {kReplacementCharacter, k, false};  // truncated
    const unsigned char next = byte(k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {kReplacementCharacter, k, false};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {cp, length, true};
}

// Decodes the character at the start of units (not empty); a lone surrogate is ill-formed.
constexpr DecodedCharacter DecodeUtf16(std::u16string_view units) {
  const char16_t unit = units[0];
  if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
  if (unit <= 0xDBFF && units.size() > 1 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    return {0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00), 2, true};
  return {kReplacementCharacter, 1, false};
}

// Appends a code point (a scalar value: not a surrogate, at most U+10FFFF) as UTF-8.
inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends a code point (a scalar value) as UTF-16: one unit, or a surrogate pair above U+FFFF.
inline void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// UTF-8 to UTF-16, policy replace.
inline std::u16string Utf8ToUtf16Replacing(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedCharacter c = DecodeUtf8(bytes.substr(i));
    AppendUtf16(out, c.codePoint);  // ill-formed: U+FFFD
    i += c.length;
  }
  return out;
}

// UTF-16 to UTF-8, policy replace (a lone surrogate becomes U+FFFD).
inline std::string Utf16ToUtf8Replacing(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size();) {
    const DecodedCharacter c = DecodeUtf16(units.substr(i));
    AppendUtf8(out, c.codePoint);  // ill-formed: U+FFFD
    i += c.length;
  }
  return out;
}

}  // namespace platform
