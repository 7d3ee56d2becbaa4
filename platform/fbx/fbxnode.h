// FbxNode: one node of the scene tree, with its attribute (a mesh), its materials and
// its children. A node is written only when it hangs under the scene's root node.
#pragma once

#include <vector>

#include "platform/fbx/fbxobject.h"

namespace fbxsdk {

class FbxNodeAttribute;
class FbxStatus;
class FbxSurfaceMaterial;

class FbxNode : public FbxObject {
public:
  enum EShadingMode : int {
    eHardShading = 0,
    eWireFrame = 1,
    eFlatShading = 2,
    eLightShading = 3,
    eTextureShading = 4,
    eFullShading = 5
  };

  static FbxNode* Create(FbxScene* scene, const char* name);

  // Attaches `attribute` (a mesh of the same scene) to the node. A node holds one
  // attribute; false (with the reason in `status`) for a second one or a foreign one.
  bool AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status = nullptr);
  // Makes `child` (a node of the same scene) the last child of this node, taking it from
  // its former parent. False for the root node, this node or one of its ancestors.
  bool AddChild(FbxNode* child);
  // Appends `material` to the node's materials and returns its index (the index of an
  // earlier entry when it is there already); -1 for none.
  int AddMaterial(FbxSurfaceMaterial* material);
  // The display hint of the node: written as the model's Shading flag (off for wire frame).
  void SetShadingMode(EShadingMode mode) { shadingMode_ = mode; }
  EShadingMode GetShadingMode() const { return shadingMode_; }
  // The children in the order they were added; null for an index outside them.
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  FbxNode* GetChild(int index) const {
    return index >= 0 && index < GetChildCount() ? children_[static_cast<size_t>(index)] : nullptr;
  }

private:
  friend class detail::FbxSceneRecords;
  FbxNode(FbxManager& manager, FbxScene& scene, const char* name) : FbxObject(manager, &scene, name) {}
  void Forget(const FbxObject& gone) override;
  bool IsAncestorOrSelf(const FbxNode* node) const;

  FbxNode* parent_ = nullptr;
  std::vector<FbxNode*> children_;
  FbxNodeAttribute* attribute_ = nullptr;
  std::vector<FbxSurfaceMaterial*> materials_;
  EShadingMode shadingMode_ = eHardShading;
};

}  // namespace fbxsdk
