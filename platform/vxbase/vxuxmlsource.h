#pragma once
// One primitive XML text being read: its name for messages and the line of every byte offset.
// The line table is taken before parsing, as the parser rewrites its buffer in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxbase {

class VxuXmlSource {
public:
  VxuXmlSource(std::string fileName, std::string_view text);

  const std::string& GetFileName() const { return m_fileName; }
  // 1-based line of a byte offset; 0 for a negative offset (a node not from the text).
  int64_t LineOf(std::ptrdiff_t offset) const;
  // Throws VxuProjectFileError naming the file, the line of the offset and the problem.
  [[noreturn]] void Fail(std::ptrdiff_t offset, const std::string& problem) const;
  // Throws on the first character that XML does not allow, written as it is or as a character
  // reference: a control character other than tab, line feed and carriage return, U+FFFE,
  // U+FFFF, and through a reference also a surrogate, a value above U+10FFFF and a reference
  // that is not one ("&#;", "&#x41" without its ";"). The parser would take them all, but other
  // readers refuse such a file or drop the characters. (Bytes that are not UTF-8 are refused
  // where a value is read.) Also throws on a reference to an entity other than the five of XML
  // ("&lt;" and so on): the parser expands none that a document type declaration defines and
  // would keep the reference as text.
  void CheckCharacters(std::string_view text) const;

private:
  std::string m_fileName;
  std::vector<size_t> m_lineStarts;  // offset of the first byte of every line after the first
};

}  // namespace vxbase
