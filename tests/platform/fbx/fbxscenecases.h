// Scenes built through the FBX layer's API from small descriptions, and the summary
// that fbx-summary must report for each.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/fbx/fbxsdk.h"

namespace fbxtest {

enum class TextureUse { None, Referenced, Embedded };

struct WantedMaterial {
  std::string name;
  fbxsdk::FbxDouble3 diffuse;
  bool transparent = false;
  bool textured = false;
};

// One mesh node: a strip of `points` control points (points - 2 triangles).
struct WantedMesh {
  std::string name;
  int points = 4;
  std::vector<int> materials;  // indices into SceneCase::materials, in node order
  bool uv = false;             // UV set "DiffuseUV" by polygon vertex, index to direct
  bool colours = false;        // one vertex colour by polygon vertex, index to direct
  std::string parent;          // empty: under the root node
};

struct SceneCase {
  const char* name;
  double unitScaleFactor;  // centimetres per unit
  bool zUp;
  TextureUse textures;
  std::vector<WantedMaterial> materials;
  std::vector<WantedMesh> meshes;
};

// The scenes the export tests write: one and many meshes, each unit and both up axes.
const std::vector<SceneCase>& SceneCases();

// Builds the scene of `c` in `manager`; textures use the image `texturePath`.
fbxsdk::FbxScene* BuildScene(fbxsdk::FbxManager& manager, const SceneCase& c, const std::string& texturePath);

// What fbx-summary --json shows of the scene, in its keys (ids and binary-only keys left out).
nlohmann::json ExpectedSummary(const SceneCase& c, const std::string& texturePath, const std::string& outputFolder,
                               std::size_t textureBytes);

}  // namespace fbxtest
