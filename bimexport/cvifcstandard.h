#pragma once
// CVIfcStandard: the fields every standard record shares: its record type (which class it
// is), the element kind of the library section it came from and its standard name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bimexport/cvifcistandard.h"

class CVIfcStandard : public CVIfcIStandard {
public:
  // Record types: look-ups test them before casting a record to its class.
  enum RecordType : int32_t { RECORD_PIPE = 0, RECORD_STANDARD = 1, RECORD_DUCT = 3 };

  CVIfcStandard() = default;
  CVIfcStandard(const CVIfcStandard&) = default;
  CVIfcStandard& operator=(const CVIfcStandard&) = default;
  ~CVIfcStandard() override = default;

  // A plain record writes nothing.
  std::string Dump() const override;

  // The leading integer of a text as C atol reads it (0 when none); a value beyond 32 bits
  // is clamped instead of overflowing.
  static int32_t ReadLong(const std::string& text);
  // The leading number of a text as C atof reads it (0 when none).
  static double ReadDouble(const std::string& text);

  int32_t m_recordType = RECORD_STANDARD;
  int32_t m_elementKind = 0;   // primitive element kind of the section; 0 until read
  std::string m_standardName;  // "CONCENTRIC" and "ANGLE" pick the reducer and valve tables

protected:
  explicit CVIfcStandard(RecordType type) : m_recordType(type) {}

  // One line of a record dump: label, blanks, ": ", value. Every line but the first starts
  // with one blank and a line end goes before it.
  struct DumpLine {
    const char* label;  // UTF-8
    int blanks;         // between label and colon
    std::string value;
  };
  static std::string JoinDumpLines(const DumpLine* lines, std::size_t count);
  // Values as an output stream writes them by default (doubles like %g).
  static std::string DumpValue(double value);
  static std::string DumpValue(int32_t value);
};
