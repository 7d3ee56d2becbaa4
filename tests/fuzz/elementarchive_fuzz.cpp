// Fuzz target of the element model's archive readers: elements with their property containers,
// ids and generic relations, and attributes with their Tav2 data, in a model archive. Any input either reads or raises a kernel
// exception. What was read is written again, and that stream must read back to the same elements
// (its bytes may differ in the relation keys without text). Every element made is deleted again:
// relations that hold their ends (which a stream may lay out as a cycle) are let go first.

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/archivemapperdouble.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"
#include "tests/fixtures/elementmodelarchive.h"
#include "tests/fixtures/modelsessiondouble.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::MemoryFile;

namespace {

GtmSmartPtr<GtmObject> Read(const Bytes& bytes, kerneltest::ElementFamily& family) { return fuzztest::ReadTopObject(bytes, family); }
Bytes Write(const GtmSmartPtr<GtmObject>& top) { return fuzztest::WriteTopObject(top); }

// What a stream that was read holds: the top object's class id, and for an element its property
// types (sorted: a model archive stores the properties in key order, whatever order a stream read
// them in) and the size of its relations of every code.
std::vector<uint64_t> Summary(const GtmSmartPtr<GtmObject>& top)
{
    std::vector<uint64_t> summary{top->GetClassID()};
    GtmElement* element = GtxDynamicCast<GtmElement>(top.Get());
    if (!element) return summary;
    std::vector<uint64_t> types;
    for (size_t i = 0; i < element->GetPropertyCount(); ++i) types.push_back(element->GetPropertyAt(i).GetPropertyType());
    std::sort(types.begin(), types.end());
    summary.insert(summary.end(), types.begin(), types.end());
    const GtmGenericRUHList* list = element->FindGenericRUHList();
    summary.push_back(list ? list->GetCount() : 0);
    if (const GtmAttribute* attribute = GtxDynamicCast<GtmAttribute>(top.Get())) {
        summary.push_back(attribute->GetAttributeType());
        summary.push_back(attribute->GetTav2PropertyCount());
        summary.push_back(static_cast<uint64_t>(attribute->GetTav2DataLength()));
    }
    return summary;
}

// True when the model contents of a stream that our writer made (after its header and the
// hatching byte: u32 count, then per code a u32 index and a u32-length key) hold a key without
// text. Reading such a stream gives every such key a new code, and writing stores every code, so
// a stream read back and written again would grow the registry without end.
bool HasKeyWithoutText(const Bytes& written, kerneltest::ElementFamily& family)
{
    size_t at = kerneltest::ModelHeader(family).size() + 1;
    const auto u32At = [&](size_t pos) {
        uint32_t v = 0;
        if (pos + 4 <= written.size()) std::memcpy(&v, &written[pos], 4);
        return v;
    };
    const uint32_t count = u32At(at);
    at += 4;
    for (uint32_t i = 0; i < count && at + 8 <= written.size(); ++i) {
        const uint32_t length = u32At(at + 4);
        if (length == 0) return true;
        at += 8 + length;
    }
    return false;
}

// The objects of the family that are still alive, from its observer's record of events.
std::set<GtmObject*> Live(const kerneltest::ElementFamily& family)
{
    std::set<GtmObject*> live;
    for (const auto& [code, object] : family.session.observer.events) {
        if (code == GTM_OBJECT_EVENT_CREATED) live.insert(object);
        if (code == GTM_OBJECT_EVENT_DELETED || code == GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR) live.erase(object);
    }
    return live;
}

// Lets go of every relation of the family's live elements; true when nothing is left alive.
bool ReleaseAll(const kerneltest::ElementFamily& family)
{
    std::vector<GtmSmartPtr<GtmObject>> held;
    for (GtmObject* object : Live(family)) held.emplace_back(object);
    for (const GtmSmartPtr<GtmObject>& object : held) {
        if (GtmElement* element = GtxDynamicCast<GtmElement>(object.Get())) element->DeleteGenericRUHList();
    }
    held.clear();
    return Live(family).empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, data + size);
  kerneltest::ElementFamily family;
  Bytes written;
  std::vector<uint64_t> firstSummary;
  try {
    const GtmSmartPtr<GtmObject> top = Read(stream, family);
    if (!top.IsNull()) {
      written = Write(top); // what was read can always be written
      firstSummary = Summary(top);
    }
  } catch (const GtuException&) {
    if (!ReleaseAll(family)) std::abort(); // a failed read leaves nothing behind
    return 0;
  }
  if (!ReleaseAll(family)) std::abort();
  if (!written.empty() && !HasKeyWithoutText(written, family)) {
    kerneltest::ElementFamily again;
    {
      // Our own stream must read back to the same elements and write again. (Its bytes may differ:
      // each read of a relation key without text makes a new code, so the model contents grow.)
      const GtmSmartPtr<GtmObject> top = Read(written, again);
      if (top.IsNull() || Summary(top) != firstSummary) std::abort();
      Write(top);
    }
    if (!ReleaseAll(again)) std::abort();
  }
  return 0;
}
