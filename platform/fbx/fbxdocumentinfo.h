// FbxDocumentInfo: the scene information written into the file header (title, author ...).
#pragma once

#include "platform/fbx/fbxobject.h"
#include "platform/fbx/fbxstring.h"

namespace fbxsdk {

class FbxDocumentInfo : public FbxObject {
public:
  static FbxDocumentInfo* Create(FbxManager* manager, const char* name);

  FbxString mTitle;
  FbxString mSubject;
  FbxString mAuthor;
  FbxString mKeywords;
  FbxString mRevision;
  FbxString mComment;

private:
  FbxDocumentInfo(FbxManager& manager, const char* name) : FbxObject(manager, nullptr, name) {}
};

}  // namespace fbxsdk
