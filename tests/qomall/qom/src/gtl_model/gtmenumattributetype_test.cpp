// Which attribute types keep the 80-column layout of their property texts.
#include "qomall/qom/src/gtl_model/gtmenumattributetype.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks a predicate on type codes against a table where the codes giving true stand next to codes
// giving false, with 0, 400 and the largest 32-bit value as outliers.
TEST(GtmEnumAttributeType, KeepsTheLineLengthForTypes7_21_22And25)
{
    const struct {
        uint32_t type;
        bool keep;
    } rows[] = {
        {0, false},  {1, false},  {6, false},  {7, true},   {8, false},   {9, false},
        {10, false}, {17, false}, {20, false}, {21, true},  {22, true},   {23, false},
        {24, false}, {25, true},  {26, false}, {35, false}, {400, false}, {0xFFFFFFFF, false},
    };
    for (const auto& row : rows) {
        // Rows have no name, so the type code identifies a failing one.
        SCOPED_TRACE("type " + std::to_string(row.type));
        EXPECT_EQ(gtl::GtmEnumAttributeType(row.type).IsKeep1LineLengthOfAttributeProperty(), row.keep);
    }
}

} // namespace
