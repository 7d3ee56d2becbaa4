// The bimexport program as a whole: exit codes, the conversion log, the input copy, where the
// IFC file is saved and what its header holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "bimexport/bimexportrun.h"
#include "fixtures/scopedenv.h"
#include "fixtures/textwith.h"

namespace {

using namespace bimexporttest;
using varnox::testing::ScopedTempDir;
using varnox::testing::TextWith;

// Names of the files a run left in the folder (the user configuration folder aside).
std::vector<std::string> FilesIn(const fs::path& folder) {
  // Gives bare names, one level deep: files in a sub-folder are not listed, but the sub-folder's
  // own name is, so a run that creates a folder shows up here too.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != ".config") names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so the names are sorted and callers can compare with ==.
  // An expected list must stand in byte order as well: "model.txt.log" comes before
  // "model.txt_input.xml" because '.' sorts below '_'.
  std::sort(names.begin(), names.end());
  return names;
}

// Matches whole lines, not parts of them: a log line that merely includes the text among other
// words does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The rows pin down the meaning of the exit codes: 1 for too few paths, 2 for an input that cannot
// be read, 3 for an output that cannot be saved and 12 for a model library that was needed but not
// readable. With 12 the IFC file is still written, so those rows list "out.ifc".
TEST(BimexportRun, ExitCodes) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // after the program; "@" stands for the test folder
    // A value that begins with "@" gets the row's own folder in place of that character before the
    // run starts.
    EnvList env;
    int exitCode;
    // Compared exactly and in sorted order, so a leftover log or temporary file fails the row as
    // surely as a missing output does.
    std::vector<std::string> files;  // what the folder holds afterwards
    std::string output = "";         // standard output and error: the reason when no log takes it
  } rows[] = {
      {"one path only", {Fixture("builder-mixed.xml")}, {{"CVN_IFC_DEBUG_LEVEL", "1"}}, 1, {}},
      {"no path", {}, {}, 1, {}},
      {"malformed XML",
       {Fixture("malformed.xml"), "out.ifc"},
       {},
       2,
       {},
       "bimexport: " + Fixture("malformed.xml") + ":4: malformed XML: Error parsing start element tag\n"},
      {"missing input",
       {Fixture("does-not-exist.xml"), "out.ifc"},
       {},
       2,
       {},
       "bimexport: " + Fixture("does-not-exist.xml") + ": cannot open the file: No such file or directory\n"},
      {"empty input path",
       {"", "out.ifc"},
       {},
       2,
       {},
       "bimexport: \"\": cannot open the file: No such file or directory\n"},
      {"input is a folder",
       {std::string(VARNOX_FIXTURES) + "/bimexport", "out.ifc"},
       {},
       2,
       {},
       "bimexport: " + std::string(VARNOX_FIXTURES) + "/bimexport: not a regular file\n"},
      {"converts", {Fixture("builder-mixed.xml"), "out.ifc"}, {}, 0, {"out.ifc"}},
      // options that name none, and one given twice, are passed over without a message
      {"unknown options", {Fixture("builder-mixed.xml"), "out.ifc", "--bogus", "-x", "-x"}, {}, 0, {"out.ifc"}},
      {"library not needed: General, BE-Bridge sets 1",
       {Fixture("revit-preset.xml"), "out.ifc"},
       {{"CVN_IFC_TARGET_CAD", "General"},
        {"CVN_IFC_CONVERT_BEBRIDGE", "1"},
        {"CVN_IFC_PIPE_MODEL_LIBRARY", "@/none.ini"}},
       0,
       {"out.ifc"}},
      {"library not needed: Rebro, BE-Bridge sets 0",
       {Fixture("revit-preset.xml"), "out.ifc"},
       {{"CVN_IFC_TARGET_CAD", "Rebro"},
        {"CVN_IFC_CONVERT_BEBRIDGE", "0"},
        {"CVN_IFC_PIPE_MODEL_LIBRARY", "@/none.ini"}},
       0,
       {"out.ifc"}},
      {"needed library unreadable: General, BE-Bridge sets 2",
       {Fixture("revit-preset.xml"), "out.ifc"},
       {{"CVN_IFC_TARGET_CAD", "General"},
        {"CVN_IFC_CONVERT_BEBRIDGE", "2"},
        {"CVN_IFC_PIPE_MODEL_LIBRARY", "@/none.ini"}},
       12,
       {"out.ifc"}},
      {"needed library unreadable: Tfas, BE-Bridge sets 1",
       {Fixture("revit-preset.xml"), "out.ifc"},
       {{"CVN_IFC_TARGET_CAD", "Tfas"}, {"CVN_IFC_DUCT_MODEL_LIBRARY", "@/none.ini"}},
       12,
       {"out.ifc"}},
      {"output folder missing",
       {Fixture("builder-mixed.xml"), "missing/out.ifc"},
       {},
       3,
       {},
       "bimexport: Failed to save the IFC file missing/out.ifc: cannot create a file in \"missing/\": No such file or "
       "directory\n"},
      {"output name too long",
       {Fixture("builder-mixed.xml"), std::string(300, 'n') + ".ifc"},
       {},
       3,
       {},
       "bimexport: Failed to save the IFC file ./" + std::string(300, 'n') + ".ifc: cannot look at \"./" +
           std::string(300, 'n') + ".ifc\": File name too long\n"},
  };
  // A row passes only if exit code, folder contents and printed text all agree. A row that gives
  // no text demands a silent run.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so that the listing below shows only what this run left behind.
    ScopedTempDir folder;
    std::vector<std::string> args = {Program()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    EnvList env;
    // The pair is copied, not referenced, because the table is const and the value may be
    // rewritten.
    for (auto [name, value] : row.env) {
      // rfind with position 0 tests for a prefix. Cutting one character keeps the slash:
      // "@/none.ini" becomes the folder's path followed by "/none.ini", a file that nobody
      // creates, which is how the library is made unreadable.
      if (value.rfind("@", 0) == 0) value = folder.path().string() + value.substr(1);
      env.emplace_back(name, value);
    }
    const ProgramRun run = RunProgram(args, folder.path(), env);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
    EXPECT_EQ(FilesIn(folder.path()), row.files);
    // With no log to take it, a failure's reason goes to standard error in one line.
    EXPECT_EQ(run.output, row.output);
    // Code 12 reports a missing library, not a broken export: the file written without it must
    // still pass the checker.
    if (row.exitCode == 12) {
      const ProgramRun check = Check(folder.path() / "out.ifc");
      EXPECT_EQ(check.exitCode, 0) << check.output;
    }
  }
}

