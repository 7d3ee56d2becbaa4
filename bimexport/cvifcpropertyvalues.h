#pragma once
// Value texts and element views shared by the property-set builders of CVIfcProperty.

#include <string>
#include <utility>
#include <vector>

#include "bimexport/ifcutil.h"
#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelement.h"

namespace vxbase {
class VxmPrimitiveElementSteel;
}

namespace cvifcproperty {

// The element as the class of its kind; std::bad_cast when its class does not match.
template <class Kind>
const Kind& As(const vxbase::VxmPrimitiveElement& element) {
  return dynamic_cast<const Kind&>(element);
}

// Six significant digits; floats are widened to double by the caller's argument.
inline std::string Num(double value) { return ConvertDoubleToString(value); }
inline std::string Int(int32_t value) { return ConvertLongToString(value); }
inline std::string Vec(const vxbase::VxbVector3& v) { return ConvertVectorToString(v.x, v.y, v.z); }
inline std::string Vec(const vxbase::VxbCoord3& p) { return ConvertVectorToString(p.x, p.y, p.z); }
inline std::string Len(const vxbase::VxbVector3& v) { return Num(v.Length()); }
inline std::string Name(const vxbase::VxmPrimitiveElement& element) { return ConvertWideToUtf8(element.GetName()); }

// One section size of a steel member: the getter's name ("B", "H", "T1" ...) and its value.
using SteelSectionValues = std::vector<std::pair<std::string, float>>;
// The section sizes of a steel member in the order of its kind's getters (H, I, T sections and
// channels B H T1 T2; angles A B T1 T2; flats W T; square pipes A B T); empty for custom
// members and round pipes.
SteelSectionValues GetSteelSectionValues(const vxbase::VxmPrimitiveElementSteel& member);

}  // namespace cvifcproperty
