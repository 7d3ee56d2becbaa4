// FbxLayerElement and its kinds: per-mesh data (normals, UVs, vertex colours, material
// indices) mapped onto control points, polygon vertices or polygons, directly or
// through an index array.
#pragma once

#include <string>

#include "platform/fbx/fbxlayerelementarray.h"
#include "platform/fbx/fbxtypes.h"

namespace fbxsdk {

class FbxLayerContainer;
class FbxGeometryBase;

class FbxLayerElement {
public:
  enum EMappingMode : int { eNone, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
  enum EReferenceMode : int { eDirect, eIndex, eIndexToDirect };
  // Kinds of texture a UV set serves.
  enum EType : int { eUnknown = 0, eTextureDiffuse = 14 };

  FbxLayerElement(const FbxLayerElement&) = delete;
  FbxLayerElement& operator=(const FbxLayerElement&) = delete;
  virtual ~FbxLayerElement() = default;

  void SetMappingMode(EMappingMode mode) { mapping_ = mode; }
  void SetReferenceMode(EReferenceMode mode) { reference_ = mode; }
  EMappingMode GetMappingMode() const { return mapping_; }
  EReferenceMode GetReferenceMode() const { return reference_; }
  const char* GetName() const { return name_.c_str(); }

protected:
  explicit FbxLayerElement(const char* name) : name_(name ? name : "") {}

private:
  std::string name_;
  EMappingMode mapping_ = eNone;
  EReferenceMode reference_ = eDirect;
};

// A layer element holding items of type T, with its index array.
template <typename T>
class FbxLayerElementTemplate : public FbxLayerElement {
public:
  FbxLayerElementArrayTemplate<T>& GetDirectArray() { return direct_; }
  FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
  const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return direct_; }
  const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index_; }

protected:
  using FbxLayerElement::FbxLayerElement;

private:
  FbxLayerElementArrayTemplate<T> direct_;
  FbxLayerElementArrayTemplate<int> index_;
};

// Normals: (x, y, z, w) per item; x, y and z are written.
class FbxLayerElementNormal : public FbxLayerElementTemplate<FbxVector4> {
public:
  // A new normal element owned by `owner` (a mesh); install it with FbxLayer::SetNormals.
  static FbxLayerElementNormal* Create(FbxLayerContainer* owner, const char* name);

private:
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
};

// Texture coordinates (u, v) of one UV set.
class FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2> {
private:
  friend class FbxGeometryBase;
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
};

// Vertex colours (RGBA).
class FbxLayerElementVertexColor : public FbxLayerElementTemplate<FbxColor> {
private:
  friend class FbxGeometryBase;
  using FbxLayerElementTemplate::FbxLayerElementTemplate;
};

// Material indices into the materials of the mesh's node.
class FbxLayerElementMaterial : public FbxLayerElement {
public:
  FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
  const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index_; }

private:
  friend class FbxGeometryBase;
  using FbxLayerElement::FbxLayerElement;
  FbxLayerElementArrayTemplate<int> index_;
};

}  // namespace fbxsdk