// The log lies in a folder that exists while the output's folder does not, so the save fails and
// the log can still record why.
TEST(BimexportRun, FailedSaveIsAnErrorAndLeavesNoFile_FailedSaveGuard) {
  ScopedTempDir folder;
  const fs::path log = folder.path() / "run.log";
  const ProgramRun run = Convert("builder-mixed.xml", folder.path(), "missing/out.ifc", {{"CVN_IFC_OUTPUT_LOG", log}});
  EXPECT_EQ(run.exitCode, 3);
  // The missing folder is not created on the way to the failure.
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
  const std::vector<std::string> lines = ReadLines(log);
  // Stops the test before the indexing below: with fewer than three lines, size() - 3 would wrap
  // around to a huge unsigned index.
  ASSERT_GE(lines.size(), 3u);
  // Searched for rather than compared whole, because the system's own reason follows the path on
  // the same line.
  EXPECT_NE(lines[lines.size() - 3].find("[ERROR]   : Failed to save the IFC file missing/out.ifc: "),
            std::string::npos)
      << lines[lines.size() - 3];
  EXPECT_EQ(lines[lines.size() - 2], "[ERROR]   : IfcBuilder::Write() Exception Error!");
  // Only the start is fixed here; what the parenthesis holds is left open.
  EXPECT_EQ(lines.back().rfind("[ERROR]   : File=(", 0), 0u) << lines.back();
  EXPECT_FALSE(Contains(lines, "Completed IFC export."));
  // The reason is logged once, not by both the builder and the entry.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find("Failed to save the IFC file") != std::string::npos; }),
      1);
}

// Debug level 1 without a log path puts the log beside the output, as "out.ifc.log". It is written
// although the IFC file never is, and its last four lines tell the story in order: reading
// started, the reason with its line, the failed step, the place.
TEST(BimexportRun, UnreadableInputEndsTheLogWithTheErrorAndItsPosition) {
  ScopedTempDir folder;
  const ProgramRun run = Convert("malformed.xml", folder.path(), "out.ifc", {{"CVN_IFC_DEBUG_LEVEL", "1"}});
  EXPECT_EQ(run.exitCode, 2);
  const std::vector<std::string> lines = ReadLines(folder.path() / "out.ifc.log");
  // Four lines are indexed from the end below; a shorter log has to stop the test here.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "[INFO]    : /VxuProjectFile::ReadPrimitiveXmlFile/ start.");
  EXPECT_NE(lines[lines.size() - 3].find("malformed.xml:4: "), std::string::npos) << lines[lines.size() - 3];
  EXPECT_EQ(lines[lines.size() - 2], "[ERROR]   : ReadPrimitiveXmlFile() Exception Error!");
  EXPECT_EQ(lines.back().rfind("[ERROR]   : File=(", 0), 0u);
  EXPECT_FALSE(fs::exists(folder.path() / "out.ifc"));
}

// A small sound input: a box, a cylinder and a flat steel member; the hostile inputs below are
// made from it.
const std::string kSound = R"(<?xml version="1.0" encoding="UTF-8"?>
<primitiveFile formatVersion="1">
  <model kind="3">
    <group number="1" name="g">
      <box id="1" name="plate" refPoint="0 0 0" axis1="1000 0 0" axis2="0 1000 0" axis3="0 0 10"/>
      <cylinder id="2" name="tube" refPoint="0 2000 0" axis="1000 0 0" radius="30"/>
    </group>
  </model>
  <model kind="2">
    <group number="2" name="steel">
      <steelFlat id="3" name="flat" refPoint="0 4000 0" dirU="1 0 0" dirV="0 1 0" length="500" w="50" t="5">
        <loop uv="-25 -2.5 25 -2.5 25 2.5 -25 2.5"/>
      </steelFlat>
    </group>
  </model>
