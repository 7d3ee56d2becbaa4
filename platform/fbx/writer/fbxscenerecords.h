// FbxSceneRecords: turns a scene into the record tree of one FBX file (header extension,
// global settings, documents, references, definitions with property templates, objects,
// connections, takes). Only what hangs under the root node is written, with the meshes,
// materials, textures and media it uses. A scene that readers would misread (an index
// outside its array, a layer element of the wrong size, a coordinate that is not a finite
// number) is refused with a WriteError naming the node.
#pragma once

#include <string>
#include <vector>

#include "platform/fbx/writer/fbxfileid.h"
#include "platform/fbx/writer/fbxfileversions.h"
#include "platform/fbx/writer/fbxrecord.h"

namespace fbxsdk {
class FbxMesh;
class FbxScene;
}  // namespace fbxsdk

namespace fbxsdk::detail {

struct ExportOptions {
  int fileVersion = 7700;
  bool embedMedia = false;     // texture images stored in the file
  bool writeMaterials = true;  // materials and material layer elements
  bool writeTextures = true;   // textures and their media
  std::string outputPath;      // the target file; texture names are made relative to its folder
  CreationTime creationTime;
};

class FbxSceneRecords {
public:
  // The records of the file. The objects and connections are made while they are written, from
  // the scene and `options`, which must stay unchanged and alive until the records are written.
  static std::vector<Record> Build(const FbxScene& scene, const ExportOptions& options);
  // FbxMesh::Pack.
  static bool Pack(FbxMesh& mesh);
  class Builder;
};

}  // namespace fbxsdk::detail
