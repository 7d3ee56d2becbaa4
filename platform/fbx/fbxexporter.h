// FbxExporter: writes a scene to one FBX file with a writer of the registry and a file
// version. The file is written beside the target under a temporary name and renamed into
// place when complete; a failure leaves no file behind and is described by GetStatus().
#pragma once

#include <string>

#include "platform/fbx/fbxobject.h"
#include "platform/fbx/fbxstatus.h"
#include "platform/fbx/fbxstring.h"

namespace fbxsdk {

class FbxIOSettings;
class FbxScene;

// How object names are changed on export: never, here.
struct FbxSceneRenamer {
  enum ERenamingMode : int { eNone = 0 };
};

class FbxExporter : public FbxObject {
public:
  static FbxExporter* Create(FbxManager* manager, const char* name);

  // Prepares writing `fileName` (UTF-8) with the writer of `fileFormat` (-1: the native
  // writer) and the switches of `settings` (null: the manager's). False when the name is
  // empty, its folder does not exist or the format is unknown.
  bool Initialize(const char* fileName, int fileFormat = -1, FbxIOSettings* settings = nullptr);
  // Chooses the file version: "FBX201800" and "FBX201900" write 7500, "FBX202000" 7700
  // (the default). Other texts are refused.
  bool SetFileExportVersion(FbxString version, FbxSceneRenamer::ERenamingMode renaming = FbxSceneRenamer::eNone);
  // Writes `scene`; always before returning (`nonBlocking` is accepted and ignored).
  bool Export(FbxScene* scene, bool nonBlocking = false);
  // The outcome of the last call, with its error text.
  FbxStatus& GetStatus() { return status_; }

private:
  FbxExporter(FbxManager& manager, const char* name) : FbxObject(manager, nullptr, name) {}
  void Forget(const FbxObject& gone) override;
  bool Fail(FbxStatus::EStatusCode code, const std::string& message);

  FbxStatus status_;
  std::string fileName_;
  int writerFormat_ = -1;
  FbxIOSettings* settings_ = nullptr;
  int fileVersion_ = 0;  // 0: the default
  bool initialized_ = false;
};

}  // namespace fbxsdk
