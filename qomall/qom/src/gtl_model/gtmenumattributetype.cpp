#include "qomall/qom/src/gtl_model/gtmenumattributetype.h"

#include <algorithm>
#include <array>

namespace gtl {

namespace {
// The attribute types whose property texts keep the 80-column layout.
constexpr std::array<uint32_t, 4> st_KeepLineLengthTypes = {7, 21, 22, 25};
} // namespace

bool GtmEnumAttributeType::IsKeep1LineLengthOfAttributeProperty() const
{
    return std::find(st_KeepLineLengthTypes.begin(), st_KeepLineLengthTypes.end(), m_nType)
        != st_KeepLineLengthTypes.end();
}

} // namespace gtl
