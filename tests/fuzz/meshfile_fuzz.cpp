// Fuzz target of sceneexport's mesh-file reader and what the run does with the set it hands back:
// any file either reads or is refused with a reason and nothing handed back; a set that reads is
// placed into a scene by its record of "polygon.txt" (a turn and a shift, so that every point is
// moved), and the scene is written as a binary FBX file.

#include "platform/fbx/fbxsdk.h"
#include "sceneexport/sceneexportconverter.h"

#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "tests/fuzz/fuzzinputfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The input folder of the run: "polygon.txt" with one record for "m.tmsh_vx".
const std::string& Folder() {
  static const std::string folder = [] {
    // The writer reports each save on standard output; libFuzzer reports on standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    std::string path = fuzztest::MakeRunFolder("fuzzmeshfile");
    std::ofstream(path + "/polygon.txt", std::ios::binary)
        << "FILE=m.tmsh_vx\nMATRIX=0 1 0 0 -1 0 0 0 0 0 1 0 10 20 30 1\nCOLOR=255 0 0 255\nNAME=Mesh\n";
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/m.tmsh_vx";
  if (!fuzztest::WriteFile(path, data, size)) return 0;
  GtmTriangleSet* read = nullptr;
  std::pair<uint32_t, int64_t> header{0, 0};
  std::string reason;
  if (!SceneExportConverter::ReadMeshFile(&read, path, header, &reason)) {
    if (read != nullptr || reason.empty() || header != std::pair<uint32_t, int64_t>{0, 0}) std::abort();
    return 0;
  }
  std::unique_ptr<GtmTriangleSet> set(read);
  if (set == nullptr || header.first < 1 || header.first > 3) std::abort();

  SceneExportSettings settings;
  settings.inputFolder = Folder();
  SceneExportConverter converter(settings);
  if (!converter.ReadPolygonTxt(Folder() + "/polygon.txt")) std::abort();
  fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
  manager->SetIOSettings(fbxsdk::FbxIOSettings::Create(manager, "IOSRoot"));
  fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "My Scene");
  if (converter.AddPolygonToScene("m.tmsh_vx", set.get(), scene)) {
    if (!SceneExportConverter::SaveScene(manager, scene, Folder() + "/m.fbx", "FBX202000", true, false)) std::abort();
  }
  manager->Destroy();
  return 0;
}
