/*
 * Checks text conversion between UTF-8, UTF-16 and the ACP code page, the GtuString class built on
 * it, and GtxLexicalCast. Two process-wide settings steer the results: the ACP code page, which
 * the conversions read, and the default string code, which decides what GtuString hands out. The
 * tests set them as needed and the Strings fixture puts them back. Many cases are rows of a table,
 * with the row's name traced on failure.
 */
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include <gtest/gtest.h>

#include "fixtures/illformedutf8.h"

#include <functional>
#include <locale>
#include <stdexcept>
#include <string>

using namespace gtl;

namespace {

// Restores the process-wide code page and default string code after each test.
class Strings : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tests in one process share these settings, so without the reset a test that leaves 1252
        // behind would change the outcome of the next one.
        GtuUnicodeUtil::SetAcpCodePage(GTU_CODE_PAGE_UTF8);
        GtxSetDefaultStringCode(GTU_STRING_CODE_ACP);
    }
};

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語
const std::string kReplacement = "\xEF\xBF\xBD";

TEST_F(Strings, ConversionTable)
{
    using Convert = std::function<std::string(const std::string&)>;
    const Convert toAcp = GtuUnicodeUtil::ConvertStringUTF8ToAcp;
    const Convert toUtf8 = GtuUnicodeUtil::ConvertStringAcpToUTF8;
    struct Row {
        const char* name;
        uint32_t codePage;
        Convert convert;
        std::string input;
        std::string expected;
    };
    // Code page 1252 gets one "_" per character it lacks, not per byte: three Japanese characters
    // of three bytes each give "___". With page 65001 bad input becomes U+FFFD instead. There ED
    // A0 80 gives three, since A0 may not follow ED and each byte stands alone, while E9 85 is a
    // proper start cut short and gives one.
    const Row rows[] = {
        {"ASCII to 1252", 1252, toAcp, "Pipe-01 a/b", "Pipe-01 a/b"},
        {"e acute to 1252", 1252, toAcp, "caf\xC3\xA9", "caf\xE9"},
        {"hiragana a not in 1252", 1252, toAcp, "\xE3\x81\x82", "_"},
        {"Japanese to 1252", 1252, toAcp, kJapanese, "___"},
        {"character above U+FFFF to 1252", 1252, toAcp, "\xF0\x9F\x98\x80", "_"},
        {"euro sign to 1252", 1252, toAcp, "\xE2\x82\xAC", "\x80"},
        {"invalid UTF-8 to 1252", 1252, toAcp,
         "a\xFF"
         "b",
         "a_b"},
        {"truncated UTF-8 at the end to 1252", 1252, toAcp, "a\xC3", "a_"},
        {"1252 e acute to UTF-8", 1252, toUtf8, "caf\xE9", "caf\xC3\xA9"},
        {"1252 euro and undefined 0x81 to UTF-8", 1252, toUtf8, "\x80\x81", "\xE2\x82\xAC\xC2\x81"},
        {"Japanese through the UTF-8 page", 65001, toAcp, kJapanese, kJapanese},
        {"Japanese from the UTF-8 page", 65001, toUtf8, kJapanese, kJapanese},
        {"invalid UTF-8 becomes U+FFFD", 65001, toUtf8,
         "a\x80"
         "b",
         "a" + kReplacement + "b"},
        {"surrogate encoded in UTF-8 becomes U+FFFD per byte", 65001, toAcp, "\xED\xA0\x80",
         kReplacement + kReplacement + kReplacement},
        {"truncated UTF-8 becomes one U+FFFD", 65001, toUtf8,
         "a\xE9\x85"
         "b",
         "a" + kReplacement + "b"},
        {"empty to 1252", 1252, toAcp, "", ""},
        {"empty to UTF-8", 1252, toUtf8, "", ""},
        {"conversion stops at an embedded NUL", 1252, toAcp, std::string("a\0b", 3), "a"},
        {"conversion stops at an embedded NUL (UTF-8 page)", 65001, toUtf8, std::string("a\0b", 3), "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The two converters take no code page argument, so the row's page has to be set before
        // the call.
        GtuUnicodeUtil::SetAcpCodePage(row.codePage);
        EXPECT_EQ(row.convert(row.input), row.expected);
    }
}

// The kernel's UTF-8 page replaces as every writer does: one U+FFFD per maximal ill-formed subsequence.
TEST_F(Strings, Utf8PageReplacesLikeTheSharedCodec)
{
    for (const auto& row : varnox::testing::kIllFormedUtf8Rows) {
        SCOPED_TRACE(row.name);
        // c_str() ends the text at the first NUL, so a row can be compared only up to there.
        EXPECT_EQ(GtuUnicodeUtil::ConvertStringToUCS2(row.bytes.c_str(), GTU_CODE_PAGE_UTF8), row.replaced);
    }
}

TEST_F(Strings, Utf16Conversions)
{
    GtuUnicodeUtil::SetAcpCodePage(1252);
    // U+1F600 is two UTF-16 units, D83D DE00, which must be joined into one four-byte character
    // rather than converted singly.
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoUTF8(u"\U0001F600x"), "\xF0\x9F\x98\x80x");
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoUTF8(u"\xD800x"), kReplacement + "x"); // lone surrogate
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoAcp(u"\u00E9\u3042"), "\xE9_");
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoAcp(nullptr), "");
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoUTF8(nullptr), "");
    EXPECT_EQ(GtuUnicodeUtil::ConvertStringToUCS2("\x9F", 1252), u"\u0178");
    // 932 is refused with an exception, and the refusal must leave the page 1252 in force.
    EXPECT_THROW(GtuUnicodeUtil::SetAcpCodePage(932), GtuRuntimeError);
    EXPECT_EQ(GtuUnicodeUtil::GetAcpCodePage(), 1252u);
}

