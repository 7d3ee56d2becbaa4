#pragma once
// The primitive XML reader (format: docs/primitive-xml.md, schema docs/primitive-xml.xsd).

#include "platform/vxbase/vxmfiles.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vxbase {

// A file that cannot be read as primitive XML. The message is "<file>:<line>: <problem>"
// ("<file>: <problem>" when no line applies, line 0; an empty file name is written as "").
class VxuProjectFileError : public std::runtime_error {
public:
  VxuProjectFileError(const std::string& file, int64_t line, const std::string& problem);
  const std::string& GetFile() const { return m_file; }
  int64_t GetLine() const { return m_line; }

private:
  std::string m_file;
  int64_t m_line;
};

class VxuProjectFile {
public:
  // Reads the primitive XML file at the UTF-16 path and appends its models to the set.
  // Returns true; throws VxuProjectFileError on any failure, leaving the set as it was.
  static bool ReadPrimitiveXmlFile(const std::u16string& path, VxmFiles& files);
  // The same for a text already in memory; fileName only names it in messages.
  static bool ReadPrimitiveXmlText(std::string_view text, const std::string& fileName, VxmFiles& files);
};

}  // namespace vxbase
