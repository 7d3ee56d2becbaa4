/*
 * Makes a document info that the manager owns and frees; a null manager gives null.
 */
#include "platform/fbx/fbxdocumentinfo.h"

#include "platform/fbx/fbxmanager.h"

namespace fbxsdk {

FbxDocumentInfo* FbxDocumentInfo::Create(FbxManager* manager, const char* name) {
  if (manager == nullptr) return nullptr;
  return manager->Own(std::unique_ptr<FbxDocumentInfo>(new FbxDocumentInfo(*manager, name)));
}

}  // namespace fbxsdk
