#pragma once
// CVIfcModelLibraryReader: fills a CVIfcModelLibrary from the pipe and duct model library
// files ("PipeModelLibrary.ini", "DuctModelLibrary.ini").
//
// File format: lines of at most 1023 bytes (the rest of a longer line is the next line), LF or
// CRLF; leading blanks skipped; "#" first marks a comment; tokens split at runs of tab, blank
// and ","; a one-token line is a section header ("[CYLINDER]" ...), every other line a row of
// the current section. Bad rows are reported to the conversion log and skipped.

#include <cstdio>
#include <string>
#include <vector>

#include "bimexport/cvifcductstandard.h"
#include "bimexport/cvifcmodellibrary.h"
#include "bimexport/cvifcpipestandard.h"

class CVIfcModelLibraryReader {
public:
  using TokenLine = std::vector<std::string>;

  // Section codes of the material sections (the others are primitive element kinds).
  enum : int { SECTION_MATERIAL = 23, SECTION_MATERIAL_CODE = 24 };

  virtual ~CVIfcModelLibraryReader() = default;

  // Reads the pipe file, then the duct file, into an empty library; true when both read
  // without any failure, or at once when the library already holds data.
  bool Read(std::string pipeLibraryPath, std::string ductLibraryPath, CVIfcModelLibrary& library) const;
  // Empties the pipe tables and reads one file: CVN_IFC_PIPE_MODEL_LIBRARY (when set, also
  // empty) over the given path, an empty path meaning the default PipeModelLibrary.ini:
  // <program dir>/../share/varnox/config/ when it is there, else <program dir>/../../config/.
  bool ReadPipeLibrary(std::string path, CVIfcModelLibrary& library) const;
  // The duct twin: CVN_IFC_DUCT_MODEL_LIBRARY and DuctModelLibrary.ini.
  bool ReadDuctLibrary(std::string path, CVIfcModelLibrary& library) const;
  bool ReadLibraryFile(const std::string& path, CVIfcModelLibrary& library) const;
  // Interprets the token lines of one file; false when any header is unknown or row is bad.
  bool InterpretLines(const std::vector<TokenLine>& lines, CVIfcModelLibrary& library) const;

  // The code of a section header; 0 for a text that is no header.
  static int GetSectionKind(const std::string& header);
  // Checks and converts one row; on false the failure is already logged.
  static bool ParsePipeRow(int code, const TokenLine& tokens, CVIfcPipeStandard& record);
  static bool ParseDuctRow(int code, const TokenLine& tokens, CVIfcDuctStandard& record);
  // "Failed reading ModelLibrary. Type : '<type>'[, Attribute : '<attribute>']" at level 3.
  static void WriteReadFailure(std::string type, std::string attribute);
  // The nominal size without its last character, as an integer ("25A" gives 25).
  static int32_t ParseNominalSize(const std::string& text);
  // Splits one line as the file format says; an empty result for comments and blank lines.
  static TokenLine Tokenize(const char* line);
  // The directory of the running program (from /proc/self/exe); empty when unknown.
  static std::string GetProgramDirectory();
};

// Closes the handle when one is open and clears it.
void CloseFileHandle(std::FILE*& file);
