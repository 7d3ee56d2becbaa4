/*
 * Drives the static functions of VarnoxBaseEnv through tables of inputs: looking up user-config
 * values, building the config path, converting between UTF-8, narrow text and UTF-16, creating
 * directories and taking a cross product. The config tests write raw bytes with ScopedUserConfig
 * and read them back through the ReadUserConfig overload that fits the target type. Targets are
 * preset to a marker value, so a failed look-up can be told from one that wrote something. The
 * company, application and file names are set through static calls, so a look-up depends on the
 * names in force when it runs.
 */
#include "platform/vxbase/varnoxbaseenv.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "fixtures/scopedenv.h"
#include "fixtures/illformedutf8.h"
#include "fixtures/userconfig.h"
#include "platform/vxbase/vxuxmlattributes.h"

namespace {

using varnox::testing::ScopedEnv;
using varnox::testing::ScopedTempDir;
using varnox::testing::ScopedUserConfig;
using vxbase::VarnoxBaseEnv;

// Writes the low byte of each unit first, after the byte order mark FF FE: U+30ED becomes ED 30.
// Surrogates need no special care, since units are copied one by one.
std::string Utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Gives the text found, or nullopt when the look-up reports nothing. No default is passed, so a
// failed look-up must also leave the marker text in place.
std::optional<std::u16string> ReadText(const char16_t* section, const char16_t* key) {
  std::u16string value = u"<unchanged>";
  if (!VarnoxBaseEnv::ReadUserConfig(section, key, value, nullptr, true)) {
    EXPECT_EQ(value, u"<unchanged>");
    return std::nullopt;
  }
  return value;
}

// The file is a std::string so that it can hold NUL bytes and UTF-16. An expected nullopt means
// the key is not found, which differs from an empty text, the result for "K=".
struct TextCase {
  const char* name;
  std::string file;
  const char16_t* section;
  const char16_t* key;
  std::optional<std::u16string> expected;
};

TEST(VarnoxBaseEnvUserConfig, TextLookUpFollowsProfileRules) {
  const std::string basic = "[ExportIFC]\nDebugLevel=2\nOutputLog=/tmp/a.log\n";
  // The garbage row passes its length, 10, because the bytes start with a NUL and would otherwise
  // make an empty string. In the row of repeated sections the search must go on past the first
  // [S], which lacks K, skip the K of [T], and find "later" in the second [S].
  const TextCase cases[] = {
      {"LF lines", basic, u"ExportIFC", u"OutputLog", u"/tmp/a.log"},
      {"CRLF lines", "[ExportIFC]\r\nOutputLog=/tmp/a.log\r\n", u"ExportIFC", u"OutputLog", u"/tmp/a.log"},
      {"UTF-8 BOM", "\xEF\xBB\xBF[ExportIFC]\nTargetCAD=Revit\n", u"ExportIFC", u"TargetCAD", u"Revit"},
      {"UTF-16LE BOM with CRLF and Japanese", Utf16LeWithBom(u"[ExportIFC]\r\nOutputLog=/tmp/\u30ed\u30b0.log\r\n"),
       u"ExportIFC", u"OutputLog", u"/tmp/\u30ed\u30b0.log"},
      {"UTF-8 Japanese value", "[ExportIFC]\nName=\xE9\x85\x8D\xE7\xAE\xA1\n", u"ExportIFC", u"Name", u"\u914d\u7ba1"},
      {"section and key ignore ASCII case", basic, u"exportifc", u"OUTPUTLOG", u"/tmp/a.log"},
      {"blanks trimmed around names and value", "  [ ExportIFC ]  \n\t OutputLog \t=  a b  \n", u"ExportIFC",
       u"OutputLog", u"a b"},
      {"first of duplicate keys wins", "[S]\nK=first\nK=second\n", u"S", u"K", u"first"},
      {"first match across repeated sections", "[S]\nA=1\n[T]\nK=t\n[S]\nK=later\n", u"S", u"K", u"later"},
      {"semicolon and hash comments", "[S]\n;K=one\n#K=two\nK=three\n", u"S", u"K", u"three"},
      {"key of another section not found", "[S]\nK=1\n[T]\n", u"T", u"K", std::nullopt},
      {"key before any section ignored", "K=1\n[S]\n", u"S", u"K", std::nullopt},
      {"line without equals ignored", "[S]\nK\nK = v\n", u"S", u"K", u"v"},
      {"present but empty value", "[S]\nK=\n", u"S", u"K", u""},
      {"value keeps later equals signs", "[S]\nK=a=b\n", u"S", u"K", u"a=b"},
      {"last line without line end", "[S]\nK=end", u"S", u"K", u"end"},
      {"missing section", basic, u"Other", u"OutputLog", std::nullopt},
      {"binary garbage", std::string("\x00\x01[\xFF\xFE\x80]\n=\x00", 10), u"S", u"K", std::nullopt},
      {"empty file", "", u"ExportIFC", u"OutputLog", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A new config for each row keeps the file of one row from answering the look-up of the next.
    ScopedUserConfig config;
    config.Write(row.file);
    EXPECT_EQ(ReadText(row.section, row.key), row.expected);
  }
}

TEST(VarnoxBaseEnvUserConfig, MissingFileOrIdentityFindsNothing) {
  ScopedUserConfig config;  // file not written
  EXPECT_EQ(ReadText(u"ExportIFC", u"DebugLevel"), std::nullopt);
  config.Write("[ExportIFC]\nDebugLevel=1\n");
  EXPECT_EQ(ReadText(u"ExportIFC", u"DebugLevel"), u"1");
  // Taking all rights away tests a file that exists but cannot be opened. The check is skipped
  // where the file still opens.
  std::filesystem::permissions(config.FilePath(), std::filesystem::perms::none);
  if (!std::ifstream(config.FilePath())) {  // root reads anything
    EXPECT_EQ(ReadText(u"ExportIFC", u"DebugLevel"), std::nullopt);
  }
  // The file is made readable again before the name is cleared, so that the last look-up can only
  // fail for lack of an application name, not for lack of rights.
  std::filesystem::permissions(config.FilePath(), std::filesystem::perms::owner_all);
  VarnoxBaseEnv::SetApplicationName(u"");
  EXPECT_EQ(VarnoxBaseEnv::GetUserConfigFilePath(), "");
  EXPECT_EQ(ReadText(u"ExportIFC", u"DebugLevel"), std::nullopt);
}

// Nothing is asserted about the values read, because damage may or may not leave a key intact; the
// test passes when 600 look-ups over 200 damaged files return normally.
TEST(VarnoxBaseEnvUserConfig, DamagedFilesNeverCrash) {
  const std::string good = Utf16LeWithBom(u"[ExportIFC]\r\nDebugLevel=2\r\nOutputLog=/tmp/\u30ed\u30b0.log\r\n");
  std::mt19937 random(20261215);  // fixed seed: a failure reproduces
  ScopedUserConfig config;
  for (int round = 0; round < 200; ++round) {
    // The good text has 102 bytes, so the cut keeps 0 to 102 of them. An odd length splits a
    // UTF-16 unit in two.
    std::string bytes = good.substr(0, random() % (good.size() + 1));
    // Up to four bytes are overwritten, the byte order mark included. The check for empty also
    // keeps the modulo from dividing by zero.
    for (int k = 0; k < 4 && !bytes.empty(); ++k) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
    config.Write(bytes);
    // The undamaged path has 11 characters, more than these 8 units can hold, so the case of a
    // text too long for its buffer is run as well.
    char16_t buffer[8] = {};
    int32_t level = 0;
    double number = 0;
    VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"OutputLog", buffer, nullptr, true);
    VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"DebugLevel", level, nullptr, true);
    VarnoxBaseEnv::ReadUserConfig(u"exportifc", u"debuglevel", number, nullptr, true);
  }
}

