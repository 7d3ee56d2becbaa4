/*
 * Turns the pipe and duct standard text files into records of a CVIfcModelLibrary. Read takes the
 * pipe file first and then the duct file; each path is resolved from an environment variable, the
 * argument or a default folder. A file is split into token lines in full, and only then are those
 * lines interpreted. A line of one token selects the section, and that section code decides how
 * the rows after it are read. Pipe and duct rows are checked against a table of column layouts
 * that also says which record field each token fills. A rejected row is logged and makes the
 * result false, but the rows after it are still read.
 */
#include "bimexport/cvifcmodellibraryreader.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "bimexport/cvifclog.h"
#include "platform/vxbase/vxmprimitiveelement.h"

namespace {

// The smallest length a row may give, inclusive: exactly 1e-6 passes, 0 does not.
constexpr double kMinimumLength = 1e-6;

// Decides both the check a token must pass and the member pointer through which it is stored. Text
// has no check.
enum class ColumnKind { Text, Length, Angle };

// One column of a row layout: where its value goes and, for numbers, the attribute name
// that a failure message gives.
template <class Record>
struct Column {
  ColumnKind kind;
  const char* attribute;
  // Just one of these three pointers is set, the one that matches kind. ParseRow picks the pointer
  // by kind without testing it, so build columns with the helpers Text, Length and Angle, which
  // keep the two in step.
  std::string Record::*text = nullptr;
  double Record::*length = nullptr;
  int32_t Record::*angle = nullptr;
};

template <class Record>
struct RowLayout {
  int code;
  const char* typeWord;
  // The order is that of the tokens in the file: token i is checked and stored by column i.
  std::vector<Column<Record>> columns;  // the row has exactly this many tokens
};

template <class Record>
Column<Record> Text(std::string Record::*field) {
  // The attribute stays empty because a text column is never named in a failure message.
  return {ColumnKind::Text, "", field, nullptr, nullptr};
}
template <class Record>
Column<Record> Length(const char* attribute, double Record::*field) {
  return {ColumnKind::Length, attribute, nullptr, field, nullptr};
}
template <class Record>
Column<Record> Angle(const char* attribute, int32_t Record::*field) {
  return {ColumnKind::Angle, attribute, nullptr, nullptr, field};
}

using P = CVIfcPipeStandard;
using D = CVIfcDuctStandard;

// The layouts for piping rows. A [CYLINDER] row such as "100A 114.3" has two tokens: "100A" goes
// to m_nominalSize1 and 114.3 to m_outsideDiameter1. Adding, removing or moving a column here
// changes the file format, since the token count must match exactly.
const std::vector<RowLayout<P>>& PipeLayouts() {
  static const std::vector<RowLayout<P>> layouts = {
      {vxbase::PRIMITIVE_CYLINDER,
       "CYLINDER",
       {Text<P>(&P::m_nominalSize1), Length<P>("Outside Diameter", &P::m_outsideDiameter1)}},
      {vxbase::PRIMITIVE_FLANGE,
       "FLANGE",
       {Text<P>(&P::m_standardName), Text<P>(&P::m_nominalSize1), Length<P>("Outside Diameter", &P::m_outsideDiameter1),
        Length<P>("Thickness", &P::m_thickness), Length<P>("Diameter of Hub at Small end", &P::m_hubDiameter)}},
      {vxbase::PRIMITIVE_ELBOW,
       "ELBOW",
       {Text<P>(&P::m_standardName), Angle<P>("Angle", &P::m_angle), Text<P>(&P::m_nominalSize1),
        Length<P>("Center to end", &P::m_centerToEnd1), Length<P>("Outside Diameter", &P::m_outsideDiameter1)}},
      {vxbase::PRIMITIVE_TEE,
       "TEE",
       {Text<P>(&P::m_standardName), Text<P>(&P::m_nominalSize1), Text<P>(&P::m_nominalSize2),
        Length<P>("Center to end1", &P::m_centerToEnd1), Length<P>("Center to end2", &P::m_centerToEnd2),
        Length<P>("Outside Diameter1", &P::m_outsideDiameter1),
        Length<P>("Outside Diameter2", &P::m_outsideDiameter2)}},
      {vxbase::PRIMITIVE_REDUCER,
       "REDUCER",
       {Text<P>(&P::m_standardName), Text<P>(&P::m_nominalSize1), Text<P>(&P::m_nominalSize2),
        Length<P>("Length", &P::m_faceToFace), Length<P>("Outside Diameter1", &P::m_outsideDiameter1),
        Length<P>("Outside Diameter2", &P::m_outsideDiameter2)}},
      {vxbase::PRIMITIVE_VALVE,
       "VALVE",
       {Text<P>(&P::m_standardName), Text<P>(&P::m_classification), Text<P>(&P::m_equipmentIfcCode),
        Text<P>(&P::m_nominalSize1), Length<P>("Length", &P::m_faceToFace),
        Length<P>("Center to Handle", &P::m_centerToHandle), Length<P>("Handle Diameter", &P::m_handleDiameter),
        Length<P>("Outside Diameter", &P::m_outsideDiameter1)}},
  };
  return layouts;
}

// The duct counterpart, with widths and heights in place of diameters. A straight duct has no name
// column; ParseDuctRow fills its name afterwards.
const std::vector<RowLayout<D>>& DuctLayouts() {
  static const std::vector<RowLayout<D>> layouts = {
      {vxbase::PRIMITIVE_DUCT_STRAIGHT,
       "DUCT_STRAIGHT",
       {Text<D>(&D::m_sizeText), Length<D>("Outside W", &D::m_outsideW1), Length<D>("Outside H", &D::m_outsideH1)}},
      {vxbase::PRIMITIVE_DUCT_ELBOW,
       "DUCT_ELBOW",
       {Text<D>(&D::m_standardName), Angle<D>("Angle", &D::m_angle), Text<D>(&D::m_sizeText),
        Length<D>("Center to End", &D::m_centerToEnd), Length<D>("Outside W", &D::m_outsideW1),
        Length<D>("Outside H", &D::m_outsideH1)}},
      {vxbase::PRIMITIVE_DUCT_HOPPER,
       "DUCT_HOPPER",
       {Text<D>(&D::m_standardName), Text<D>(&D::m_sizeText), Text<D>(&D::m_eccentricity),
        Length<D>("Length", &D::m_faceToFace), Length<D>("Outside W1", &D::m_outsideW1),
        Length<D>("Outside H1", &D::m_outsideH1), Length<D>("Outside W2", &D::m_outsideW2),
        Length<D>("Outside H2", &D::m_outsideH2), Length<D>("Deviation W", &D::m_deviationW),
        Length<D>("Deviation H", &D::m_deviationH)}},
      {vxbase::PRIMITIVE_DUCT_SCURVE,
       "DUCT_SCURVE",
       {Text<D>(&D::m_standardName), Text<D>(&D::m_sizeText), Length<D>("Length", &D::m_faceToFace),
        Length<D>("F", &D::m_straightLength), Length<D>("Outside W", &D::m_outsideW1),
        Length<D>("Outside H", &D::m_outsideH1)}},
  };
  return layouts;
}

// The attribute of the first number column that fails its check; null when all pass.
template <class Record>
const char* FirstFailingColumn(const RowLayout<Record>& layout, const CVIfcModelLibraryReader::TokenLine& tokens) {
  // Indexes tokens by column, so the caller must already have compared the two counts.
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const Column<Record>& column = layout.columns[i];
    // The test is written as a negated >= because each comparison with NaN is false; a plain "<
    // kMinimumLength" would let NaN through.
    if (column.kind == ColumnKind::Length && !(CVIfcStandard::ReadDouble(tokens[i]) >= kMinimumLength)) {
      return column.attribute;  // zero, negative, text and NaN all fail
    }
    if (column.kind == ColumnKind::Angle && CVIfcStandard::ReadLong(tokens[i]) == 0) return column.attribute;
  }
  return nullptr;
}

