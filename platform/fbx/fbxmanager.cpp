/*
 * Owns the objects made for it, frees them singly or all together, and answers version and path
 * queries. DestroyObject first has the scene or the other objects drop their references to an
 * object, then erases it from objects_, which frees it.
 */
#include "platform/fbx/fbxmanager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "platform/fbx/fbxiopluginregistry.h"
#include "platform/fbx/fbxiosettings.h"
#include "platform/fbx/fbxscene.h"
#include "platform/fbx/writer/fbxfileversions.h"

namespace fbxsdk {

FbxManager::FbxManager() : registry_(std::make_unique<FbxIOPluginRegistry>()) {}

FbxManager::~FbxManager() {
  // Free newest first, so that no object outlives one it was made from.
  while (!objects_.empty()) objects_.pop_back();
}

FbxManager* FbxManager::Create() { return new (std::nothrow) FbxManager(); }

void FbxManager::Destroy() { delete this; }

const char* FbxManager::GetVersion(bool full) const { return full ? "2020.0.1 (Varnox FBX writer)" : "2020.0.1"; }

// Splits the number by its digits: 7500 gives major 7 and minor 75 % 10 = 5.
void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
  const int newest = detail::NewestFileVersion();
  major = newest / 1000;
  minor = newest / 100 % 10;
  revision = 0;
}

void FbxManager::SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }

// Only tells whether path is an existing directory; the second argument is ignored.
bool FbxManager::LoadPluginsDirectory(const char* path, const char*) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void FbxManager::DestroyObject(FbxObject* object) {
  auto owned = std::find_if(objects_.begin(), objects_.end(),
                            [object](const std::unique_ptr<FbxObject>& o) { return o.get() == object; });
  // A pointer that the manager does not hold is ignored, before object is dereferenced.
  if (owned == objects_.end()) return;
  if (auto* scene = dynamic_cast<FbxScene*>(object)) {
    // A scene takes the objects created in it along.
    const std::vector<FbxObject*> members = scene->Members();
    // Walks a copy of the list, since destroying a member calls ForgetMember on this scene.
    for (FbxObject* member : members) {
      if (member != object) DestroyObject(member);
    }
  } else if (object->scene_ != nullptr) {
    object->scene_->ForgetMember(*object);
  } else {
    // Settings and scene information may be referred to by any object of the manager.
    for (const auto& other : objects_) other->Forget(*object);
  }
  if (object == ioSettings_) ioSettings_ = nullptr;
  // Searched again because destroying members erases entries of objects_, which invalidates the
  // first iterator.
  owned = std::find_if(objects_.begin(), objects_.end(),
                       [object](const std::unique_ptr<FbxObject>& o) { return o.get() == object; });
  objects_.erase(owned);
}

FbxString FbxGetApplicationDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // A result that fills the whole buffer may have been cut short, so it is treated like a failure.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return FbxString("./");
  path.resize(static_cast<size_t>(n));
  // The last slash is kept: /opt/app/tool gives /opt/app/.
  return FbxString(path.substr(0, path.rfind('/') + 1));
}

}  // namespace fbxsdk
