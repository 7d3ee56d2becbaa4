// Fuzz target of the pipe and duct model library reader: any file either reads or is refused,
// never more than a line of 1023 bytes at a time, and every record that enters the library has
// passed its checks (its key sizes are at least the smallest length a row may give). The library
// is then written to the log, as a run at debug level 2 does.

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcmodellibrary.h"
#include "bimexport/cvifcmodellibraryreader.h"

#include "tests/fuzz/fuzzinputfile.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr double kMinimumLength = 1e-6;

// Every key of the size table is a length that passed the reader's check.
template <class Map>
void CheckSizeKeys(const Map& table) {
  for (const auto& entry : table)
    if (!(entry.first >= kMinimumLength)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzztest::WriteInputFile(data, size)) return 0;
  ::unsetenv("CVN_IFC_PIPE_MODEL_LIBRARY");
  ::unsetenv("CVN_IFC_DUCT_MODEL_LIBRARY");
  static const bool logOpen = [] {
    CVIfcLog::Open("/dev/null", 2);
    return true;
  }();
  (void)logOpen;
  CVIfcModelLibrary library;
  const CVIfcModelLibraryReader reader;
  // the same file as both libraries: each may hold any section
  reader.Read(fuzztest::InputFilePath(), fuzztest::InputFilePath(), library);
  if (library.m_materials.size() > 1) std::abort();  // only the first material row counts
  CheckSizeKeys(library.m_cylinders);
  CheckSizeKeys(library.m_flanges);
  CheckSizeKeys(library.m_elbows);
  CheckSizeKeys(library.m_tees);
  CheckSizeKeys(library.m_ductStraights);
  CheckSizeKeys(library.m_ductElbows);
  CheckSizeKeys(library.m_hoppers);
  CheckSizeKeys(library.m_scurves);
  for (const auto& [concentric, byOutside] : library.m_reducers) CheckSizeKeys(byOutside);
  library.Dump();
  return 0;
}