// Bytes 0x80 to 0x9F of Windows-1252 as its code chart gives them (the five undefined bytes as
// the C1 controls of the same value), in both directions.
TEST_F(Strings, Windows1252HighBytesAreTheCodeChart)
{
    // Entry i belongs to byte 0x80 + i: entry 0 is the euro sign for 0x80, entry 31 is U+0178 for
    // 0x9F.
    const char16_t chart[32] = {u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
                                u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
                                u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
                                u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
    GtuUnicodeUtil::SetAcpCodePage(1252);
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(0x80 + i);
        // Byte and unit are each followed by a zero, because the converters take terminated
        // strings without a length.
        const char byte[2] = {static_cast<char>(0x80 + i), 0};
        const char16_t unit[2] = {chart[i], 0};
        EXPECT_EQ(GtuUnicodeUtil::ConvertStringToUCS2(byte, 1252), std::u16string(1, chart[i]));
        EXPECT_EQ(GtuUnicodeUtil::ConvertStringUCS2IntoAcp(unit), std::string(byte));
    }
}

TEST_F(Strings, Utf8Validation)
{
    // This check is looser than the conversions: an encoded surrogate and a five-byte form pass
    // here, although the conversion to the UTF-8 page turns the surrogate into U+FFFD. A true
    // result therefore does not mean that the text converts without replacement.
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } rows[] = {
        {"two-byte character", "\xC3\xA9", true},
        {"lead byte alone at the end", "\xC3", false},
        {"continuation byte first", "\x80", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", true},
        {"FE", "\xFE", false},
        {"encoded surrogate", "\xED\xA0\x80", true},
        {"Japanese", kJapanese, true},
        {"empty", "", true},
        {"checked only up to a NUL", std::string("a\0\xFF", 3), true},
        {"lead followed by ASCII",
         "\xE3\x81"
         "a",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GtuUnicodeUtil::IsProcessableAsUTF8String(row.bytes), row.valid);
    }
}

