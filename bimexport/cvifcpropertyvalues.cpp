// The section sizes of the steel members, shared by the property-set builders.
#include "bimexport/cvifcpropertyvalues.h"

#include "platform/vxbase/vxmprimitiveelements.h"

namespace cvifcproperty {

// Reads the kind of a steel member, casts it to the class that goes with that kind and returns its
// sizes as name and value pairs. The names are what callers match on, so renaming one here
// silently loses the values looked up under it.
SteelSectionValues GetSteelSectionValues(const vxbase::VxmPrimitiveElementSteel& member) {
  using namespace vxbase;
  switch (member.GetElementType()) {
    case PRIMITIVE_STEEL_H_SECTION:
    case PRIMITIVE_STEEL_I_SECTION:
    case PRIMITIVE_STEEL_T_SECTION:
    // These four kinds share one class and so one set of names.
    case PRIMITIVE_STEEL_CHANNEL: {
      const auto& m = As<VxmPrimitiveElementSteelFlanged>(member);
      return {{"B", m.GetB()}, {"H", m.GetH()}, {"T1", m.GetT1()}, {"T2", m.GetT2()}};
    }
    case PRIMITIVE_STEEL_ANGLE: {
      const auto& m = As<VxmPrimitiveElementSteelAngle>(member);
      return {{"A", m.GetA()}, {"B", m.GetB()}, {"T1", m.GetT1()}, {"T2", m.GetT2()}};
    }
    case PRIMITIVE_STEEL_FLAT: {
      const auto& m = As<VxmPrimitiveElementSteelFlat>(member);
      return {{"W", m.GetW()}, {"T", m.GetT()}};
    }
    case PRIMITIVE_STEEL_SQUARE_PIPE: {
      const auto& m = As<VxmPrimitiveElementSteelSquarePipe>(member);
      return {{"A", m.GetA()}, {"B", m.GetB()}, {"T", m.GetT()}};
    }
    // Kinds without sizes give an empty list rather than an error, so a caller's loop simply finds
    // nothing.
    default: return {};
  }
}

}  // namespace cvifcproperty
