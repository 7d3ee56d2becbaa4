// FbxLayerContainer: a node attribute with layers of layer elements; owns the elements
// created for it.
#pragma once

#include <memory>
#include <vector>

#include "platform/fbx/fbxlayer.h"
#include "platform/fbx/fbxnodeattribute.h"

namespace fbxsdk {

class FbxLayerElement;

class FbxLayerContainer : public FbxNodeAttribute {
public:
  ~FbxLayerContainer() override;
  // The layer at `index`, or null.
  FbxLayer* GetLayer(int index);
  // Appends a new empty layer and returns its index.
  int CreateLayer();
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }

  // Takes ownership of a new layer element of this container.
  template <typename E>
  E* Own(std::unique_ptr<E> element) {
    E* raw = element.get();
    elements_.push_back(std::move(element));
    return raw;
  }

protected:
  using FbxNodeAttribute::FbxNodeAttribute;

private:
  friend class FbxGeometryBase;
  friend class detail::FbxSceneRecords;
  std::vector<std::unique_ptr<FbxLayer>> layers_;
  std::vector<std::unique_ptr<FbxLayerElement>> elements_;
};

}  // namespace fbxsdk
