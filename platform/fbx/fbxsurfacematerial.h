// FbxSurfaceMaterial: base of the materials; carries the shading model name.
#pragma once

#include <vector>

#include "platform/fbx/fbxobject.h"
#include "platform/fbx/fbxproperty.h"
#include "platform/fbx/fbxstring.h"

namespace fbxsdk {

class FbxSurfaceMaterial : public FbxObject {
public:
  FbxPropertyT<FbxString> ShadingModel;

protected:
  FbxSurfaceMaterial(FbxManager& manager, FbxScene& scene, const char* name, const char* shadingModel)
      : FbxObject(manager, &scene, name), ShadingModel(*this, "ShadingModel", FbxString(shadingModel)) {}
  // The properties to which sources (textures) may be connected.
  virtual std::vector<FbxProperty*> SourceProperties() = 0;
  void Forget(const FbxObject& gone) override;

private:
  friend class detail::FbxSceneRecords;
};

}  // namespace fbxsdk
