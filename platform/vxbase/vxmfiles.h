#pragma once
// The set of primitive models read from one or more primitive XML files, in file order.
// Owns its models. Built in code: files.AddPrimitiveModel(kind, defaultTargetCAD).

#include "platform/vxbase/vxmprimitivemodel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxbase {

class VxmFiles {
public:
  VxmFiles();
  ~VxmFiles();
  VxmFiles(const VxmFiles&) = delete;
  VxmFiles& operator=(const VxmFiles&) = delete;

  const std::vector<VxmPrimitiveModel*>& GetPrimitiveModelArray() const { return m_modelView; }
  bool IsEmpty() const { return m_models.empty(); }

  VxmPrimitiveModel& AddPrimitiveModel(int32_t modelKind, int32_t defaultTargetCAD);
  // Moves every model of the other set to the end of this one.
  void TakeModels(VxmFiles& other);

private:
  std::vector<std::unique_ptr<VxmPrimitiveModel>> m_models;
  std::vector<VxmPrimitiveModel*> m_modelView;
};

}  // namespace vxbase
