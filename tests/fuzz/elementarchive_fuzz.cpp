// Fuzz target of the element model's archive readers: elements with their property containers,
// ids and generic relations, and attributes with their Tav2 data, in a model archive. Any input either reads or raises
// a kernel exception. What was read is written again, and that stream must read back to the same elements (its bytes
// may differ in the relation keys without text). Every element made is deleted again: relations that hold their ends
// (which a stream may lay out as a cycle) are let go first.

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmhatchingpattern.h"

#include "tests/fixtures/archive_memory.h"
#include "tests/fixtures/archivemapperdouble.h"
#include "tests/fixtures/fuzzarchiveroundtrip.h"
#include "tests/fixtures/elementmodelarchive.h"
#include "tests/fixtures/modelsessiondouble.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::MemoryFile;

namespace {

GtmSmartPtr<GtmObject> Read(const Bytes& bytes, kerneltest::ElementFamily& family) {
  return fuzztest::ReadTopObject(bytes, family);
}
Bytes Write(const GtmSmartPtr<GtmObject>& top) { return fuzztest::WriteTopObject(top); }

// A model archive leaves out empty entries and hatching references that name no pattern of a
// session, so a stream read back cannot hold them.
bool IsStoredInModelArchives(const GtmPropertyValue& value) {
  const uint32_t major = value.GetPropertyMajorType();
  if (major == GTM_PROPTYPE_EMPTY) return false;
  if (major == GTM_PROPTYPE_HATCHING_PATTERN) {
    const GtuRefCountPtr<GtmHatchingPattern> pattern = value.GetHatchingPattern();
    return !pattern.IsNull() && pattern->GetModelSession() != nullptr;
  }
  return true;
}

// The relations in which the element is master and whose slave is alive, over every code. A
// relation whose slave was deleted is stored as a null record, which reading skips, and a hook is
// made only by a relation read: such relations and empty hooks do not come back.
uint64_t LiveMasterRelations(const GtmElement& element) {
  if (!element.FindGenericRUHList()) return 0;
  uint64_t count = 0;
  const GtmGenericRUHListIterator end = element.GetGruhMasterListEnd(0);
  for (GtmGenericRUHListIterator it = element.GetGruhMasterListBegin(0); !(it == end); ++it) {
    const GtmSmartPtr<GtmElement> slave = it.GetCurrent()->GetSlaveElement();
    if (!slave.IsNull() && !slave->IsDeletedObject()) ++count;
  }
  return count;
}

// What a stream that was read holds: the top object's class id, and for an element its property
// types (sorted: a model archive stores the properties in key order, whatever order a stream read
// them in) and its relations.
std::vector<uint64_t> Summary(const GtmSmartPtr<GtmObject>& top) {
  std::vector<uint64_t> summary{top->GetClassID()};
  GtmElement* element = GtxDynamicCast<GtmElement>(top.Get());
  if (!element) return summary;
  std::vector<uint64_t> types;
  for (size_t i = 0; i < element->GetPropertyCount(); ++i) {
    const GtmPropertyValue& value = element->GetPropertyAt(i);
    if (!IsStoredInModelArchives(value)) continue;
    types.push_back(value.GetPropertyType());
  }
  std::sort(types.begin(), types.end());
  summary.insert(summary.end(), types.begin(), types.end());
  summary.push_back(LiveMasterRelations(*element));
  if (const GtmAttribute* attribute = GtxDynamicCast<GtmAttribute>(top.Get())) {
    summary.push_back(attribute->GetAttributeType());
    summary.push_back(attribute->GetTav2PropertyCount());
    summary.push_back(static_cast<uint64_t>(attribute->GetTav2DataLength()));
  }
  return summary;
}

// The objects of the family that are still alive, from its observer's record of events.
std::set<GtmObject*> Live(const kerneltest::ElementFamily& family) {
  std::set<GtmObject*> live;
  for (const auto& [code, object] : family.session.observer.events) {
    if (code == GTM_OBJECT_EVENT_CREATED) live.insert(object);
    if (code == GTM_OBJECT_EVENT_DELETED || code == GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR) live.erase(object);
  }
  return live;
}

// Lets go of every relation of the family's live elements; true when nothing is left alive.
bool ReleaseAll(const kerneltest::ElementFamily& family) {
  std::vector<GtmSmartPtr<GtmObject>> held;
  for (GtmObject* object : Live(family)) held.emplace_back(object);
  for (const GtmSmartPtr<GtmObject>& object : held) {
    if (GtmElement* element = GtxDynamicCast<GtmElement>(object.Get())) element->DeleteGenericRUHList();
  }
  held.clear();
  return Live(family).empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, data + size);
  kerneltest::ElementFamily family;
  Bytes written;
  std::vector<uint64_t> firstSummary;
  try {
    const GtmSmartPtr<GtmObject> top = Read(stream, family);
    if (!top.IsNull()) {
      written = Write(top);  // what was read can always be written
      firstSummary = Summary(top);
    }
  } catch (const GtuException&) {
    if (!ReleaseAll(family)) std::abort();  // a failed read leaves nothing behind
    return 0;
  }
  if (!ReleaseAll(family)) std::abort();
  if (!written.empty()) {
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
