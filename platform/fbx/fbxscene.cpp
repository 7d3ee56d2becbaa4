/*
 * Sets up a scene with its root node and clears references to objects that are being destroyed.
 * The members are not owned here, so ForgetMember has to reach every pointer that members or the
 * scene itself hold to the object.
 */
#include "platform/fbx/fbxscene.h"

#include <algorithm>

#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxdocumentinfo.h"
#include "platform/fbx/fbxnode.h"
#include "platform/fbx/writer/fbxpackspool.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk {

bool FbxScene::SpoolPackedMeshes(const std::string& folder, std::string& reason) {
  try {
    // packSpool_ is assigned only once the spool has been built, so a failure leaves the former
    // one, or null, in place.
    packSpool_ = std::make_shared<detail::PackSpool>(folder);
    return true;
  } catch (const detail::WriteError& error) {
    reason = error.what();
    return false;
  }
}

FbxScene::FbxScene(FbxManager& manager, const char* name) : FbxObject(manager, nullptr, name) {}

FbxScene* FbxScene::Create(FbxManager* manager, const char* name) {
  if (manager == nullptr) return nullptr;
  FbxScene* scene = manager->Own(std::unique_ptr<FbxScene>(new FbxScene(*manager, name)));
  // The root goes through the ordinary FbxNode::Create, which makes it the first entry of
  // members_.
  scene->root_ = FbxNode::Create(scene, "RootNode");
  return scene;
}

void FbxScene::ForgetMember(const FbxObject& gone) {
  // Taken out first, so that the loop does not call Forget on the dying object itself.
  ErasePointer(members_, gone);
  for (FbxObject* member : members_) member->Forget(gone);
  Forget(gone);
}

void FbxScene::Forget(const FbxObject& gone) {
  if (&gone == root_) root_ = nullptr;
  if (&gone == info_) info_ = nullptr;
}

}  // namespace fbxsdk
