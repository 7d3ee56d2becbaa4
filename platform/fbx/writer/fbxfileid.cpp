/*
 * Formats a local creation time as fixed-width text and derives the ids of a binary file from that
 * text and two constant keys. Now fills a CreationTime, Text prints it and IdsForCreationTime
 * takes the printed text, so the text stored in the file and the one given here must be the same
 * string.
 */
#include "platform/fbx/writer/fbxfileid.h"

#include <sys/time.h>

#include <cstdio>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

namespace {

constexpr Id16 kFileIdSeed = {0x58, 0xab, 0xa9, 0xf0, 0x6c, 0xa2, 0xd8, 0x3f,
                              0x4d, 0x47, 0x49, 0xa3, 0xb4, 0xb2, 0xe7, 0x3d};
constexpr Id16 kFooterKey = {0xe2, 0x4f, 0x7b, 0x5f, 0xcd, 0xe4, 0xc8, 0x6d,
                             0xdb, 0xd8, 0xfb, 0xd7, 0x40, 0x58, 0xc6, 0x78};

// X[i] = A[i] ^ B[i] ^ X[i-1], X[-1] = 0x40.
Id16 Chain(const Id16& a, const Id16& b) {
  Id16 out{};
  std::uint8_t previous = 0x40;
  for (size_t i = 0; i < out.size(); ++i) {
    previous = static_cast<std::uint8_t>(a[i] ^ b[i] ^ previous);
    out[i] = previous;
  }
  return out;
}

}  // namespace

std::string CreationTime::Text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
  return text;
}

CreationTime CreationTime::Now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  CreationTime time;
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &time.local);
  time.milliseconds = static_cast<int>(now.tv_usec / 1000);
  return time;
}

FileIds IdsForCreationTime(const std::string& text) {
  // Offsets in "YYYY-MM-DD hh:mm:ss:mmm" of second, month, hour, day, milliseconds (2), year, minute.
  static constexpr struct {
    size_t at, length;
  } kDigits[] = {{17, 2}, {5, 2}, {11, 2}, {8, 2}, {20, 2}, {0, 4}, {14, 2}};
  // Keeps every offset of kDigits inside the text: the furthest field, 20 + 2, ends before 23.
  if (text.size() != 23) throw WriteError("creation time \"" + text + "\" is not YYYY-MM-DD hh:mm:ss:mmm");
  Id16 key{};
  size_t k = 0;
  for (const auto& field : kDigits) {
    // The seven lengths add up to 16, so key is filled exactly: "2024-03-05 14:07:09:123" gives 09
    // 03 14 05 12 2024 07.
    for (size_t i = 0; i < field.length; ++i) key[k++] = static_cast<std::uint8_t>(text[field.at + i]);
  }
  FileIds ids;
  ids.fileId = Chain(kFileIdSeed, key);
  ids.footerId = Chain(Chain(ids.fileId, kFooterKey), key);
  return ids;
}

}  // namespace fbxsdk::detail
