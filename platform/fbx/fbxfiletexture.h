// FbxFileTexture: a texture read from an image file; written with its absolute and its
// relative file name, and with the image's bytes when media are embedded.
#pragma once

#include <string>

#include "platform/fbx/fbxtexture.h"

namespace fbxsdk {

class FbxFileTexture : public FbxTexture {
public:
  enum EMaterialUse : int { eModelMaterial, eDefaultMaterial };

  static FbxFileTexture* Create(FbxScene* scene, const char* name);
  // The image file (UTF-8 path); false for an empty name.
  bool SetFileName(const char* fileName);
  void SetMaterialUse(EMaterialUse use) { materialUse_ = use; }

private:
  friend class detail::FbxSceneRecords;
  FbxFileTexture(FbxManager& manager, FbxScene& scene, const char* name) : FbxTexture(manager, scene, name) {}

  std::string fileName_;
  EMaterialUse materialUse_ = eModelMaterial;
};

}  // namespace fbxsdk
