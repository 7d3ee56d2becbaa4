// The value formatter and the writer's text: exact Part 21 forms.
#include "platform/rose/rosep21writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/illformedutf8.h"

namespace {

// Pins the exact text the formatter gives for reals, strings, integers, enumerations, booleans and
// references, and checks that the output stream keeps long text whole. RealText and StringText
// return their text, while the other formatters write into a RoseOutputStream; made with a null
// file, it holds everything in memory for Text() to return. Utf16Length and PrefixBytes measure
// the UTF-8 input itself, counting each ill-formed stretch as the one replacement character that
// StringText writes for it.
struct RealCase {
  const char* name;
  double value;
  const char* text;
};

TEST(RoseP21Format, RealsAreShortestWithDecimalPointAndUpperCaseExponent) {
  // The decimal point stays even with no digits after it, and an exponent has at least two digits:
  // 1e-5 becomes 1.E-05. Digits are as few as still read back exactly, which is one for the
  // denormal and 17 for the maximum.
  const RealCase cases[] = {
      {"zero", 0.0, "0."},
      {"negative zero", -0.0, "-0."},
      {"integral", 3.0, "3."},
      {"negative integral", -250.0, "-250."},
      {"half", 0.5, "0.5"},
      {"small", 1e-5, "1.E-05"},
      {"precision", 1e-6, "1.E-06"},
      {"large", 1e20, "1.E+20"},
      {"degree factor", 0.0174532925199433, "0.0174532925199433"},
      {"tenth", 0.1, "0.1"},
      {"channel flange", 8.262465990577772, "8.262465990577772"},
      {"max", std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {"denormal", 5e-324, "5.E-324"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = RoseP21Format::RealText(c.value);
    EXPECT_EQ(text, c.text);
    // This comparison takes -0.0 and 0.0 as equal, so the sign of negative zero is guarded by the
    // text check alone.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << "must read back to the same double";
  }
}

TEST(RoseP21Format, NonFiniteRealsAreRefused) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    RoseOutputStream out(nullptr);
    EXPECT_FALSE(RoseP21Format::Real(out, v));
    // A refused real leaves no partial text in the stream; the false result is the only sign of
    // it.
    EXPECT_EQ(out.Text(), "");
  }
}

// A text as UTF-8 bytes ending at the first null byte, and its whole written form including the
// enclosing quotes.
struct StringCase {
  const char* name;
  const char* utf8;
  const char* text;
};

TEST(RoseP21Format, StringsAreAsciiWithEscapes) {
  // Neighbouring characters of the same escape kind share one run: U+914D and U+7BA1 give
  // \X2\914D7BA1\X0\. A change of kind closes the run and opens another. Some inputs are split
  // into two literals because a hex escape takes in every hex digit after it, so \xB7 followed
  // directly by a would be read as one longer escape.
  const StringCase cases[] = {
      {"empty", "", "''"},
      {"plain", "Pipe 25A", "'Pipe 25A'"},
      {"quote", "O'Brien", "'O''Brien'"},
      {"backslash", "C:\\data\\", "'C:\\\\data\\\\'"},
      {"latin", "M\xC3\xBCller", "'M\\X2\\00FC\\X0\\ller'"},
      {"japanese run", "\xE9\x85\x8D\xE7\xAE\xA1", "'\\X2\\914D7BA1\\X0\\'"},
      {"full width", "\xEF\xBC\xA1\xEF\xBC\x91", "'\\X2\\FF21FF11\\X0\\'"},
      // Characters above U+FFFF take \X4\ with eight digits each, never UTF-16 halves.
      {"above U+FFFF", "\xF0\x9D\x84\x9E", "'\\X4\\0001D11E\\X0\\'"},
      {"two above U+FFFF", "\xF0\xA0\xAE\xB7\xF4\x8F\xBF\xBF", "'\\X4\\00020BB70010FFFF\\X0\\'"},
      {"basic plane around one above U+FFFF", "\xE9\x85\x8D\xF0\xA0\xAE\xB7\xE7\xAE\xA1",
       "'\\X2\\914D\\X0\\\\X4\\00020BB7\\X0\\\\X2\\7BA1\\X0\\'"},
      {"ASCII after one above U+FFFF",
       "\xF0\xA0\xAE\xB7"
       "a",
       "'\\X4\\00020BB7\\X0\\a'"},
      {"control", "a\nb\tc", "'a\\X2\\000A\\X0\\b\\X2\\0009\\X0\\c'"},
      // Both ends of printable ASCII and of the basic plane.
      {"blank and tilde", " ~", "' ~'"},
      {"unit separator and delete", "\x1F\x7F", "'\\X2\\001F007F\\X0\\'"},
      {"last of the basic plane", "\xEF\xBF\xBF", "'\\X2\\FFFF\\X0\\'"},
      {"first above U+FFFF", "\xF0\x90\x80\x80", "'\\X4\\00010000\\X0\\'"},
      {"U+FFFF then U+10000", "\xEF\xBF\xBF\xF0\x90\x80\x80", "'\\X2\\FFFF\\X0\\\\X4\\00010000\\X0\\'"},
      {"invalid utf-8",
       "a\xFF"
       "b",
       "'a\\X2\\FFFD\\X0\\b'"},
      {"truncated utf-8", "a\xE9\x85", "'a\\X2\\FFFD\\X0\\'"},
      {"overlong", "\xC0\xAF", "'\\X2\\FFFDFFFD\\X0\\'"},
      {"encoded surrogate", "\xED\xA0\x80", "'\\X2\\FFFDFFFDFFFD\\X0\\'"},
  };
  // Ill-formed input is replaced, never refused. A sequence cut short counts once, as E9 85 does,
  // while bytes that cannot start or continue a valid sequence count singly: C0 AF gives two
  // replacements and ED A0 80 three.
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoseP21Format::StringText(c.utf8), c.text);
  }
}

