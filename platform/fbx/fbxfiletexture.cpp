/*
 * Creates file textures and stores their image path. The manager owns the texture while the scene
 * lists it as a member, so destroying either the scene or the manager frees it.
 */
#include "platform/fbx/fbxfiletexture.h"

#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxscene.h"

namespace fbxsdk {

FbxFileTexture* FbxFileTexture::Create(FbxScene* scene, const char* name) {
  if (scene == nullptr) return nullptr;
  FbxManager& manager = *scene->GetFbxManager();
  FbxFileTexture* texture = manager.Own(std::unique_ptr<FbxFileTexture>(new FbxFileTexture(manager, *scene, name)));
  scene->AddMember(*texture);
  return texture;
}

bool FbxFileTexture::SetFileName(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return false;
  fileName_ = fileName;
  return true;
}

}  // namespace fbxsdk
