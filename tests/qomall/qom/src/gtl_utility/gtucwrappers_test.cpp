/*
 * Checks that the printf, scanf and atol style wrappers read and write numbers with a decimal
 * point while the process uses a comma, and that the earlier locale is back after each call.
 * Locale, default string code and code page are process-wide, so the tests that change them set
 * them back at the end. The search test runs a table of code settings and compares pointers as
 * offsets.
 */
#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtuautorestorelocale.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

using namespace gtl;

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

// A null locale argument queries without changing anything. The result is copied because a later
// setlocale call may overwrite the returned text.
std::string NumericLocale()
{
    return std::setlocale(LC_NUMERIC, nullptr);
}

// Uses plain snprintf on purpose, so the separator shows the numeric locale in force: 1.5 gives
// "1,5" or "1.5".
std::string Format(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Runs each test under a decimal-comma numeric locale (installed by scripts/setup.d/30-locales.sh).
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_NUMERIC, kCommaLocale), nullptr) << "run scripts/setup.d/30-locales.sh";
        ASSERT_EQ(Format(1.5), "1,5");
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(CommaLocale, NestedGuardsSwitchOnceAndRestoreOnce)
{
    {
        GtuAutoRestoreLocale outer;
        EXPECT_EQ(NumericLocale(), "C");
        {
            GtuAutoRestoreLocale inner;
            EXPECT_EQ(Format(1.5), "1.5");
        }
        EXPECT_EQ(NumericLocale(), "C"); // the inner guard did not restore
    }
    EXPECT_EQ(NumericLocale(), kCommaLocale);
    EXPECT_EQ(Format(1.5), "1,5");
}

TEST_F(CommaLocale, NumberWrappersUseTheDecimalPoint)
{
    char text[16];
    EXPECT_EQ(gtx_sprintf(text, sizeof text, "%.2f", 2.25), 4);
    EXPECT_STREQ(text, "2.25");
    EXPECT_EQ(NumericLocale(), kCommaLocale);

    double a = 0, b = 0, c = 0;
    // With the comma locale in force, scanning would stop at the point after the first 1 and
    // convert one value, not three.
    EXPECT_EQ(gtx_sscanf3("1.5 2.5 -3e2", "%lf %lf %lf", &a, &b, &c), 3);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(c, -300.0);
    int i[10] = {};
    EXPECT_EQ(gtx_sscanf10("0 1 2 3 4 5 6 7 8 9", "%d %d %d %d %d %d %d %d %d %d", &i[0], &i[1], &i[2], &i[3], &i[4],
                           &i[5], &i[6], &i[7], &i[8], &i[9]),
              10);
    EXPECT_EQ(i[9], 9);
    EXPECT_EQ(gtx_atol("-42x"), -42);
    EXPECT_EQ(NumericLocale(), kCommaLocale);
}

TEST(GtxSprintf, BoundedFormattingReportsATooSmallBuffer)
{
    char text[4];
    EXPECT_EQ(gtx_sprintf(text, sizeof text, "%s", "abc"), 3);
    // Four bytes hold "abc" and its terminator; "abcd" needs five.
    EXPECT_EQ(gtx_sprintf(text, sizeof text, "%s", "abcd"), -1);
    EXPECT_STREQ(text, "abc"); // cut and terminated, never overrun
    EXPECT_EQ(gtx_sprintf(nullptr, 4, "x"), -1);
}

TEST(GtxStrchr, SearchRulesPerCode)
{
    struct Row {
        const char* name;
        uint32_t defaultCode;
        uint32_t codePage;
        const char* text;
        uint32_t character;
        int first; // offset or -1 for null
        int last;
    };
    // The 0xE9 literal is split because "\xE9b" would be read as one longer hex escape. In the
    // 0xA9 row that byte is the second half of a UTF-8 character and must not match.
    const Row rows[] = {
        {"ASCII in UTF-8 code", 1, 65001, "a/b/c", '/', 1, 3},
        {"byte 0xE9 in UTF-8 code is not searched", 1, 65001, "a\xE9", 0xE9, -1, -1},
        {"single-byte page finds 0xE9", 0, 1252,
         "a\xE9"
         "b\xE9",
         0xE9, 1, 3},
        {"ANSI code on the UTF-8 page searches ASCII only", 0, 65001, "\xC3\xA9/", 0xA9, -1, -1},
        {"missing character", 0, 1252, "abc", 'x', -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GtxSetDefaultStringCode(row.defaultCode);
        GtuUnicodeUtil::SetAcpCodePage(row.codePage);
        std::string text = row.text;
        const char* first = gtx_strchr(text.data(), row.character);
        const char* last = gtx_strrchr(text.data(), row.character);
        EXPECT_EQ(first ? first - text.data() : -1, row.first);
        EXPECT_EQ(last ? last - text.data() : -1, row.last);
    }
    GtxSetDefaultStringCode(GTU_STRING_CODE_ACP);
    GtuUnicodeUtil::SetAcpCodePage(GTU_CODE_PAGE_UTF8);
}

} // namespace
