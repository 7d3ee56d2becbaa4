#include "platform/fbx/writer/fbxrecord.h"

namespace fbxsdk::detail {

char RecordValue::TypeCode() const {
  // In the order of the alternatives of Variant.
  static constexpr char kCodes[] = {'Y', 'C', 'I', 'F', 'D', 'L', 'S', 'S', 'R', 'f', 'd', 'l', 'i', 'b', 'c'};
  static_assert(std::size(kCodes) == std::variant_size_v<Variant>);
  return kCodes[value_.index()];
}

}  // namespace fbxsdk::detail
