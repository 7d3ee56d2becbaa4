// FbxNodeAttribute: what a node is (here always a mesh); knows the nodes it is attached to.
#pragma once

#include <vector>

#include "platform/fbx/fbxobject.h"

namespace fbxsdk {

class FbxNode;

class FbxNodeAttribute : public FbxObject {
public:
  // The index-th node this attribute is attached to, or null.
  FbxNode* GetNode(int index = 0) const;

protected:
  FbxNodeAttribute(FbxManager& manager, FbxScene& scene, const char* name) : FbxObject(manager, &scene, name) {}
  void Forget(const FbxObject& gone) override;

private:
  friend class FbxNode;
  friend class detail::FbxSceneRecords;
  std::vector<FbxNode*> nodes_;
};

}  // namespace fbxsdk
