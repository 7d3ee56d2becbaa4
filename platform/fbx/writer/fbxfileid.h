// The creation time of a binary file and the two 16-byte ids that belong to it: the
// FileId record and the footer id. Readers of the vendor's SDK load an empty scene when
// the footer id does not belong to FileId and CreationTime.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace fbxsdk::detail {

using Id16 = std::array<std::uint8_t, 16>;

struct CreationTime {
  std::tm local{};       // local date and time
  int milliseconds = 0;  // 0 .. 999
  // "YYYY-MM-DD hh:mm:ss:mmm"
  std::string Text() const;
  static CreationTime Now();
};

struct FileIds {
  Id16 fileId;
  Id16 footerId;
};

// FileId = chain(seed, T), footer id = chain(chain(FileId, key), T), where T is the
// 16 digits of the creation time in the order second, month, hour, day, the first two
// millisecond digits, year, minute.
FileIds IdsForCreationTime(const std::string& creationTimeText);

}  // namespace fbxsdk::detail
