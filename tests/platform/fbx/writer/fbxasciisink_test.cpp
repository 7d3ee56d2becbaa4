/*
 * Checks the text form of FBX records by writing them to memory and comparing the result with
 * literal strings. The tests all go through Body, which checks the header and cuts it off, so the
 * expected strings hold just the records.
 */
#include "platform/fbx/writer/fbxasciisink.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {
namespace {

// The text of a file holding `top`, without its three header lines.
std::string Body(const std::vector<Record>& top, int version = 7500) {
  // A wrong header is reported but does not stop the test; the text is still cut at the expected
  // length.
  MemoryOutput out;
  AsciiSink(out, version).Write(top);
  const std::string text(out.Bytes().begin(), out.Bytes().end());
  const std::string header = "; FBX " + std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) +
                             ".0 project file\n; ----------------------------------------------------\n\n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  return text.substr(header.size());
}

TEST(FbxAsciiSink, FirstLineNamesTheVersion) {
  for (const int version : {7500, 7700}) {
    SCOPED_TRACE(version);
    // The returned text is not needed, as Body itself compares the header: 7700 must give "7.7.0",
    // from 7700 / 1000 and 77 % 10.
    Body({}, version);
  }
}

TEST(FbxAsciiSink, RecordsAsTheSdkFormatsThem) {
  // The object name is given as name, then class, but the text form puts the class first:
  // Model::Pipe.
  Record block = MakeRecord("Model", std::int64_t{12}, ObjectName{"Pipe", "Model"}, "Mesh");
  block.Add(MakeRecord("Version", 232));
  Record hidden = MakeRecord("FileId", "x");
  hidden.binaryOnly = true;
  // H keeps its braces in the expected text even though its one child is left out.
  Record withHidden = MakeRecord("H");
  withHidden.Add(hidden);
  std::vector<int> many(70);
  for (int i = 0; i < 70; ++i) many[static_cast<std::size_t>(i)] = i;
  std::string manyText = "M: *70 {\n\ta: 0";
  // The first line holds the 64 numbers 0 to 63 and ends with a comma; 64 to 69 follow on the
  // second.
  for (int i = 1; i < 70; ++i) manyText += (i == 64 ? ",\n" : ",") + std::to_string(i);  // continued at column 0
  manyText += "\n} \n\n";
  struct Row {
    const char* name;
    Record record;
    std::string expected;
  } rows[] = {
      // strings after ", ", numbers after a bare ","
      {"property", MakeRecord("P", "DiffuseColor", "Color", "", "A", 0.75, 0.5, 0.0),
       "P: \"DiffuseColor\", \"Color\", \"\", \"A\",0.75,0.5,0\n\n"},
      {"connection", MakeRecord("C", "OO", std::int64_t{1002}, std::int64_t{0}), "C: \"OO\",1002,0\n\n"},
      {"no_values", MakeRecord("References"), "References:  {\n}\n\n"},
      {"block", block, "Model: 12, \"Model::Pipe\", \"Mesh\" {\n\tVersion: 232\n}\n\n"},
      {"array", MakeRecord("Vertices", ArrayOf<double>::Copy({1.0, -0.5, 1e-5})),
       "Vertices: *3 {\n\ta: 1,-0.5,1e-05\n} \n\n"},
      {"long_array_wraps", MakeRecord("M", ArrayOf<std::int32_t>::Copy(many)), manyText},
      {"quote_in_string", MakeRecord("Name", "a\"b"), "Name: \"a&quot;b\"\n\n"},
      // readers read the form a line at a time: no line break inside a string
      {"line_breaks_in_string", MakeRecord("Name", "a\nb\rc\r\nd\te"), "Name: \"a b c  d\te\"\n\n"},
      {"line_break_in_object_name", MakeRecord("M", ObjectName{"P\n1", "Model"}), "M: \"Model::P 1\"\n\n"},
      {"bool", MakeRecord("Shading", true), "Shading: T\n\n"},
      {"embedded_content", MakeRecord("Content", RawBytes{[] {
                                        // Four bytes leave one over after a group of three, so the
                                        // base64 ends in padding: TWFu for "Man", eQ== for "y".
                                        return std::vector<unsigned char>{'M', 'a', 'n', 'y'};
                                      }}),
       "Content: ,\n\t\"TWFueQ==\"\n\n"},
      {"binary_only_left_out", withHidden, "H:  {\n}\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Body({row.record}), row.expected);
  }
}

TEST(FbxAsciiSink, NumberThatIsNotFiniteIsRefused) {
  // The exception leaves Write before Body gets to compare any text.
  EXPECT_THROW(Body({MakeRecord("P", std::numeric_limits<double>::infinity())}), WriteError);
}

}  // namespace
}  // namespace fbxsdk::detail