</primitiveFile>
)";

// Builds UTF-16 with a little-endian byte order mark by putting a zero byte after each input byte:
// 'A' becomes 41 00. That is right only for ASCII text, which the sound input is. The braces make
// a two-character string, so the zero byte is kept.
std::string Utf16Le(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

std::string DeeplyNested(int depth) {
  std::string text = "<primitiveFile formatVersion=\"1\"><model kind=\"3\">";
  for (int i = 0; i < depth; ++i) text += "<group number=\"1\">";
  for (int i = 0; i < depth; ++i) text += "</group>";
  return text + "</model></primitiveFile>";
}

const char kLaughs[] =
    "<!DOCTYPE primitiveFile [<!ENTITY lol \"lol\"><!ENTITY lol2 "
    "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>\n<primitiveFile";

// Hostile and broken inputs: each refused one ends the run with exit code 2, its reason on
// standard error naming the file and line, and no IFC file; each one that the format allows
// (values no shape can be made of) converts to a file that the checker passes.
TEST(BimexportRun, HostileInputIsRefusedWithItsReasonOrConvertsToASoundFile) {
  // Most rows change one spot of the sound input, so a refusal can be put down to that change
  // alone, and the line in the message is the line of the changed element.
  const struct {
    const char* name;
    std::string input;  // in.xml; empty: in.xml is a folder
    int exitCode;
    std::string output;  // standard output and error
  } rows[] = {
      {"entity expansion (billion laughs)", TextWith(kSound, "<primitiveFile", kLaughs), 2,
       "bimexport: in.xml:2: malformed XML: a reference to the entity &lol;, which the format does not define "
       "(entities of a document type declaration are not expanded)\n"},
      {"groups nested 100000 deep", DeeplyNested(100000), 2, "bimexport: in.xml:1: groups nested deeper than 256\n"},
      {"name that is not UTF-8",
       TextWith(kSound, "plate",
                "pl\xFF\xC0"
                "ate"),
       2, "bimexport: in.xml:5: <box>: 'name' is not valid UTF-8\n"},
      {"surrogate written in UTF-8",
       TextWith(kSound, "plate",
                "pl\xED\xA0\x80"
                "ate"),
       2, "bimexport: in.xml:5: <box>: 'name' is not valid UTF-8\n"},
      {"reference to a lone surrogate", TextWith(kSound, "plate", "pl&#xDC00;ate"), 2,
       "bimexport: in.xml:5: malformed XML: a character reference to U+DC00, which XML does not allow\n"},
      {"UTF-16 file", Utf16Le(kSound), 2,
       "bimexport: in.xml:1: malformed XML: the file is UTF-16 encoded; the format is UTF-8\n"},
      {"NaN coordinate", TextWith(kSound, "refPoint=\"0 0 0\"", "refPoint=\"nan 0 0\""), 2,
       "bimexport: in.xml:5: <box>: 'refPoint' holds a non-numeric value \"nan\"\n"},
      {"infinite radius", TextWith(kSound, "radius=\"30\"", "radius=\"inf\""), 2,
       "bimexport: in.xml:6: <cylinder>: 'radius' is not a number in single-precision range: \"inf\"\n"},
      {"empty file", " ", 2, "bimexport: in.xml:1: malformed XML: No document element found\n"},
      {"a folder", "", 2, "bimexport: in.xml: not a regular file\n"},
      {"coordinates of 1e300", TextWith(kSound, "refPoint=\"0 2000 0\"", "refPoint=\"1e300 -1e300 1e300\""), 0, ""},
      {"axis of length 0", TextWith(kSound, "axis=\"1000 0 0\"", "axis=\"0 0 0\""), 0, ""},
      {"box with two parallel axes", TextWith(kSound, "axis2=\"0 1000 0\"", "axis2=\"1000 0 0\""), 0, ""},
      {"steel section plane of parallel vectors", TextWith(kSound, "dirV=\"0 1 0\"", "dirV=\"1 0 0\""), 0, ""},
      {"steel section plane of a zero vector", TextWith(kSound, "dirU=\"1 0 0\"", "dirU=\"0 0 0\""), 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    if (row.input.empty()) {
      fs::create_directory(folder.path() / "in.xml");
    } else {
      // The stream is a temporary that closes at the end of this statement, so all bytes are on
      // disk before the program starts. Binary mode keeps the odd byte sequences as they are.
      std::ofstream(folder.path() / "in.xml", std::ios::binary) << row.input;
    }
    const ProgramRun run = RunProgram({Program(), "in.xml", "out.ifc"}, folder.path());
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
    // Compared whole: a refusal prints its one line and nothing more, and an input that converts
    // prints nothing, even when a shape could not be made.
    EXPECT_EQ(run.output, row.output);
    if (row.exitCode == 0) {
      const ProgramRun check = Check(folder.path() / "out.ifc");
      EXPECT_EQ(check.exitCode, 0) << check.output;
    } else {
      // Only the input is left, so neither a partial IFC file nor a temporary one survives a
      // refusal. Where the input is a folder, its name is listed in the same way.
      EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"in.xml"});
    }
  }
}

