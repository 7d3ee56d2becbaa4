// FbxScene: the root node, the scene information, the global settings and the list
// of objects created in the scene (in creation order).
#pragma once

#include <vector>

#include "platform/fbx/fbxglobalsettings.h"
#include "platform/fbx/fbxobject.h"

namespace fbxsdk {

class FbxNode;
class FbxDocumentInfo;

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

private:
  friend class detail::FbxSceneRecords;
  FbxScene(FbxManager& manager, const char* name);
  void Forget(const FbxObject& gone) override;

  std::vector<FbxObject*> members_;
  FbxNode* root_ = nullptr;
  FbxDocumentInfo* info_ = nullptr;
  FbxGlobalSettings globalSettings_;
};

}  // namespace fbxsdk