// One row type serves both number tests, as a double holds every 32-bit integer exactly. The
// expected number counts only when found is true.
struct NumberCase {
  const char* name;
  const char* text;
  bool found;
  double expected;
};

// A number is taken only if the whole trimmed text is one: "2x" must not be read as 2. On refusal
// the target keeps its preset of -99.
TEST(VarnoxBaseEnvUserConfig, IntegersAndDoublesParseWholeText) {
  // The limits are tested from both sides: 2147483648 is one above the largest 32-bit integer and
  // is refused, while -2147483648 is the lowest and is accepted. The full-width digit is U+FF11,
  // which does not count as a digit here.
  const NumberCase integers[] = {
      {"plain", "42", true, 42},
      {"negative", "-7", true, -7},
      {"plus sign", "+3", true, 3},
      {"blanks trimmed", "  12  ", true, 12},
      {"trailing letter", "2x", false, 0},
      {"empty", "", false, 0},
      {"fraction", "1.5", false, 0},
      {"beyond 32 bits", "2147483648", false, 0},
      {"lowest 32-bit", "-2147483648", true, -2147483648.0},
      {"full-width digit", "\xEF\xBC\x91", false, 0},
  };
  for (const auto& row : integers) {
    SCOPED_TRACE(row.name);
    ScopedUserConfig config;
    config.Write(std::string("[S]\nK=") + row.text + "\n");
    int32_t value = -99;
    EXPECT_EQ(VarnoxBaseEnv::ReadUserConfig(u"S", u"K", value, nullptr, true), row.found);
    EXPECT_EQ(value, row.found ? static_cast<int32_t>(row.expected) : -99);
  }
  const NumberCase doubles[] = {
      {"decimal", "2.5", true, 2.5},      {"exponent", "1e-3", true, 1e-3},   {"integral", "-4", true, -4},
      {"unit suffix", "2.5mm", false, 0}, {"comma decimal", "2,5", false, 0}, {"empty", "", false, 0},
  };
  for (const auto& row : doubles) {
    SCOPED_TRACE(row.name);
    ScopedUserConfig config;
    config.Write(std::string("[S]\nK=") + row.text + "\n");
    double value = -99;
    EXPECT_EQ(VarnoxBaseEnv::ReadUserConfig(u"S", u"K", value, nullptr, true), row.found);
    // The comparison allows a few units in the last place, enough for 1e-3, which has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(value, row.found ? row.expected : -99);
  }
}

