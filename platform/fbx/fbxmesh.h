// FbxMesh: a polygon mesh over the control points of its geometry.
#pragma once

#include <memory>

#include "platform/fbx/fbxgeometrybase.h"

namespace fbxsdk::detail {
struct PackedMesh;
}

namespace fbxsdk {

class FbxMesh : public FbxGeometryBase {
public:
  static FbxMesh* Create(FbxScene* scene, const char* name);

  // Starts a new polygon (closing an open one). The material, texture and group
  // arguments are accepted for their defaults only: materials come from the material
  // layer element, and no per-polygon texture or group is written.
  void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
  // Appends control point `index` to the open polygon (opening one when none is open).
  // `textureUVIndex` is accepted for its default -1 only: UVs come from the UV element.
  void AddPolygon(int index, int textureUVIndex = -1);
  // Closes the open polygon.
  void EndPolygon();
  // Room for `count` polygons and for `count` polygon vertices, made ahead of the polygons
  // (no effect on what is written).
  void ReservePolygonCount(int count);
  void ReservePolygonVertexCount(int count);
  // Replaces the polygons by `count` triangles, triangle i made of the entries 3i, 3i + 1 and
  // 3i + 2 of the returned array (all 0 until filled with control-point indices before the mesh
  // is packed or written); null when count is 0 or less. Our own call, for a mesh of millions of
  // triangles filled on several threads; the file is the one their AddPolygon calls would make.
  int* InitTriangles(int count);
  // The number of polygons begun.
  int GetPolygonCount() const { return static_cast<int>(polygonStarts_.size()); }

  // Stores the mesh's arrays (control points, polygons, the arrays of its layer elements) as the
  // binary file stores them, compressed, and frees the items: for a mesh that is final, so that a
  // scene of many meshes does not hold every item until it is written. The file written is the
  // same. Afterwards the mesh reads as empty (no control points, polygons or layer element
  // items) and must not be changed. False, with the mesh as it was, for a mesh the writer would
  // refuse (the export then names it) or one with an array over 4 MiB (compressed while written).
  // With the scene's spool (FbxScene::SpoolPackedMeshes) the stored arrays go to its file; throws
  // detail::WriteError, with the mesh as it was, when the file cannot take them (a full disk).
  bool Pack();
  bool IsPacked() const { return packed_ != nullptr; }
  ~FbxMesh() override;

private:
  friend class detail::FbxSceneRecords;
  FbxMesh(FbxManager& manager, FbxScene& scene, const char* name);

  FbxPoolVector<int> polygonVertices_;  // control-point indices of all polygons, one after another
  FbxPoolVector<int> polygonStarts_;    // first entry of each polygon in polygonVertices_
  bool polygonOpen_ = false;
  std::unique_ptr<detail::PackedMesh> packed_;  // set by Pack
};

}  // namespace fbxsdk
