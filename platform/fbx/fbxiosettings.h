// FbxIOSettings: the named switches that an exporter reads ("Export|AdvOptGrp|Fbx|EMBEDDED").
#pragma once

#include <map>
#include <string>

#include "platform/fbx/fbxobject.h"

namespace fbxsdk {

class FbxIOSettings : public FbxObject {
public:
  static FbxIOSettings* Create(FbxManager* manager, const char* name);
  // Sets the switch `name` on or off.
  void SetBoolProp(const char* name, bool value);

private:
  friend class FbxExporter;
  FbxIOSettings(FbxManager& manager, const char* name) : FbxObject(manager, nullptr, name) {}
  bool GetBoolProp(const std::string& name, bool fallback) const;

  std::map<std::string, bool> switches_;
};

}  // namespace fbxsdk
