#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "platform/vxbase/vxbmatrix4.h"

// One record of the placement list "polygon.txt": which mesh file, its node name, where it goes and
// its colour (0..255 per channel, red, green, blue, alpha).
struct PolygonTxtRecord {
  std::string fileName;
  std::string nodeName;
  vxbase::VxbMatrix4 matrix;
  std::array<int32_t, 4> color{0, 0, 0, 0};

  // Limits of a placement list: a longer line or a larger file is refused whole.
  static constexpr size_t kMaxLineBytes = size_t{1} << 20;
  static constexpr size_t kMaxFileBytes = size_t{256} << 20;
  // A record takes some 200 bytes of memory for as few as 7 of the file ("FILE=a\n"), so a list
  // within the size limit could still take gigabytes: a list of more records is refused whole.
  static constexpr size_t kMaxRecords = size_t{1} << 20;

  // Appends the records of the placement list at path to records, in file order; true when records
  // is not empty afterwards. A file that does not exist adds nothing. One that is not a regular
  // file (a FIFO would block, a device never end), cannot be read, or goes beyond a limit adds
  // nothing either, and `problem` (when given) says why.
  static bool ReadList(const std::string& path, std::list<PolygonTxtRecord>& records, std::string* problem = nullptr);
};