// Every cut of the sound input (but the one that drops only its last line feed) is malformed XML:
// exit code 2, one line on standard error naming the file, and no IFC file.
TEST(BimexportRun, EveryCutOfASoundInputIsRefused) {
  // One folder holds a numbered sub-folder for each cut. Cuts run from 0 to size - 2: a text of 10
  // bytes would give batches 0-3, 4-7 and then 8 alone, leaving cut 9, the text without its last
  // line feed, for the check after the loop.
  ScopedTempDir folder;
  // The number of converters running side by side; a larger value starts more processes at once
  // without changing what is tested.
  constexpr size_t kAtOnce = 4;
  for (size_t first = 0; first + 1 < kSound.size(); first += kAtOnce) {
    // Declared inside the loop so that a batch is over before the next begins: the results are
    // fetched below, and a future from std::async also waits in its destructor.
    std::vector<std::future<std::pair<ProgramRun, std::vector<std::string>>>> runs;
    // The upper bound shortens the last batch, so the cut that is still valid XML never gets in
    // among those that must fail.
    for (size_t cut = first; cut < std::min(first + kAtOnce, kSound.size() - 1); ++cut)
      runs.push_back(std::async(std::launch::async, [&folder, cut] {
        // The runs of a batch share the names in.xml and out.ifc, so each needs a folder of its
        // own; the cut's number makes it unique.
        const fs::path dir = folder.path() / std::to_string(cut);
        fs::create_directory(dir);
        std::ofstream(dir / "in.xml", std::ios::binary) << kSound.substr(0, cut);
        ProgramRun run = RunProgram({Program(), "in.xml", "out.ifc"}, dir);
        // The folder is listed in the worker right after its own run, and both results travel back
        // together.
        return std::make_pair(run, FilesIn(dir));
      }));
    // The checks are made on the test's thread, not in the workers, since SCOPED_TRACE applies
    // only to the thread that sets it.
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("cut at " + std::to_string(first + i));
      const auto [run, files] = runs[i].get();
      EXPECT_EQ(run.exitCode, 2) << run.output;
      // Only the prefix is fixed, because the line number and the parser's reason depend on where
      // the cut falls.
      EXPECT_EQ(run.output.rfind("bimexport: in.xml:", 0), 0u) << run.output;
      // One line feed in all means one message line, whichever way the text broke off.
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
      EXPECT_EQ(files, std::vector<std::string>{"in.xml"});
    }
  }
  // The counterpart to the loop: without its last line feed the input must still convert. If this
  // failed, the refusals above would say nothing about the cuts.
  std::ofstream(folder.path() / "whole.xml", std::ios::binary) << kSound.substr(0, kSound.size() - 1);
  EXPECT_EQ(RunProgram({Program(), "whole.xml", "out.ifc"}, folder.path()).exitCode, 0);
}

TEST(BimexportRun, LogOfACompleteRun) {
  ScopedTempDir folder;
  // A failed run would leave a different log or none, so the test ends here instead of comparing
  // it.
  ASSERT_EQ(Convert("builder-mixed.xml", folder.path(), "out.ifc", {{"CVN_IFC_DEBUG_LEVEL", "1"}}).exitCode, 0);
  const std::vector<std::string> lines = ReadLines(folder.path() / "out.ifc.log");
  // The lines up to the start of writing are fixed, blank line included; those between them and
  // the last three depend on the input and are not compared.
  const std::vector<std::string> head = {"#### IFC export log ####",
                                         "Output    : out.ifc",
                                         "LogFile   : out.ifc.log",
                                         "",
                                         "Start IFC export process.",
                                         "[INFO]    : /VxuProjectFile::ReadPrimitiveXmlFile/ start.",
                                         "[INFO]    : /VxuProjectFile::ReadPrimitiveXmlFile/ end.",
                                         "[INFO]    : /IfcBuilder::Initialize/ start.",
                                         "[INFO]    : /IfcBuilder::Initialize/ end.",
                                         "[INFO]    : /IfcBuilder::Write/ start."};
  // Ten head lines and three tail lines need at least 14 here, which keeps both slices in range
  // and apart from each other.
  ASSERT_GT(lines.size(), head.size() + 3);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"[INFO]    : /IfcBuilder::Write/ end.", "", "Completed IFC export."}));
  // The two elements without a shape are named by the converter's warnings.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[WARNING]", 0) == 0; }), 2);
}

