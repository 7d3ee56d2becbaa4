// Fuzz target of the primitive XML reader: any input either reads or throws the reader's own
// error with the set left empty; a read set is walked through every getter.

#include "platform/vxbase/vxuprimitivedump.h"
#include "platform/vxbase/vxuprojectfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxbase::VxmFiles files;
  try {
    vxbase::VxuProjectFile::ReadPrimitiveXmlText(std::string_view(reinterpret_cast<const char*>(data), size),
                                                 "fuzz.xml", files);
  } catch (const vxbase::VxuProjectFileError&) {
    if (!files.IsEmpty()) std::abort();  // a failed read must leave the set as it was
    return 0;
  }
  for (const vxbase::VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
    for (const vxbase::VxmPrimitiveElement* e : model->GetPrimitiveElementArray())
      vxbase::VxuPrimitiveDump::DescribeElement(*e);
    for (const vxbase::VxmPrimitiveElement* e : model->GetPrimitiveElementSteelArray())
      vxbase::VxuPrimitiveDump::DescribeElement(*e);
    // The groups handed out hold every element of the model exactly once; a group with child
    // groups is handed out only for elements of its own.
    vxbase::VxmPrimitiveModel::LeafPrimitiveGroupEnumerator leaves(model, false);
    vxbase::VxmPrimitiveGroup* group = nullptr;
    size_t handedOut = 0;
    while (leaves.GetNext(group)) {
      if (group == nullptr) std::abort();
      if (!group->GetChildPrimitiveGroupArray().empty() && group->GetNumChildPrimitiveElement() == 0) std::abort();
      handedOut += static_cast<size_t>(group->GetNumChildPrimitiveElement());
    }
    if (handedOut != model->GetPrimitiveElementArray().size() + model->GetPrimitiveElementSteelArray().size()) {
      std::abort();
    }
  }
  return 0;
}