// Texts are written and measured under the replace policy of every writer: one U+FFFD per maximal
// ill-formed subsequence, and a width in the UTF-16 units of the replaced text.
TEST(RoseP21Format, IllFormedTextsAreReplacedOncePerMaximalSubpart) {
  for (const auto& row : varnox::testing::kIllFormedUtf8Rows) {
    SCOPED_TRACE(row.name);
    const std::string text = RoseP21Format::StringText(row.bytes.c_str());
    // Replacements are counted in the escaped text, where each one shows as the digits FFFD, and
    // compared with the U+FFFD units in the row's expected UTF-16 text.
    size_t written = 0;
    for (size_t at = text.find("FFFD"); at != std::string::npos; at = text.find("FFFD", at + 4)) ++written;
    size_t replaced = 0;
    for (char16_t unit : row.replaced) replaced += unit == 0xFFFD;
    EXPECT_EQ(written, replaced) << text;
    EXPECT_EQ(RoseP21Format::Utf16Length(row.bytes.c_str()), row.replaced.size());
  }
}

TEST(RoseP21Format, TextLengthInUtf16UnitsAndWholeCharacterPrefixes) {
  const struct {
    const char* name;
    const char* utf8;
    size_t units;
    size_t bytesInThreeUnits;  // the longest prefix of whole characters that fits three units
  } cases[] = {
      {"empty", "", 0, 0},
      {"ASCII", "abcd", 4, 3},
      {"japanese", "\xE9\x85\x8D\xE7\xAE\xA1\xE9\x85\x8D\xE7\xAE\xA1", 4, 9},
      {"above U+FFFF takes two units",
       "a\xF0\xA0\xAE\xB7"
       "b",
       4, 5},
      {"above U+FFFF is never split", "ab\xF0\xA0\xAE\xB7", 4, 2},
      {"U+FFFF takes one unit, U+10000 two", "\xEF\xBF\xBF\xF0\x90\x80\x80", 3, 7},
      {"each maximal ill-formed subsequence is one unit", "\xFF\xE9\x85z", 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoseP21Format::Utf16Length(c.utf8), c.units);
    // Whole characters are taken while they fit. In the row with a, one character above U+FFFF and
    // b, the first two use 1 + 2 units and 1 + 4 bytes, giving 5. After ab the same character
    // would need a fourth unit, so the prefix stops at 2 bytes.
    EXPECT_EQ(RoseP21Format::PrefixBytes(c.utf8, 3), c.bytesInThreeUnits);
    // A limit beyond the end of the text gives its full length, ill-formed bytes included.
    EXPECT_EQ(RoseP21Format::PrefixBytes(c.utf8, 100), std::strlen(c.utf8));
  }
}

