// Fuzz target of the octree node's archive form: any input either reads (a node, with its leaf
// or sample, into a fresh cloud kept in the archive) or raises a kernel exception. What was read
// must be valid enough to write, and written it must read again to the same bytes.

#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"

#include <cstdint>
#include <cstdlib>

using namespace gtl;
using archivetest::Bytes;
using archivetest::Loaded;
using archivetest::Stored;

namespace {

Bytes ReadAndWrite(const Bytes& stream) {
  GtmPointCloud cloud;
  GtmEpMosptNode& node = *cloud.GetNode(GtmEpMosptNode::CreateEmptyNode(&cloud, 0, 0));
  Loaded(stream, [&](GtmArchive& ar) {
    ar >> node;
    return 0;
  });
  return Stored([&](GtmArchive& out) { out << node; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzztest::CheckReadsOrRefuses(Bytes(data, data + size), ReadAndWrite);
  return 0;
}
