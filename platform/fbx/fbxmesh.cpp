/*
 * Builds a mesh's polygons as two flat arrays: polygonVertices_ holds the control-point indices
 * back to back, polygonStarts_ the offset where each polygon begins. A polygon's end is not
 * stored; it is the next start or the end of the indices. BeginPolygon and AddPolygon append to
 * the arrays, while InitTriangles replaces both at once.
 */
#include "platform/fbx/fbxmesh.h"

#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxscene.h"
#include "platform/fbx/writer/fbxpackedmesh.h"
#include "platform/fbx/writer/fbxscenerecords.h"

namespace fbxsdk {

FbxMesh* FbxMesh::Create(FbxScene* scene, const char* name) {
  if (scene == nullptr) return nullptr;
  FbxManager& manager = *scene->GetFbxManager();
  FbxMesh* mesh = manager.Own(std::unique_ptr<FbxMesh>(new FbxMesh(manager, *scene, name)));
  scene->AddMember(*mesh);
  return mesh;
}

FbxMesh::FbxMesh(FbxManager& manager, FbxScene& scene, const char* name) : FbxGeometryBase(manager, scene, name) {}

FbxMesh::~FbxMesh() = default;

bool FbxMesh::Pack() { return detail::FbxSceneRecords::Pack(*this); }

void FbxMesh::ReservePolygonCount(int count) {
  if (count > 0) polygonStarts_.reserve(static_cast<size_t>(count));
}

void FbxMesh::ReservePolygonVertexCount(int count) {
  if (count > 0) polygonVertices_.reserve(static_cast<size_t>(count));
}

int* FbxMesh::InitTriangles(int count) {
  const size_t triangles = count > 0 ? static_cast<size_t>(count) : 0;
  polygonStarts_.resize(triangles);
  for (size_t i = 0; i < triangles; ++i) polygonStarts_[i] = static_cast<int>(3 * i);
  polygonVertices_.assign(3 * triangles, 0);
  // Without this, an AddPolygon after a polygon left open would lengthen the last triangle instead
  // of starting a new polygon.
  polygonOpen_ = false;
  return polygonVertices_.empty() ? nullptr : polygonVertices_.data();
}

void FbxMesh::BeginPolygon(int, int, int, bool) {
  // The start is taken before any index is added: after a triangle and a quad the next polygon
  // starts at 7.
  polygonStarts_.push_back(static_cast<int>(polygonVertices_.size()));
  polygonOpen_ = true;
}

void FbxMesh::AddPolygon(int index, int) {
  if (!polygonOpen_) BeginPolygon();
  polygonVertices_.push_back(index);
}

void FbxMesh::EndPolygon() { polygonOpen_ = false; }

}  // namespace fbxsdk