// Checks the row against its layout and fills a fresh record; the failure is logged.
template <class Record>
bool ParseRow(const std::vector<RowLayout<Record>>& layouts, int code, const CVIfcModelLibraryReader::TokenLine& tokens,
              Record& out) {
  const RowLayout<Record>* layout = nullptr;
  for (const auto& candidate : layouts) {
    if (candidate.code == code) layout = &candidate;
  }
  if (layout == nullptr) {
    CVIfcModelLibraryReader::WriteReadFailure("UNKNOWN", "");
    return false;
  }
  // Must come before the column checks, which would otherwise read past the end of a short row.
  // Extra tokens are refused as well.
  if (tokens.size() != layout->columns.size()) {
    CVIfcModelLibraryReader::WriteReadFailure(layout->typeWord, "");
    return false;
  }
  // A null result means that all columns passed, so nothing is stored from a row with a bad
  // number.
  if (const char* failed = FirstFailingColumn(*layout, tokens)) {
    CVIfcModelLibraryReader::WriteReadFailure(layout->typeWord, failed);
    return false;
  }
  // Starting from a new record leaves fields that have no column in this layout at their default
  // values.
  Record record;
  record.m_elementKind = code;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Column<Record>& column = layout->columns[i];
    switch (column.kind) {
      case ColumnKind::Text: record.*column.text = tokens[i]; break;
      case ColumnKind::Length: record.*column.length = CVIfcStandard::ReadDouble(tokens[i]); break;
      case ColumnKind::Angle: record.*column.angle = CVIfcStandard::ReadLong(tokens[i]); break;
    }
  }
  // Written only on success, so a failed row leaves the caller's record as it was.
  out = record;
  return true;
}

