// FbxTexture: how a texture is placed and used (use, mapping, UV swap, transform).
#pragma once

#include "platform/fbx/fbxobject.h"
#include "platform/fbx/fbxtypes.h"

namespace fbxsdk {

// Holds the placement settings shared by textures; the setters only store values, which
// FbxSceneRecords can read as a friend. The constructor is protected, so textures are made through
// derived classes.
class FbxTexture : public FbxObject {
public:
  enum ETextureUse : int {
    eStandard,
    eShadowMap,
    eLightMap,
    eSphericalReflectionMap,
    eSphereReflectionMap,
    eBumpNormalMap
  };
  // The numbers follow from the order, eNull being 0 and eUV 6; an entry put in between would
  // renumber those after it.
  enum EMappingType : int { eNull, ePlanar, eSpherical, eCylindrical, eBox, eFace, eUV, eEnvironment };

  void SetTextureUse(ETextureUse use) { use_ = use; }
  void SetMappingType(EMappingType type) { mapping_ = type; }
  void SetSwapUV(bool swap) { swapUV_ = swap; }
  void SetTranslation(double u, double v) { translation_ = FbxDouble3(u, v, 0.0); }
  // The third component is fixed at 1, the neutral factor, as SetTranslation fixes its own at 0.
  void SetScale(double u, double v) { scale_ = FbxDouble3(u, v, 1.0); }
  void SetRotation(double u, double v, double w = 0.0) { rotation_ = FbxDouble3(u, v, w); }

protected:
  FbxTexture(FbxManager& manager, FbxScene& scene, const char* name) : FbxObject(manager, &scene, name) {}

private:
  friend class detail::FbxSceneRecords;
  ETextureUse use_ = eStandard;
  EMappingType mapping_ = eUV;
  bool swapUV_ = false;
  FbxDouble3 translation_{0.0, 0.0, 0.0};
  FbxDouble3 scale_{1.0, 1.0, 1.0};
  FbxDouble3 rotation_{0.0, 0.0, 0.0};
};

}  // namespace fbxsdk
