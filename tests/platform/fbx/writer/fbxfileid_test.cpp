/*
 * Checks that the file id and footer id computed from a creation time text match known values, and
 * that a CreationTime formats itself into that same text form. The ids are compared as lowercase
 * hex strings, so a mismatch shows readable digits instead of raw bytes.
 */
#include "platform/fbx/writer/fbxfileid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fbxsdk::detail {
namespace {

std::string Hex(const Id16& id) {
  std::string text;
  // Two hex digits plus the terminating null that snprintf writes; with a smaller buffer the
  // second digit would be cut off.
  char digits[3];
  for (const std::uint8_t byte : id) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// Ids that the vendor's SDK and other writers put into files of these creation times.
TEST(FbxFileId, IdsBelongToTheCreationTime) {
  struct Row {
    const char* name;
    const char* time;
    const char* fileId;
    const char* footerId;
  } rows[] = {
      {"sdk_file", "2024-01-02 03:04:05:006", "28b62feeb223cbc6bbccb724a224f3fa", "fabcab0cd5c8d561b775f98419fe2878"},
      {"fixed_triple", "1970-01-01 10:00:00:000", "28b32aebb624ccc2bfc8b02aa92bfcf1",
       "fabcab09d0c8d466b176fb831cf7267e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FileIds ids = IdsForCreationTime(row.time);
    EXPECT_EQ(Hex(ids.fileId), row.fileId);
    EXPECT_EQ(Hex(ids.footerId), row.footerId);
  }
}

TEST(FbxFileId, CreationTimeTextHasMillisecondsAfterAColon) {
  CreationTime time;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give the 2024-01 of the expected
  // text.
  time.local.tm_year = 124;
  time.local.tm_mon = 0;
  time.local.tm_mday = 2;
  time.local.tm_hour = 3;
  time.local.tm_min = 4;
  time.local.tm_sec = 5;
  time.milliseconds = 6;
  EXPECT_EQ(time.Text(), "2024-01-02 03:04:05:006");
}

}  // namespace
}  // namespace fbxsdk::detail
