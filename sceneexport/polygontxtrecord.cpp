#include "sceneexport/polygontxtrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Cuts at every blank; a blank at the very end adds no token, leading or doubled blanks add empty ones.
std::vector<std::string> SplitAtBlanks(const std::string& value) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start < value.size()) {
    const size_t blank = value.find(' ', start);
    if (blank == std::string::npos) {
      tokens.push_back(value.substr(start));
      break;
    }
    tokens.push_back(value.substr(start, blank - start));
    start = blank + 1;
  }
  return tokens;
}

// atoi without its undefined result on overflow: out-of-range values are clamped.
int32_t ReadInt(const std::string& token) {
  errno = 0;
  const long value = std::strtol(token.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ApplyMatrix(const std::string& value, PolygonTxtRecord& record) {
  const std::vector<std::string> tokens = SplitAtBlanks(value);
  if (tokens.size() != 16) return;
  double elements[4][4];
  for (size_t i = 0; i < 16; ++i) elements[i / 4][i % 4] = std::atof(tokens[i].c_str());
  record.matrix.SetElements(elements);
}

void ApplyColor(const std::string& value, PolygonTxtRecord& record) {
  const std::vector<std::string> tokens = SplitAtBlanks(value);
  if (tokens.size() != 4) return;
  for (size_t i = 0; i < 4; ++i) record.color[i] = ReadInt(tokens[i]);
}

using Apply = void (*)(const std::string&, PolygonTxtRecord&);

struct KeyRule {
  const char* key;
  Apply apply;
};

const KeyRule kKeys[] = {
    {"FILE", [](const std::string& v, PolygonTxtRecord& r) { r.fileName = v; }},
    {"MATRIX", ApplyMatrix},
    {"COLOR", ApplyColor},
    {"NAME", [](const std::string& v, PolygonTxtRecord& r) { r.nodeName = v; }},
};

const KeyRule* FindKey(const std::string& key) {
  for (const KeyRule& rule : kKeys)
    if (key == rule.key) return &rule;
  return nullptr;
}

// Reads the whole file into text when it is a regular file within the size limit; else returns
// why not (empty text and reason when the file does not exist).
std::string ReadBoundedText(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO does not block the open
  if (fd < 0) return errno == ENOENT ? std::string() : std::string("cannot open: ") + std::strerror(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::string("cannot read: ") + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";  // safety: no blocking or endless reads
  const std::string tooLarge = "larger than " + std::to_string(PolygonTxtRecord::kMaxFileBytes) + " bytes";
  if (static_cast<uint64_t>(info.st_size) > PolygonTxtRecord::kMaxFileBytes) return tooLarge;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read: ") + std::strerror(errno);
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > PolygonTxtRecord::kMaxFileBytes) return tooLarge;  // it grew
    text.append(buffer, static_cast<size_t>(n));
  }
  return std::string();
}

}  // namespace

bool PolygonTxtRecord::ReadList(const std::string& path, std::list<PolygonTxtRecord>& records, std::string* problem) {
  if (path.empty()) return false;
  const auto refuse = [&](const std::string& why) {
    if (problem != nullptr) *problem = why;
    return !records.empty();
  };
  std::string text;
  const std::string why = ReadBoundedText(path, text);
  if (!why.empty()) return refuse(why);
  std::list<PolygonTxtRecord> read;
  PolygonTxtRecord current;
  std::set<std::string> seen;
  // Keeps the current record when it names a file; false when the list would pass its limit.
  const auto keep = [&] {
    if (current.fileName.empty()) return true;
    if (read.size() == kMaxRecords) return false;
    read.push_back(current);
    return true;
  };
  const std::string tooMany = "more than " + std::to_string(kMaxRecords) + " records";
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // safety: a line beyond the limit refuses the file
    if (line.size() > kMaxLineBytes) return refuse("a line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
    const std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
    const KeyRule* rule = FindKey(key);
    if (rule == nullptr) continue;
    if (seen.count(key) != 0) {
      if (!keep()) return refuse(tooMany);  // safety: memory
      current = PolygonTxtRecord();
      seen.clear();
    }
    rule->apply(value, current);
    seen.insert(key);
  }
  if (!seen.empty() && !keep()) return refuse(tooMany);
  records.splice(records.end(), read);
  return !records.empty();
}
