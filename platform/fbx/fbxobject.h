// FbxObject: base of every object that an FbxManager holds (scene, nodes, meshes,
// materials, textures, settings, exporters). The manager owns each object; a scene
// only refers to the objects created in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fbxsdk {

class FbxManager;
class FbxScene;
namespace detail {
class FbxSceneRecords;
}

class FbxObject {
public:
  FbxObject(const FbxObject&) = delete;
  FbxObject& operator=(const FbxObject&) = delete;
  virtual ~FbxObject();

  // Frees the object now; the scene it was created in forgets every reference to it.
  void Destroy();
  // The object's name (UTF-8).
  const char* GetName() const { return name_.c_str(); }
  // The manager that owns the object, and the scene it was created in (null for none).
  FbxManager* GetFbxManager() const { return manager_; }
  FbxScene* GetScene() const { return scene_; }

protected:
  FbxObject(FbxManager& manager, FbxScene* scene, const char* name);
  // Drops every pointer this object holds to `gone`, which is being destroyed.
  virtual void Forget(const FbxObject& gone);

private:
  friend class FbxManager;
  friend class FbxScene;
  friend class FbxProperty;
  friend class detail::FbxSceneRecords;

  FbxManager* manager_;
  FbxScene* scene_;
  std::string name_;
  std::int64_t id_;  // unique in the manager; the object id written to files
};

// Removes every entry of `list` that points to `gone`.
template <typename P>
void ErasePointer(std::vector<P*>& list, const FbxObject& gone) {
  std::erase_if(list, [&gone](P* p) { return static_cast<const FbxObject*>(p) == &gone; });
}

}  // namespace fbxsdk
