/*
 * Turns the text attributes of one XML element into checked numbers, booleans, vectors, colours
 * and strings. The constructor first builds a table of the attributes with the length and first
 * eight bytes of their names. A typed reader then looks its name up through Find, which marks the
 * slot as used, and parses the text token by token. A rejected value ends in Fail, which throws
 * with the element's name and line. CheckAllUsed has to come after the last reader, since it
 * reports the slots that are still unmarked.
 */
#include "platform/vxbase/vxuxmlattributes.h"

#include "platform/common/utfcodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vxbase {

namespace {

bool st_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Next token of a blank-separated list, or an empty view at the end.
std::string_view st_NextToken(const char*& p) {
  while (st_IsSpace(*p)) ++p;
  // The scan relies on the terminating zero: at the end of the text start and p both stand on it,
  // and the empty view tells the caller to stop. Otherwise p is left just behind the token for the
  // next call.
  const char* start = p;
  while (*p != '\0' && !st_IsSpace(*p)) ++p;
  return {start, static_cast<size_t>(p - start)};
}

// A whole token as a number of type T; the one leading "+" of XML Schema numbers is allowed.
template <class T>
bool st_ParseNumber(std::string_view token, T& value) {
  // from_chars takes no plus sign, so "+5" is parsed as "5". A lone "+", "++5" and "+-5" keep
  // theirs and fail below.
  if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  // Reaching the end matters as much as the error code: for "12a" from_chars reports success and
  // stops at the "a". An empty token is an error, so a blank attribute is no number.
  if (error != std::errc() || stop != end) return false;
  // from_chars also reads "inf" and "nan" as floating-point values; they are refused here.
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  return true;
}

std::string st_Quoted(const char* name) { return std::string("'") + name + "'"; }

// A name's first eight bytes (zero after its end) as one word, so that most names are told apart
// by one comparison; the rest, when longer, by memcmp.
uint64_t st_HeadOf(const char* name, size_t length) {
  uint64_t head = 0;
  // The byte order of the word does not matter, because heads are compared only with each other.
  std::memcpy(&head, name, std::min<size_t>(length, sizeof head));
  return head;
}

}  // namespace

VxuXmlAttributes::VxuXmlAttributes(pugi::xml_node node, const VxuXmlSource& source) : m_node(node), m_source(source) {
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    // The limit keeps the slot inside the three arrays and its bit inside the 64-bit m_used.
    if (m_count == kMaxAttributes) Fail("more than " + std::to_string(kMaxAttributes) + " attributes");
    const char* name = attribute.name();
    const size_t length = std::strlen(name);
    const uint64_t head = st_HeadOf(name, length);
    // The parser keeps repeated attributes, so they are caught here. Only earlier slots are
    // searched, since m_count has not been raised yet.
    if (IndexOf(name, length, head) >= 0) Fail("attribute " + st_Quoted(name) + " given twice");
    m_attributes[m_count] = attribute;
    m_lengths[m_count] = static_cast<uint32_t>(length);
    m_heads[m_count++] = head;
  }
}

void VxuXmlAttributes::Fail(const std::string& problem) const {
  // The node's byte offset in the parsed text is turned into a line by the source.
  m_source.Fail(m_node.offset_debug(), "<" + std::string(m_node.name()) + ">: " + problem);
}

int VxuXmlAttributes::IndexOf(const char* name, size_t length, uint64_t head) const {
  for (int i = 0; i < m_count; ++i) {
    // Names of up to eight bytes are decided by head and length alone. "coordinate" and
    // "coordinates" share a head but differ in length (10 and 11); longer names of equal length
    // are compared from the ninth byte on.
    if (m_heads[i] == head && m_lengths[i] == length &&
        (length <= sizeof head ||
         std::memcmp(m_attributes[i].name() + sizeof head, name + sizeof head, length - sizeof head) == 0))
      return i;
  }
  return -1;
}

const char* VxuXmlAttributes::Find(const char* name) {
  const size_t length = std::strlen(name);
  const int i = IndexOf(name, length, st_HeadOf(name, length));
  if (i < 0) return nullptr;
  // Marked as soon as it is asked for, before the value is parsed, so a mere Has also counts as
  // use.
  m_used |= uint64_t{1} << i;
  return m_attributes[i].value();
}

const char* VxuXmlAttributes::Require(const char* name) {
  const char* text = Find(name);
  // Fail does not return, so callers of Require get a non-null text.
  if (text == nullptr) Fail("missing required attribute " + st_Quoted(name));
  return text;
}

void VxuXmlAttributes::CheckAllUsed() const {
  for (int i = 0; i < m_count; ++i) {
    if ((m_used & (uint64_t{1} << i)) == 0) Fail("unknown attribute " + st_Quoted(m_attributes[i].name()));
  }
}

int32_t VxuXmlAttributes::RequiredInt(const char* name) {
  const char* text = Require(name);
  const char* p = text;
  int32_t value = 0;
  // The second token must be empty: " 5 " passes, "5 6" fails. 2147483648 fails as well, because
  // from_chars reports it as out of range.
  if (!st_ParseNumber(st_NextToken(p), value) || !st_NextToken(p).empty())
    Fail(st_Quoted(name) + " is not a 32-bit integer: \"" + text + "\"");
  return value;
}

int32_t VxuXmlAttributes::OptionalInt(const char* name, int32_t defaultValue) {
  // The default applies only to an absent attribute; one that is present but malformed still fails
  // in RequiredInt.
  return Find(name) == nullptr ? defaultValue : RequiredInt(name);
}