TEST(RoseP21Format, OtherValues) {
  RoseOutputStream out(nullptr);
  // The smallest 64-bit integer has no positive counterpart, so a formatter that simply negates it
  // would overflow. It is spelled as a subtraction because its digits alone do not fit a long
  // long.
  RoseP21Format::Integer(out, -9223372036854775807LL - 1);
  out.Put(' ');
  RoseP21Format::Enum(out, "MODEL_VIEW");
  out.Put(' ');
  RoseP21Format::Boolean(out, true);
  // Nothing separates this from the value before it: formatters add no blanks or commas, which are
  // left to the caller.
  RoseP21Format::Boolean(out, false);
  out.Put(' ');
  RoseP21Format::Reference(out, 4294967295u);
  EXPECT_EQ(out.Text(), "-9223372036854775808 .MODEL_VIEW. .T..F. #4294967295");
}

// Every digit count, both sides of each power of ten, the extremes: the text printf gives.
TEST(RoseP21Format, IntegersAndReferencesAtEveryDigitCount) {
  std::vector<int64_t> values = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<uint32_t>::max(), 4294967296LL, 1234567890123456789LL};
  // The bound keeps 10 * power - 1 within range. The last power is 10^17, which reaches 18 digits;
  // the 19-digit values come from the list above.
  for (int64_t power = 1; power <= std::numeric_limits<int64_t>::max() / 10; power *= 10)
    for (int64_t v : {power - 1, power, power + 1, 10 * power - 1, 3 * power + 7}) {
      values.push_back(v);
      values.push_back(-v);
    }
  for (int64_t v : values) {
    // Room enough: the longest text is 20 characters, the sign and 19 digits, plus the closing
    // null.
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
    SCOPED_TRACE(expected);
    RoseOutputStream out(nullptr);
    RoseP21Format::Integer(out, v);
    EXPECT_EQ(out.Text(), expected);
    // References take 32-bit unsigned ids, so negative and larger values are checked as integers
    // only.
    if (v < 0 || v > std::numeric_limits<uint32_t>::max()) continue;
    RoseOutputStream ref(nullptr);
    RoseP21Format::Reference(ref, static_cast<uint32_t>(v));
    EXPECT_EQ(ref.Text(), std::string("#") + expected);
  }
}

// Numbers that straddle the end of the stream's buffer are written whole.
TEST(RoseP21Format, ReferencesAcrossTheBufferEnd) {
  RoseOutputStream out(nullptr);
  std::string expected;
  // Leaves 5 bytes free in the buffer, so the first reference, #1234567 with its 8 bytes, has to
  // cross the end.
  const std::string filler(RoseOutputStream::kBufferBytes - 5, 'x');
  out.Write(filler.data(), filler.size());
  expected += filler;
  for (uint32_t id : {1234567u, 89u, 4294967295u}) {
    RoseP21Format::Reference(out, id);
    expected += "#" + std::to_string(id);
  }
  EXPECT_EQ(out.Text(), expected);
}

TEST(RoseOutputStream, TextLongerThanTheBufferIsKeptWhole) {
  RoseOutputStream out(nullptr);
  std::string chunk(1000, 'x');
  size_t total = 0;
  // Writes of 1000 bytes run past two full buffers. The sum usually overshoots the bound, so the
  // checks compare with total rather than with the bound.
  for (int i = 0; total < RoseOutputStream::kBufferBytes * 2 + 17; ++i) {
    out.Write(chunk.data(), chunk.size());
    total += chunk.size();
  }
  // Position counts all bytes written so far, not just those since the buffer last filled.
  EXPECT_EQ(out.Position(), total);
  EXPECT_EQ(out.Text().size(), total);
}

}  // namespace