TEST(VarnoxBaseEnvUserConfig, BooleansTakeCommonWords) {
  const struct {
    const char* text;
    std::optional<bool> expected;
  } cases[] = {{"1", true},      {"TRUE", true}, {"yes", true},  {"On", true},        {"0", false},
               {"false", false}, {"No", false},  {"off", false}, {"2", std::nullopt}, {"", std::nullopt}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    ScopedUserConfig config;
    config.Write(std::string("[ExportIfcFile]\nExportPipeAsDuct=") + row.text + "\n");
    // Both presets are needed to show that a refused word leaves the target alone: with false
    // alone, a reader that wrote false for "2" would go unnoticed.
    for (bool preset : {false, true}) {
      bool value = preset;
      EXPECT_EQ(VarnoxBaseEnv::ReadUserConfig(u"ExportIfcFile", u"ExportPipeAsDuct", value, nullptr, true),
                row.expected.has_value());
      EXPECT_EQ(value, row.expected.value_or(preset));
    }
  }
}

// The return value tells whether the key was found, not whether the target was written: for a
// missing key the default is stored, here 9 over 5, and the result is still false.
TEST(VarnoxBaseEnvUserConfig, DefaultIsTakenOnlyWhenKeyIsMissing) {
  ScopedUserConfig config;
  config.Write("[S]\nN=5\nT=text\n");
  const int32_t defaultNumber = 9;
  int32_t number = 0;
  EXPECT_TRUE(VarnoxBaseEnv::ReadUserConfig(u"S", u"N", number, &defaultNumber, true));
  EXPECT_EQ(number, 5);
  EXPECT_FALSE(VarnoxBaseEnv::ReadUserConfig(u"S", u"Missing", number, &defaultNumber, true));
  EXPECT_EQ(number, 9);
  char16_t buffer[16] = u"old";
  EXPECT_FALSE(VarnoxBaseEnv::ReadUserConfig(u"S", u"Missing", buffer, u"fallback", true));
  EXPECT_EQ(std::u16string(buffer), u"fallback");
  EXPECT_TRUE(VarnoxBaseEnv::ReadUserConfig(u"S", u"T", buffer, u"fallback", true));
  EXPECT_EQ(std::u16string(buffer), u"text");
}

