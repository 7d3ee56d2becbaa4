/*
 * Links nodes into a tree and attaches an attribute and materials to them, all through plain
 * pointers, since the manager owns the objects. The adding calls refuse objects of another scene:
 * FbxScene::ForgetMember reaches only the members of its own scene, so a link across scenes would
 * outlive its target.
 */
#include "platform/fbx/fbxnode.h"

#include <algorithm>

#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxnodeattribute.h"
#include "platform/fbx/fbxscene.h"
#include "platform/fbx/fbxstatus.h"
#include "platform/fbx/fbxsurfacematerial.h"

namespace fbxsdk {

FbxNode* FbxNode::Create(FbxScene* scene, const char* name) {
  if (scene == nullptr) return nullptr;
  FbxManager& manager = *scene->GetFbxManager();
  FbxNode* node = manager.Own(std::unique_ptr<FbxNode>(new FbxNode(manager, *scene, name)));
  scene->AddMember(*node);
  return node;
}

bool FbxNode::AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status) {
  auto fail = [status](const char* why) {
    if (status) status->SetCode(FbxStatus::eInvalidParameter, why);
    return false;
  };
  if (attribute == nullptr) return fail("no node attribute given");
  if (attribute->GetScene() != GetScene()) return fail("the node attribute belongs to another scene");
  if (attribute_ == attribute) return true;
  if (attribute_ != nullptr) return fail("the node has a node attribute already");
  attribute_ = attribute;
  // The link is held on both sides, so that GetNode of the attribute finds this node; each side
  // drops it in its own Forget.
  attribute->nodes_.push_back(this);
  if (status) status->Clear();
  return true;
}

bool FbxNode::IsAncestorOrSelf(const FbxNode* node) const {
  for (const FbxNode* at = this; at != nullptr; at = at->parent_) {
    if (at == node) return true;
  }
  return false;
}

bool FbxNode::AddChild(FbxNode* child) {
  if (child == nullptr || child->GetScene() != GetScene()) return false;
  // An ancestor taken as a child would close a loop, and the walk up parent_ in IsAncestorOrSelf
  // would then never reach null.
  if (child == GetScene()->GetRootNode() || IsAncestorOrSelf(child)) return false;
  // Adding a child again to the parent it already has moves it to the end: A, B, C becomes B, C,
  // A.
  if (child->parent_ != nullptr) {
    auto& siblings = child->parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  }
  child->parent_ = this;
  children_.push_back(child);
  return true;
}

int FbxNode::AddMaterial(FbxSurfaceMaterial* material) {
  if (material == nullptr || material->GetScene() != GetScene()) return -1;
  const auto found = std::find(materials_.begin(), materials_.end(), material);
  if (found != materials_.end()) return static_cast<int>(found - materials_.begin());
  materials_.push_back(material);
  return static_cast<int>(materials_.size()) - 1;
}

void FbxNode::Forget(const FbxObject& gone) {
  if (static_cast<const FbxObject*>(parent_) == &gone) parent_ = nullptr;
  ErasePointer(children_, gone);
  if (static_cast<const FbxObject*>(attribute_) == &gone) attribute_ = nullptr;
  // Erasing closes the gap, so the indices of the materials behind the erased one drop by one.
  ErasePointer(materials_, gone);
}

}  // namespace fbxsdk
