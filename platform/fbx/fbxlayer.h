// FbxLayer: one layer of a mesh, holding at most one element of each kind.
#pragma once

namespace fbxsdk {

class FbxLayerElementNormal;
class FbxLayerElementUV;
class FbxLayerElementVertexColor;
class FbxLayerElementMaterial;

class FbxLayer {
public:
  // Installs `normals` (an element of the same mesh, or null to remove them).
  void SetNormals(FbxLayerElementNormal* normals) { normals_ = normals; }

  const FbxLayerElementNormal* GetNormals() const { return normals_; }
  const FbxLayerElementUV* GetUVs() const { return uvs_; }
  const FbxLayerElementVertexColor* GetVertexColors() const { return colors_; }
  const FbxLayerElementMaterial* GetMaterials() const { return materials_; }

private:
  friend class FbxGeometryBase;
  FbxLayerElementNormal* normals_ = nullptr;
  FbxLayerElementUV* uvs_ = nullptr;
  FbxLayerElementVertexColor* colors_ = nullptr;
  FbxLayerElementMaterial* materials_ = nullptr;
};

}  // namespace fbxsdk
