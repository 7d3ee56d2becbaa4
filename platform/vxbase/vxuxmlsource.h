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

private:
  std::string m_fileName;
  std::vector<size_t> m_lineStarts;  // offset of the first byte of every line after the first
};

}  // namespace vxbase