TEST_F(Strings, GtuStringHandsOutTheDefaultCode)
{
    GtuUnicodeUtil::SetAcpCodePage(1252);
    GtuString ansi("caf\xE9", GTU_STRING_CODE_ACP);
    EXPECT_EQ(ansi.GetString(), "caf\xE9"); // same code as the default: unchanged
    EXPECT_EQ(ansi.GetCode(), GTU_STRING_CODE_ACP);
    EXPECT_EQ(ansi.GetUTF8String(), "caf\xC3\xA9");
    EXPECT_EQ(ansi.GetAcpString(), "caf\xE9");

    GtuString utf8(std::string("\xC3\xA9\xE3\x81\x82"), GTU_STRING_CODE_UTF8);
    // GetAcpString works on a copy, so the second character becomes "_" only in the result and the
    // string still holds it.
    EXPECT_EQ(utf8.GetAcpString(), "\xE9_");
    EXPECT_EQ(utf8.GetCode(), GTU_STRING_CODE_UTF8); // copies leave the string alone
    // GetString converts the stored text itself to the default code. The hiragana is lost for good
    // here, which is why the UTF-8 text asked for below is "\xC3\xA9_" and not the original.
    EXPECT_EQ(utf8.GetString(), "\xE9_"); // converted in place once
    EXPECT_EQ(utf8.GetCode(), GTU_STRING_CODE_ACP);
    GtxSetDefaultStringCode(GTU_STRING_CODE_UTF8);
    EXPECT_EQ(utf8.ToStdString(), "\xC3\xA9_");

    GtuString assigned;
    // An assigned literal is taken to be in the default code of that moment, which was switched to
    // UTF-8 just above.
    assigned = "x";
    EXPECT_EQ(assigned.GetCode(), GTU_STRING_CODE_UTF8);
    assigned = nullptr;
    EXPECT_EQ(assigned.GetString(), "");
    // The cast picks the const char* constructor; a null pointer counts as empty text.
    EXPECT_EQ(GtuString(static_cast<const char*>(nullptr), 1).GetUTF8String(), "");
}

} // namespace

TEST_F(Strings, ToStdStringOfAStringIsItsTextInTheDefaultCodeAndLeavesItAlone)
{
    GtuUnicodeUtil::SetAcpCodePage(1252);
    const struct {
        const char* name;
        uint32_t defaultCode;
        // The table is const, so ToStdString has to do with a string that it cannot convert in
        // place.
        GtuString text;
        const char* expected;
    } rows[] = {
        {"ANSI text, ANSI default", GTU_STRING_CODE_ACP, GtuString("caf\xE9", GTU_STRING_CODE_ACP), "caf\xE9"},
        {"UTF-8 text, ANSI default", GTU_STRING_CODE_ACP, GtuString("caf\xC3\xA9", GTU_STRING_CODE_UTF8), "caf\xE9"},
        {"ANSI text, UTF-8 default", GTU_STRING_CODE_UTF8, GtuString("caf\xE9", GTU_STRING_CODE_ACP), "caf\xC3\xA9"},
        {"UTF-8 text, UTF-8 default", GTU_STRING_CODE_UTF8, GtuString("caf\xC3\xA9", GTU_STRING_CODE_UTF8),
         "caf\xC3\xA9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set after the strings were built, so their own code comes from the constructor and only
        // the output depends on the default.
        GtxSetDefaultStringCode(row.defaultCode);
        const uint32_t code = row.text.GetCode();
        EXPECT_EQ(GtuString::ToStdString(row.text), row.expected);
        EXPECT_EQ(row.text.GetCode(), code); // the argument is not converted
        // GetString may convert in place, so it is called on a copy; both ways must give the same
        // text.
        GtuString copy(row.text);
        EXPECT_EQ(GtuString::ToStdString(row.text), copy.GetString());
    }
}

TEST(GtxLexicalCast, DecimalTextOfUnsignedValues)
{
    EXPECT_EQ(GtxLexicalCast(0), "0");
    EXPECT_EQ(GtxLexicalCast(7), "7");
    EXPECT_EQ(GtxLexicalCast(1000000), "1000000");
    // 2^32, the first value that 32 bits cannot hold; the next is 2^64 - 1, the largest of 64
    // bits.
    EXPECT_EQ(GtxLexicalCast(4294967296ull), "4294967296");
    EXPECT_EQ(GtxLexicalCast(18446744073709551615ull), "18446744073709551615");
    // A user's locale with digit grouping does not reach the text.
    try {
        // With the German grouping a plain stream would write "1.234.567". If the system lacks
        // this locale, its constructor throws before the global one is changed, so the skip below
        // leaves nothing to restore.
        const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
        const std::string text = GtxLexicalCast(1234567);
        // Put back before the check, so that a failed expectation cannot leave the German locale
        // to later tests.
        std::locale::global(previous);
        EXPECT_EQ(text, "1234567");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
}
