// The placement list "polygon.txt": records, keys, numbers and the failure rules.
#include "sceneexport/polygontxtrecord.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/scopedenv.h"

namespace {

// One record as ReadList should return it. The three elements are the first, fourth and last of
// the sixteen MATRIX numbers: "2 0 0 7 ... 3" gives m00 = 2, m03 = 7 and m33 = 3.
struct Expected {
  std::string file;
  std::string name;
  double m00, m03, m33;  // three matrix elements (row, column)
  std::array<int32_t, 4> color;
};

// One row of the table: the exact bytes of the file, the return value expected of ReadList and the
// records in list order.
struct Case {
  const char* name;
  std::string text;
  bool result;
  std::vector<Expected> records;
};

const std::string kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
// A default-constructed matrix. Rows whose MATRIX line is absent or ignored take their expected
// elements from it, so the table holds no assumption about its values.
const vxbase::VxbMatrix4 kInitial;

}  // namespace

TEST(PolygonTxtRecord, ReadList) {
  const double i00 = kInitial.GetElement(0, 0), i03 = kInitial.GetElement(0, 3), i33 = kInitial.GetElement(3, 3);
  // In the row with two blanks, the empty token between them is counted: 16 numbers and 1 empty
  // token make 17, so the matrix keeps its initial elements and the leading 5 is not taken over.
  const Case cases[] = {
      {"two records, the second FILE closes the first",
       "FILE=a.tmsh_vx\nMATRIX=2 0 0 7 0 1 0 0 0 0 1 0 0 0 0 3\nCOLOR=255 0 0 "
       "255\nNAME=Tank\nFILE=b.tmsh_vx\nNAME=Pump\n",
       true,
       {{"a.tmsh_vx", "Tank", 2, 7, 3, {255, 0, 0, 255}}, {"b.tmsh_vx", "Pump", i00, i03, i33, {0, 0, 0, 0}}}},
      {"keys in any order, CRLF line ends",
       "NAME=N\r\nCOLOR=1 2 3 4\r\nFILE=a.tmsh_vx\r\n",
       true,
       {{"a.tmsh_vx", "N", i00, i03, i33, {1, 2, 3, 4}}}},
      {"two NAME lines first: the record without a file is dropped",
       "NAME=x\nNAME=y\nFILE=a.tmsh_vx\n",
       true,
       {{"a.tmsh_vx", "y", i00, i03, i33, {0, 0, 0, 0}}}},
      {"one trailing blank after 16 numbers counts 16",
       "FILE=a\nMATRIX=" + kIdentity + " \n",
       true,
       {{"a", "", 1, 0, 1, {0, 0, 0, 0}}}},
      {"two blanks in a row make 17 tokens: ignored",
       "FILE=a\nMATRIX=5  0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n",
       true,
       {{"a", "", i00, i03, i33, {0, 0, 0, 0}}}},
      {"COLOR of three numbers ignored; non-numbers read 0",
       "FILE=a\nCOLOR=1 2 3\nFILE=b\nCOLOR=x 9 9 99999999999\n",
       true,
       {{"a", "", i00, i03, i33, {0, 0, 0, 0}}, {"b", "", i00, i03, i33, {0, 9, 9, INT32_MAX}}}},
      {"COLOR values beyond 32 bits are clamped both ways",
       "FILE=a\nCOLOR=-99999999999 99999999999 -2147483648 2147483647\n",
       true,
       {{"a", "", i00, i03, i33, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}}}},
      {"keys with blanks, lower case keys and empty lines are ignored",
       "FILE = a\nfile=b\n\nFILE=c=d\n",
       true,
       {{"c=d", "", i00, i03, i33, {0, 0, 0, 0}}}},
      {"an empty file name drops the record", "FILE=\nNAME=x\n", false, {}},
      {"no usable line", "garbage\n", false, {}},
      {"empty file", "", false, {}},
  };
  varnox::testing::ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / "polygon.txt").string();
    // Binary mode keeps "\r\n" and "\n" as written in the table. The unnamed stream is destroyed
    // at the end of this statement, which flushes and closes the file before ReadList opens it;
    // opening it again for the next row truncates the old text.
    std::ofstream(path, std::ios::binary) << c.text;
    std::list<PolygonTxtRecord> records;
    EXPECT_EQ(PolygonTxtRecord::ReadList(path, records), c.result);
    // The loop below steps through both lists with one unchecked iterator, so unequal sizes must
    // stop the test here; the remaining rows are then not run.
    ASSERT_EQ(records.size(), c.records.size());
    auto it = records.begin();
    for (const Expected& e : c.records) {
      EXPECT_EQ(it->fileName, e.file);
      EXPECT_EQ(it->nodeName, e.name);
      EXPECT_EQ(it->matrix.GetElement(0, 0), e.m00);
      EXPECT_EQ(it->matrix.GetElement(0, 3), e.m03);
      EXPECT_EQ(it->matrix.GetElement(3, 3), e.m33);
      EXPECT_EQ(it->color, e.color);
      ++it;
    }
  }
}

// The sixteen numbers fill the matrix a row at a time: row r, column c is number 4r + c + 1.
TEST(PolygonTxtRecord, MatrixIsReadRowByRow) {
  varnox::testing::ScopedTempDir dir;
  const std::string path = (dir.path() / "polygon.txt").string();
  // Sixteen different numbers show up any misplaced element: read by columns, (0, 1) would hold 5
  // instead of 2.
  std::ofstream(path, std::ios::binary) << "FILE=a\nMATRIX=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
  std::list<PolygonTxtRecord> records;
  ASSERT_TRUE(PolygonTxtRecord::ReadList(path, records));
  // front() on an empty list is undefined, hence an assertion that ends the test.
  ASSERT_EQ(records.size(), 1u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(records.front().matrix.GetElement(r, c), 4 * r + c + 1) << r << c;
}

TEST(PolygonTxtRecord, MissingFileOrPathReadsNothing) {
  // Both failing calls share this list, so the last check covers them together.
  std::list<PolygonTxtRecord> records;
  EXPECT_FALSE(PolygonTxtRecord::ReadList("", records));
  EXPECT_FALSE(PolygonTxtRecord::ReadList("/nonexistent/polygon.txt", records));
  EXPECT_TRUE(records.empty());
}
