// FbxLayerElementArrayTemplate: the direct or index array of a layer element.
#pragma once

#include "platform/fbx/fbxarraypool.h"

namespace fbxsdk::detail {
class FbxSceneRecords;
}

namespace fbxsdk {

template <typename T>
class FbxLayerElementArrayTemplate {
public:
  // Appends `item` and returns its index.
  int Add(const T& item) {
    items_.push_back(item);
    return static_cast<int>(items_.size()) - 1;
  }
  // Replaces the item at `index`; false when there is no such item.
  bool SetAt(int index, const T& item) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return false;
    items_[static_cast<size_t>(index)] = item;
    return true;
  }
  // Grows (with default items) or shrinks the array to `count` items.
  void SetCount(int count) { items_.resize(count > 0 ? static_cast<size_t>(count) : 0); }
  int GetCount() const { return static_cast<int>(items_.size()); }
  T GetAt(int index) const { return items_.at(static_cast<size_t>(index)); }

  // The items (used by the writers).
  const FbxPoolVector<T>& Items() const { return items_; }

private:
  friend class detail::FbxSceneRecords;  // frees the items of a packed mesh
  FbxPoolVector<T> items_;
};

}  // namespace fbxsdk
