/*
 * Looks up the nodes an attribute hangs on; FbxNode::AddNodeAttribute fills the list and Forget
 * takes destroyed nodes out.
 */
#include "platform/fbx/fbxnodeattribute.h"

#include <algorithm>

#include "platform/fbx/fbxnode.h"

namespace fbxsdk {

FbxNode* FbxNodeAttribute::GetNode(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return nullptr;
  return nodes_[static_cast<size_t>(index)];
}

void FbxNodeAttribute::Forget(const FbxObject& gone) { ErasePointer(nodes_, gone); }

}  // namespace fbxsdk