// A buffer of 8 units takes 7 characters and the terminator. The 8 characters of Long are refused
// as a whole, and the old content stays rather than a shortened text.
TEST(VarnoxBaseEnvUserConfig, TextLongerThanBufferIsNotCut) {
  ScopedUserConfig config;
  config.Write("[S]\nFits=1234567\nLong=12345678\n");
  char16_t buffer[8] = u"old";
  EXPECT_TRUE(VarnoxBaseEnv::ReadUserConfig(u"S", u"Fits", buffer, nullptr, true));
  EXPECT_EQ(std::u16string(buffer), u"1234567");
  // Puts the marker back after the successful read; 4 units are the three letters and their
  // terminator.
  std::char_traits<char16_t>::copy(buffer, u"old", 4);
  EXPECT_FALSE(VarnoxBaseEnv::ReadUserConfig(u"S", u"Long", buffer, nullptr, true));
  EXPECT_EQ(std::u16string(buffer), u"old");
}

TEST(VarnoxBaseEnvIdentity, ConfigPathFollowsXdgThenHome) {
  VarnoxBaseEnv::SetCompanyName(u"CORVANE");
  VarnoxBaseEnv::SetApplicationName(u"Varnox");
  ASSERT_TRUE(VarnoxBaseEnv::SetApplicationConfigFileName(u"Varnox.ini"));
  // A config file name must be a plain name: empty, "..", or anything with either kind of slash is
  // refused. The check after the loop shows that a refused name does not replace the accepted one.
  for (const char16_t* bad : {u"", u"..", u"a/b.ini", u"a\\b.ini"}) {
    EXPECT_FALSE(VarnoxBaseEnv::SetApplicationConfigFileName(bad));
  }
  EXPECT_EQ(VarnoxBaseEnv::GetApplicationConfigFileName(), u"Varnox.ini");
  // An empty or relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config below
  // HOME. With neither variable the path is empty.
  const struct {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {"XDG set", "/x/cfg", "/home/u", "/x/cfg/CORVANE/Varnox/Varnox.ini"},
      {"XDG empty", "", "/home/u", "/home/u/.config/CORVANE/Varnox/Varnox.ini"},
      {"XDG relative", "rel", "/home/u", "/home/u/.config/CORVANE/Varnox/Varnox.ini"},
      {"XDG unset", std::nullopt, "/home/u", "/home/u/.config/CORVANE/Varnox/Varnox.ini"},
      {"nothing set", std::nullopt, std::nullopt, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(VarnoxBaseEnv::GetUserConfigFilePath(), row.expected);
  }
}

// The three policies over the shared rows: the XML reader refuses, the UTF-8 conversions replace,
// the narrow-text ("ANSI") conversions escape and give the bytes back.
TEST(VarnoxBaseEnvText, EachCallerKeepsItsPolicyForIllFormedUtf8) {
  for (const auto& row : varnox::testing::kIllFormedUtf8Rows) {
    SCOPED_TRACE(row.name);
    std::u16string decoded;
    EXPECT_EQ(vxbase::VxuDecodeUtf8(row.bytes.c_str(), decoded), row.wellFormed);
    // The decoded text is compared only for well-formed rows; what the output holds after a
    // refusal is left open.
    if (row.wellFormed) {
      EXPECT_EQ(decoded, row.replaced);
    }
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(row.bytes), row.replaced);
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(row.bytes), row.escaped);
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoAcp(row.escaped), row.bytes);
    // Escaped and replaced texts differ in UTF-16 but must give the same UTF-8, so an escaped byte
    // never leaves as ill-formed output.
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(row.escaped),
              VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(row.replaced));
  }
}

