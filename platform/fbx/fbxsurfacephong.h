// FbxSurfacePhong: a Phong material. Each property is written under its file name
// (Emissive as "EmissiveColor", Shininess as "Shininess" and "ShininessExponent").
// Defaults: emissive black, ambient (0.2, 0.2, 0.2), diffuse (0.8, 0.8, 0.8),
// transparent colour black, transparency 0, shininess 20, specular factor 1.
#pragma once

#include "platform/fbx/fbxsurfacematerial.h"
#include "platform/fbx/fbxtypes.h"

namespace fbxsdk {

class FbxSurfacePhong : public FbxSurfaceMaterial {
public:
  static FbxSurfacePhong* Create(FbxScene* scene, const char* name);

  FbxPropertyT<FbxDouble3> Emissive;
  FbxPropertyT<FbxDouble3> Ambient;
  FbxPropertyT<FbxDouble3> Diffuse;
  FbxPropertyT<FbxDouble3> TransparentColor;
  FbxPropertyT<FbxDouble> TransparencyFactor;
  FbxPropertyT<FbxDouble> Shininess;
  FbxPropertyT<FbxDouble> SpecularFactor;

private:
  friend class detail::FbxSceneRecords;
  FbxSurfacePhong(FbxManager& manager, FbxScene& scene, const char* name);
  std::vector<FbxProperty*> SourceProperties() override;
};

}  // namespace fbxsdk
