// FbxGeometryBase: control points and the creation of the layer elements of a geometry.
#pragma once

#include "platform/fbx/fbxarraypool.h"
#include "platform/fbx/fbxlayercontainer.h"
#include "platform/fbx/fbxlayerelement.h"
#include "platform/fbx/fbxtypes.h"

namespace fbxsdk {

class FbxGeometryBase : public FbxLayerContainer {
public:
  // Sizes the control points to `count` (0 for a negative count), each (0, 0, 0, 1).
  void InitControlPoints(int count);
  // The control points, or null when there are none.
  FbxVector4* GetControlPoints();
  int GetControlPointsCount() const { return static_cast<int>(controlPoints_.size()); }

  // Material indices in the first layer without them (a layer is added when all have them).
  FbxLayerElementMaterial* CreateElementMaterial();
  // A UV set for diffuse textures, in the first layer without one; null for other types.
  FbxLayerElementUV* CreateElementUV(const char* uvSetName,
                                     FbxLayerElement::EType type = FbxLayerElement::eTextureDiffuse);
  // Vertex colours in the first layer without them.
  FbxLayerElementVertexColor* CreateElementVertexColor();

protected:
  using FbxLayerContainer::FbxLayerContainer;

private:
  friend class detail::FbxSceneRecords;
  // The first layer whose slot `member` is empty, adding a layer when all are taken.
  template <typename E>
  FbxLayer& FreeLayer(E* FbxLayer::*member);

  FbxPoolVector<FbxVector4> controlPoints_;
};

}  // namespace fbxsdk