// A comma counts like a blank, so a row may mix tabs, spaces and commas.
bool IsSeparator(char c) { return c == '\t' || c == ' ' || c == ','; }

std::string ExecutablePath() {
  std::error_code ec;
  // On Linux this link names the running program, whatever the current directory is. The
  // error_code overload reports a failure without throwing, and the result is then empty.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// Where the default library files are looked for, relative to the program's directory, in this
// order: an installed program (<prefix>/bin beside <prefix>/share/varnox/config), then a program
// in a build folder (<repository>/<build>/bin beside <repository>/config).
constexpr const char* kDefaultLibraryFolders[] = {"/../share/varnox/config/", "/../../config/"};

// Resolves the path of one library file: the variable (when set, also empty) over the
// argument; an empty path means the first default file that exists (the installed one when
// none does, so that the message names where an installed program expects it).
std::string ResolveLibraryPath(std::string path, const char* variable, const char* defaultFile) {
  // A variable that is set but empty replaces a given argument too, and so leads to the default
  // folders.
  if (const char* env = std::getenv(variable)) path = env;
  if (!path.empty()) return path;
  const std::string directory = CVIfcModelLibraryReader::GetProgramDirectory();
  // Without the program's directory there is nothing to build a default from; the empty result
  // makes the caller fail without trying to open a file.
  if (directory.empty()) return {};
  for (const char* folder : kDefaultLibraryFolders) {
    std::string candidate = directory + folder + defaultFile;
    std::error_code ec;
    // With the error_code overload, a folder that is missing or can't be read counts as no match
    // and the next one is tried. For a program in /opt/x/bin the first candidate begins with
    // /opt/x/bin/../share/varnox/config/.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return directory + kDefaultLibraryFolders[0] + defaultFile;
}

}  // namespace

// Takes the handle by reference and nulls it, so a second call on the same variable does nothing.
void CloseFileHandle(std::FILE*& file) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

bool CVIfcModelLibraryReader::Read(std::string pipeLibraryPath, std::string ductLibraryPath,
                                   CVIfcModelLibrary& library) const {
  // A library that already has an entry is left as it is and counts as success; the paths are then
  // not looked at.
  if (!library.IsEmpty()) return true;
  bool result = true;
  try {
    // A plain failure here is only remembered, and the duct file is still read. An exception is
    // different: it ends the whole read, and no exception from either file reaches the caller.
    if (!ReadPipeLibrary(std::move(pipeLibraryPath), library)) result = false;
  } catch (...) {
    CVIfcLog::Write("Fail reading Piping Standard Data.", CVIfcLog::LEVEL_ERROR);
    return false;
  }
  try {
    if (!ReadDuctLibrary(std::move(ductLibraryPath), library)) result = false;
  } catch (...) {
    CVIfcLog::Write("Fail reading Duct Standard Data.", CVIfcLog::LEVEL_ERROR);
    return false;
  }
  return result;
}

bool CVIfcModelLibraryReader::ReadPipeLibrary(std::string path, CVIfcModelLibrary& library) const {
  // Clearing comes before the path is resolved, so it happens even when no file is found.
  library.ClearPipeTables();
  path = ResolveLibraryPath(std::move(path), "CVN_IFC_PIPE_MODEL_LIBRARY", "PipeModelLibrary.ini");
  return !path.empty() && ReadLibraryFile(path, library);
}

bool CVIfcModelLibraryReader::ReadDuctLibrary(std::string path, CVIfcModelLibrary& library) const {
  // Clears only the duct side, so that the pipe records read just before are kept.
  library.ClearDuctTables();
  path = ResolveLibraryPath(std::move(path), "CVN_IFC_DUCT_MODEL_LIBRARY", "DuctModelLibrary.ini");
  return !path.empty() && ReadLibraryFile(path, library);
}

bool CVIfcModelLibraryReader::ReadLibraryFile(const std::string& path, CVIfcModelLibrary& library) const {
  std::error_code ec;
  // A directory, FIFO or device is no library file (and reading a FIFO could block forever).
  std::FILE* file = std::filesystem::is_regular_file(path, ec) ? std::fopen(path.c_str(), "r") : nullptr;
  if (file == nullptr) {
    CVIfcLog::Write("Cannot open Standard data file. : (" + path + ")", CVIfcLog::LEVEL_ERROR);
    return false;
  }
  // All lines are gathered before the library is touched; an error while reading the file
  // therefore adds nothing from it.
  std::vector<TokenLine> lines;
  try {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
      TokenLine tokens = Tokenize(buffer);
      if (!tokens.empty()) lines.push_back(std::move(tokens));
    }
  } catch (...) {
    // A FILE* has no destructor, so it must be closed by hand before the exception goes on to
    // Read, which logs it.
    CloseFileHandle(file);
    throw;
  }
  CloseFileHandle(file);
  // A file with nothing but blank and comment lines counts as a failure.
  return !lines.empty() && InterpretLines(lines, library);
}

