// Fuzz target of a whole model's archive: the model with every kind of the element model
// (tests/fixtures/wholemodel.h), stored in the current form with standard and compact coding, in
// the old target and in the extended form (the one the system writes), and damaged stores of it
// (hooks paired across classes, a hatching number taken twice, swapped section slots), are the
// built-in seeds; the driver feeds cuts, byte flips and spliced pieces of them. Every input is read
// with plain and with extended phases; each read either succeeds or raises a kernel exception; a
// model that reads is written again (or refused with a kernel exception) and its content deleted,
// so that the sanitizers' leak check sees what a load left behind.

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "fixtures/wholemodel.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;

namespace {

// The section elements of the model's first volume over a triangle set.
std::vector<GtmSmartPtr<GtmTriangleSetSection>>* FirstSectionElements(GtmModel& model) {
  std::vector<GtmSmartPtr<GtmComponent>> components;
  model.GetAllComponent(components);
  for (const auto& component : components)
    for (auto* rep : kerneltest::MembersOf<GtmCompRep>(component->GetComponentScope()->GetCompRepList()))
      for (auto* child : kerneltest::MembersOf<GtmCompRepChildElement>(rep->GetCompRepScope()->GetChildElementList()))
        if (auto* volume = GtxDynamicCast<GtmPolygonVolume>(child); volume && volume->GetTriangleSet())
          return &volume->GetTriangleSet()->GetSectionElementsForQomInternalUse();
  return nullptr;
}

// The extended form (the one the system writes: each section element carries its own section):
// the input read with extended phases, written again in that form when it reads, its content
// deleted.
void ReadExtended(const Bytes& stream) {
  kerneltest::WholeModelFixture f;
  GtmSmartPtr<GtmModel> model;
  try {
    model = kerneltest::LoadWholeModelWithPhases(f, stream, kerneltest::kExtendedPhases);
  } catch (const GtuException&) {
    return;
  }
  if (model.IsNull()) return;
  try {
    kerneltest::StoreWholeModelWithPhases(f, model, kerneltest::kExtendedPhases, false);
  } catch (const GtuException&) {
  }
  kerneltest::DeleteWholeModelContent(model);
}

}  // namespace

// The seeds: the whole model in the current form, standard and compact, and in the old target
// (which carries no colours); then damaged stores of the current form: scope links paired with
// hooks of other classes, a second hatching pattern under the first one's number, and a volume's
// section elements in swapped slots.
extern "C" void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds) {
  const auto add = [seeds](const Bytes& bytes) { seeds->emplace_back(bytes.begin(), bytes.end()); };
  for (const bool old : {false, true}) {
    for (const bool compact : {false, true}) {
      if (old && compact) continue;  // the old target has no compact coding
      kerneltest::WholeModelFixture f;
      kerneltest::BuildWholeModel(f, old);
      add(kerneltest::StoreWholeModel(f, f.model, old ? 1 : 2, compact));
      kerneltest::DeleteWholeModelContent(f.model);
    }
  }
  kerneltest::WholeModelFixture f;
  kerneltest::BuildWholeModel(f);
  for (const kerneltest::TwistedPairs& row : kerneltest::TwistedPairsOf(*f.model))
    add(kerneltest::StoreWholeModel(f, f.model, 2, false, row.twisted));
  const auto& patterns = f.model->GetHatchingPatternContainer().GetPatterns();
  if (patterns.size() >= 2) {
    GtmHatchingPattern& second = *std::next(patterns.begin())->second;
    const int32_t number = second.GetNumber();
    second.SetNumber(patterns.begin()->first);
    add(kerneltest::StoreWholeModel(f, f.model, 2, false));
    second.SetNumber(number);
  }
  if (auto* elements = FirstSectionElements(*f.model); elements && elements->size() >= 2) {
    std::swap((*elements)[0], (*elements)[1]);
    add(kerneltest::StoreWholeModel(f, f.model, 2, false));
    std::swap((*elements)[0], (*elements)[1]);
  }
  kerneltest::DeleteWholeModelContent(f.model);
  // The extended form, standard and compact, and with a volume's section elements in swapped slots.
  for (const bool compact : {false, true}) {
    kerneltest::WholeModelFixture e;
    kerneltest::BuildWholeModel(e);
    add(kerneltest::StoreWholeModelWithPhases(e, e.model, kerneltest::kExtendedPhases, compact));
    if (auto* elements = FirstSectionElements(*e.model); !compact && elements && elements->size() >= 2) {
      std::swap((*elements)[0], (*elements)[1]);
      add(kerneltest::StoreWholeModelWithPhases(e, e.model, kerneltest::kExtendedPhases, false));
      std::swap((*elements)[0], (*elements)[1]);
    }
    kerneltest::DeleteWholeModelContent(e.model);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes stream(data, data + size);
  ReadExtended(stream);  // every input is read with extended phases too
  kerneltest::WholeModelFixture f;
  GtmSmartPtr<GtmModel> model;
  try {
    model = kerneltest::LoadWholeModel(f, stream);
  } catch (const GtuException&) {
    return 0;  // refused: the archive's own error
  }
  if (model.IsNull()) return 0;
  try {
    kerneltest::StoreWholeModel(f, model, 2, false);  // what was read can be written (or is refused cleanly)
  } catch (const GtuException&) {
  }
  kerneltest::DeleteWholeModelContent(model);
  return 0;
}
