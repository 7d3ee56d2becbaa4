/*
 * Keeps named on/off switches in a map; setting a name again replaces its value, and a null name
 * is ignored.
 */
#include "platform/fbx/fbxiosettings.h"

#include "platform/fbx/fbxmanager.h"

namespace fbxsdk {

FbxIOSettings* FbxIOSettings::Create(FbxManager* manager, const char* name) {
  if (manager == nullptr) return nullptr;
  return manager->Own(std::unique_ptr<FbxIOSettings>(new FbxIOSettings(*manager, name)));
}

void FbxIOSettings::SetBoolProp(const char* name, bool value) {
  if (name != nullptr) switches_[name] = value;
}

// A switch that was never set gives the fallback, unlike one set to false.
bool FbxIOSettings::GetBoolProp(const std::string& name, bool fallback) const {
  const auto found = switches_.find(name);
  return found == switches_.end() ? fallback : found->second;
}

}  // namespace fbxsdk
