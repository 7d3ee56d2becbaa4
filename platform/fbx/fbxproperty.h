// FbxProperty: a named, typed value of an object, written under its file name
// ("DiffuseColor"), to which source objects (a texture) can be connected.
#pragma once

#include <vector>

namespace fbxsdk {

class FbxObject;
namespace detail {
class FbxSceneRecords;
}

class FbxProperty {
public:
  FbxProperty(const FbxProperty&) = delete;
  FbxProperty& operator=(const FbxProperty&) = delete;

  // Connects `object` (a texture of the same scene) as a source of this property.
  bool ConnectSrcObject(FbxObject* object);

protected:
  FbxProperty(FbxObject& owner, const char* fileName) : owner_(&owner), fileName_(fileName) {}
  ~FbxProperty() = default;

private:
  friend class FbxSurfaceMaterial;
  friend class detail::FbxSceneRecords;

  FbxObject* owner_;
  const char* fileName_;
  std::vector<FbxObject*> sources_;
};

// A property holding one value of type T.
template <typename T>
class FbxPropertyT : public FbxProperty {
public:
  FbxPropertyT(FbxObject& owner, const char* fileName, T value) : FbxProperty(owner, fileName), value_(value) {}

  // Sets the value.
  bool Set(const T& value) {
    value_ = value;
    return true;
  }
  // The value.
  T Get() const { return value_; }

private:
  T value_;
};

}  // namespace fbxsdk
