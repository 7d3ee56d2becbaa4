// Fuzz target of the point cloud's readers of outside input; the first byte chooses one:
//   0: the archive form of storage mode 0 (the rest of the input), read into a fresh cloud; what
//      was read is written again, and that reads again to the same bytes;
//   1: the layer-number file (the rest of the input as the file) of a cloud of one point in
//      storage mode 1;
//   2: a link file.
// Any input either reads or is refused (false or a kernel exception); a crash is a fault.

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"
#include "tests/fuzz/fuzzinputfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace gtl;
using archivetest::Bytes;
using archivetest::Loaded;
using archivetest::Stored;

namespace {

Bytes ReadAndWrite(const Bytes& stream) {
  GtmPointCloud cloud;
  Loaded(stream, [&](GtmArchive& ar) {
    ar >> cloud;
    return 0;
  });
  return Stored([&](GtmArchive& out) { out << cloud; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  ++data;
  --size;
  if (kind == 0) {
    fuzztest::CheckReadsOrRefuses(Bytes(data, data + size), ReadAndWrite);
  } else if (kind == 1) {
    static GtmPointCloud* pCloud = [] {
      auto* p = new GtmPointCloud();
      p->SetStorageMode(1);
      const double point[3] = {1, 2, 3};
      p->AddPoint(point);
      return p;
    }();
    if (fuzztest::WriteInputFile(data, size)) pCloud->ReadLayerNumberFile(fuzztest::InputFilePath());
  } else if (kind == 2) {
    std::string target;
    if (fuzztest::WriteInputFile(data, size) && GtmPointCloud::ReadLinkFile(fuzztest::InputFilePath(), target) &&
        target.empty())
      std::abort();
  }
  return 0;
}
