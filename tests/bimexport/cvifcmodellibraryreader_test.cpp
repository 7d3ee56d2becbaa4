/*
 * These tests pin down the model library reader from the smallest step to whole files: splitting a
 * line into tokens, turning tokens into a pipe or duct record, parsing size texts, and then
 * filling a library from two files. The file-level tests check the return value, the tables and
 * the log together, because a refused row shows up as an exact warning while the rows that parsed
 * stay in the tables. The paths handed to Read give way to two environment variables, so tests
 * that call it settle those variables first. The library matters as shared state as well: one that
 * already holds data makes Read return at once, so each case in a loop gets a new one.
 */
#include "bimexport/cvifcmodellibraryreader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/bimexport/logcapture.h"
#include "fixtures/scopedenv.h"
#include "platform/vxbase/vxmprimitivekind.h"

namespace {

using varnox::testing::LogCapture;
using varnox::testing::ScopedEnv;
using varnox::testing::ScopedTempDir;
using Tokens = CVIfcModelLibraryReader::TokenLine;

// The fixture folder holds files with bad rows mixed in on purpose, while the config folder below
// holds the files that ship with the program and must read without a warning.
const std::filesystem::path kFixtures = std::filesystem::path(VARNOX_FIXTURES) / "bimexport" / "modellibrary";
const std::filesystem::path kShipped = std::filesystem::path(VARNOX_SOURCE_ROOT) / "config";

// Builds the expected log line character for character, since the tests compare whole lines.
// Without an attribute the text ends after the type, as for a row that is refused without blaming
// one column: Warning("TEE") against Warning("TEE", "Outside Diameter2").
std::string Warning(const std::string& type, const std::string& attribute = "") {
  std::string text = "[WARNING] : Failed reading ModelLibrary. Type : '" + type + "'";
  if (!attribute.empty()) text += ", Attribute : '" + attribute + "'";
  return text;
}

// Binary mode keeps line ends and odd bytes as given on every platform. The stream is a temporary,
// so it is flushed and closed at the end of the statement, before the reader opens the file.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Neither library variable is set for the scope.
struct NoLibraryVariables {
  // A variable left set on the developer's machine would win over the path a test passes, and the
  // test would then read some other file.
  ScopedEnv pipe{"CVN_IFC_PIPE_MODEL_LIBRARY", std::nullopt};
  ScopedEnv duct{"CVN_IFC_DUCT_MODEL_LIBRARY", std::nullopt};
};

// Commas, blanks and tabs separate tokens, and a run of them counts as one separator, so no empty
// token appears. A hash makes a comment just when it is the first character after leading blanks;
// later in the line it is an ordinary token. A carriage return ends the line, and what follows it
// is dropped.
TEST(CVIfcModelLibraryReader, TokenizeTable) {
  const struct {
    const char* name;
    const char* line;
    Tokens expected;
  } cases[] = {
      {"comma", "25A,34.0\n", {"25A", "34.0"}},
      {"blanks", "25A     34.0\n", {"25A", "34.0"}},
      {"mixed run of separators", "25A ,\t, 34.0", {"25A", "34.0"}},
      {"CRLF", "[CYLINDER]\r\n", {"[CYLINDER]"}},
      {"leading blanks", " \t 25A 34", {"25A", "34"}},
      {"comment", "# 25A 34", {}},
      {"indented comment", "\t # 25A 34", {}},
      {"comment mark after a token", "[CYLINDER] # word", {"[CYLINDER]", "#", "word"}},
      {"text after a carriage return", "25A 34\rtail", {"25A", "34"}},
      {"blank line", "  \t\n", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CVIfcModelLibraryReader::Tokenize(row.line), row.expected);
  }
}

// Every column of every row layout lands in its own field: each row gives its numbers 1, 2, 3 ...
// in column order, so a column read into a neighbour's field shows.
TEST(CVIfcModelLibraryReader, EachColumnFillsItsOwnField) {
  // Starts from a new record for each row, so a value left by an earlier row cannot hide a column
  // that was not stored. The expectation is not fatal: a refused row still returns its record, and
  // the field checks then fail as well.
  const auto pipe = [](int code, const Tokens& tokens) {
    CVIfcPipeStandard record;
    EXPECT_TRUE(CVIfcModelLibraryReader::ParsePipeRow(code, tokens, record));
    return record;
  };
  const CVIfcPipeStandard cylinder = pipe(vxbase::PRIMITIVE_CYLINDER, {"20A", "1"});
  EXPECT_EQ(cylinder.m_nominalSize1, "20A");
  EXPECT_EQ(cylinder.m_outsideDiameter1, 1.0);
  const CVIfcPipeStandard flange = pipe(vxbase::PRIMITIVE_FLANGE, {"JIS10K", "20A", "1", "2", "3"});
  EXPECT_EQ(flange.m_standardName, "JIS10K");
  EXPECT_EQ((std::vector<double>{flange.m_outsideDiameter1, flange.m_thickness, flange.m_hubDiameter}),
            (std::vector<double>{1, 2, 3}));
  // The angle is a column of its own ahead of the size, so the counted lengths start after the
  // size text.
  const CVIfcPipeStandard elbow = pipe(vxbase::PRIMITIVE_ELBOW, {"LONG", "45", "20A", "1", "2"});
  EXPECT_EQ(elbow.m_angle, 45);
  EXPECT_EQ((std::vector<double>{elbow.m_centerToEnd1, elbow.m_outsideDiameter1}), (std::vector<double>{1, 2}));
  // The parser also derives the nominal numbers from the size texts, 50A giving 50 and 25A giving
  // 25, with no further call. Both centre-to-end lengths come before both diameters in the row.
  const CVIfcPipeStandard tee = pipe(vxbase::PRIMITIVE_TEE, {"T", "50A", "25A", "1", "2", "3", "4"});
  EXPECT_EQ((std::vector<int32_t>{tee.m_nominalNumber1, tee.m_nominalNumber2}), (std::vector<int32_t>{50, 25}));
  EXPECT_EQ(
      (std::vector<double>{tee.m_centerToEnd1, tee.m_centerToEnd2, tee.m_outsideDiameter1, tee.m_outsideDiameter2}),
      (std::vector<double>{1, 2, 3, 4}));
  const CVIfcPipeStandard reducer = pipe(vxbase::PRIMITIVE_REDUCER, {"ECCENTRIC", "50A", "25A", "1", "2", "3"});
  EXPECT_EQ(reducer.m_standardName, "ECCENTRIC");
  EXPECT_EQ((std::vector<double>{reducer.m_faceToFace, reducer.m_outsideDiameter1, reducer.m_outsideDiameter2}),
            (std::vector<double>{1, 2, 3}));
  const CVIfcPipeStandard valve = pipe(vxbase::PRIMITIVE_VALVE, {"10K", "GATE", "C01", "50A", "1", "2", "3", "4"});
  EXPECT_EQ((std::vector<std::string>{valve.m_standardName, valve.m_classification, valve.m_equipmentIfcCode,
                                      valve.m_nominalSize1}),
            (std::vector<std::string>{"10K", "GATE", "C01", "50A"}));
  EXPECT_EQ((std::vector<double>{valve.m_faceToFace, valve.m_centerToHandle, valve.m_handleDiameter,
                                 valve.m_outsideDiameter1}),
            (std::vector<double>{1, 2, 3, 4}));

  const auto duct = [](int code, const Tokens& tokens) {
    CVIfcDuctStandard record;
    EXPECT_TRUE(CVIfcModelLibraryReader::ParseDuctRow(code, tokens, record));
    return record;
  };
  // A straight duct row has no separate name column, so its size text serves as the standard name.
  // Width comes before height here and in the other duct rows.
  const CVIfcDuctStandard straight = duct(vxbase::PRIMITIVE_DUCT_STRAIGHT, {"300x200", "1", "2"});
  EXPECT_EQ(straight.m_standardName, "300x200");
  EXPECT_EQ((std::vector<double>{straight.m_outsideW1, straight.m_outsideH1}), (std::vector<double>{1, 2}));
  const CVIfcDuctStandard ductElbow = duct(vxbase::PRIMITIVE_DUCT_ELBOW, {"R", "90", "300x200", "1", "2", "3"});
  EXPECT_EQ(ductElbow.m_angle, 90);
  EXPECT_EQ((std::vector<double>{ductElbow.m_centerToEnd, ductElbow.m_outsideW1, ductElbow.m_outsideH1}),
            (std::vector<double>{1, 2, 3}));
  // Ten columns: a name, the two sizes joined by an underscore, the eccentricity word, then seven
  // lengths. The first width and height pair is followed by the second, and the two deviations
  // close the row.
  const CVIfcDuctStandard hopper =
      duct(vxbase::PRIMITIVE_DUCT_HOPPER, {"H", "300x200_250x150", "CONCENTRIC", "1", "2", "3", "4", "5", "6", "7"});
  EXPECT_EQ(hopper.m_eccentricity, "CONCENTRIC");
  EXPECT_EQ((std::vector<double>{hopper.m_faceToFace, hopper.m_outsideW1, hopper.m_outsideH1, hopper.m_outsideW2,
                                 hopper.m_outsideH2, hopper.m_deviationW, hopper.m_deviationH}),
            (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
  const CVIfcDuctStandard scurve = duct(vxbase::PRIMITIVE_DUCT_SCURVE, {"S", "300x200", "1", "2", "3", "4"});
  EXPECT_EQ((std::vector<double>{scurve.m_faceToFace, scurve.m_straightLength, scurve.m_outsideW1, scurve.m_outsideH1}),
            (std::vector<double>{1, 2, 3, 4}));
}

// A length of 1e-6 is the least a length column takes.
TEST(CVIfcModelLibraryReader, LengthsFrom1e6Up) {
  const struct {
    const char* length;
    bool read;
  } cases[] = {{"0.000001", true}, {"0.00000099", false}, {"0", false}};
  // The middle case, 9.9e-7, lies just below the limit, so it catches a limit that is too loose as
  // well as a plain test against zero. A refused length gives false and exactly one warning that
  // names the column.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Created inside the loop so that each case sees its own log lines and none from the case
    // before.
    LogCapture log;
    CVIfcPipeStandard record;
    EXPECT_EQ(CVIfcModelLibraryReader::ParsePipeRow(vxbase::PRIMITIVE_CYLINDER, {"20A", c.length}, record), c.read);
    EXPECT_EQ(log.Lines(),
              c.read ? std::vector<std::string>{} : std::vector<std::string>{Warning("CYLINDER", "Outside Diameter")});
  }
}

// The nominal size is the number left after the last character is dropped, whatever that character
// is: 25A gives 25, but 100 gives 10. A text with nothing left gives 0, and a number too large for
// 32 bits stops at INT32_MAX instead of wrapping.
TEST(CVIfcModelLibraryReader, NominalSizesAndWidthByHeight) {
  const struct {
    const char* text;
    int32_t expected;
  } nominal[] = {{"25A", 25}, {"20A", 20}, {"100", 10}, {"A", 0}, {"", 0}, {"99999999999A", INT32_MAX}};
  for (const auto& row : nominal) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(CVIfcModelLibraryReader::ParseNominalSize(row.text), row.expected);
  }
  // The first width and height pair found in the text wins, so "a1x2 b3x4" gives 1 and 2, and
  // letters around a pair do no harm. Fractions are cut off, not rounded: 12.5x3.9 gives 12 and 3.
  // A zero or missing side refuses the whole text, and both outputs are then 0.
  const struct {
    const char* text;
    bool ok;
    int32_t w;
    int32_t h;
  } sizes[] = {
      {"300x200", true, 300, 200},
      {"\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90\xEF\xBD\x98\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90", true, 300, 200},
      {"300\xC3\x97"
       "200",
       false, 0, 0},  // multiplication sign
      {"W300x200H", true, 300, 200},
      {"12.5x3.9", true, 12, 3},
      {"0x200", false, 0, 0},
      {"300x", false, 0, 0},
      {"a1x2 b3x4", true, 1, 2},
      {"", false, 0, 0},
  };
  for (const auto& row : sizes) {
    SCOPED_TRACE(row.text);
    // Starting at -1 shows that the parser writes both outputs even when it fails; an untouched
    // value would not equal the expected 0.
    int32_t w = -1;
    int32_t h = -1;
    EXPECT_EQ(CVIfcDuctStandard::ParseWidthByHeight(row.text, w, h), row.ok);
    EXPECT_EQ(w, row.w);
    EXPECT_EQ(h, row.h);
  }
  // The underscore separates the two ends of the fitting, so a single size text fills four nominal
  // numbers.
  CVIfcDuctStandard record;
  record.m_sizeText = "300x200_250x150";
  record.SetNominalSizes();
  EXPECT_EQ((std::vector<int32_t>{record.m_nominalW1, record.m_nominalH1, record.m_nominalW2, record.m_nominalH2}),
            (std::vector<int32_t>{300, 200, 250, 150}));
  // A long text is scanned once, without a backtracking pattern.
  EXPECT_TRUE(
      CVIfcDuctStandard::ParseWidthByHeight(std::string(100000, '9') + "x1", record.m_nominalW1, record.m_nominalH1));
}

// Read returns false here, yet the rows that parsed are in the tables, so a false result does not
// mean an empty library.
TEST(CVIfcModelLibraryReader, MixedFixturesGiveExactWarningsAndTables) {
  NoLibraryVariables variables;
  LogCapture log;
  CVIfcModelLibrary library;
  EXPECT_FALSE(CVIfcModelLibraryReader().Read((kFixtures / "pipe-mixed.ini").string(),
                                              (kFixtures / "duct-mixed.ini").string(), library));
  // The whole list is compared, so an extra, missing or reordered warning fails. Repeated warnings
  // are not merged, and those for the pipe file come before those for the duct file.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             Warning("MATERIAL_CODE"),
                             Warning("CYLINDER", "Outside Diameter"),
                             Warning("CYLINDER", "Outside Diameter"),
                             Warning("CYLINDER", "Outside Diameter"),
                             Warning("CYLINDER"),
                             Warning("CYLINDER"),
                             Warning("FLANGE", "Thickness"),
                             Warning("ELBOW", "Angle"),
                             Warning("ELBOW", "Center to end"),
                             Warning("TEE", "Outside Diameter2"),
                             Warning("TEE"),
                             Warning("VALVE", "Handle Diameter"),
                             Warning("DUCT_ELBOW", "Angle"),
                             Warning("DUCT_HOPPER", "Deviation H"),
                             Warning("DUCT_SCURVE", "F"),
                         }));

  EXPECT_EQ(library.m_materials, (CVIfcModelLibrary::MaterialTable{{"SGP", "carbon-steel"}}));
  EXPECT_EQ(library.LookupMaterialCode("SGP", "CYLINDER"), "A01-01-03");
  // Cylinders: 20A, the later 25a within 1e-6 of 25A, 65A read from "76.3mm", 80A from the duct file.
  std::vector<std::string> cylinders;
  // The walk follows the table's key, the outside diameter, so the names come out by size and not
  // by their place in the files. The row for 25a took over the entry of 25A, which leaves one
  // entry for that diameter.
  for (const auto& [od, record] : library.m_cylinders) cylinders.push_back(record.m_nominalSize1);
  EXPECT_EQ(cylinders, (std::vector<std::string>{"20A", "25a", "65A", "80A"}));
  EXPECT_DOUBLE_EQ(library.m_cylinders.at(76.3).m_outsideDiameter1, 76.3);
  // The number comes out as 25 for the lower-case 25a too, because the last character is dropped
  // without regard to what it is.
  EXPECT_EQ(library.m_cylinders.at(34.0).m_nominalNumber1, 25);
  EXPECT_EQ(library.m_cylinders.at(34.0).m_elementKind, 2);

  // Flanges are found by outside diameter and then by thickness.
  const auto& flange = library.m_flanges.at(210.0).at(18.0);
  EXPECT_EQ(flange.m_standardName, "JIS10K");
  EXPECT_DOUBLE_EQ(flange.m_hubDiameter, 114.3);
  // Elbows that share a diameter and an angle are kept together in a list, because long and short
  // ones differ just in their centre-to-end length. The size check is fatal since the next line
  // indexes the second element.
  ASSERT_EQ(library.m_elbows.at(60.5).at(90).size(), 2u);
  EXPECT_EQ(library.m_elbows.at(60.5).at(90)[1].m_standardName, "SHORT");
  // A negative angle is a key of its own and is not folded into 45.
  EXPECT_EQ(library.m_elbows.at(60.5).at(-45).at(0).m_centerToEnd1, 34.9);
  EXPECT_EQ(library.m_tees.size(), 1u);
  EXPECT_EQ(library.m_reducers.at(true).at(60.5).size(), 1u);   // only "CONCENTRIC"
  EXPECT_EQ(library.m_reducers.at(false).at(60.5).size(), 2u);  // "Concentric" and "ECCENTRIC"
  // The first key is a flag, followed by the equipment code and the outside diameter. Two valves
  // with the same code and diameter can therefore stand side by side, one under each flag value,
  // as these two lines show.
  EXPECT_EQ(library.m_valves.at(true).at("C01-01-01").at(60.5).m_faceToFace, 102);
  EXPECT_EQ(library.m_valves.at(false).at("C01-01-01").at(60.5).m_classification, "GATE_VALVE");

  // Duct tables come from the duct file alone; the pipe file's straight row is gone.
  EXPECT_EQ(library.m_ductStraights.size(), 2u);
  // The keys are outside measures, width first, while the name holds the nominal size. The 200x300
  // duct therefore sits at 201 and then 301, and swapping the keys would ask for a different duct.
  EXPECT_EQ(library.m_ductStraights.at(201.0).at(301.0).m_standardName, "200x300");
  EXPECT_EQ(library.m_ductElbows.at(301.0).at(201.0).at(90).size(), 2u);
  // A hopper needs four keys, the outside width and height of both ends. The nominal numbers
  // checked next come from the size text, which is why they read 300 and not 301.
  const auto& hopper = library.m_hoppers.at(301.0).at(201.0).at(251.0).at(151.0);
  EXPECT_EQ((std::vector<int32_t>{hopper.m_nominalW1, hopper.m_nominalH1, hopper.m_nominalW2, hopper.m_nominalH2}),
            (std::vector<int32_t>{300, 200, 250, 150}));
  EXPECT_EQ(hopper.m_eccentricity, "CONCENTRIC");
  // The two rows share one cross-section and are told apart by a third key, 100 and 150 here.
  const auto& byStraight = library.m_scurves.at(301.0).at(201.0);
  EXPECT_EQ(byStraight.at(100.0).m_nominalW1, 300);  // full-width size text
  EXPECT_EQ(byStraight.at(150.0).m_nominalW1, 0);    // multiplication sign: accepted, no numbers
}

