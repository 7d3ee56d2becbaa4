// Shared material colours: tolerant lookup, validation, the search window and the stored form.
#include "qomall/qom/src/gtl_model/gtmmaterialcolor.h"
#include "qomall/qom/src/gtl_model/gtmmaterialcolorcontainer.h"

#include "fixtures/archive_memory.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;

namespace {

// Ordered comparisons with NaN are false, so a range check of the form 0 <= x && x <= 1 refuses
// it, while one written as x < 0 || x > 1 would let it pass. The NaN rows of the validation test
// depend on this.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The constructor gets a bare pointer without a length, so the list is first padded with zeros to
// kMaxComponents. A caller may therefore give just the leading components, as in Color(0, {0.5});
// values beyond the maximum are cut off. The vector is taken by value, so the caller's own list
// keeps its length.
GtmMaterialColor Color(uint32_t kind, std::vector<double> components)
{
    components.resize(GtmMaterialColor::kMaxComponents, 0.0);
    return GtmMaterialColor(kind, components.data());
}

// Gives a value that passes validation, for kinds 1 to 5. 0.25 suits the components limited to
// 0..1; the last component of kinds 4 and 5 may go up to 128, so it gets 64, which would fail if
// the unit limit were applied to it by mistake.
std::vector<double> Valid(uint32_t kind)
{
    std::vector<double> v(GtmMaterialColor::GetComponentCount(kind), 0.25);
    if (kind >= 4) v.back() = 64.0;
    return v;
}

TEST(GtmMaterialColorContainer, EqualWithinToleranceIsOneInstance)
{
    GtmMaterialColorContainer table;
    GtmMaterialColor* grey = table.GetInstanceForRGB({0.5, 0.5, 0.5});
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(table.GetInstanceForRGB({0.5, 0.5, 0.5}), grey);
    // The two offsets bracket the tolerance: 5e-13 still finds grey, while 2e-12 below makes a
    // second instance.
    EXPECT_EQ(table.GetInstanceForRGB({0.5, 0.5, 0.5 + 5e-13}), grey);
    EXPECT_EQ(table.GetCount(), 1u);
    GtmMaterialColor* other = table.GetInstanceForRGB({0.5, 0.5, 0.5 + 2e-12});
    EXPECT_NE(other, grey);
    EXPECT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(grey->GetComponent(2), 0.5); // the first value stays as it was given

    // Same key, different colours.
    GtmMaterialColor* a = table.GetInstanceForRGB({0.1, 0.2, 0.3});
    GtmMaterialColor* b = table.GetInstanceForRGB({0.3, 0.2, 0.1});
    EXPECT_NE(a, b);
    EXPECT_EQ(table.GetCount(), 4u);
    // The general entry point and the RGB one search the same table, so an equal value leads to
    // the instance made by GetInstanceForRGB.
    EXPECT_EQ(table.GetInstanceFor(Color(1, {0.3, 0.2, 0.1})), b);
}

TEST(GtmMaterialColorContainer, EveryKindIsSharedThroughGetInstanceFor)
{
    GtmMaterialColorContainer table;
    for (uint32_t kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        // Kinds 1 to 3 hold nothing but 0.25, so their leading components agree. They must still
        // become separate instances, which means the kind takes part in the match.
        const GtmMaterialColor value = Color(kind, Valid(kind));
        GtmMaterialColor* shared = table.GetInstanceFor(value);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->GetKind(), kind);
        EXPECT_EQ(shared->GetComponents(), value.GetComponents());
        EXPECT_EQ(table.GetInstanceFor(value), shared);
        // Each pass adds one instance and the repeated lookup adds none, so the count equals the
        // kind: after kind 3 the table holds 3.
        EXPECT_EQ(table.GetCount(), kind);
    }
}