// The same conversion runs at both levels and succeeds at both; what changes is whether the
// library's contents are printed to the log.
TEST(BimexportRun, ModelLibraryIsReadFromTheShippedFilesAndDumpedAboveLevelOne) {
  for (const char* level : {"1", "2"}) {
    SCOPED_TRACE(level);
    ScopedTempDir folder;
    EnvList env = ShippedModelLibrary();
    // The BE-Bridge setting makes the run need the library; the debug level alone would give no
    // reason to read it.
    env.insert(env.end(), {{"CVN_IFC_CONVERT_BEBRIDGE", "2"}, {"CVN_IFC_DEBUG_LEVEL", level}});
    const ProgramRun run = Convert("revit-preset.xml", folder.path(), "out.ifc", env);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> lines = ReadLines(folder.path() / "out.ifc.log");
    // Comparing two truth values checks both directions: the heading must be there at level 2 and
    // must be absent at level 1.
    EXPECT_EQ(Contains(lines, "### Read ModelLibrary ###"), std::string(level) == "2");
  }
}

// The default library path is relative to the program: the test lays out a copy of the program
// two levels below a folder whose config/ holds libraries of its own.
TEST(BimexportRun, DefaultModelLibraryIsInstalledOrTwoLevelsAboveTheProgram) {
  // Each layout gets a pipe library with its own nominal size, so the size that turns up in the
  // log's dump tells which folder the program read from.
  ScopedTempDir root;
  // Only the pipe file varies: size "77" writes the entry "77A 77.7". The duct file is the same in
  // all layouts, so it is there to be found but does not tell them apart.
  const auto library = [](const fs::path& folder, const char* size) {
    fs::create_directories(folder);
    std::ofstream(folder / "PipeModelLibrary.ini") << "[CYLINDER]\n" << size << "A 77.7\n";
    std::ofstream(folder / "DuctModelLibrary.ini") << "[DUCT_STRAIGHT]\n77x77 77 77\n";
  };
  // Copies the program into the given folder and returns the copy's path. The copy has to be what
  // runs, because the search starts from where the program lies.
  const auto program = [](const fs::path& bin) {
    fs::create_directories(bin);
    fs::copy_file(Program(), bin / "bimexport");
    return bin / "bimexport";
  };
  // A build tree: <repository>/build/bin and <repository>/config.
  const fs::path bin = program(root.path() / "tree" / "build" / "bin").parent_path();
  // Seen from tree/build/bin, two levels up is tree, so this is the config folder the program has
  // to find.
  library(root.path() / "tree" / "config", "77");
  // An installed program: <prefix>/bin and <prefix>/share/varnox/config.
  const fs::path installed = program(root.path() / "usr" / "bin");
  library(root.path() / "usr" / "share" / "varnox" / "config", "88");
  // Both layouts around one program: the installed files win.
  const fs::path both = program(root.path() / "both" / "prefix" / "bin");
  // From both/prefix/bin the installed place is both/prefix/share/varnox/config and two levels up
  // is both/config. They hold 99 and 55, so a dump showing 99A proves which one is preferred.
  library(root.path() / "both" / "prefix" / "share" / "varnox" / "config", "99");
  library(root.path() / "both" / "config", "55");
  // Holds a pipe section and a duct section, so one file can serve both library options.
  std::ofstream(root.path() / "option.ini") << "[CYLINDER]\n11A 11\n[DUCT_STRAIGHT]\n11x11 11 11\n";
  // No library lies within reach of this copy: neither alone/share/varnox/config nor a config
  // folder directly under the root is created.
  fs::create_directories(root.path() / "alone" / "bin");
  fs::copy_file(Program(), root.path() / "alone" / "bin" / "bimexport");
  const std::string option = (root.path() / "option.ini").string();
  const struct {
    const char* name;
    fs::path program;
    std::vector<std::string> options;
    EnvList env;
    int exitCode;
    // Null marks the row where no library can be found; the log must then show the failed opening
    // instead of a size.
    const char* nominal;  // a nominal size the library dump shows
  } rows[] = {
      {"no path given", bin / "bimexport", {}, {}, 0, "77A"},
      {"installed", installed, {}, {}, 0, "88A"},
      {"installed and build tree", both, {}, {}, 0, "99A"},
      {"empty variables over the options",
       bin / "bimexport",
       {"--pipingmodellibpath", option, "--ductmodellibpath", option},
       {{"CVN_IFC_PIPE_MODEL_LIBRARY", ""}, {"CVN_IFC_DUCT_MODEL_LIBRARY", ""}},
       0,
       "77A"},
      {"options", bin / "bimexport", {"--pipingmodellibpath", option, "--ductmodellibpath", option}, {}, 0, "11A"},
      {"no library beside the program", root.path() / "alone" / "bin" / "bimexport", {}, {}, 12, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    std::vector<std::string> args = {row.program.string(), Fixture("revit-preset.xml"), "out.ifc"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    EnvList env = row.env;
    // Tfas as the target makes the library necessary, and level 2 is what dumps it to the log.
    // Both are added to all rows, so a row lists only what it varies.
    env.insert(env.end(), {{"CVN_IFC_TARGET_CAD", "Tfas"}, {"CVN_IFC_DEBUG_LEVEL", "2"}});
    const ProgramRun run = RunProgram(args, folder.path(), env);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
    const std::string log = ReadText(folder.path() / "out.ifc.log");
    if (row.nominal != nullptr) {
      // The separator before and the line feed after make the size the whole value: " : 77A" at a
      // line's end is not met by "177A".
      EXPECT_NE(log.find(std::string(" : ") + row.nominal + "\n"), std::string::npos) << log;
    } else {
      // The message has to name a path below this program's own folder tree, which shows that the
      // search began from the program and not from the working directory.
      EXPECT_NE(log.find("Cannot open Standard data file. : (" + (root.path() / "alone").string()), std::string::npos)
          << log;
    }
  }
}

// A plain run leaves the IFC file alone in the folder: no log, no input copy, no temporary file.
TEST(BimexportRun, NoLogWithoutLevelOrPath) {
  ScopedTempDir folder;
  ASSERT_EQ(Convert("revit-preset.xml", folder.path(), "out.ifc").exitCode, 0);
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"out.ifc"});
}

