/*
 * Creates and looks up layers, and makes normal elements that a container owns.
 */
#include "platform/fbx/fbxlayercontainer.h"

#include "platform/fbx/fbxlayerelement.h"

namespace fbxsdk {

// Defined here, where FbxLayerElement is complete; the header only declares it, and deleting the
// elements needs the full type.
FbxLayerContainer::~FbxLayerContainer() = default;

FbxLayer* FbxLayerContainer::GetLayer(int index) {
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return nullptr;
  return layers_[static_cast<size_t>(index)].get();
}

int FbxLayerContainer::CreateLayer() {
  layers_.push_back(std::make_unique<FbxLayer>());
  return static_cast<int>(layers_.size()) - 1;
}

// The element belongs to no layer until SetNormals installs it.
FbxLayerElementNormal* FbxLayerElementNormal::Create(FbxLayerContainer* owner, const char* name) {
  if (owner == nullptr) return nullptr;
  return owner->Own(std::unique_ptr<FbxLayerElementNormal>(new FbxLayerElementNormal(name)));
}

}  // namespace fbxsdk
