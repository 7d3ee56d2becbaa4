#include "platform/vxbase/vxuxmlsource.h"

#include "platform/common/utfcodec.h"
#include "platform/vxbase/vxuprojectfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace vxbase {

namespace {

// The characters of XML 1.0 ("Char").
bool st_IsXmlCharacter(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF && c != 0xFFFE && c != 0xFFFF);
}

std::string st_CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// A character reference ("&#" digits ";" or "&#x" hex digits ";") at the start of text: its
// length, 0 when it is not one, and its value (0x110000 for any value above U+10FFFF).
size_t st_ReadReference(std::string_view text, char32_t& value) {
  const bool hex = text.size() > 2 && text[2] == 'x';
  size_t i = hex ? 3 : 2;
  const size_t first = i;
  value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      break;
    }
    value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
  }
  return i > first && i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// The name of an entity reference ("&" name ";") at the start of text; empty when it is not one.
std::string_view st_EntityName(std::string_view text) {
  size_t i = 1;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == ':' ||
                             text[i] == '-' || text[i] == '.' || static_cast<unsigned char>(text[i]) >= 0x80))
    ++i;
  return i > 1 && i < text.size() && text[i] == ';' ? text.substr(1, i - 1) : std::string_view();
}

// The five entities that XML defines without a document type declaration.
bool st_IsPredefinedEntity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// Where "&#" and "&name;" are plain text: comments, CDATA sections and processing instructions
// (openers and closers).
struct Literal {
  std::string_view open;
  std::string_view close;
};
constexpr Literal kLiterals[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

}  // namespace

VxuXmlSource::VxuXmlSource(std::string fileName, std::string_view text) : m_fileName(std::move(fileName)) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    const void* newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (newline == nullptr) break;
    p = static_cast<const char*>(newline) + 1;
    m_lineStarts.push_back(static_cast<size_t>(p - begin));
  }
}

int64_t VxuXmlSource::LineOf(std::ptrdiff_t offset) const {
  if (offset < 0) return 0;
  const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), static_cast<size_t>(offset));
  return static_cast<int64_t>(after - m_lineStarts.begin()) + 1;
}

void VxuXmlSource::Fail(std::ptrdiff_t offset, const std::string& problem) const {
  throw VxuProjectFileError(m_fileName, LineOf(offset), problem);
}

void VxuXmlSource::CheckCharacters(std::string_view text) const {
  const size_t size = text.size();
  // Markup before `scanned` is known; a reference before `literalEnd` lies in a literal.
  size_t scanned = 0;
  size_t literalEnd = 0;
  const auto inLiteral = [&](size_t at) {
    while (scanned < at && literalEnd <= at) {
      const size_t open = text.find('<', scanned);
      if (open >= at) {
        scanned = at;
        break;
      }
      scanned = open + 1;
      for (const Literal& literal : kLiterals) {
        if (text.compare(open, literal.open.size(), literal.open) != 0) continue;
        const size_t close = text.find(literal.close, open + literal.open.size());
        literalEnd = scanned = close == std::string_view::npos ? size : close + literal.close.size();
        break;
      }
    }
    return at < literalEnd;
  };
  for (size_t i = 0; i < size;) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x80 && byte != '&') {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      const platform::DecodedCharacter c = platform::DecodeUtf8(text.substr(i));
      // Bytes that are not UTF-8 are left to the reader of the value, which names it.
      if (c.ok && !st_IsXmlCharacter(c.codePoint))
        Fail(static_cast<std::ptrdiff_t>(i),
             "malformed XML: character " + st_CodePoint(c.codePoint) + " is not allowed in XML");
      i += c.length;
      continue;
    }
    if (byte != '&') {
      if (!st_IsXmlCharacter(byte))
        Fail(static_cast<std::ptrdiff_t>(i),
             "malformed XML: control character " + st_CodePoint(byte) + " is not allowed in XML");
      ++i;
      continue;
    }
    if (i + 1 < size && text[i + 1] != '#') {
      const std::string_view name = st_EntityName(text.substr(i));
      if (!name.empty() && !st_IsPredefinedEntity(name) && !inLiteral(i))
        Fail(static_cast<std::ptrdiff_t>(i), "malformed XML: a reference to the entity &" + std::string(name) +
                                                 ";, which the format does not define (entities of a document type "
                                                 "declaration are not expanded)");
      ++i;
      continue;
    }
    if (i + 1 == size || inLiteral(i)) {
      ++i;
      continue;
    }
    char32_t value = 0;
    const size_t length = st_ReadReference(text.substr(i), value);
    if (length == 0) Fail(static_cast<std::ptrdiff_t>(i), "malformed XML: a character reference without digits or ';'");
    if (!st_IsXmlCharacter(value))
      Fail(static_cast<std::ptrdiff_t>(i), "malformed XML: a character reference to " +
                                               (value > 0x10FFFF ? "U+110000 or above" : st_CodePoint(value)) +
                                               ", which XML does not allow");
    i += length;
  }
}

}  // namespace vxbase
