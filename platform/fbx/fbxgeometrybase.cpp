/*
 * Fills the control point array and puts new layer elements into layers. A create call finds a
 * layer whose slot of that kind is empty, hands the element to the container's Own and stores the
 * raw pointer in the slot, so the layer refers to the element without owning it.
 */
#include "platform/fbx/fbxgeometrybase.h"

namespace fbxsdk {

void FbxGeometryBase::InitControlPoints(int count) {
  // Discards the earlier points and may move the array, so pointers from GetControlPoints must be
  // fetched again.
  controlPoints_.assign(count > 0 ? static_cast<size_t>(count) : 0, FbxVector4(0.0, 0.0, 0.0, 1.0));
}

FbxVector4* FbxGeometryBase::GetControlPoints() { return controlPoints_.empty() ? nullptr : controlPoints_.data(); }

// With UVs in layer 0 only, a second UV set goes to a new layer 1, while the first vertex colours
// still go to layer 0.
template <typename E>
FbxLayer& FbxGeometryBase::FreeLayer(E* FbxLayer::*member) {
  for (auto& layer : layers_) {
    if ((*layer).*member == nullptr) return *layer;
  }
  return *GetLayer(CreateLayer());
}

FbxLayerElementMaterial* FbxGeometryBase::CreateElementMaterial() {
  FbxLayer& layer = FreeLayer(&FbxLayer::materials_);
  layer.materials_ = Own(std::unique_ptr<FbxLayerElementMaterial>(new FbxLayerElementMaterial("")));
  return layer.materials_;
}

FbxLayerElementUV* FbxGeometryBase::CreateElementUV(const char* uvSetName, FbxLayerElement::EType type) {
  if (type != FbxLayerElement::eTextureDiffuse) return nullptr;
  FbxLayer& layer = FreeLayer(&FbxLayer::uvs_);
  layer.uvs_ = Own(std::unique_ptr<FbxLayerElementUV>(new FbxLayerElementUV(uvSetName)));
  return layer.uvs_;
}

FbxLayerElementVertexColor* FbxGeometryBase::CreateElementVertexColor() {
  FbxLayer& layer = FreeLayer(&FbxLayer::colors_);
  layer.colors_ = Own(std::unique_ptr<FbxLayerElementVertexColor>(new FbxLayerElementVertexColor("")));
  return layer.colors_;
}

}  // namespace fbxsdk
