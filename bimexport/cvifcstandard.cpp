/*
 * Helpers for standard records: tolerant reading of numbers from text, and the layout of record
 * dumps as labelled lines.
 */
#include "bimexport/cvifcstandard.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

std::string CVIfcStandard::Dump() const { return {}; }

int32_t CVIfcStandard::ReadLong(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);  // saturates where atol is undefined
  // Where long has 64 bits, strtol can return more than the result holds: "3000000000" becomes
  // 2147483647 instead of wrapping to a negative number.
  return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

double CVIfcStandard::ReadDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string CVIfcStandard::JoinDumpLines(const DumpLine* lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before a line, so the text has no trailing line end and zero lines give
    // an empty text.
    if (i > 0) text += "\n ";
    text += lines[i].label;
    text.append(static_cast<std::size_t>(lines[i].blanks), ' ');
    text += ": ";
    text += lines[i].value;
  }
  return text;
}

std::string CVIfcStandard::DumpValue(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string CVIfcStandard::DumpValue(int32_t value) { return std::to_string(value); }
