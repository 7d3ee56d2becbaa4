// Fuzz target of the model-archive reader: header, class and library tables, object records,
// relation chunks and the three kinds of relation hooks. Any input either reads or raises a
// kernel exception. What was read is written again, and that stream must read back and write
// the same bytes once more. Every node made is deleted again (no leak, even through cycles).

#include "qomall/qom/src/gtl_model/gtmarchive.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/archivemapperdouble.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"
#include "tests/fixtures/hookednode.h"
#include "tests/fixtures/modelsessiondouble.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::MemoryFile;

namespace {

using kerneltest::HookedNode;

// Registers the node class once, before the family takes its classes.
struct Registration {
  Registration() { kerneltest::RegisterHookedNode(); }
};
struct Family : Registration, kerneltest::FamilyDouble {};

GtmSmartPtr<GtmObject> Read(const Bytes& bytes, Family& family) { return fuzztest::ReadTopObject(bytes, family); }
Bytes Write(const GtmSmartPtr<GtmObject>& top) { return fuzztest::WriteTopObject(top); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, data + size);
  Family family;
  Bytes written;
  {
    GtmSmartPtr<GtmObject> top;
    try {
      top = Read(stream, family);
    } catch (const GtuException&) {
      HookedNode::DropAll();
      if (!HookedNode::Live().empty()) std::abort();  // a failed read leaves nothing behind
      return 0;
    }
    if (!top.IsNull()) written = Write(top);  // a graph that was read can always be written
  }
  HookedNode::DropAll();
  if (!written.empty()) {
    Family again;
    GtmSmartPtr<GtmObject> top = Read(written, again);  // our own stream must read back
    if (top.IsNull() || Write(top) != written) std::abort();
    top.Reset();
    HookedNode::DropAll();
  }
  if (!HookedNode::Live().empty()) std::abort();
  return 0;
}
