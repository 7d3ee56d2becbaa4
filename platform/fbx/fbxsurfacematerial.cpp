/*
 * Clears a destroyed object from the source lists of the properties that SourceProperties names.
 */
#include "platform/fbx/fbxsurfacematerial.h"

#include <algorithm>

namespace fbxsdk {

void FbxSurfaceMaterial::Forget(const FbxObject& gone) {
  for (FbxProperty* property : SourceProperties()) {
    ErasePointer(property->sources_, gone);
  }
}

}  // namespace fbxsdk