// The input copy and the log are named from the output path as typed, not from the name the IFC
// file is saved under.
TEST(BimexportRun, InputCopyAndLogTakeTheOutputPathAsTyped) {
  // The log's name is the typed path plus ".log" and the copy's is the typed path plus
  // "_input.xml", while the IFC file's extension is settled separately. So "model.txt" gives
  // model.ifc but model.txt.log.
  struct Row {
    const char* output;
    std::vector<std::string> files;
  };
  const Row rows[] = {{"plant", {"plant.ifc", "plant.log", "plant_input.xml"}},
                      {"model.txt", {"model.ifc", "model.txt.log", "model.txt_input.xml"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    ScopedTempDir folder;
    // Level 3 is needed here, since it writes the input copy as well as the log.
    ASSERT_EQ(Convert("revit-preset.xml", folder.path(), row.output, {{"CVN_IFC_DEBUG_LEVEL", "3"}}).exitCode, 0);
    EXPECT_EQ(FilesIn(folder.path()), row.files);
  }
}

// Three runs in one folder, one after another, with the copy's place prepared differently before
// each: an old file, a folder, then nothing. The output and log of the earlier run are there again
// each time and are replaced.
TEST(BimexportRun, InputCopyAtDebugLevelThree) {
  ScopedTempDir folder;
  const fs::path copy = folder.path() / "out.ifc_input.xml";
  {
    // The inner block closes the stream, so the old text is on disk before the program runs and
    // the comparison below really tests replacement.
    std::ofstream stale(copy);
    stale << "an earlier copy";
  }
  ASSERT_EQ(Convert("revit-preset.xml", folder.path(), "out.ifc", {{"CVN_IFC_DEBUG_LEVEL", "3"}}).exitCode, 0);
  EXPECT_EQ(ReadText(copy), ReadText(Fixture("revit-preset.xml")));
  std::vector<std::string> lines = ReadLines(folder.path() / "out.ifc.log");
  // The copy is reported after the conversion's closing line, so at this level the log no longer
  // ends with "Completed IFC export."
  EXPECT_EQ(lines.back(), "[INFO]    : Copy input file. -> out.ifc_input.xml");

  // A folder in the copy's place: the copy fails with a warning, the run still succeeds.
  fs::remove(copy);
  fs::create_directory(copy);
  ASSERT_EQ(Convert("revit-preset.xml", folder.path(), "out.ifc", {{"CVN_IFC_DEBUG_LEVEL", "3"}}).exitCode, 0);
  lines = ReadLines(folder.path() / "out.ifc.log");
  // The log ends with a warning, not an error, in keeping with the exit code 0 just checked: a
  // failed copy does not fail the conversion.
  EXPECT_EQ(lines.back(), "[WARNING] : Failed to copy input file.");

  // Below level 3 nothing is copied.
  fs::remove(copy);
  ASSERT_EQ(Convert("revit-preset.xml", folder.path(), "out.ifc", {{"CVN_IFC_DEBUG_LEVEL", "2"}}).exitCode, 0);
  EXPECT_FALSE(fs::exists(copy));
}

// Two names come from one typed path. The saved file always ends in ".ifc", in whatever case it
// was typed, while FILE_NAME drops only such an ending: "model.txt" is saved as model.ifc but
// keeps "model.txt" in the header.
TEST(BimexportRun, OutputFileNames_DottedNameGuard) {
  const struct {
    const char* name;
    const char* output;
    const char* saved;     // relative to the folder
    const char* fileName;  // FILE_NAME's name
  } rows[] = {
      {"plain", "out.ifc", "out.ifc", "out"},
      {"upper-case extension kept", "Model.IFC", "Model.IFC", "Model"},
      {"no extension", "model", "model.ifc", "model"},
      {"other extension replaced", "model.txt", "model.ifc", "model.txt"},
      {"further dot kept", "plant.v2.ifc", "plant.v2.ifc", "plant.v2"},
      {"in a sub-folder", "sub/out.ifc", "sub/out.ifc", "out"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    // The program does not create output folders, so the sub-folder must exist before the run; it
    // is made for all rows, needed or not.
    fs::create_directory(folder.path() / "sub");
    {
      // A bystander for the dotted name: if "plant.v2.ifc" were shortened at its first dot, the
      // run would overwrite this file.
      std::ofstream other(folder.path() / "plant.ifc");
      other << "another file";
    }
    ASSERT_EQ(Convert("revit-preset.xml", folder.path(), row.output).exitCode, 0);
    const fs::path saved = folder.path() / row.saved;
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(ReadText(folder.path() / "plant.ifc"), "another file");
    // The closing quote and comma are part of the search, so "model" is not satisfied by
    // "model.txt".
    EXPECT_NE(ReadText(saved).find(std::string("FILE_NAME('") + row.fileName + "',"), std::string::npos);
  }
}

TEST(BimexportRun, HeaderCommentReplacesTheBannerAndNoLineIsWrapped) {
  ScopedTempDir folder;
  ASSERT_EQ(Convert("builder-mixed.xml", folder.path(), "out.ifc").exitCode, 0);
  const std::vector<std::string> lines = ReadLines(folder.path() / "out.ifc");
  const std::vector<std::string> head = {"ISO-10303-21;",
                                         "HEADER;",
                                         "",
                                         "/*                    ",
                                         " * Created by Corvane Co. Ltd.",
                                         " * www.corvane.co.jp",
                                         " * Model Exporter",
                                         " */",
                                         ""};
  // Keeps the slice and the three header entries after it within the file.
  ASSERT_GT(lines.size(), head.size() + 4);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  EXPECT_EQ(lines[head.size()], "FILE_DESCRIPTION((''),'2;1');");
  EXPECT_EQ(lines[head.size() + 1].rfind("FILE_NAME('out','", 0), 0u);
  // The time stamp lies between the checked start of this line and the checked rest, and changes
  // with every run, so it is not compared.
  EXPECT_NE(lines[head.size() + 1].find("',(''),(''),'Model Exporter','Varnox','');"), std::string::npos)
      << lines[head.size() + 1];
  EXPECT_EQ(lines[head.size() + 2], "FILE_SCHEMA(('IFC2X3'));");
  size_t instances = 0;
  bool data = false;
  for (const std::string& line : lines) {
    // The order of the three tests matters: ENDSEC is handled before counting and DATA after it,
    // so neither marker is taken for an instance. The header's own ENDSEC changes nothing, as the
    // flag is still false.
    if (line == "ENDSEC;") data = false;
    if (data) {
      ++instances;
      // An instance broken over two lines would leave one line without its closing ';' and another
      // without its leading '#'.
      EXPECT_TRUE(line.front() == '#' && line.back() == ';') << line;
    }
    if (line == "DATA;") data = true;
  }
  // Makes sure the loop really examined instances; with no data section it would have passed
  // without checking anything.
  EXPECT_GT(instances, 100u);
}

// The input's own preset gives IFC4, so a change to IFC2X3 shows that the environment was obeyed.
// The switch turns overrides off only as the exact text "0"; "00" leaves them on.
TEST(BimexportRun, SchemaFollowsTheTargetCad) {
  const struct {
    const char* name;
    EnvList env;
    const char* schema;
  } rows[] = {
      {"Revit preset from the input", {}, "IFC4"},
      {"Tfas from the environment", {{"CVN_IFC_TARGET_CAD", "Tfas"}}, "IFC2X3"},
      {"overrides switched off", {{"CVN_IFC_READ_CONFIG", "0"}, {"CVN_IFC_TARGET_CAD", "Tfas"}}, "IFC4"},
      {"switch 00 is not off", {{"CVN_IFC_READ_CONFIG", "00"}, {"CVN_IFC_TARGET_CAD", "Tfas"}}, "IFC2X3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir folder;
    // A failed ASSERT ends the whole test, later rows included; the trace names the row it stopped
    // at.
    ASSERT_EQ(Convert("revit-preset.xml", folder.path(), "out.ifc", row.env).exitCode, 0);
    EXPECT_NE(ReadText(folder.path() / "out.ifc").find(std::string("FILE_SCHEMA(('") + row.schema + "'));"),
              std::string::npos);
    EXPECT_EQ(Check(folder.path() / "out.ifc").exitCode, 0);
  }
}

// Element and group names reach what web-ifc reads of both schemas character for character: the
// product's Name and its property "VX_Pset_PrimitiveElement.Name". IFC4 labels hold 255 UTF-16
// units (a longer name is cut there, below the limit a name stays whole); IFC2X3 keeps it whole.
TEST(BimexportRun, ElementNamesReachWebIfcWhole) {
  // One input holds all the names and is converted once for each schema, so both outputs are
  // compared with the same table.
  std::string tenThousand, cut255;
  // The character takes three bytes in UTF-8 but one UTF-16 unit, so a limit counted in bytes
  // would cut at a different place than the 255 characters built next.
  for (int i = 0; i < 10000; ++i) tenThousand += "長";
  for (int i = 0; i < 255; ++i) cut255 += "長";
  // The emoji lies outside the BMP and takes two units: 253 + 2 = 255, just at the limit. A limit
  // one unit lower would split the pair.
  const std::string emoji255 = std::string(253, 'a') + "😀";  // 255 units: whole in IFC4
  const struct {
    const char* name;
    std::string attribute;      // the name attribute as the XML file holds it
    std::string read;           // the name web-ifc reads
    std::string readIfc4 = "";  // the same in IFC4, where it differs
  } rows[] = {
      {"Japanese", "配管ライン①", "配管ライン①"},
      {"outside the BMP", "🚰pipe😀", "🚰pipe😀"},
      {"quote, apostrophe, backslash", "a&quot;b'c\\d''\\\\", "a\"b'c\\d''\\\\"},
      {"ISO 10303-21 escapes as text", "\\X2\\0041\\X0\\ &amp; \\S\\A \\X\\E9 \\P\\",
       "\\X2\\0041\\X0\\ & \\S\\A \\X\\E9 \\P\\"},
      {"character references", "&#x41;&#x1F600;&#233;", "A😀é"},
      {"control characters", "a&#9;b&#10;c&#13;d", "a\tb\nc\rd"},
      {"FBX name separators", "Model::pipe::x", "Model::pipe::x"},
      {"two of one name", "same", "same"},
      {"two of one name, second", "same", "same"},
      {"blanks around", "  P 1  ", "  P 1  "},
      {"empty", "", ""},
      {"255 units with a pair", emoji255, emoji255},
      {"10,000 characters", tenThousand, tenThousand, cut255},
  };
  ScopedTempDir folder;
  {
    // The block ends the stream's life, so the file is complete before the first conversion reads
    // it.
    std::ofstream xml(folder.path() / "names.xml", std::ios::binary);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n<model kind=\"3\">\n";
    // Numbers groups and elements from 1 and also spaces them: cylinder 1 spans x from 1000 to
    // 1500 and cylinder 2 from 2000 to 2500, so none touch.
    int id = 0;
    for (const auto& row : rows) {
      ++id;
      // The attribute is written without escaping, so a row must already hold valid XML. The tab
      // and line breaks are given as character references because XML turns literal ones in an
      // attribute into blanks.
      xml << "<group number=\"" << id << "\" name=\"G\"><cylinder id=\"" << id << "\" name=\"" << row.attribute
          << "\" refPoint=\"" << id * 1000 << " 0 0\" axis=\"500 0 0\" radius=\"50\"/></group>\n";
    }
    xml << "</model>\n</primitiveFile>\n";
  }
  for (const char* target : {"General", "Revit"}) {
    SCOPED_TRACE(target);
    // The Revit target writes IFC4 and General writes IFC2X3, which decides below which expected
    // name applies.
    const bool ifc4 = std::string(target) == "Revit";
    // Named after the target, so the second conversion does not write over the first.
    const fs::path out = folder.path() / (std::string(target) + ".ifc");
    const ProgramRun run = RunProgram({Program(), (folder.path() / "names.xml").string(), out.string()}, folder.path(),
                                      {{"CVN_IFC_TARGET_CAD", target}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Check(out).exitCode, 0);
    const nlohmann::json dump = Dump(out);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump.value("schema", ""), ifc4 ? "IFC4" : "IFC2X3");
    // Products in file order: one per element, each group's in turn.
    std::vector<std::pair<int, std::string>> products;
    // The keys come in text order, where "#100" stands before "#20". Skipping the '#' and sorting
    // by the number restores the order in the file, which is the order of the rows.
    for (const auto& [id, product] : dump["products"].items()) {
      products.emplace_back(std::atoi(id.c_str() + 1), id);
    }
    std::sort(products.begin(), products.end());
    // The loop below pairs product i with row i, so a missing or extra product must stop the test
    // before names are compared with the wrong rows.
    ASSERT_EQ(products.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
      SCOPED_TRACE(rows[i].name);
      // The separate IFC4 text is used only where a row gives one; here that is the name of 10,000
      // characters, cut to 255.
      const std::string expected = ifc4 && !rows[i].readIfc4.empty() ? rows[i].readIfc4 : rows[i].read;
      const std::string& id = products[i].second;
      // The default "?" differs from all expected names, so an absent name is not mistaken for an
      // empty one.
      EXPECT_EQ(dump["products"][id].value("name", "?"), expected);
      // The property is held to the same text as the Name, the cut in IFC4 included.
      EXPECT_EQ(dump["psets"][id]["VX_Pset_PrimitiveElement"].value("Name", "?"), expected);
    }
  }
}

}  // namespace
