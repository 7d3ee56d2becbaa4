#pragma once
// Text views of a primitive model, for the demo and for checking what the reader read:
// every getter of an element as "key=value" fields, and a printout of a whole set.

#include "platform/vxbase/vxmfiles.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace vxbase {

class VxuPrimitiveDump {
public:
  // Display name of a kind code ("Cylinder", "Steel H Section", ...); "Kind <n>" outside 0..22.
  static std::string KindName(int32_t kind);
  // Every getter of the element, "key=value" joined by "; ", in getter order: id, name (UTF-8),
  // color, refPoint, then the kind's own data. Numbers in their shortest exact form.
  static std::string DescribeElement(const VxmPrimitiveElement& element);
  // The set: per model its kind and target CAD, its group tree with numbers, names and colours,
  // and its elements by kind; with details, every element's fields too.
  static void Print(const VxmFiles& files, std::ostream& out, bool details);
};

}  // namespace vxbase
