#include "platform/fbx/fbxproperty.h"

#include <algorithm>

#include "platform/fbx/fbxtexture.h"

namespace fbxsdk {

bool FbxProperty::ConnectSrcObject(FbxObject* object) {
  // Only textures feed a property in the files we write; anything else would be lost.
  auto* texture = dynamic_cast<FbxTexture*>(object);
  if (texture == nullptr || texture->GetScene() != owner_->GetScene()) return false;
  if (std::find(sources_.begin(), sources_.end(), object) == sources_.end()) sources_.push_back(object);
  return true;
}

}  // namespace fbxsdk
