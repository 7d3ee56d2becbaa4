/*
 * Checks the IFC helpers in two layers. The first tests are mostly tables of inputs and expected
 * results for pure functions: id encoding, number and text conversion, and geometry. The later
 * ones build instances in a fresh in-memory design and inspect the resulting graph through its
 * pointers and instance counts. The GUID source is shared by the whole process, so tests that
 * install a seeded one do it through a scope object that puts the operating system's source back.
 */
#include "bimexport/ifcutil.h"

#include "bimexport/cvifcvalueelementarray.h"
#include "platform/rose/rose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// A character's position is its digit value, so 0 stands for 0, A for 10, a for 36 and $ for 63.
// This differs from the usual Base64 order.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// Takes 32 hex digits, with the first pair as byte 0. std::stoi throws on a pair that doesn't
// start with a hex digit.
GuidBytes BytesFromHex(const std::string& hex) {
  GuidBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

// Reads a 22-character id back as a 128-bit number (2 bits, then 21 digits of 6 bits);
// false for a character outside the alphabet.
bool DecodeGlobalId(const std::string& text, unsigned __int128& value) {
  // Built once, on the first call. Entries outside the alphabet stay -1. Indexing by unsigned char
  // keeps characters above 127 from giving a negative index.
  static const std::array<int, 256> digit = [] {
    std::array<int, 256> table;
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
  }();
  // Length isn't checked here. Since 22 digits of 6 bits make 132 bits, the top 4 bits of the
  // first digit would be shifted out, so the caller checks the length and first character itself.
  // For 2000000000000000000001 the leading 2 moves up by 126 bits and becomes bit 127.
  value = 0;
  for (char c : text) {
    const int d = digit[static_cast<unsigned char>(c)];
    if (d < 0) return false;
    value = (value << 6) | static_cast<unsigned>(d);
  }
  return true;
}

// Byte 0 is the most significant, the same order in which the id text carries the bits, so the
// result can be compared directly with a decoded id.
unsigned __int128 BigEndianValue(const GuidBytes& guid) {
  unsigned __int128 value = 0;
  for (uint8_t b : guid) value = (value << 8) | b;
  return value;
}

// Restores the operating system's GUID source when a test installs its own.
struct ScopedGuidSource {
  explicit ScopedGuidSource(GuidSource source) { SetGuidSource(std::move(source)); }
  ~ScopedGuidSource() { SetGuidSource(nullptr); }
};

}  // namespace

