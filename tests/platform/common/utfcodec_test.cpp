/*
 * Checks the conversions between UTF-8 and UTF-16 at three levels: whole strings from a shared
 * table of UTF-8 rows, a single decoding step, and UTF-16 with unpaired surrogates. The shared
 * rows also go through MakeValidUtf8 and IsValidUtf8, so the codec and the text helpers must agree
 * on what is ill formed and how many U+FFFD replace it.
 */
#include "platform/common/utfcodec.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/illformedutf8.h"
#include "platform/common/utf8text.h"

namespace {

// Replace and refuse over every row, through the codec and through MakeValidUtf8.
TEST(UtfCodec, Utf8RowsUnderReplaceAndRefuse) {
  for (const auto& row : varnox::testing::kIllFormedUtf8Rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::Utf8ToUtf16Replacing(row.bytes), row.replaced);
    // The table holds the expected text as UTF-16 only, so the UTF-8 answer is derived by encoding
    // it.
    EXPECT_EQ(platform::MakeValidUtf8(row.bytes), platform::Utf16ToUtf8Replacing(row.replaced));
    EXPECT_EQ(platform::IsValidUtf8(row.bytes), row.wellFormed);
    // Ill-formed rows cannot make the round trip, since a replaced byte comes back as EF BF BD.
    if (row.wellFormed) {
      EXPECT_EQ(platform::Utf16ToUtf8Replacing(row.replaced), row.bytes);
    }
  }
}

// One step: code point, length and verdict, including a step that stops at the end of the text.
TEST(UtfCodec, Utf8StepsReportTheMaximalSubpart) {
  const struct {
    const char* name;
    std::string bytes;
    char32_t codePoint;
    // Bytes the step consumes, also on failure: F0 9F 98 41 gives 3, leaving 41 to be decoded
    // next, while ED A0 80 gives 1 because A0 cannot follow ED.
    std::size_t length;
    bool ok;
  } rows[] = {
      {"ASCII", "A\x80", U'A', 1, true},
      {"smallest two-byte", "\xC2\x80", 0x80, 2, true},
      {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, true},
      {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
      {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
      {"C1 lead", "\xC1\xBF", 0xFFFD, 1, false},
      {"E0 with a second byte below A0", "\xE0\x9F\xBF", 0xFFFD, 1, false},
      {"ED with a second byte above 9F", "\xED\xA0\x80", 0xFFFD, 1, false},
      {"F0 with a second byte below 90", "\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
      {"F4 with a second byte above 8F", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"three-byte cut after two", "\xE9\x85", 0xFFFD, 2, false},
      {"four-byte cut after three", "\xF0\x9F\x98", 0xFFFD, 3, false},
      {"four-byte broken at the fourth", "\xF0\x9F\x98\x41", 0xFFFD, 3, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the first character is decoded, so the stray 80 after "A" must not affect its result.
    const platform::DecodedCharacter c = platform::DecodeUtf8(row.bytes);
    EXPECT_EQ(c.codePoint, row.codePoint);
    EXPECT_EQ(c.length, row.length);
    EXPECT_EQ(c.ok, row.ok);
  }
}

// UTF-16 under replace: a lone surrogate, high or low, anywhere, is one U+FFFD.
TEST(UtfCodec, Utf16LoneSurrogatesAreReplacedOneEach) {
  // A high surrogate joins only a low one directly after it: in D800 D83D DE00 the first unit is
  // replaced and the other two still form a pair.
  const struct {
    const char* name;
    std::u16string units;
    std::string utf8;
  } rows[] = {
      {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"high at the end", std::u16string(u"a\xD800"), "a\xEF\xBF\xBD"},
      {"low alone", std::u16string(u"\xDC80z"), "\xEF\xBF\xBDz"},
      {"two highs", std::u16string(u"\xD800\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"low then high", std::u16string(u"\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"high before a pair", std::u16string(u"\xD800\xD83D\xDE00"), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::Utf16ToUtf8Replacing(row.units), row.utf8);
  }
}

}  // namespace