// Rows with roundTrips false lose their bytes to U+FFFD and cannot be turned back. The number of
// replacements matters: the cut sequence E9 85 gives one, while the overlong C0 AF gives one for
// each byte.
TEST(VarnoxBaseEnvText, ConversionsRoundTripAndReplaceIllFormedInput) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool roundTrips;
  } cases[] = {
      {"ASCII", "pipe 15A", u"pipe 15A", true},
      {"Japanese", "\xE9\x85\x8D\xE7\xAE\xA1", u"\u914d\u7ba1", true},
      {"above U+FFFF", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
      {"empty", "", u"", true},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz", false},
      {"truncated sequence", "\xE9\x85", u"\uFFFD", false},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(row.utf8), row.utf16);
    if (row.roundTrips) {
      EXPECT_EQ(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(row.utf8), row.utf16);
      EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(row.utf16), row.utf8);
      EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoAcp(row.utf16), row.utf8);
    }
    // A narrow text (a path) keeps its bytes through UTF-16, and shows U+FFFD once made UTF-8.
    const std::u16string acp = VarnoxBaseEnv::ConvertStringAcpIntoUCS2(row.utf8);
    // For "a\x80z" the escape is U+DC80 between the letters. Going back to narrow text gives byte
    // 80 again, while UTF-8 output gives EF BF BD in its place.
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoAcp(acp), row.utf8);
    EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(acp), VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(row.utf16));
  }
  // Latin-1 "café": the stray byte is kept as U+DC00 + byte; U+FFFD written as UTF-8 stays U+FFFD.
  EXPECT_EQ(VarnoxBaseEnv::ConvertStringAcpIntoUCS2("caf\xE9"), std::u16string(u"caf\xDCE9"));
  EXPECT_EQ(VarnoxBaseEnv::ConvertStringAcpIntoUCS2("\xEF\xBF\xBD"), u"\uFFFD");
  // An unpaired high surrogate does not stand for an escaped byte, so even the narrow conversion
  // has no byte to give back and writes U+FFFD.
  EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoAcp(std::u16string(u"a\xD800z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(std::u16string(u"a\xD800z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(std::u16string(u"\xDE00")), "\xEF\xBF\xBD");
}

TEST(VarnoxBaseEnvDirectories, CreatesAPathWhoseBytesAreNotUtf8) {
  ScopedTempDir dir;
  const std::string latin1 = dir.path().string() + "/caf\xE9/sub";
  EXPECT_TRUE(VarnoxBaseEnv::CreateDirectories(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(latin1)));
  struct stat info {};
  // The raw bytes are passed to stat to prove that the folder on disk carries byte E9 itself. A
  // conversion through UTF-8 would have made the U+FFFD name, which must not exist.
  EXPECT_EQ(::stat(latin1.c_str(), &info), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "caf\xEF\xBF\xBD"));
}

TEST(VarnoxBaseEnvDirectories, CreatesMissingParents) {
  ScopedTempDir dir;
  const std::string base = dir.path().string();
  // The backslash separates folders just as the slash does, so "a/b\\c" makes three levels.
  EXPECT_TRUE(VarnoxBaseEnv::CreateDirectories(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(base + "/a/b\\c")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
  // A folder that already exists counts as success, but a plain file of that name or an empty path
  // is a failure.
  EXPECT_TRUE(VarnoxBaseEnv::CreateDirectories(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(base + "/a")));
  std::ofstream(dir.path() / "file").put('x');
  EXPECT_FALSE(VarnoxBaseEnv::CreateDirectories(VarnoxBaseEnv::ConvertStringAcpIntoUCS2(base + "/file")));
  EXPECT_FALSE(VarnoxBaseEnv::CreateDirectories(u""));
}

TEST(VarnoxBaseEnvVectors, CrossProductIsRightHandedAndMayAlias) {
  double x[3] = {1, 0, 0};
  const double y[3] = {0, 1, 0};
  double z[3];
  VarnoxBaseEnv::BfVecPrd(x, y, z);
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[1], 0);
  EXPECT_EQ(z[2], 1);
  const double a[3] = {2, 3, 4};
  double b[3] = {5, 6, 7};
  // The second factor is also the output, so the result may be stored only after the inputs are
  // read. Storing -3 into b[0] early would turn the second component into 4*(-3)-2*7 = -26 instead
  // of 6.
  VarnoxBaseEnv::BfVecPrd(a, b, b);  // (3*7-4*6, 4*5-2*7, 2*6-3*5)
  EXPECT_EQ(b[0], -3);
  EXPECT_EQ(b[1], 6);
  EXPECT_EQ(b[2], -3);
}

}  // namespace