bool CVIfcModelLibraryReader::InterpretLines(const std::vector<TokenLine>& lines, CVIfcModelLibrary& library) const {
  // The current section, kept from one header to the next.
  int code = 0;
  bool result = true;
  for (const TokenLine& tokens : lines) {
    // One token always means a header, so a data row needs at least two. This also makes tokens[1]
    // valid in the branches below, given that empty lines were dropped earlier.
    if (tokens.size() == 1) {
      code = GetSectionKind(tokens[0]);
      if (code == 0) result = false;
    } else if (code == SECTION_MATERIAL) {
      // Only the first material row is kept; later ones are ignored without a message.
      if (library.m_materials.empty()) library.m_materials[tokens[0]] = tokens[1];
    } else if (code == SECTION_MATERIAL_CODE) {
      // A row without its code column is skipped with a warning (it is never read past); the
      // rest of the library stays usable, so the read does not fail for it.
      if (tokens.size() >= 3) {
        // A repeated pair of material and key overwrites the earlier code.
        library.m_materialCodes[tokens[0]][tokens[1]] = tokens[2];
      } else {
        WriteReadFailure("MATERIAL_CODE", "");
      }
    } else if (vxbase::VxmPrimitiveElement::IsPipingType(code)) {
      CVIfcPipeStandard record;
      if (ParsePipeRow(code, tokens, record)) {
        // The subtraction makes the index start at 0 for cylinders.
        library.AddPipeStandard(record, code - vxbase::PRIMITIVE_CYLINDER);
      } else {
        result = false;
      }
    } else if (vxbase::VxmPrimitiveElement::IsDuctType(code)) {
      CVIfcDuctStandard record;
      if (ParseDuctRow(code, tokens, record)) {
        library.AddDuctStandard(record);
      } else {
        result = false;
      }
    }
  }
  return result;
}

