/*
 * Runs a table of byte strings through MakeValidUtf8 and IsValidUtf8, checking that the repaired
 * text and the verdict agree.
 */
#include "platform/common/utf8text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, KeepsWellFormedTextAndReplacesEachStrayByte) {
  // A sequence cut short becomes one U+FFFD, as with E9 85 at the end, while overlong C0 AF
  // becomes two because C0 can never begin a character.
  const struct {
    const char* name;
    // A std::string carries its own length, so the NUL row keeps all three bytes.
    std::string bytes;
    std::string text;
  } rows[] = {
      {"empty", "", ""},
      {"ASCII path", "/data/plant.fbx", "/data/plant.fbx"},
      {"Japanese", "\xE9\x85\x8D\xE7\xAE\xA1", "\xE9\x85\x8D\xE7\xAE\xA1"},
      {"above U+FFFF", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"Latin-1 name", "caf\xE9.fbx", "caf\xEF\xBF\xBD.fbx"},
      {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated at the end", "x\xE9\x85", "x\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::MakeValidUtf8(row.bytes), row.text);
    // Input is well formed exactly when repair leaves it unchanged, so no row needs a verdict
    // column.
    EXPECT_EQ(platform::IsValidUtf8(row.bytes), row.bytes == row.text);
    EXPECT_TRUE(platform::IsValidUtf8(platform::MakeValidUtf8(row.bytes)));
  }
}

}  // namespace
