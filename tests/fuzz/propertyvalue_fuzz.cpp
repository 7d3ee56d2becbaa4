// Fuzz target of the property-value list reader (a plain stream). Any input either reads or
// raises a kernel exception; a list that reads and can be written reads back to the same bytes.

#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"

#include <cstdint>
#include <cstdlib>

using namespace gtl;
using archivetest::Bytes;
using archivetest::Loaded;
using archivetest::Stored;

namespace {

// Reads one list; returns the bytes our writer makes of it.
Bytes ReadAndWrite(const Bytes& stream) {
  return Loaded(stream, [](GtmArchive& ar) {
    GtmPropertyValueList list;
    ar >> list;
    return Stored([&](GtmArchive& out) { out << list; });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // refused: unreadable, or a value that cannot be written (major 5)
  fuzztest::CheckReadsOrRefuses(Bytes(data, data + size), ReadAndWrite);
  return 0;
}
