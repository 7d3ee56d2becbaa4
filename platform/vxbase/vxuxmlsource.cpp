#include "platform/vxbase/vxuxmlsource.h"

#include "platform/vxbase/vxuprojectfile.h"

#include <algorithm>
#include <cstring>

namespace vxbase {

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

}  // namespace vxbase