// Each row changes one component of an otherwise valid value, so the expected message can come
// from that component alone. A refusal must happen before anything is entered in the table.
TEST(GtmMaterialColorContainer, ValidationRefusesAndLeavesTheTable)
{
    struct Row {
        const char* name;
        uint32_t kind;
        size_t position; // the component changed
        double value;
        const char* message; // "" when valid
    };
    // The limits are inclusive and have no tolerance: alpha 1.0 and 0.0 pass, 1.0000001 and
    // -1e-300 do not. In kinds 4 and 5 the wider limit of 128 belongs to the last component
    // (positions 8 and 16); the ones just before it, 7 and 15, are still held to 1.
    const Row rows[] = {
        {"alpha 1.0", 2, 0, 1.0, ""},
        {"alpha 0.0", 2, 0, 0.0, ""},
        {"alpha above 1", 2, 0, 1.0000001, "0 <= dAlpha && dAlpha <= 1.0"},
        {"alpha negative", 2, 0, -1e-300, "0 <= dAlpha && dAlpha <= 1.0"},
        {"rgb above 1", 1, 1, 1.5, "st_IsValidRgb( zRgb )"},
        {"rgb NaN", 1, 2, kNaN, "st_IsValidRgb( zRgb )"},
        {"alpha NaN", 2, 0, kNaN, "0 <= dAlpha && dAlpha <= 1.0"},
        {"rgba NaN", 3, 3, kNaN, "st_IsValidRgba( zRgba )"},
        {"strength NaN", 4, 5, kNaN, "st_IsValidMaterialStrength( zValue )"},
        {"material rgba NaN", 5, 9, kNaN, "st_IsValidMaterialRgba( zValue )"},
        {"strength last 128", 4, 8, 128.0, ""},
        {"strength last 128.5", 4, 8, 128.5, "st_IsValidMaterialStrength( zValue )"},
        {"strength unit value above 1", 4, 7, 1.01, "st_IsValidMaterialStrength( zValue )"},
        {"material rgba last 128", 5, 16, 128.0, ""},
        {"material rgba last above 128", 5, 16, 129.0, "st_IsValidMaterialRgba( zValue )"},
        {"material rgba last group above 1", 5, 15, 2.0, "st_IsValidMaterialRgba( zValue )"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new table per row makes the expected count simply 1 after success and 0 after a
        // refusal.
        GtmMaterialColorContainer table;
        std::vector<double> v = Valid(row.kind);
        v[row.position] = row.value;
        const GtmMaterialColor value = Color(row.kind, v);
        GtmMaterialColor* result = nullptr;
        // When the lookup throws, the assignment inside the lambda does not take place and result
        // stays null. That is what the last check of the loop relies on.
        const std::string message = kerneltest::RuntimeErrorMessage([&] { result = table.GetInstanceFor(value); });
        EXPECT_EQ(message, row.message);
        EXPECT_EQ(table.GetCount(), std::string(row.message).empty() ? 1u : 0u);
        EXPECT_EQ(result != nullptr, std::string(row.message).empty());
    }
}

TEST(GtmMaterialColorContainer, NearestWinsAndTheFirstOnEqualDistance)
{
    // Exact binary steps, so equal distances are equal to the bit.
    const double step = std::ldexp(1.0, -42); // about 2.3e-13
    {
        GtmMaterialColorContainer table;
        // The two colours lie 2 * step apart, about 4.5e-13, which is within the tolerance.
        // GetInstanceForRGB would answer the second with the first, so both are entered directly
        // through InsertColorInTable.
        auto* low = new GtmMaterialColor(Color(1, {0.5, 0.5, 0.5}));
        auto* high = new GtmMaterialColor(Color(1, {0.5, 0.5, 0.5 + 2 * step}));
        // The higher colour goes in first, so that the tie below shows table order and not order
        // of entry.
        table.InsertColorInTable(high);
        table.InsertColorInTable(low);
        // The query is 0.5 * step from high and 1.5 * step from low. Both are close enough to
        // match, so taking the first match in the table would wrongly give low.
        EXPECT_EQ(table.GetInstanceForRGB({0.5, 0.5, 0.5 + 1.5 * step}), high);
        EXPECT_EQ(table.GetInstanceForRGB({0.5, 0.5, 0.5 + 0.5 * step}), low);
        // Equal distances: the first in table order, which is the smaller key.
        EXPECT_EQ(table.GetInstanceForRGB({0.5, 0.5, 0.5 + step}), low);
        EXPECT_EQ(table.GetCount(), 2u);
    }
    // Equal keys and equal distances: the one entered first.
    for (const bool blueFirst : {true, false}) {
        SCOPED_TRACE(blueFirst ? "blue-side entered first" : "red-side entered first");
        GtmMaterialColorContainer table;
        auto* blueSide = new GtmMaterialColor(Color(1, {0.5, 0.5, 0.5 + 2 * step}));
        auto* redSide = new GtmMaterialColor(Color(1, {0.5 + 2 * step, 0.5, 0.5}));
        table.InsertColorInTable(blueFirst ? blueSide : redSide);
        table.InsertColorInTable(blueFirst ? redSide : blueSide);
        // The query differs from either entry by one step in red and one step in blue, with
        // opposite signs, so the distances are identical. Running both orders of entry shows that
        // neither channel is preferred.
        EXPECT_EQ(table.GetInstanceForRGB({0.5 + step, 0.5, 0.5 + step}), blueFirst ? blueSide : redSide);
        EXPECT_EQ(table.GetCount(), 2u);
    }
}

TEST(GtmMaterialColorContainer, KindOutsideOneToFiveIsNull)
{
    GtmMaterialColorContainer table;
    // This entry makes an unchanged count visible as 1. It also has the same first component as
    // the queries below, so a lookup that ignored the kind could return it instead of null.
    table.GetInstanceForAlpha(0.5);
    for (const uint32_t kind : {0u, 6u, 255u}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(table.GetInstanceFor(Color(kind, {0.5})), nullptr);
        EXPECT_EQ(table.GetCount(), 1u);
    }
}

TEST(GtmMaterialColor, UnusedComponentsAreZero)
{
    const GtmMaterialColor empty;
    EXPECT_EQ(empty.GetKind(), 0u);
    // The array has just the three values that kind 1 needs. The constructor must stop at the
    // component count of the kind, since reading up to kMaxComponents would run past its end.
    const double rgb[] = {0.1, 0.2, 0.3};
    const GtmMaterialColor colour(1, rgb);
    for (size_t i = 0; i < GtmMaterialColor::kMaxComponents; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(empty.GetComponent(i), 0.0);
        if (i >= 3) { EXPECT_EQ(colour.GetComponent(i), 0.0); }
    }
}

TEST(GtmMaterialColor, StoredFormPerKind)
{
    for (uint32_t kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        std::vector<double> v(17);
        // Multiples of 1/32 are exact in binary and differ from each other, so a lost, repeated or
        // swapped component shows up in the byte comparison.
        for (size_t i = 0; i < v.size(); ++i) v[i] = 0.03125 * static_cast<double>(i + 1);
        GtmMaterialColor colour = Color(kind, v);
        const archivetest::Bytes bytes = archivetest::Stored([&](GtmArchive& ar) { colour.Serialize(ar); });
        ByteWriter expected;
        // The form is the kind followed by the components that kind uses, without padding: kind 1
        // takes 4 + 3 * 8 = 28 bytes. Kind 6 is included because storing does not validate the
        // kind, unlike the shared table.
        expected.u32(kind);
        for (size_t i = 0; i < GtmMaterialColor::GetComponentCount(kind); ++i) expected.f64(v[i]);
        EXPECT_EQ(bytes, expected.get());

        GtmMaterialColor read;
        archivetest::Loaded(bytes, [&](GtmArchive& ar) {
            read.Serialize(ar);
            return 0;
        });
        EXPECT_EQ(read.GetKind(), kind);
        EXPECT_EQ(read.GetComponents(), colour.GetComponents());
    }
}

TEST(GtmMaterialColor, TruncatedFormRaisesAndLeavesTheValue)
{
    const double rgba[] = {0.1, 0.2, 0.3, 0.4};
    GtmMaterialColor colour(3, rgba);
    const archivetest::Bytes bytes = archivetest::Stored([&](GtmArchive& ar) { colour.Serialize(ar); });
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        GtmMaterialColor read;
        const archivetest::Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(archivetest::Loaded(part,
                                         [&](GtmArchive& ar) {
                                             read.Serialize(ar);
                                             return 0;
                                         }),
                     GtuException);
        // From cut 4 onwards the kind itself can be read in full, yet the object must still report
        // 0. Serialize therefore has to read everything before it changes the object.
        EXPECT_EQ(read.GetKind(), 0u);
    }
}

} // namespace