float VxuXmlAttributes::RequiredFloat(const char* name) {
  const char* text = Require(name);
  const char* p = text;
  float value = 0.0f;
  if (!st_ParseNumber(st_NextToken(p), value) || !st_NextToken(p).empty())
    Fail(st_Quoted(name) + " is not a number in single-precision range: \"" + text + "\"");
  return value;
}

float VxuXmlAttributes::OptionalFloat(const char* name, float defaultValue) {
  return Find(name) == nullptr ? defaultValue : RequiredFloat(name);
}

bool VxuXmlAttributes::RequiredBool(const char* name) {
  // The whole text is compared, without skipping blanks as the number readers do.
  const std::string_view text = Require(name);
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  Fail(st_Quoted(name) + " is not true, false, 1 or 0: \"" + std::string(text) + "\"");
}

bool VxuXmlAttributes::OptionalBool(const char* name, bool defaultValue) {
  return Find(name) == nullptr ? defaultValue : RequiredBool(name);
}

// Appends to out without clearing it, and accepts a text without tokens.
void VxuXmlAttributes::ParseDoubles(const char* name, const char* text, std::vector<double>& out) const {
  const char* p = text;
  for (std::string_view token = st_NextToken(p); !token.empty(); token = st_NextToken(p)) {
    double value = 0.0;
    if (!st_ParseNumber(token, value))
      Fail(st_Quoted(name) + " holds a non-numeric value \"" + std::string(token) + "\"");
    out.push_back(value);
  }
}

VxbVector3 VxuXmlAttributes::RequiredVector(const char* name) {
  const char* text = Require(name);
  double xyz[3] = {0.0, 0.0, 0.0};
  const char* p = text;
  int count = 0;
  for (std::string_view token = st_NextToken(p); !token.empty(); token = st_NextToken(p), ++count) {
    // Tokens after the third are only counted, which keeps xyz in bounds and lets the message
    // below give the full count.
    if (count < 3 && !st_ParseNumber(token, xyz[count]))
      Fail(st_Quoted(name) + " holds a non-numeric value \"" + std::string(token) + "\"");
  }
  if (count != 3) Fail(st_Quoted(name) + " needs 3 coordinates, has " + std::to_string(count));
  return {xyz[0], xyz[1], xyz[2]};
}

VxbCoord3 VxuXmlAttributes::RequiredPoint(const char* name) {
  const VxbVector3 v = RequiredVector(name);
  return {v.x, v.y, v.z};
}

bool VxuXmlAttributes::OptionalColor(const char* name, VxmColor& color) {
  if (Find(name) == nullptr) return false;
  const std::vector<double> rgb = RequiredNumberList(name, 3);
  // The group check alone would let 0 or 6 numbers through. color is written only after the checks
  // have passed.
  if (rgb.size() != 3) Fail(st_Quoted(name) + " needs 3 components, has " + std::to_string(rgb.size()));
  for (double c : rgb) {
    if (c < 0.0 || c > 1.0) Fail(st_Quoted(name) + " components must lie in 0..1");
  }
  color = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
  return true;
}

std::vector<int32_t> VxuXmlAttributes::OptionalIntList(const char* name) {
  std::vector<int32_t> values;
  const char* text = Find(name);
  if (text == nullptr) return values;
  const char* p = text;
  for (std::string_view token = st_NextToken(p); !token.empty(); token = st_NextToken(p)) {
    int32_t value = 0;
    if (!st_ParseNumber(token, value))
      Fail(st_Quoted(name) + " holds a non-integer value \"" + std::string(token) + "\"");
    values.push_back(value);
  }
  return values;
}

std::vector<double> VxuXmlAttributes::RequiredNumberList(const char* name, size_t group) {
  std::vector<double> values;
  ParseDoubles(name, Require(name), values);
  // An empty list passes, as 0 is a multiple of any group; group itself must not be 0.
  if (values.size() % group != 0)
    Fail(st_Quoted(name) + " needs a multiple of " + std::to_string(group) + " numbers, has " +
         std::to_string(values.size()));
  return values;
}

std::vector<float> VxuXmlAttributes::OptionalFloatList(const char* name, size_t group) {
  std::vector<float> values;
  if (Find(name) == nullptr) return values;
  for (double v : RequiredNumberList(name, group)) {
    const float f = static_cast<float>(v);
    // A value such as 1e39 is finite as a double but not as a float, so it is tested again after
    // narrowing.
    if (!std::isfinite(f)) Fail(st_Quoted(name) + " holds a value outside single-precision range");
    values.push_back(f);
  }
  return values;
}

std::u16string VxuXmlAttributes::OptionalText(const char* name) {
  std::u16string text;
  const char* utf8 = Find(name);
  if (utf8 != nullptr && !VxuDecodeUtf8(utf8, text)) Fail(st_Quoted(name) + " is not valid UTF-8");
  return text;
}

bool VxuDecodeUtf8(const char* text, std::u16string& out) {
  out.clear();
  const std::string_view bytes(text);
  for (std::size_t i = 0; i < bytes.size();) {
    const platform::DecodedCharacter c = platform::DecodeUtf8(bytes.substr(i));
    // On refusal out keeps the characters decoded before the bad one.
    if (!c.ok) return false;  // policy: refuse
    platform::AppendUtf16(out, c.codePoint);
    i += c.length;
  }
  return true;
}

}  // namespace vxbase
