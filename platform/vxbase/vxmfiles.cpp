/*
 * Keeps an owning list and a raw-pointer view in the same order, so both must change together.
 */
#include "platform/vxbase/vxmfiles.h"

namespace vxbase {

VxmFiles::VxmFiles() = default;
VxmFiles::~VxmFiles() = default;

VxmPrimitiveModel& VxmFiles::AddPrimitiveModel(int32_t modelKind, int32_t defaultTargetCAD) {
  m_models.push_back(std::make_unique<VxmPrimitiveModel>(modelKind, defaultTargetCAD));
  m_modelView.push_back(m_models.back().get());
  return *m_models.back();
}

void VxmFiles::TakeModels(VxmFiles& other) {
  for (auto& model : other.m_models) {
    // The raw pointer is read before the move below empties the unique_ptr; the model itself keeps
    // its address.
    m_modelView.push_back(model.get());
    m_models.push_back(std::move(model));
  }
  other.m_models.clear();
  other.m_modelView.clear();
}

}  // namespace vxbase
