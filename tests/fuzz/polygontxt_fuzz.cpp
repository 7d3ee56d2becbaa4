// Fuzz target of the placement list "polygon.txt" of sceneexport's input folder: any input either
// gives records or adds none; every record names its file (a FILE value, one line of the input),
// and a list that adds no record leaves the caller's records as they were.

#include "sceneexport/polygontxtrecord.h"

#include "tests/fuzz/fuzzinputfile.h"

#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzztest::WriteInputFile(data, size)) return 0;
  std::list<PolygonTxtRecord> records(1);
  records.front().fileName = "held.tmsh_vx";  // a record the caller already holds
  std::string problem;
  const bool read = PolygonTxtRecord::ReadList(fuzztest::InputFilePath(), records, &problem);
  if (!read || records.front().fileName != "held.tmsh_vx") std::abort();
  if (!problem.empty() && records.size() != 1) std::abort();  // a refused list adds nothing
  if (records.size() - 1 > PolygonTxtRecord::kMaxRecords) std::abort();
  for (const PolygonTxtRecord& record : records) {
    if (record.fileName.empty()) std::abort();
    if (record.fileName.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
