// FbxManager: creates and owns every FBX object of a run; destroying it frees them all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fbx/fbxstring.h"

namespace fbxsdk {

class FbxObject;
class FbxIOSettings;
class FbxIOPluginRegistry;

class FbxManager {
public:
  FbxManager(const FbxManager&) = delete;
  FbxManager& operator=(const FbxManager&) = delete;

  // A new manager, or null when it cannot be made.
  static FbxManager* Create();
  // Frees the manager and every object it holds.
  void Destroy();

  // The version text of this library ("2020.0.1 ..." when full, the number alone otherwise).
  const char* GetVersion(bool full = true) const;
  // Major, minor and revision of the newest FBX file format that the writers produce.
  static void GetFileFormatVersion(int& major, int& minor, int& revision);

  // The IO settings that exporters of this manager use by default.
  void SetIOSettings(FbxIOSettings* settings);
  FbxIOSettings* GetIOSettings() const { return ioSettings_; }

  // Looks for reader and writer plug-ins in `path`. The writers are built in, so there is
  // nothing to load; true when the folder exists.
  bool LoadPluginsDirectory(const char* path, const char* extensions = nullptr);
  // The registry of the built-in writers.
  FbxIOPluginRegistry* GetIOPluginRegistry() const { return registry_.get(); }

  // Takes ownership of a new object (used by the objects' Create functions).
  template <typename T>
  T* Own(std::unique_ptr<T> object) {
    T* raw = object.get();
    objects_.push_back(std::move(object));
    return raw;
  }
  // Frees one object (FbxObject::Destroy).
  void DestroyObject(FbxObject* object);
  // The next object id; ids are unique in the manager and never 0 (the root's id in files).
  std::int64_t NextObjectId() { return ++lastId_; }

private:
  FbxManager();
  ~FbxManager();

  std::vector<std::unique_ptr<FbxObject>> objects_;
  std::unique_ptr<FbxIOPluginRegistry> registry_;
  FbxIOSettings* ioSettings_ = nullptr;
  std::int64_t lastId_ = 1000000;
};

// The folder of the running program, ending with "/".
FbxString FbxGetApplicationDirectory();

}  // namespace fbxsdk
