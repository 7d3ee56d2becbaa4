// The two forms of Tav2 property texts: memory form (lines) to one line and back, by mode, the
// round trip of texts in the 80-column layout, and the two small text helpers.
#include "qomall/qom/src/gtl_model/gtmattributetav2propertyutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace gtl;

namespace {

// Pads expected texts to the 80-column layout: a line of k bytes is followed by Spaces(80 - k), so
// k must not exceed 80, as the unsigned count would wrap to a huge size.
std::string Spaces(size_t n)
{
    // Parentheses matter here: braces would select the initializer-list constructor and treat n as
    // a character.
    return std::string(n, ' ');
}

// One case: memory goes in as ANSI text with keep as the second argument, and oneLine is the exact
// byte string expected, padding included.
struct OneLineRow {
    const char* name;
    std::string memory;
    bool keep;
    std::string oneLine;
};

TEST(GtmAttributeTav2PropertyUtil, ConvertMemoryTo1line)
{
    // With keep set, "ab\nc" becomes 2 + 78 and 1 + 79 bytes, 160 in all, so the second line
    // starts at offset 80. An 83-byte line gets no padding, so the "y" after it starts at offset
    // 83 and the columns no longer line up.
    const OneLineRow rows[] = {
        {"two lines kept at 80 columns", "ab\nc", true, "ab" + Spaces(78) + "c" + Spaces(79)},
        {"two lines joined", "ab\nc", false, "abc"},
        {"empty text", "", true, ""},
        {"a single line feed", "\n", true, ""},
        {"a single line feed, not kept", "\n", false, ""},
        {"two line feeds", "\n\n", true, Spaces(80)},
        {"an empty line between two others", "a\n\nb", true, "a" + Spaces(79) + Spaces(80) + "b" + Spaces(79)},
        {"a first empty line keeps the columns", "\nab", true, Spaces(80) + "ab" + Spaces(78)},
        {"a final line feed adds no line", "ab\n", true, "ab" + Spaces(78)},
        {"a line of 80 bytes or more is whole", std::string(83, 'x') + "\ny", true,
         std::string(83, 'x') + "y" + Spaces(79)},
        {"trailing spaces are kept", "a  ", false, "a  "},
    };
    for (const OneLineRow& row : rows) {
        SCOPED_TRACE(row.name);
        GtuString result
            = GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line(GtuString(row.memory, GTU_STRING_CODE_ACP), row.keep);
        // The input is ANSI in each row, yet the result has to carry the process-wide default
        // code.
        EXPECT_EQ(result.GetCode(), GtxGetDefaultStringCode());
        EXPECT_EQ(result.GetString(), row.oneLine);
    }
}

struct MemoryRow {
    const char* name;
    std::string oneLine;
    // 0 splits the text into 80-column lines, 1 makes a single line of it, and other values leave
    // it as it is.
    int32_t mode;
    std::string memory;
};

TEST(GtmAttributeTav2PropertyUtil, Convert1LineToMemory)
{
    // In the line feed row, "a\nb" and 77 spaces fill exactly 80 columns, so "c" opens the second
    // line. The embedded line feed turns into a space first, which leaves the break at column 80
    // as the only line feed in "a b\nc".
    const MemoryRow rows[] = {
        {"mode 0: two padded lines", "x" + Spaces(79) + "y" + Spaces(79), 0, "x\ny"},
        {"mode 0: the empty text", "", 0, ""},
        {"mode 0: 80 characters are one line", std::string(80, 'a'), 0, std::string(80, 'a')},
        {"mode 0: 81 characters are two lines", std::string(81, 'a'), 0, std::string(80, 'a') + "\na"},
        {"mode 0: a line of spaces is an empty line", Spaces(80) + "ab", 0, "\nab"},
        {"mode 0: line feeds inside a line become spaces", "a\nb" + Spaces(77) + "c", 0, "a b\nc"},
        {"mode 1: one line", "a\nb   ", 1, "a b"},
        {"mode 1: spaces only", "   ", 1, ""},
        {"mode 2: unchanged", "a\nb   ", 2, "a\nb   "},
        {"mode -1: unchanged", "a\nb   ", -1, "a\nb   "},
    };
    for (const MemoryRow& row : rows) {
        SCOPED_TRACE(row.name);
        GtuString result
            = GtmAttributeTav2PropertyUtil::Convert1LineToMemory(GtuString(row.oneLine, GTU_STRING_CODE_ACP), row.mode);
        EXPECT_EQ(result.GetString(), row.memory);
    }
}

TEST(GtmAttributeTav2PropertyUtil, CodesOfTheResults)
{
    // The default code is shared by the whole process, so it is put back at the end. The checks
    // are EXPECT rather than ASSERT, so a failed one still reaches that last line.
    const uint32_t saved = GtxGetDefaultStringCode();
    GtxSetDefaultStringCode(GTU_STRING_CODE_UTF8);
    // The trailing space shows whether a mode trims: the copy below must still have it.
    const GtuString utf8("a\xC3\xA9 ", GTU_STRING_CODE_UTF8);
    // Mode 0 answers in ANSI and leaves the default code as it found it; mode 1 in the default
    // code; any other mode is a copy (same code, same bytes).
    EXPECT_EQ(GtmAttributeTav2PropertyUtil::Convert1LineToMemory(utf8, 0).GetCode(), GTU_STRING_CODE_ACP);
    EXPECT_EQ(GtxGetDefaultStringCode(), GTU_STRING_CODE_UTF8);
    EXPECT_EQ(GtmAttributeTav2PropertyUtil::Convert1LineToMemory(utf8, 1).GetCode(), GTU_STRING_CODE_UTF8);
    const GtuString copy = GtmAttributeTav2PropertyUtil::Convert1LineToMemory(utf8, 7);
    EXPECT_EQ(copy.GetCode(), GTU_STRING_CODE_UTF8);
    EXPECT_EQ(copy.GetUTF8String(), "a\xC3\xA9 ");
    EXPECT_EQ(GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line(GtuString("a", GTU_STRING_CODE_ACP), false).GetCode(),
              GTU_STRING_CODE_UTF8);
    GtxSetDefaultStringCode(saved);
}

TEST(GtmAttributeTav2PropertyUtil, MemoryTextsInTheColumnLayoutSurviveTheRoundTrip)
{
    // These texts have no line over 80 bytes, no trailing spaces and no final line feed, since
    // those do not survive: "ab\n" is padded to 80 columns and comes back as "ab".
    const std::string texts[] = {
        "",
        "a",
        "ab\nc",
        "\nab",
        "x\n\n\ny",
        std::string(80, 'z') + "\n" + std::string(80, 'w'),
        "  leading spaces\n\tand a tab",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Padding has to be on: without it "ab\nc" becomes "abc", and mode 0 has no column
        // boundary at which to restore the break.
        const GtuString oneLine
            = GtmAttributeTav2PropertyUtil::ConvertMemoryTo1line(GtuString(text, GTU_STRING_CODE_ACP), true);
        GtuString back = GtmAttributeTav2PropertyUtil::Convert1LineToMemory(oneLine, 0);
        EXPECT_EQ(back.GetString(), text);
    }
}

TEST(GtmAttributeTav2PropertyUtil, CutOffRightSpaceAndReplaceLFToSpace)
{
    // Both expectations start from the same input; the helpers are not chained. Cutting stops at
    // the first byte from the right that is not a space, so "a \t" stays whole.
    const struct {
        const char* name;
        std::string in;
        std::string cut;
        std::string replaced;
    } rows[] = {
        {"trailing spaces go", "ab  ", "ab", "ab  "},
        {"trailing tabs stay", "ab\t", "ab\t", "ab\t"},
        {"spaces before a tab stay", "a \t", "a \t", "a \t"},
        {"spaces only", "   ", "", "   "},
        {"empty", "", "", ""},
        {"line feeds", "a\nb\n", "a\nb\n", "a b "},
        {"a carriage return is no line feed", "a\r\n", "a\r\n", "a\r "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GtmAttributeTav2PropertyUtil::CutOffRightSpace(row.in), row.cut);
        EXPECT_EQ(GtmAttributeTav2PropertyUtil::ReplaceLFToSpace(row.in), row.replaced);
    }
}

} // namespace