TEST(GlobalId, EncodesKnownGuidBytes) {
  // Expected texts computed separately as the 128-bit number written in base 64.
  struct Row {
    const char* name;
    const char* hex;
    const char* text;
  };
  // The first character carries the top 2 bits and each later one the next 6. With 3f in byte 0
  // the bits split into 00 and 111111, giving 0 and then $. The counting bytes start 00 11 22,
  // which split into 0, 0, 4 and 18, written 004I.
  const Row rows[] = {
      {"all zero", "00000000000000000000000000000000", "0000000000000000000000"},
      {"all ones", "ffffffffffffffffffffffffffffffff", "3$$$$$$$$$$$$$$$$$$$$$"},
      {"counting bytes", "00112233445566778899aabbccddeeff", "004I8pH5LcTuYPghlCtUx$"},
      {"version-4 uuid", "0c7a9f8c1b2d4e3f8a9b0c1d2e3f4a5b", "0CUf_C6orEFugR31qkFqfR"},
      {"top bit and last bit", "80000000000000000000000000000001", "2000000000000000000001"},
      {"low six bits of byte 0", "3f000000000000000000000000000000", "0$00000000000000000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodeGlobalId(BytesFromHex(row.hex)), row.text);
  }
}

TEST(GlobalId, SeededSourceRepeatsAndGivesVersion4) {
  std::string first, second;
  {
    // Each block ends its source before the next one starts from the same seed, so both sequences
    // begin at their first GUID.
    ScopedGuidSource seeded(MakeSeededGuidSource(42));
    first = NewGlobalId() + NewGlobalId();
  }
  {
    ScopedGuidSource seeded(MakeSeededGuidSource(42));
    second = NewGlobalId() + NewGlobalId();
    // This is the third GUID from the seeded source. The high nibble of byte 6 is the version, and
    // the top two bits of byte 8 must be binary 10.
    const GuidBytes guid = NewGuid();
    EXPECT_EQ(guid[6] >> 4, 4) << "version nibble";
    EXPECT_EQ(guid[8] >> 6, 2) << "variant bits";
  }
  EXPECT_EQ(first, second);
  // An id has 22 characters, so the split compares the two ids drawn from one source. A source
  // that repeated one GUID would pass the check above but fail here.
  EXPECT_NE(first.substr(0, 22), first.substr(22));
}

TEST(GlobalId, MillionOperatingSystemIdsAreDistinctVersion4AndDecodeBack) {
  constexpr size_t kCount = 1000000;
  // Ids are kept as numbers, which makes both the bit checks and the sort cheap for a million
  // entries.
  std::vector<unsigned __int128> values;
  values.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    const GuidBytes guid = NewGuid();
    const std::string text = EncodeGlobalId(guid);
    unsigned __int128 value;
    ASSERT_EQ(text.size(), 22u);
    ASSERT_LE(text[0], '3') << "first character carries only 2 bits";
    ASSERT_TRUE(DecodeGlobalId(text, value)) << "character outside the alphabet: " << text;
    // The round trip shows that no bit is lost or moved in encoding, so distinct GUIDs keep
    // distinct texts.
    ASSERT_TRUE(value == BigEndianValue(guid)) << "does not decode to its GUID: " << text;
    values.push_back(value);
  }
  for (unsigned __int128 v : values) {
    // Byte 6 fills bits 79 to 72 of the number, so its high nibble starts at bit 76. Byte 8 fills
    // bits 63 to 56, so its top two bits start at bit 62.
    ASSERT_EQ(static_cast<unsigned>(v >> 76) & 0xF, 4u) << "version nibble";
    ASSERT_EQ(static_cast<unsigned>(v >> 62) & 0x3, 2u) << "variant bits";
  }
  // Sorting puts equal values side by side, so one pass over neighbours finds any duplicate.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end()) << "duplicate id";
}

