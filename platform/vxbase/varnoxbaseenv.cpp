/*
 * Keeps the process-wide identity behind one mutex and turns it, with the environment, into the
 * path of a profile file that configuration reads look values up in. A read goes from path to
 * bytes to UTF-16 text to the first matching key, and then through a parser for the wanted type. A
 * failure at any of these stages ends as "no value", which the typed overloads turn into the
 * caller's default. The identity must be set before the first read, because an empty part yields
 * an empty path. The conversions between narrow text and UTF-16 are built to give back a path's
 * exact bytes.
 */
#include "platform/vxbase/varnoxbaseenv.h"

#include "platform/common/utf8text.h"
#include "platform/common/utfcodec.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

namespace vxbase {
namespace {

// Byte 0xE9 becomes U+DCE9. The escapes fall among the low surrogates, which well-formed UTF-16
// holds only straight after a high one, so a lone one can be told apart from real text.
constexpr char16_t kEscapedByte = 0xDC00;  // a byte 0x80..0xFF of a narrow text that is not UTF-8
// A user configuration larger than this is taken as unreadable rather than loaded whole.
constexpr std::uintmax_t kMaxConfigBytes = 16u * 1024u * 1024u;

// The mutex guards all three strings. Setters and getters lock it for a single field and getters
// hand out copies, so no reference to guarded text leaves the lock.
struct Identity {
  std::mutex mutex;
  std::u16string company;
  std::u16string application;
  std::u16string configFile;
};

Identity& identity() {
  // Built on first use, with thread-safe initialization, so static initializers in other source
  // files can already set or read names.
  static Identity instance;
  return instance;
}

// --- The profile file -----------------------------------------------------------------

std::optional<std::string> readWholeFile(const std::string& path) {
  // With an error code, a missing or unreadable file comes back as no value instead of an
  // exception.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxConfigBytes) return std::nullopt;  // safety: bounded read
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may shrink between the size query and the read. Cutting to the count really read
  // keeps padding zeros out of the text.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The file's text as UTF-16, by its byte-order mark: UTF-16LE with FF FE, else UTF-8
// (an EF BB BF mark is dropped).
std::u16string decodeConfigText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Starts after the two mark bytes and joins pairs low byte first, so 41 00 gives U+0041. An
    // odd last byte has no partner and is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
  }
  std::string_view view(bytes);
  if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return platform::Utf8ToUtf16Replacing(view);  // policy: replace
}

// Counting the carriage return as blank is what makes CRLF files work: lines are split at the line
// feed alone and trimming removes the rest.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

// The result is a view into the caller's text and must not outlive it.
std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// Only A to Z are folded. Other letters, accented ones included, must match exactly.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Finds the first "key=value" of the section in file order; the value trimmed.
std::optional<std::u16string> findProfileValue(std::u16string_view text, std::u16string_view section,
                                               std::u16string_view key) {
  // Lines before the first header belong to no section and never match. A section name that occurs
  // again later is searched too, since each header sets this flag anew.
  bool inSection = false;
  while (!text.empty()) {
    const auto lineEnd = text.find(u'\n');
    std::u16string_view line = trim(text.substr(0, lineEnd));
    // A last line without a line feed has already been taken whole, so the rest becomes empty and
    // the loop ends.
    text = lineEnd == std::u16string_view::npos ? std::u16string_view{} : text.substr(lineEnd + 1);
    if (line.empty() || line.front() == u';' || line.front() == u'#') continue;
    if (line.front() == u'[') {
      const auto close = line.find(u']');
      // For "[ab]" the bracket is at 3 and the name is the 2 characters from position 1. A header
      // without a closing bracket ends the current section.
      inSection =
          close != std::u16string_view::npos && equalsIgnoringAsciiCase(trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    // Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". A semicolon after
    // the value is not a comment and stays in it.
    const auto equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (equalsIgnoringAsciiCase(trim(line.substr(0, equals)), key)) {
      // Copies the value, because the searched text can be a temporary of the caller. "key=" gives
      // an empty text, which still counts as found.
      return std::u16string(trim(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

// Folds every failure, from a null name to an absent key, into the same empty result, so callers
// cannot tell a missing file from a missing key.
std::optional<std::u16string> lookUp(const char16_t* section, const char16_t* key) {
  if (section == nullptr || key == nullptr) return std::nullopt;
  const std::string path = VarnoxBaseEnv::GetUserConfigFilePath();
  if (path.empty()) return std::nullopt;
  const auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return findProfileValue(decodeConfigText(*bytes), section, key);
}

// Number texts are ASCII; anything else does not parse.
std::optional<std::string> asciiText(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Shared ending of the typed overloads. When nothing was found, parsed is a mere placeholder and
// is ignored; without a default, value keeps what the caller had in it.
template <typename T>
bool finish(bool found, T parsed, T& value, const T* defaultValue) {
  if (found) {
    value = parsed;
  } else if (defaultValue != nullptr) {
    value = *defaultValue;
  }
  return found;
}

template <typename Number>
std::optional<Number> parseNumber(const std::optional<std::u16string>& raw) {
  if (!raw) return std::nullopt;
  auto text = asciiText(*raw);
  if (!text || text->empty()) return std::nullopt;
  const char* first = text->data();
  const char* last = first + text->size();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  Number parsed{};
  const auto [end, ec] = std::from_chars(first, last, parsed);
  // The whole text must be used up: "12px" stops early and is refused, as is "1.5" for an integer.
  // A number outside the type's range sets the error code and is refused too, not clamped.
  if (ec != std::errc() || end != last) return std::nullopt;
  return parsed;
}

// Any other word, such as "2" or an empty text, gives no value instead of false, so the caller's
// default applies.
std::optional<bool> parseBool(const std::optional<std::u16string>& raw) {
  if (!raw) return std::nullopt;
  for (const char16_t* word : {u"1", u"true", u"yes", u"on"}) {
    if (equalsIgnoringAsciiCase(*raw, word)) return true;
  }
  for (const char16_t* word : {u"0", u"false", u"no", u"off"}) {
    if (equalsIgnoringAsciiCase(*raw, word)) return false;
  }
  return std::nullopt;
}

}  // namespace

// --- Identity -----------------------------------------------------------------------------

void VarnoxBaseEnv::SetCompanyName(std::u16string_view name) {
  std::lock_guard lock(identity().mutex);
  identity().company = name;
}

void VarnoxBaseEnv::SetApplicationName(std::u16string_view name) {
  std::lock_guard lock(identity().mutex);
  identity().application = name;
}

bool VarnoxBaseEnv::SetApplicationConfigFileName(std::u16string_view fileName) {
  // Ensures the name is a single path component, so joining it to the folders cannot lead
  // elsewhere.
  if (fileName.empty() || fileName == u"." || fileName == u".." ||
      fileName.find_first_of(u"/\\") != std::u16string_view::npos) {
    return false;
  }
  std::lock_guard lock(identity().mutex);
  identity().configFile = fileName;
  return true;
}

std::u16string VarnoxBaseEnv::GetCompanyName() {
  std::lock_guard lock(identity().mutex);
  return identity().company;
}

std::u16string VarnoxBaseEnv::GetApplicationName() {
  std::lock_guard lock(identity().mutex);
  return identity().application;
}

std::u16string VarnoxBaseEnv::GetApplicationConfigFileName() {
  std::lock_guard lock(identity().mutex);
  return identity().configFile;
}

std::string VarnoxBaseEnv::GetUserConfigFilePath() {
  // The getters lock the mutex themselves and it is not recursive, so this function must not hold
  // it while calling them.
  const std::u16string company = GetCompanyName();
  const std::u16string application = GetApplicationName();
  const std::u16string file = GetApplicationConfigFileName();
  if (company.empty() || application.empty() || file.empty()) return {};
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // a relative XDG_CONFIG_HOME is ignored
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    base = std::string(home) + "/.config";
  }
  using platform::Utf16ToUtf8Replacing;  // policy: replace
  // With HOME=/home/u and the names C, A and F, this gives /home/u/.config/C/A/F.
  return base + "/" + Utf16ToUtf8Replacing(company) + "/" + Utf16ToUtf8Replacing(application) + "/" +
         Utf16ToUtf8Replacing(file);
}

// --- User configuration -------------------------------------------------------------------

bool VarnoxBaseEnv::ReadUserConfig(const char16_t* section, const char16_t* key, char16_t* buffer,
                                   std::size_t bufferSize, const char16_t* defaultValue, bool) {
  if (buffer == nullptr || bufferSize == 0) return false;
  const auto copyOut = [&](std::u16string_view text) {
    // Leaves room for the terminating zero. Only a default can be cut here, since a found value is
    // copied only when it fits.
    text = text.substr(0, bufferSize - 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
  };
  const auto found = lookUp(section, key);
  // A buffer of 4 takes "abc" but not "abcd"; the latter falls through to the default, or leaves
  // the buffer untouched when there is none.
  if (found && found->size() < bufferSize) {  // a value that does not fit is not cut
    copyOut(*found);
    return true;
  }
  if (defaultValue != nullptr) copyOut(defaultValue);
  return false;
}

bool VarnoxBaseEnv::ReadUserConfig(const char16_t* section, const char16_t* key, std::u16string& value,
                                   const char16_t* defaultValue, bool) {
  const auto found = lookUp(section, key);
  if (found) {
    value = *found;
  } else if (defaultValue != nullptr) {
    value = defaultValue;
  }
  return found.has_value();
}

bool VarnoxBaseEnv::ReadUserConfig(const char16_t* section, const char16_t* key, int32_t& value,
                                   const int32_t* defaultValue, bool) {
  const auto parsed = parseNumber<int32_t>(lookUp(section, key));
  return finish(parsed.has_value(), parsed.value_or(0), value, defaultValue);
}

bool VarnoxBaseEnv::ReadUserConfig(const char16_t* section, const char16_t* key, bool& value, const bool* defaultValue,
                                   bool) {
  const auto parsed = parseBool(lookUp(section, key));
  return finish(parsed.has_value(), parsed.value_or(false), value, defaultValue);
}

bool VarnoxBaseEnv::ReadUserConfig(const char16_t* section, const char16_t* key, double& value,
                                   const double* defaultValue, bool) {
  const auto parsed = parseNumber<double>(lookUp(section, key));
  return finish(parsed.has_value(), parsed.value_or(0.0), value, defaultValue);
}

// --- Text conversions ---------------------------------------------------------------------

// A narrow text is also what paths and arguments are, and a path is bytes: a byte that is not
// part of a UTF-8 character is kept as the unpaired surrogate U+DC00 + byte, which the way
// back to the narrow text turns into the byte again, and the way to UTF-8 into U+FFFD.
std::u16string VarnoxBaseEnv::ConvertStringAcpIntoUCS2(std::string_view acp) {
  std::u16string out;
  // Enough for any input: a UTF-8 character never needs more UTF-16 units than it has bytes, and
  // an escaped byte takes one unit.
  out.reserve(acp.size());
  for (std::size_t i = 0; i < acp.size();) {
    const platform::DecodedCharacter c = platform::DecodeUtf8(acp.substr(i));
    if (c.ok) {
      platform::AppendUtf16(out, c.codePoint);
    } else {  // policy: escape, byte by byte
      for (std::size_t k = 0; k < c.length; ++k)
        out.push_back(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(acp[i + k])));
    }
    i += c.length;
  }
  return out;
}

std::string VarnoxBaseEnv::ConvertStringUCS2IntoAcp(std::u16string_view ucs2) {
  std::string out;
  // One unit needs at most 3 bytes of UTF-8, and a surrogate pair needs 4 for its two units.
  out.reserve(ucs2.size() * 3);
  for (std::size_t i = 0; i < ucs2.size();) {
    const platform::DecodedCharacter c = platform::DecodeUtf16(ucs2.substr(i));
    const char16_t unit = ucs2[i];
    // The low half of a proper pair decodes together with its high half and is not taken for an
    // escape. U+DC41 lies below the escape range, so it is replaced.
    if (!c.ok && unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF) {
      out.push_back(static_cast<char>(unit - kEscapedByte));  // an escaped byte comes back
    } else {
      platform::AppendUtf8(out, c.codePoint);  // policy: replace any other lone surrogate
    }
    i += c.length;
  }
  return out;
}

std::u16string VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(std::string_view utf8) {
  return platform::Utf8ToUtf16Replacing(utf8);  // policy: replace
}

// Escapes U+DCE2 U+DC82 turn back into the truncated sequence E2 82 and yield one U+FFFD, where
// replacing each surrogate separately would yield two.
std::string VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(std::u16string_view ucs2) {
  // Policy: replace. Escaped bytes become bytes again first, so that a path shows the same
  // U+FFFD (one per maximal ill-formed subsequence) as when its bytes are made UTF-8 directly.
  return platform::MakeValidUtf8(ConvertStringUCS2IntoAcp(ucs2));
}

// --- Directories --------------------------------------------------------------------------

bool VarnoxBaseEnv::CreateDirectories(std::u16string_view path) {
  std::string narrow = ConvertStringUCS2IntoAcp(path);
  // Replacing bytes is sound in UTF-8, where 0x5C never occurs inside a multi-byte character.
  for (char& c : narrow) {
    if (c == '\\') c = '/';
  }
  if (narrow.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(narrow, ec);
  // Creation reports false for a directory that already exists, so its result is ignored and the
  // final state decides. A regular file at the path gives false.
  return std::filesystem::is_directory(narrow, ec);
}

// --- Vectors ------------------------------------------------------------------------------

void VarnoxBaseEnv::BfVecPrd(const double* a, const double* b, double* result) {
  // All three components are computed before the first store, which is what lets result share
  // memory with a or b. For a = (1,0,0) and b = (0,1,0) the result is (0,0,1).
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  result[0] = x;
  result[1] = y;
  result[2] = z;
}

}  // namespace vxbase
