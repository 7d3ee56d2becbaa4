// Fuzz target of a whole model's archive: the model with every kind of the element model
// (tests/fixtures/wholemodel.h), stored in the current form with standard and compact coding and
// in the old target, is the built-in seed; the driver feeds cuts, byte flips and spliced pieces of
// it. Any input either reads or raises a kernel exception; a model that reads is written again
// (or refused with a kernel exception) and its content deleted, so that the sanitizers' leak check
// sees what a load left behind.

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"

#include "fixtures/wholemodel.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;

// The seeds: the whole model in the current form, standard and compact, and in the old target
// (which carries no colours).
extern "C" void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds)
{
    for (const bool old : {false, true}) {
        for (const bool compact : {false, true}) {
            if (old && compact) continue; // the old target has no compact coding
            kerneltest::WholeModelFixture f;
            kerneltest::BuildWholeModel(f, old);
            const Bytes bytes = kerneltest::StoreWholeModel(f, f.model, old ? 1 : 2, compact);
            seeds->emplace_back(bytes.begin(), bytes.end());
            kerneltest::DeleteWholeModelContent(f.model);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes stream(data, data + size);
    kerneltest::WholeModelFixture f;
    GtmSmartPtr<GtmModel> model;
    try {
        model = kerneltest::LoadWholeModel(f, stream);
    } catch (const GtuException&) {
        return 0; // refused: the archive's own error
    }
    if (model.IsNull()) return 0;
    try {
        kerneltest::StoreWholeModel(f, model, 2, false); // what was read can be written (or is refused cleanly)
    } catch (const GtuException&) {
    }
    kerneltest::DeleteWholeModelContent(model);
    return 0;
}
