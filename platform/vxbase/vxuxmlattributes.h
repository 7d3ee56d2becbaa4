#pragma once
// Checked reading of one XML element's attributes: every value is parsed strictly (numbers in
// the C locale, whole text, finite, in range), a missing required attribute is an error, and
// an attribute that no reader asked for is reported as unknown (CheckAllUsed), so that a typing
// error in a hand-written file never turns into a silent default.

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxmcolor.h"
#include "platform/vxbase/vxuxmlsource.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vxbase {

class VxuXmlAttributes {
public:
  static constexpr int kMaxAttributes = 32;

  VxuXmlAttributes(pugi::xml_node node, const VxuXmlSource& source);

  // Whether the attribute is given.
  bool Has(const char* name) { return Find(name) != nullptr; }
  int32_t RequiredInt(const char* name);
  int32_t OptionalInt(const char* name, int32_t defaultValue);
  float RequiredFloat(const char* name);
  float OptionalFloat(const char* name, float defaultValue);
  bool RequiredBool(const char* name);
  bool OptionalBool(const char* name, bool defaultValue);
  // Three numbers.
  VxbVector3 RequiredVector(const char* name);
  VxbCoord3 RequiredPoint(const char* name);
  // Three numbers 0..1; false when absent.
  bool OptionalColor(const char* name, VxmColor& color);
  // Any count of integers; empty when absent.
  std::vector<int32_t> OptionalIntList(const char* name);
  // Any count of numbers, a multiple of `group` of them; empty when absent.
  std::vector<double> RequiredNumberList(const char* name, size_t group);
  std::vector<float> OptionalFloatList(const char* name, size_t group);
  // UTF-8 text as UTF-16; empty when absent.
  std::u16string OptionalText(const char* name);

  // Fails on the first attribute that none of the calls above asked for.
  void CheckAllUsed() const;
  [[noreturn]] void Fail(const std::string& problem) const;

private:
  const char* Find(const char* name);
  // The slot of the attribute of that name (its length and first eight bytes given), or -1.
  int IndexOf(const char* name, size_t length, uint64_t head) const;
  const char* Require(const char* name);
  void ParseDoubles(const char* name, const char* text, std::vector<double>& out) const;

  pugi::xml_node m_node;
  const VxuXmlSource& m_source;
  int m_count = 0;
  uint64_t m_used = 0;
  pugi::xml_attribute m_attributes[kMaxAttributes];
  uint32_t m_lengths[kMaxAttributes];
  uint64_t m_heads[kMaxAttributes];
};

// Decodes UTF-8 into UTF-16; false on ill-formed input (stray bytes, overlong forms, surrogates).
bool VxuDecodeUtf8(const char* text, std::u16string& out);

}  // namespace vxbase