TEST(PropertyMultimap, KeepsNamesInByteOrderAndEqualNamesInInsertionOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> added;  // in this order, one emplace each
    std::vector<std::pair<std::string, std::string>> held;   // what iteration gives
  };
  // Byte order follows character codes: Z is 0x5A, _ is 0x5F and a is 0x61. A name that is a
  // prefix of another comes first, so Axis precedes Axis1.
  const Row rows[] = {
      {"empty", {}, {}},
      {"reversed names", {{"b", "1"}, {"a", "2"}}, {{"a", "2"}, {"b", "1"}}},
      {"byte order: capitals first", {{"a", "1"}, {"Z", "2"}, {"_", "3"}}, {{"Z", "2"}, {"_", "3"}, {"a", "1"}}},
      {"prefix first", {{"Axis1", "1"}, {"Axis", "2"}}, {{"Axis", "2"}, {"Axis1", "1"}}},
      {"equal names stay in insertion order",
       {{"m", "first"}, {"a", "x"}, {"m", "second"}, {"z", "y"}, {"m", "third"}},
       {{"a", "x"}, {"m", "first"}, {"m", "second"}, {"m", "third"}, {"z", "y"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PropertyMultimap set;
    // Insertion order among equal names matters because CreatePropertySet turns repeated names
    // into one list value in that order.
    for (const auto& [name, value] : row.added) set.emplace(name, value);
    const std::vector<std::pair<std::string, std::string>> held(set.begin(), set.end());
    EXPECT_EQ(held, row.held);
    EXPECT_EQ(set.size(), row.held.size());
  }
  // The list form orders as one emplace after the other.
  const PropertyMultimap listed{{"m", "first"}, {"a", "x"}, {"m", "second"}};
  PropertyMultimap added;
  for (const auto& [name, value] : listed) added.emplace(name, value);
  EXPECT_EQ(listed, added);
  // The name a sorts ahead of m, so the second element is the m that was listed first.
  EXPECT_EQ(std::next(listed.begin())->second, "first");
  EXPECT_EQ(listed.count("m"), 2u);
  EXPECT_EQ(listed.count("n"), 0u);
  EXPECT_EQ(listed.find("m")->second, "first") << "the first of equal names";
  EXPECT_EQ(listed.find("b"), listed.end());
  // Equality compares the elements in sequence, so two sets with the same pairs differ when equal
  // names are ordered differently.
  EXPECT_NE(listed, (PropertyMultimap{{"m", "second"}, {"a", "x"}, {"m", "first"}})) << "equal names in another order";
}

// The default stream format keeps six significant digits and drops trailing zeros. It switches to
// exponent form when the decimal exponent is below -4 or is 6 or more, judged after rounding. So
// 999999.5000001 rounds to 1000000 and prints as 1e+06, while 999999.4 prints as 999999.
TEST(NumberText, DoubleFollowsDefaultStreamFormat) {
  struct Row {
    const char* name;
    double value;
    const char* text;
  };
  const Row rows[] = {
      {"one tenth", 0.1, "0.1"},
      {"integral", 1.0, "1"},
      {"half", 0.5, "0.5"},
      {"hundred million", 1e8, "1e+08"},
      {"just below a million", 999999.0, "999999"},
      {"a million", 1e6, "1e+06"},
      {"rounds up to a million", 999999.5000001, "1e+06"},
      {"smallest fixed", 0.0001, "0.0001"},
      {"below 0.0001", 0.00001, "1e-05"},
      {"negative zero", -0.0, "-0"},
      {"negative", -3.25, "-3.25"},
      {"rounds at the sixth digit", 1.2345678, "1.23457"},
      {"rounds up to the next power", 9.9999996, "10"},
      {"small with six digits", 0.00012345678, "0.000123457"},
      {"largest double", std::numeric_limits<double>::max(), "1.79769e+308"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {"large integral", 123456789.0, "1.23457e+08"},
      {"six whole digits", 123456.0, "123456"},
      {"just above minus a million", -999999.0, "-999999"},
      {"minus a million", -1e6, "-1e+06"},
      {"not whole below a million", 999999.4, "999999"},
      {"negative whole", -2500.0, "-2500"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ConvertDoubleToString(row.value), row.text);
  }
}

TEST(NumberText, IntegersAndVectors) {
  // The smallest int is written as a subtraction because 2147483648 doesn't fit in an int before
  // the minus sign is applied.
  EXPECT_EQ(ConvertIntToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(ConvertLongToString(2147483647), "2147483647");
  // Components are joined by commas without spaces, and each follows the double format above. In
  // the next case 1234567 is therefore rounded to six digits and printed with an exponent.
  EXPECT_EQ(ConvertVectorToString(1, 2.5, -3), "1,2.5,-3");
  EXPECT_EQ(ConvertVectorToString(1e-7, 0, 1234567), "1e-07,0,1.23457e+06");
}

TEST(ElementTypeName, NamesEveryKindAndOther) {
  // The index is the type code, so the order of this list is part of the check: Unknown is 0 and
  // Duct Connection is 22.
  const char* const names[] = {"Unknown",
                               "Plane",
                               "Cylinder",
                               "Flange",
                               "Elbow",
                               "Tee",
                               "Box",
                               "Reducer",
                               "Valve",
                               "Steel Custom",
                               "Steel H Section",
                               "Steel I Section",
                               "Steel T Section",
                               "Steel Angle",
                               "Steel Channel",
                               "Steel Flat",
                               "Steel Square Pipe",
                               "Steel Round Pipe",
                               "Duct Straight",
                               "Duct Elbow",
                               "Duct Hopper",
                               "Duct Scurve",
                               "Duct Connection"};
  for (int code = 0; code <= 22; ++code) EXPECT_EQ(ElementTypeName(code), names[code]) << code;
  // Codes just outside either end give Other, which is distinct from the Unknown of code 0.
  EXPECT_EQ(ElementTypeName(23), "Other");
  EXPECT_EQ(ElementTypeName(-1), "Other");
}

TEST(TextConversion, RoundTripsAndStopsAtNul) {
  struct Row {
    const char* name;
    std::u16string wide;
    std::string utf8;
  };
  // The rows sit at the points where the UTF-8 length changes: U+007F takes one byte, U+0080 and
  // U+07FF take two, the Japanese characters three each. The character above U+FFFF is a surrogate
  // pair in UTF-16 and four bytes in UTF-8.
  const Row rows[] = {
      {"empty", u"", ""},
      {"ascii", u"Pipe-01", "Pipe-01"},
      {"last ascii", u"\u007f", "\x7f"},
      {"first of two bytes", u"\u0080", "\xc2\x80"},
      {"latin", u"caf\u00e9", "caf\xc3\xa9"},
      {"last of two bytes", u"\u07ff", "\xdf\xbf"},
      {"japanese", u"\u914d\u7ba1", "\xe9\x85\x8d\xe7\xae\xa1"},
      {"above U+FFFF", u"\U0001F600", "\xf0\x9f\x98\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ConvertWideToUtf8(row.wide), row.utf8);
    EXPECT_EQ(ConvertUtf8ToWide(row.utf8), row.wide);
    // Text that is already UTF-8 has to come through this conversion unchanged.
    EXPECT_EQ(ConvertAcpToUtf8(row.utf8.c_str()), row.utf8);
  }
  // The length of 5 is passed explicitly, because a string built from the bare literal would
  // already end at the NUL and the conversion's own stop wouldn't be tested.
  EXPECT_EQ(ConvertWideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(ConvertUtf8ToWide(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(ConvertAcpToUtf8(nullptr), "");
}

TEST(TextConversion, IllFormedInputBecomesReplacementCharacter) {
  EXPECT_EQ(ConvertWideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
  // The byte FF never occurs in valid UTF-8, so it alone is replaced and the a before it is kept.
  EXPECT_EQ(ConvertUtf8ToWide("a\xff"), u"a\uFFFD");
}

TEST(TextConversion, FullWidthFormsBecomeAscii) {
  EXPECT_EQ(ConvertFullWidthToAscii(u"\uFF24\uFF35\uFF23\uFF34"), u"DUCT");
  // Full-width characters lie 0xFEE0 above their ASCII forms, so U+FF24 becomes 0x44, the letter
  // D. This row covers both ends of the converted range, U+FF01 and U+FF5D.
  EXPECT_EQ(ConvertFullWidthToAscii(u"\uFF01\uFF10\uFF41\uFF5D"), u"!0a}");
  // Just outside the range, and other characters, stay.
  EXPECT_EQ(ConvertFullWidthToAscii(u"\uFF00\uFF5E\u30C0x"), u"\uFF00\uFF5E\u30C0x");
}

TEST(Geometry, AngleBetweenVectors) {
  using V = vxbase::VxbVector3;
  const float kPi = 3.14159265358979f;
  struct Row {
    const char* name;
    V a, b;
    float radians;
    float tolerance;
  };
  // Degenerate input gives an angle of 0. With lengths 1e-7 and 1e-6 the squared lengths multiply
  // to 1e-26, below the 1e-24 limit, so the result is 0 although the vectors are at right angles.
  // The odd vectors need the wide tolerance because a float cosine one step below 1 already means
  // an angle of about 3.5e-4.
  const Row rows[] = {
      {"same direction", V(1, 0, 0), V(5, 0, 0), 0.0f, 0.0f},
      {"45 degrees", V(1, 0, 0), V(1, 1, 0), kPi / 4, 1e-6f},
      {"90 degrees", V(1, 0, 0), V(0, 1, 0), kPi / 2, 1e-6f},
      {"180 degrees", V(1, 0, 0), V(-1, 0, 0), kPi, 1e-6f},
      {"zero vector", V(0, 0, 0), V(0, 1, 0), 0.0f, 0.0f},
      {"product of squared lengths below 1e-24", V(1e-7, 0, 0), V(0, 1e-6, 0), 0.0f, 0.0f},
      {"near parallel: cosine rounds to 1 in float", V(1, 0, 0), V(1, 1e-5, 0), 0.0f, 0.0f},
      // Equal or opposite vectors whose float cosine may land beyond 1: never NaN.
      {"equal odd vectors", V(0.1, 0.7, 0.3), V(0.1, 0.7, 0.3), 0.0f, 5e-4f},
      {"opposite odd vectors", V(0.1, 0.7, 0.3), V(-0.1, -0.7, -0.3), kPi, 5e-4f},
      {"large vectors at 90 degrees", V(1e6, 0, 0), V(0, 0, 1e6), kPi / 2, 1e-6f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const float angle = CalcAngleBetweenVectors(row.a, row.b);
    // Rounding can push a cosine slightly past 1, where acos gives NaN. The separate check names
    // that failure plainly.
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, row.radians, row.tolerance);
  }
}

TEST(Geometry, HalfAngleFactor) {
  // A result of -1 means there is no usable factor, as for a zero bend or one of 180 degrees and
  // more. Inside the range, 120 degrees gives 1 / sin^2(60 degrees) = 1 / 0.75 = 1.3333.
  const float kPi = 3.14159265358979f;
  struct Row {
    const char* name;
    float angle;
    float factor;
  };
  // 1 / sin^2(a / 2): 90 degrees gives 2, 180 gives 1, 60 gives 4.
  const Row rows[] = {
      {"90 degrees", kPi / 2, 2.0f},
      {"60 degrees", kPi / 3, 4.0f},
      {"45 degrees", kPi / 4, 6.828427f},
      {"120 degrees", 2 * kPi / 3, 1.333333f},
      {"180 degrees: float cosine of 90 degrees is below zero", kPi, -1.0f},
      {"beyond 180 degrees", 3.5f, -1.0f},
      {"zero bend has no finite factor", 0.0f, -1.0f},
      {"bend below float resolution", 1e-4f, -1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The tolerance scales with the expected factor, so 4 may be off by 4e-4 and -1 by 1e-4.
    EXPECT_NEAR(CalcHalfAngleFactor(row.angle), row.factor, 1e-4f * std::fabs(row.factor));
  }
}

TEST(Geometry, PerpendicularAxes) {
  struct Row {
    const char* name;
    double d[3];
    double u[3], v[3];
  };
  // The expected values follow from taking the coordinate axis e with the smallest component of d,
  // then u = d x e and v = d x u. For d along Z, x and y tie and x is picked, so u = Z x X = Y and
  // v = Z x Y = -X. The signs are checked too, so swapping the factors of a cross product would
  // fail.
  const Row rows[] = {
      {"z axis picks x", {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"x axis picks y (tie of y and z goes to y)", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"y axis picks x", {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
      {"z strictly smallest", {0.6, 0.8, 0}, {0.8, -0.6, 0}, {0, 0, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PerpendicularAxes axes = CalcPerpendicularAxes(row.d[0], row.d[1], row.d[2]);
    EXPECT_NEAR(axes.u.x, row.u[0], 1e-12);
    EXPECT_NEAR(axes.u.y, row.u[1], 1e-12);
    EXPECT_NEAR(axes.u.z, row.u[2], 1e-12);
    EXPECT_NEAR(axes.v.x, row.v[0], 1e-12);
    EXPECT_NEAR(axes.v.y, row.v[1], 1e-12);
    EXPECT_NEAR(axes.v.z, row.v[2], 1e-12);
  }
  // A general direction: both axes unit length and at right angles to it and each other.
  const double d[3] = {0.267261, 0.534522, 0.801784};
  // The direction is rounded to six decimals, so its length is about 0.9999999. A v formed as d x
  // u takes on that error, which is why its length is held to 1e-5 while u must be a unit vector
  // to 1e-12.
  const PerpendicularAxes axes = CalcPerpendicularAxes(d[0], d[1], d[2]);
  EXPECT_NEAR(axes.u.x * d[0] + axes.u.y * d[1] + axes.u.z * d[2], 0.0, 1e-9);
  EXPECT_NEAR(axes.v.x * d[0] + axes.v.y * d[1] + axes.v.z * d[2], 0.0, 1e-9);
  EXPECT_NEAR(axes.u.x * axes.v.x + axes.u.y * axes.v.y + axes.u.z * axes.v.z, 0.0, 1e-9);
  EXPECT_NEAR(axes.u.Length(), 1.0, 1e-12);
  EXPECT_NEAR(axes.v.Length(), 1.0, 1e-5);
}

// ---- IFC instances ------------------------------------------------------------------------

namespace {

// Each test gets its own empty design and caches, so instance counts start fresh and nothing is
// shared between tests.
class IfcHelpersTest : public ::testing::Test {
protected:
  void SetUp() override {
    IfclibInitialize();
    caches.Initialize();
    caches.SetDesign(&design);
  }
  size_t CountOf(const RoseType* type) const {
    size_t count = 0;
    // The comparison adds 1 for an exact type match. Instances of a derived type are not counted.
    for (size_t i = 0; i < design.InstanceCount(); ++i) count += design.Instance(i)->GetType() == type;
    return count;
  }
  // The identifier texts of a property's values: one for a single value, all for a list.
  static std::vector<std::string> Values(IfcProperty* property) {
    std::vector<std::string> texts;
    // TypeCast gives null for another type, so a property that is neither a single nor a list
    // value returns an empty vector.
    if (auto* single = property->TypeCast<IfcPropertySingleValue>()) {
      texts.push_back(single->NominalValue()->_IfcSimpleValue()->_IfcIdentifier());
    } else if (auto* list = property->TypeCast<IfcPropertyListValue>()) {
      for (size_t i = 0; i < list->ListValues()->Size(); ++i)
        texts.push_back(list->ListValues()->Get(i)->_IfcSimpleValue()->_IfcIdentifier());
    }
    return texts;
  }
  // The property sets related to the object, in creation order.
  std::vector<IfcPropertySet*> SetsOf(IfcObjectDefinition* object) const {
    std::vector<IfcPropertySet*> sets;
    for (size_t i = 0; i < design.InstanceCount(); ++i) {
      // The relation points to the object, so the sets are found by scanning the whole design for
      // relations that contain it. Sets come out in the order of the design's instances, which the
      // tests use to check the order of creation.
      auto* rel = design.Instance(i)->TypeCast<IfcRelDefinesByProperties>();
      if (rel && rel->RelatedObjects()->Contains(object))
        sets.push_back(rel->RelatingPropertyDefinition()->_IfcPropertySetDefinition()->TypeCast<IfcPropertySet>());
    }
    return sets;
  }

  // The design is declared before the caches and so outlives them, since members are destroyed in
  // reverse order.
  RoseDesign design{"helpers"};
  CVIfcValueElementArray caches;
};

}  // namespace

TEST_F(IfcHelpersTest, GlobalIdsAreNewAndNullRootIsIgnored) {
  ScopedGuidSource seeded(MakeSeededGuidSource(7));
  IfcProject* a = IfcProject::NewInDesign(&design);
  IfcProject* b = IfcProject::NewInDesign(&design);
  SetGlobalId(a);
  SetGlobalId(b);
  // A null root must be accepted without a crash.
  SetGlobalId(nullptr);
  ASSERT_NE(a->GlobalId(), nullptr);
  EXPECT_EQ(std::string(a->GlobalId()).size(), 22u);
  EXPECT_STRNE(a->GlobalId(), b->GlobalId());
  // Starting again from seed 7 makes the next GUID the first of the sequence, the one that a
  // received. Both scope objects end by installing the default source, so their overlap does no
  // harm.
  ScopedGuidSource again(MakeSeededGuidSource(7));
  EXPECT_EQ(a->GlobalId(), NewGlobalId()) << "the id is the encoding of the source's GUID";
}

TEST_F(IfcHelpersTest, OwnerHistoryIsMadeOnceWithItsApplication) {
  IfcProject* project = IfcProject::NewInDesign(&design);
  IfcSite* site = IfcSite::NewInDesign(&design);
  // Counted after the project and site exist, so the difference covers only what the owner history
  // calls add. The first call adds six instances, and the calls for the site and for null add
  // none.
  const size_t before = design.InstanceCount();
  SetOwnerHistory(&design, project);
  EXPECT_EQ(design.InstanceCount(), before + 6) << "history, person, person and organisation, "
                                                   "organisation, application, developer";
  SetOwnerHistory(&design, site);
  SetOwnerHistory(&design, nullptr);
  EXPECT_EQ(design.InstanceCount(), before + 6);
  IfcOwnerHistory* history = project->OwnerHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(site->OwnerHistory(), history);
  // The history must be findable in the design under this exact name, so changing the name breaks
  // lookups by it.
  EXPECT_EQ(design.FindByName("__CONSTANT OWNER HISTORY"), history);

  EXPECT_EQ(history->ChangeAction(), IfcChangeActionEnum::NOCHANGE);
  // The creation date is in seconds since the epoch. Five seconds of slack allow for the time
  // between making the history and checking it.
  EXPECT_NEAR(static_cast<double>(history->CreationDate()), static_cast<double>(std::time(nullptr)), 5);
  IfcApplication* application = history->OwningApplication();
  EXPECT_STREQ(application->Version(), "1.0.0.0");
  EXPECT_STREQ(application->ApplicationFullName(), "Varnox Model Exporter");
  EXPECT_STREQ(application->ApplicationIdentifier(), "Varnox");
  EXPECT_STREQ(application->ApplicationDeveloper()->Name(), "Corvane Co. Ltd.");
  IfcPersonAndOrganization* user = history->OwningUser();
  EXPECT_STREQ(user->TheOrganization()->Name(), "");
  EXPECT_STREQ(user->ThePerson()->GivenName(), "");
  EXPECT_STREQ(user->ThePerson()->FamilyName(), "");
  // The user's organisation and the application's developer are separate instances, which is why
  // the count above is six and not five.
  EXPECT_NE(user->TheOrganization(), application->ApplicationDeveloper());
}

TEST_F(IfcHelpersTest, UnitsAreMillimetreSquareMillimetreAndDegree) {
  IfcUnitAssignment* units = CreateUnitAssignment(&design);
  ASSERT_EQ(units->Units()->Size(), 3u);
  // The units are read by position, so their order of length, area and angle is checked as well. A
  // unit of another type makes its cast null and stops the test before it is used.
  auto* length = units->Units()->Get(0)->_IfcNamedUnit()->TypeCast<IfcSIUnit>();
  auto* area = units->Units()->Get(1)->_IfcNamedUnit()->TypeCast<IfcSIUnit>();
  auto* degree = units->Units()->Get(2)->_IfcNamedUnit()->TypeCast<IfcConversionBasedUnit>();
  ASSERT_TRUE(length && area && degree);
  EXPECT_EQ(length->UnitType(), IfcUnitEnum::LENGTHUNIT);
  EXPECT_EQ(length->Prefix(), IfcSIPrefix::MILLI);
  EXPECT_EQ(length->Name(), IfcSIUnitName::METRE);
  EXPECT_EQ(area->UnitType(), IfcUnitEnum::AREAUNIT);
  EXPECT_EQ(area->Name(), IfcSIUnitName::SQUARE_METRE);
  EXPECT_EQ(degree->UnitType(), IfcUnitEnum::PLANEANGLEUNIT);
  EXPECT_STREQ(degree->Name(), "DEGREE");
  // The factor is pi / 180 and is compared exactly, so the constant must keep all the digits given
  // here.
  EXPECT_EQ(degree->ConversionFactor()->ValueComponent()->_IfcMeasureValue()->_IfcRatioMeasure(), 0.0174532925199433);
  auto* radian = degree->ConversionFactor()->UnitComponent()->_IfcNamedUnit()->TypeCast<IfcSIUnit>();
  ASSERT_NE(radian, nullptr);
  EXPECT_EQ(radian->Name(), IfcSIUnitName::RADIAN);
  // The radian is the plain SI unit. A leftover prefix would scale every angle in the file, so it
  // must be unset rather than given some neutral value.
  EXPECT_FALSE(radian->IsSet("Prefix"));
  // A plane angle has no dimension, so its length exponent is 0.
  EXPECT_EQ(degree->Dimensions()->LengthExponent(), 0);
}

TEST_F(IfcHelpersTest, RelationsHoldTheirOneRelatedObject) {
  IfcProject* project = IfcProject::NewInDesign(&design);
  IfcSite* site = IfcSite::NewInDesign(&design);
  IfcBeam* beam = IfcBeam::NewInDesign(&design);
  IfcRelAggregates* aggregates = CreateRelAggregates(&design, project, site);
  EXPECT_EQ(aggregates->RelatingObject(), project);
  ASSERT_EQ(aggregates->RelatedObjects()->Size(), 1u);
  EXPECT_EQ(aggregates->RelatedObjects()->Get(0), site);
  IfcRelContainedInSpatialStructure* contained = CreateRelContainedInSpatialStructure(&design, site, beam);
  EXPECT_EQ(contained->RelatingStructure(), site);
  ASSERT_EQ(contained->RelatedElements()->Size(), 1u);
  // Both relations are viewed through their common base IfcRoot, because the loop's list needs one
  // element type. The base carries the four attributes checked here.
  for (IfcRoot* relation : {static_cast<IfcRoot*>(aggregates), static_cast<IfcRoot*>(contained)}) {
    EXPECT_EQ(std::string(relation->GlobalId()).size(), 22u);
    EXPECT_NE(relation->OwnerHistory(), nullptr);
    EXPECT_STREQ(relation->Name(), "");
    EXPECT_STREQ(relation->Description(), "");
  }
}

TEST_F(IfcHelpersTest, PropertySetsShareSingleValuesAndListRepeatedNames) {
  IfcBeam* first = IfcBeam::NewInDesign(&design);
  IfcBeam* second = IfcBeam::NewInDesign(&design);
  // Pset_B is listed before Pset_A and Size before Material, so the checks below can tell sorted
  // output from the order given here.
  const PropertySetTable table = {
      {"Pset_B", {{"Size", "25A"}, {"Material", "SGP"}}},
      {"Pset_A", {{"Port", "1"}, {"Port", "2"}, {"Port", "3"}, {"Count", "3"}}},
      {"Pset_Empty", {}},
  };
  CreatePropertySet(&caches, table, first);
  CreatePropertySet(&caches, {{"Other", {{"Size", "25A"}}}}, second);

  const std::vector<IfcPropertySet*> sets = SetsOf(first);
  // Fatal, because the lines below index both sets.
  ASSERT_EQ(sets.size(), 2u) << "one relation per set; the empty set is left out";
  EXPECT_STREQ(sets[0]->Name(), "Pset_A") << "sets in name order";
  EXPECT_STREQ(sets[1]->Name(), "Pset_B");
  EXPECT_STREQ(sets[1]->Description(), "");
  EXPECT_EQ(std::string(sets[1]->GlobalId()).size(), 22u);

  // Pset_A: Count (single), Port (one list of three, in insertion order).
  ASSERT_EQ(sets[0]->HasProperties()->Size(), 2u);
  IfcProperty* count = sets[0]->HasProperties()->Get(0);
  IfcProperty* port = sets[0]->HasProperties()->Get(1);
  EXPECT_STREQ(count->Name(), "Count");
  EXPECT_STREQ(port->Name(), "Port");
  ASSERT_NE(port->TypeCast<IfcPropertyListValue>(), nullptr);
  EXPECT_EQ(Values(port), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Values(count), (std::vector<std::string>{"3"}));

  // Pset_B: Material then Size, both shared single values; Size is shared with the other beam.
  ASSERT_EQ(sets[1]->HasProperties()->Size(), 2u);
  EXPECT_STREQ(sets[1]->HasProperties()->Get(0)->Name(), "Material");
  IfcProperty* size = sets[1]->HasProperties()->Get(1);
  // The pointer comparison proves sharing, which equal text would not. If this lookup made a new
  // instance, the count of single values below would be 4 instead of 3.
  EXPECT_EQ(size, caches.GetPropertySingleValue("Size", "25A"));
  ASSERT_EQ(SetsOf(second).size(), 1u);
  // The second beam has its own property set, yet it holds the same property instance as the first
  // beam's Pset_B.
  EXPECT_EQ(SetsOf(second)[0]->HasProperties()->Get(0), size);
  // The three Port values live inside the list value and don't count as single values.
  EXPECT_EQ(CountOf(IfcPropertySingleValue::Type()), 3u) << "Count=3, Material=SGP, Size=25A";
  EXPECT_EQ(CountOf(IfcPropertyListValue::Type()), 1u);
}

TEST_F(IfcHelpersTest, PropertySetsNeedTableObjectAndDesign) {
  IfcBeam* beam = IfcBeam::NewInDesign(&design);
  const PropertySetTable table = {{"Pset", {{"Size", "25A"}}}};
  // Counted after the beam is made. Each call below lacks one thing: a filled table, an object,
  // the caches, or a design behind the caches. An unchanged count shows that none of them leaves a
  // half-built set or relation behind.
  const size_t before = design.InstanceCount();
  CreatePropertySet(&caches, {}, beam);
  CreatePropertySet(&caches, table, nullptr);
  CreatePropertySet(nullptr, table, beam);
  CVIfcValueElementArray noDesign;
  CreatePropertySet(&noDesign, table, beam);
  EXPECT_EQ(design.InstanceCount(), before);
}
