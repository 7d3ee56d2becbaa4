/*
 * Holds the tables of writers, version texts and record layouts as constant arrays and answers
 * lookups in them by index or by linear search. The spans and pointers handed out refer to the
 * arrays themselves, so they stay valid for the whole run.
 */
#include "platform/fbx/writer/fbxfileversions.h"

#include <algorithm>

namespace fbxsdk::detail {

namespace {

constexpr WriterInfo kWriters[] = {
    {"FBX binary (*.fbx)", FileForm::Binary, 7700},
    {"FBX ascii (*.fbx)", FileForm::Ascii, 7700},
};

constexpr VersionText kVersionTexts[] = {
    {"FBX201800", 7500},
    {"FBX201900", 7500},
    {"FBX202000", 7700},
};

// From 7500 on, record headers hold 64-bit fields and a null record is 25 bytes.
constexpr RecordLayout kLayouts[] = {
    {7500, 8, 25},
    {7700, 8, 25},
};

}  // namespace

std::span<const WriterInfo> Writers() { return kWriters; }
std::span<const VersionText> VersionTexts() { return kVersionTexts; }
std::span<const RecordLayout> RecordLayouts() { return kLayouts; }

int NativeWriterFormat() { return 0; }

const WriterInfo* FindWriter(int format) {
  // The sign is tested first, since a negative format cast to size_t would become a huge index.
  if (format < 0 || static_cast<size_t>(format) >= std::size(kWriters)) return nullptr;
  return &kWriters[format];
}

int FileVersionOf(std::string_view text) {
  for (const VersionText& row : kVersionTexts) {
    if (text == row.text) return row.fileVersion;
  }
  return 0;
}

const RecordLayout* LayoutOf(int fileVersion) {
  for (const RecordLayout& row : kLayouts) {
    if (row.fileVersion == fileVersion) return &row;
  }
  return nullptr;
}

int NewestFileVersion() {
  int newest = 0;
  // The rows need no order, since the maximum is taken over the whole table.
  for (const VersionText& row : kVersionTexts) newest = std::max(newest, row.fileVersion);
  return newest;
}

}  // namespace fbxsdk::detail
