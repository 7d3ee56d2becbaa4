#include "sceneexport/polygontxtrecord.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace

bool PolygonTxtRecord::ReadList(const std::string& path, std::list<PolygonTxtRecord>& records) {
  if (path.empty()) return false;
  std::error_code ec;
  // A FIFO or device is no placement list (and opening a FIFO would wait for a writer forever).
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path);
  if (in.is_open()) {
    PolygonTxtRecord current;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t equals = line.find('=');
      const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
      const std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
      const KeyRule* rule = FindKey(key);
      if (rule == nullptr) continue;
      if (seen.count(key) != 0) {
        if (!current.fileName.empty()) records.push_back(current);
        current = PolygonTxtRecord();
        seen.clear();
      }
      rule->apply(value, current);
      seen.insert(key);
    }
    if (!seen.empty() && !current.fileName.empty()) records.push_back(current);
  }
  return !records.empty();
}
