/*
 * Creates Phong materials with their default values and names the properties that textures may
 * feed. Each property gets the material as its owner, which lets ConnectSrcObject compare scenes,
 * and keeps only the pointer to its file name, so that name must be a literal or live as long.
 */
#include "platform/fbx/fbxsurfacephong.h"

#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxscene.h"

namespace fbxsdk {

FbxSurfacePhong::FbxSurfacePhong(FbxManager& manager, FbxScene& scene, const char* name)
    : FbxSurfaceMaterial(manager, scene, name, "Phong"),
      Emissive(*this, "EmissiveColor", FbxDouble3(0.0, 0.0, 0.0)),
      Ambient(*this, "AmbientColor", FbxDouble3(0.2, 0.2, 0.2)),
      Diffuse(*this, "DiffuseColor", FbxDouble3(0.8, 0.8, 0.8)),
      TransparentColor(*this, "TransparentColor", FbxDouble3(0.0, 0.0, 0.0)),
      TransparencyFactor(*this, "TransparencyFactor", 0.0),
      Shininess(*this, "Shininess", 20.0),
      SpecularFactor(*this, "SpecularFactor", 1.0) {}

FbxSurfacePhong* FbxSurfacePhong::Create(FbxScene* scene, const char* name) {
  if (scene == nullptr) return nullptr;
  FbxManager& manager = *scene->GetFbxManager();
  FbxSurfacePhong* material = manager.Own(std::unique_ptr<FbxSurfacePhong>(new FbxSurfacePhong(manager, *scene, name)));
  scene->AddMember(*material);
  return material;
}

// A property that can take a texture must be listed here: Forget walks this list, and one left out
// would keep a dangling pointer once its texture is destroyed.
std::vector<FbxProperty*> FbxSurfacePhong::SourceProperties() {
  return {&Emissive, &Ambient, &Diffuse, &TransparentColor, &TransparencyFactor, &Shininess, &SpecularFactor};
}

}  // namespace fbxsdk
