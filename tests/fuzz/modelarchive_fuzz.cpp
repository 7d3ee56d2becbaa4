// Fuzz target of the model-archive reader: header, class and library tables, object records,
// relation chunks and the three kinds of relation hooks. Any input either reads or raises a
// kernel exception. What was read is written again, and that stream must read back and write
// the same bytes once more. Every node made is deleted again (no leak, even through cycles).

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/archivemapperdouble.h"
#include "tests/fixtures/modelarchivenodes.h"
#include "tests/fixtures/modelsessiondouble.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::MemoryFile;

namespace fuzztest {

// A node with a value, counted pointers and one hook of each kind; every live node is listed.
class FuzzNode : public GtmObject {
    GTM_DECLARE_SERIAL(FuzzNode)

public:
    FuzzNode() { Live().insert(this); }
    ~FuzzNode() override { Live().erase(this); }
    void SerializeContents(GtmArchive& ar) override { kerneltest::SerializeValue(ar, value); }
    void SerializeRelations(GtmArchive& ar) override
    {
        partner.SerializeDelayed(ar);
        head.SerializeDelayed(ar);
        member.SerializeDelayed(ar);
    }
    void SerializeGenericRelations(GtmArchive& ar) override { kerneltest::WriteReachedNodes(ar, refs); }
    void SerializeSmartPtrs(GtmArchive& ar) override { kerneltest::SerializeNodeRefs(ar, refs); }

    static std::set<FuzzNode*>& Live()
    {
        static std::set<FuzzNode*> s_live;
        return s_live;
    }

    uint32_t value = 0;
    GtmRUH1To1 partner{this};
    GtmRUH1ToN head{this};
    GtmRUHNTo1 member{this};
    std::vector<GtmSmartPtr<FuzzNode>> refs;
};

GTM_IMPLEMENT_SERIAL(FuzzNode, GtmObject)

} // namespace fuzztest

namespace {

using fuzztest::FuzzNode;

// Registers FuzzNode once, before the family takes its classes.
struct Registration {
    Registration()
    {
        static const bool s_registered = [] {
            FuzzNode::RegisterRuntimeClass(GtmRuntimeClassList::GetInstance());
            return true;
        }();
        (void)s_registered;
    }
};
struct Family : Registration, kerneltest::FamilyDouble {};

GtmSmartPtr<GtmObject> Read(const Bytes& bytes, Family& family)
{
    kerneltest::SequentialMapper mapper;
    MemoryFile file(bytes);
    GtmArchive ar(&file, 10, &mapper, family.get(), 2, {}, 4096, false);
    GtmSmartPtr<GtmObject> top;
    ar.ReadXmObject(top, GtmObject::GetRuntimeClassStatic(), nullptr);
    return top;
}

Bytes Write(const GtmSmartPtr<GtmObject>& top)
{
    const kerneltest::WinntSystemScope system;
    kerneltest::SequentialMapper mapper;
    MemoryFile file;
    GtmArchive ar(&file, 9, &mapper, top->GetObjectFamily(), 2, {{"GTL", 2}}, 4096, false);
    ar.WriteXmObject(top);
    ar.Close();
    return file.Content();
}

// Breaks every cycle of counted pointers, so that every node goes.
void DropAll()
{
    std::vector<GtmSmartPtr<FuzzNode>> held;
    for (FuzzNode* node : FuzzNode::Live()) held.emplace_back(node);
    for (auto& node : held) node->refs.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, data + size);
  Family family;
  Bytes written;
  {
    GtmSmartPtr<GtmObject> top;
    try {
      top = Read(stream, family);
    } catch (const GtuException&) {
      DropAll();
      if (!FuzzNode::Live().empty()) std::abort(); // a failed read leaves nothing behind
      return 0;
    }
    if (!top.IsNull()) written = Write(top); // a graph that was read can always be written
  }
  DropAll();
  if (!written.empty()) {
    Family again;
    GtmSmartPtr<GtmObject> top = Read(written, again); // our own stream must read back
    if (top.IsNull() || Write(top) != written) std::abort();
    top.Reset();
    DropAll();
  }
  if (!FuzzNode::Live().empty()) std::abort();
  return 0;
}