// Separates the ways a whole file can fail. A file that cannot be opened gives false and one error
// naming the path, whereas a file with nothing but comments or with an unknown header gives false
// and leaves the log empty.
TEST(CVIfcModelLibraryReader, FileLevelOutcomes) {
  NoLibraryVariables variables;
  ScopedTempDir dir;
  // This file serves as both the pipe and the duct file below, which also shows that a duct file
  // without a duct section is accepted.
  const auto good = dir.path() / "good.ini";
  WriteFile(good, "[CYLINDER]\n25A 34\n");
  const auto comments = dir.path() / "comments.ini";
  WriteFile(comments, "# only\n\n   \n\t# comments\n");
  const auto unknownHeader = dir.path() / "unknown.ini";
  WriteFile(unknownHeader, "[PIPES]\n25A 34\n");
  const auto shortMaterialCode = dir.path() / "short-material-code.ini";
  // The first material row has two tokens and lacks its code, while the second is complete. The
  // sections after it must still be read for the result to be true.
  WriteFile(shortMaterialCode, "[MATERIAL_CODE]\nSGP CYLINDER\nSGP ELBOW A01-01-04\n[CYLINDER]\n25A 34\n");
  // Nothing is written to this path, so opening it has to fail.
  const auto missing = dir.path() / "missing.ini";
  const struct {
    const char* name;
    std::filesystem::path pipe;
    std::filesystem::path duct;
    bool result;
    std::vector<std::string> log;
  } cases[] = {
      {"both good", good, good, true, {}},
      {"comments and blank lines only", comments, good, false, {}},
      {"unknown header", unknownHeader, good, false, {}},
      {"material code row without its code: skipped, the read succeeds",
       shortMaterialCode,
       good,
       true,
       {Warning("MATERIAL_CODE")}},
      {"missing pipe file, good duct file",
       missing,
       good,
       false,
       {"[ERROR]   : Cannot open Standard data file. : (" + missing.string() + ")"}},
      {"directory as duct file",
       good,
       dir.path(),
       false,
       {"[ERROR]   : Cannot open Standard data file. : (" + dir.path().string() + ")"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    LogCapture log;
    // A library kept from the previous case would already hold data, and Read would then return
    // true without opening the files of this case.
    CVIfcModelLibrary library;
    EXPECT_EQ(CVIfcModelLibraryReader().Read(row.pipe.string(), row.duct.string(), library), row.result);
    EXPECT_EQ(log.Lines(), row.log);
  }
}

TEST(CVIfcModelLibraryReader, LongLineIsReadAsTwoLines) {
  NoLibraryVariables variables;
  ScopedTempDir dir;
  std::string first = "20A,27.2,";
  // The text has 9 characters, so 1014 commas are added. They act as separators and yield no
  // tokens, so the first read ends as a valid 20A row and the next one starts exactly at 25A. Read
  // as a single line, the text would give one row of four tokens: 20A, 27.2, 25A and 34.0.
  first.resize(1023, ',');  // exactly the 1023 bytes of one read
  WriteFile(dir.path() / "long.ini", "[CYLINDER]\n" + first + "25A,34.0\n");
  LogCapture log;
  CVIfcModelLibrary library;
  EXPECT_TRUE(CVIfcModelLibraryReader().ReadLibraryFile((dir.path() / "long.ini").string(), library));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  // Fatal, because the lookup on the next line throws if the second row was not read on its own.
  ASSERT_EQ(library.m_cylinders.size(), 2u);
  EXPECT_EQ(library.m_cylinders.at(34.0).m_nominalSize1, "25A");
}

TEST(CVIfcModelLibraryReader, LibraryHoldingDataIsNotReadAgain) {
  NoLibraryVariables variables;
  LogCapture log;
  CVIfcModelLibrary library;
  // One material code is enough for the library to count as holding data, even though its cylinder
  // table is empty.
  library.m_materialCodes["SGP"]["CYLINDER"] = "A01-01-02";
  // Neither path exists. Opening one would log an error and give false, so a true result with an
  // empty log proves that the files were not touched.
  EXPECT_TRUE(CVIfcModelLibraryReader().Read("/no/such/pipe.ini", "/no/such/duct.ini", library));
  EXPECT_TRUE(library.m_cylinders.empty());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

// The two files carry different sizes, 11A and 22A, so the first cylinder tells which one was
// read. Each also has a duct section, because one path is used for both arguments and the duct
// table must be filled as well.
TEST(CVIfcModelLibraryReader, PathPrecedence) {
  ScopedTempDir dir;
  const auto option = dir.path() / "option.ini";
  WriteFile(option, "[CYLINDER]\n11A 11\n[DUCT_STRAIGHT]\n11x11 11 11\n");
  const auto variable = dir.path() / "variable.ini";
  WriteFile(variable, "[CYLINDER]\n22A 22\n[DUCT_STRAIGHT]\n22x22 22 22\n");
  const struct {
    const char* name;
    std::optional<std::string> env;
    std::string argument;
    std::string expectedNominal;  // of the first cylinder
  } cases[] = {
      // The default file beside the program: BimexportRun.DefaultModelLibraryIsInstalledOrTwoLevelsAboveTheProgram.
      {"option", std::nullopt, option.string(), "11A"},
      {"variable over option", variable.string(), option.string(), "22A"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Both variables are set or cleared for each case, which is why this test does not use
    // NoLibraryVariables.
    ScopedEnv pipe("CVN_IFC_PIPE_MODEL_LIBRARY", row.env);
    ScopedEnv duct("CVN_IFC_DUCT_MODEL_LIBRARY", row.env);
    CVIfcModelLibrary library;
    EXPECT_TRUE(CVIfcModelLibraryReader().Read(row.argument, row.argument, library));
    // Fatal, since the next line dereferences the first element, which an empty table does not
    // have.
    ASSERT_FALSE(library.m_cylinders.empty());
    EXPECT_EQ(library.m_cylinders.begin()->second.m_nominalSize1, row.expectedNominal);
    EXPECT_FALSE(library.m_ductStraights.empty());
  }
}

// Guards the shipped configuration: an edit that damages a row brings a warning or a false result,
// and one that changes a sampled figure fails a lookup. The lookups throw on a missing key, so a
// lost row fails the test too.
TEST(CVIfcModelLibraryReader, ShippedFilesReadCleanlyWithStandardFigures) {
  NoLibraryVariables variables;
  LogCapture log;
  CVIfcModelLibrary library;
  // Fatal, because the checks below have no meaning on a library that was not read.
  ASSERT_TRUE(CVIfcModelLibraryReader().Read((kShipped / "PipeModelLibrary.ini").string(),
                                             (kShipped / "DuctModelLibrary.ini").string(), library));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
  // JIS G 3452 outside diameters.
  EXPECT_EQ(library.m_cylinders.at(114.3).m_nominalSize1, "100A");
  EXPECT_EQ(library.m_cylinders.at(60.5).m_nominalNumber1, 50);
  EXPECT_EQ(library.m_cylinders.at(609.6).m_nominalSize1, "600A");
  // JIS B 2220 10K, 100A: D 210, t 18; 5K, 50A: D 130, t 14.
  EXPECT_EQ(library.m_flanges.at(210.0).at(18.0).m_standardName, "JIS10K");
  EXPECT_EQ(library.m_flanges.at(130.0).at(14.0).m_standardName, "JIS5K");
  // JIS B 2311 50A: 90E long 76.2, 90E short 50.8, 45E long 34.9; equal tee 63.5.
  const auto& elbows90 = library.m_elbows.at(60.5).at(90);
  ASSERT_EQ(elbows90.size(), 2u);
  // Position matters in this list: the long elbow has to come first and the short one second.
  EXPECT_EQ(elbows90[0].m_standardName, "LONG");
  EXPECT_DOUBLE_EQ(elbows90[0].m_centerToEnd1, 76.2);
  EXPECT_DOUBLE_EQ(elbows90[1].m_centerToEnd1, 50.8);
  EXPECT_DOUBLE_EQ(library.m_elbows.at(60.5).at(45).at(0).m_centerToEnd1, 34.9);
  // Tees are found by both diameters, so an equal tee repeats the same one.
  EXPECT_DOUBLE_EQ(library.m_tees.at(60.5).at(60.5).m_centerToEnd1, 63.5);
  // The flag picks the concentric reducers, followed by the larger and then the smaller diameter.
  EXPECT_DOUBLE_EQ(library.m_reducers.at(true).at(114.3).at(89.1).m_faceToFace, 101.6);
  EXPECT_EQ(library.m_valves.at(false).at("C01-01-01").at(114.3).m_faceToFace, 229);
  EXPECT_EQ(library.GetFirstMaterialName(), "SGP");
  // The type asked for here is finer than the section name: it also carries the angle and the
  // length class of the elbow.
  EXPECT_EQ(library.LookupMaterialCode("SGP", "ELBOW_90_LONG"), "B01-06-02");
  // Ducts: 200x300 inside, 0.5 mm sheet on each side.
  EXPECT_EQ(library.m_ductStraights.at(201.0).at(301.0).m_standardName, "200x300");
  EXPECT_FALSE(library.m_ductElbows.empty());
  EXPECT_FALSE(library.m_hoppers.empty());
  EXPECT_FALSE(library.m_scurves.empty());
}

// The results of Read are ignored, since damaged text may or may not still parse. The test passes
// when the reader and the dump get through each text without a crash or an exception.
TEST(CVIfcModelLibraryReader, DamagedFilesNeverCrash) {
  NoLibraryVariables variables;
  std::ostringstream original;
  // Copies the fixture byte for byte, so the cuts and changes below work on what is really on
  // disk.
  original << std::ifstream(kFixtures / "pipe-mixed.ini", std::ios::binary).rdbuf();
  const std::string bytes = original.str();
  ScopedTempDir dir;
  const auto path = dir.path() / "damaged.ini";
  std::mt19937 random(20261215);  // fixed seed: a failure reproduces
  std::vector<std::string> damaged;
  // Cuts fall every 29 bytes, so they land at varying places within rows, headers and numbers. The
  // first cut is at 0 and gives an empty file.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 29) damaged.push_back(bytes.substr(0, cut));
  for (int flip = 0; flip < 100; ++flip) {
    std::string copy = bytes;
    // Overwrites up to eight bytes, as a position can come up twice and a new byte can equal the
    // old one. The new value is drawn before the position, because the right side of an assignment
    // is evaluated first; changing the order of the draws would change the whole series for this
    // seed.
    for (int k = 0; k < 8; ++k) copy[random() % copy.size()] = static_cast<char>(random() % 256);
    damaged.push_back(copy);
  }
  // Takes in the warnings from the damaged texts. They are not compared, as they depend on which
  // bytes were hit.
  LogCapture log;
  for (const std::string& text : damaged) {
    WriteFile(path, text);
    // Must be new for each text: once a damaged file had left some data behind, Read would skip
    // the files that follow.
    CVIfcModelLibrary library;
    CVIfcModelLibraryReader().Read(path.string(), path.string(), library);
    // Walks the library after a damaged read, so a bad value that was stored without trouble can
    // still show itself here.
    library.Dump();
  }
}

}  // namespace
