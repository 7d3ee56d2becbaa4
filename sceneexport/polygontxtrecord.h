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

  // Appends the records of the placement list at path to records, in file order; true when records
  // is not empty afterwards. A file that does not open adds nothing.
  static bool ReadList(const std::string& path, std::list<PolygonTxtRecord>& records);
};