// The whole token must match, brackets and capitals included; 0 stands for an unknown header. The
// steel headers are known here although no row layout exists for them, so such a header does not
// itself fail the read.
int CVIfcModelLibraryReader::GetSectionKind(const std::string& header) {
  static const std::map<std::string, int> kSections = {
      {"[MATERIAL]", SECTION_MATERIAL},
      {"[MATERIAL_CODE]", SECTION_MATERIAL_CODE},
      {"[CYLINDER]", vxbase::PRIMITIVE_CYLINDER},
      {"[FLANGE]", vxbase::PRIMITIVE_FLANGE},
      {"[ELBOW]", vxbase::PRIMITIVE_ELBOW},
      {"[TEE]", vxbase::PRIMITIVE_TEE},
      {"[REDUCER]", vxbase::PRIMITIVE_REDUCER},
      {"[VALVE]", vxbase::PRIMITIVE_VALVE},
      {"[STEEL_CUSTOM]", vxbase::PRIMITIVE_STEEL_CUSTOM},
      {"[STEEL_H_SECTION]", vxbase::PRIMITIVE_STEEL_H_SECTION},
      {"[STEEL_I_SECTION]", vxbase::PRIMITIVE_STEEL_I_SECTION},
      {"[STEEL_T_SECTION]", vxbase::PRIMITIVE_STEEL_T_SECTION},
      {"[STEEL_ANGLE]", vxbase::PRIMITIVE_STEEL_ANGLE},
      {"[STEEL_CHANNEL]", vxbase::PRIMITIVE_STEEL_CHANNEL},
      {"[STEEL_FLAT]", vxbase::PRIMITIVE_STEEL_FLAT},
      {"[STEEL_SQUARE_PIPE]", vxbase::PRIMITIVE_STEEL_SQUARE_PIPE},
      {"[DUCT_STRAIGHT]", vxbase::PRIMITIVE_DUCT_STRAIGHT},
      {"[DUCT_ELBOW]", vxbase::PRIMITIVE_DUCT_ELBOW},
      {"[DUCT_HOPPER]", vxbase::PRIMITIVE_DUCT_HOPPER},
      {"[DUCT_SCURVE]", vxbase::PRIMITIVE_DUCT_SCURVE},
  };
  const auto found = kSections.find(header);
  return found == kSections.end() ? 0 : found->second;
}

bool CVIfcModelLibraryReader::ParsePipeRow(int code, const TokenLine& tokens, CVIfcPipeStandard& record) {
  CVIfcPipeStandard parsed;
  if (!ParseRow(PipeLayouts(), code, tokens, parsed)) return false;
  // The nominal numbers are derived from the size texts, not read from columns of their own. Kinds
  // without a second size keep the default second number.
  if (!parsed.m_nominalSize1.empty()) parsed.m_nominalNumber1 = ParseNominalSize(parsed.m_nominalSize1);
  if (!parsed.m_nominalSize2.empty()) parsed.m_nominalNumber2 = ParseNominalSize(parsed.m_nominalSize2);
  record = parsed;
  return true;
}

bool CVIfcModelLibraryReader::ParseDuctRow(int code, const TokenLine& tokens, CVIfcDuctStandard& record) {
  CVIfcDuctStandard parsed;
  if (!ParseRow(DuctLayouts(), code, tokens, parsed)) return false;
  // The size text serves as the name, since this layout has no name column.
  if (code == vxbase::PRIMITIVE_DUCT_STRAIGHT) parsed.m_standardName = parsed.m_sizeText;
  // Called once the row's fields are filled.
  parsed.SetNominalSizes();
  record = parsed;
  return true;
}

// An empty attribute means the row failed as a whole, by its kind or token count, and is left out
// of the message.
void CVIfcModelLibraryReader::WriteReadFailure(std::string type, std::string attribute) {
  std::string text = "Failed reading ModelLibrary. Type : '" + type + "'";
  if (!attribute.empty()) text += ", Attribute : '" + attribute + "'";
  CVIfcLog::Write(text, CVIfcLog::LEVEL_WARNING);
}

int32_t CVIfcModelLibraryReader::ParseNominalSize(const std::string& text) {
  if (text.empty()) return 0;
  // Drops the last character, taken to be a unit letter, before converting: "100A" is read as
  // "100".
  return CVIfcStandard::ReadLong(text.substr(0, text.size() - 1));
}

CVIfcModelLibraryReader::TokenLine CVIfcModelLibraryReader::Tokenize(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  TokenLine tokens;
  // Only a # that starts the line, after blanks, marks a comment; further along it is an ordinary
  // character of a token.
  if (*line == '#') return tokens;
  std::string current;
  // Stopping at \r as well keeps Windows line ends out of the last token.
  for (; *line != '\0' && *line != '\r' && *line != '\n'; ++line) {
    if (IsSeparator(*line)) {
      // Runs of separators yield no empty tokens. "100A,,114.3" gives two tokens, so a column
      // can't be left blank: the row would come out short and fail the count check.
      if (!current.empty()) tokens.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next token is
      // collected.
      current.clear();
    } else {
      current.push_back(*line);
    }
  }
  // The last token has no separator after it and is added here.
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::string CVIfcModelLibraryReader::GetProgramDirectory() {
  const std::string executable = ExecutablePath();
  // An empty result tells ResolveLibraryPath that no default folder can be formed.
  if (executable.empty()) return {};
  return std::filesystem::path(executable).parent_path().string();
}
