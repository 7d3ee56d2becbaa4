// FbxScene: the root node, the scene information, the global settings and the list
// of objects created in the scene (in creation order).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fbx/fbxglobalsettings.h"
#include "platform/fbx/fbxobject.h"

namespace fbxsdk {

class FbxNode;
class FbxDocumentInfo;

namespace detail {
class PackSpool;
}

class FbxScene : public FbxObject {
public:
  static FbxScene* Create(FbxManager* manager, const char* name);

  // The root node; nodes added under it (FbxNode::AddChild) are the scene's content.
  FbxNode* GetRootNode() const { return root_; }
  // The scene information written into the file header.
  void SetSceneInfo(FbxDocumentInfo* info) { info_ = info; }
  FbxGlobalSettings& GetGlobalSettings() { return globalSettings_; }

  // Objects created in the scene (used by FbxManager and the writers).
  const std::vector<FbxObject*>& Members() const { return members_; }
  void AddMember(FbxObject& object) { members_.push_back(&object); }
  // Removes every reference to `gone` from the scene and its objects.
  void ForgetMember(const FbxObject& gone);
  // Meshes of the scene packed from now on (FbxMesh::Pack) keep their stored arrays in a nameless
  // file in `folder` (our own call: for scenes whose compressed arrays outgrow memory). False,
  // with the reason in `reason`, when the file cannot be made; packed meshes then stay in memory.
  bool SpoolPackedMeshes(const std::string& folder, std::string& reason);

private:
  friend class detail::FbxSceneRecords;
  FbxScene(FbxManager& manager, const char* name);
  void Forget(const FbxObject& gone) override;

  std::vector<FbxObject*> members_;
  FbxNode* root_ = nullptr;
  FbxDocumentInfo* info_ = nullptr;
  FbxGlobalSettings globalSettings_;
  std::shared_ptr<detail::PackSpool> packSpool_;  // null: packed meshes stay in memory
};

}  // namespace fbxsdk
