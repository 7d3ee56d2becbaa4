#pragma once

#include <array>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/fbx/fbxsdk.h"
#include "platform/vxbase/vxmcolor.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelementplanedata.h"
#include "platform/vxbase/vxmprimitiveelementcylinderdata.h"
#include "platform/vxbase/vxmprimitiveelementflangedata.h"
#include "platform/vxbase/vxmprimitiveelementelbowdata.h"
#include "platform/vxbase/vxmprimitiveelementteedata.h"
#include "platform/vxbase/vxmprimitiveelementboxdata.h"
#include "platform/vxbase/vxmprimitiveelementreducerdata.h"
#include "platform/vxbase/vxmprimitiveelementvalvedata.h"
#include "platform/vxbase/vxmprimitiveelementductstraightdata.h"
#include "platform/vxbase/vxmprimitiveelementductelbowdata.h"
#include "platform/vxbase/vxmprimitiveelementducthopperdata.h"
#include "platform/vxbase/vxmprimitiveelementductscurvedata.h"
#include "platform/vxbase/vxmprimitiveelementductconnectiondata.h"
#include "platform/vxbase/vxmprimitiveelementsteeldata.h"
#include "sceneexport/materialkind.h"
#include "sceneexport/polygontxtrecord.h"

class GtmTriangleSet;  // the kernel's sectioned triangle mesh, read from mesh files

// Kind of a file of the input folder, decided by its name.
enum InputFileType : int {
  INPUT_FILE_OTHER = 0,
  INPUT_FILE_STRUCTURE = 1,
  INPUT_FILE_PIPING = 2,
  INPUT_FILE_DUCT = 3,
  INPUT_FILE_PLANE = 4,
  INPUT_FILE_MESH = 5,
};

struct SceneExportSettings {
  std::string inputFolder;
  std::string outputPath;
  int versionSelector = 0;  // 1 "FBX201900", 2 "FBX201800", other "FBX202000"
  bool binaryWriter = false;
  int axisFlag = 0;  // 0: the model's z axis becomes the scene's y axis; other: axes kept
  double unitScale = 1.0;
  bool texture = false;
  bool embedMedia = false;
  int textureSet = 0;  // 0 "Simple", 1 "Detail", other none
};

// One conversion of an input folder of primitive XML files and mesh files into one FBX scene.
class SceneExportConverter {
 public:
  explicit SceneExportConverter(SceneExportSettings settings);
  virtual ~SceneExportConverter();
  SceneExportConverter(const SceneExportConverter&) = delete;
  SceneExportConverter& operator=(const SceneExportConverter&) = delete;

  static double UnitScaleOf(int unitSelector);
  static const char* VersionTextOf(int versionSelector);
  static InputFileType FileTypeOf(const std::string& path);

  void Initialize();
  bool ConvertMain();
  bool CreateScene(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene);
  static bool ListFiles(std::string folder, std::vector<std::string>& names);
  bool LoadXmlFile(std::string path, InputFileType& type, vxbase::VxmFiles& files, GtmTriangleSet*& triangleSet);
  static bool SaveScene(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const std::string& utf8Path,
                        const char* versionText, bool binaryWriter, bool embedMedia);

  // Materials and textures
  bool PrepareTextureFolder();
  static bool CopyTextureFiles(const char* sourceFolder, const char* targetFolder);
  bool CreateTexture(int textureNumber, fbxsdk::FbxScene* scene, fbxsdk::FbxFileTexture*& texture);
  bool CreateMaterial(int kind, std::string name, bool colorFlag, const vxbase::VxmColor& color,
                      fbxsdk::FbxFileTexture* texture, fbxsdk::FbxScene* scene, fbxsdk::FbxSurfacePhong*& material);
  bool AddMaterial(fbxsdk::FbxMesh* mesh, fbxsdk::FbxSurfacePhong* material);

  // Primitive elements as mesh nodes
  bool AddPlaneToScene(std::u16string name, vxbase::VxmPrimitiveElementPlaneData& data, fbxsdk::FbxScene* scene);
  bool AddPipeCylinderToScene(std::u16string name, vxbase::VxmPrimitiveElementCylinderData& data, bool colorFlag,
                              const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeFlangeToScene(std::u16string name, vxbase::VxmPrimitiveElementFlangeData& data, bool colorFlag,
                            const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeElbowToScene(std::u16string name, vxbase::VxmPrimitiveElementElbowData& data, bool colorFlag,
                           const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeTeeToScene(std::u16string name, vxbase::VxmPrimitiveElementTeeData& data, bool colorFlag,
                         const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeBoxToScene(std::u16string name, vxbase::VxmPrimitiveElementBoxData& data, bool colorFlag,
                         const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeReducerToScene(std::u16string name, vxbase::VxmPrimitiveElementReducerData& data, bool colorFlag,
                             const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddPipeValveToScene(std::u16string name, vxbase::VxmPrimitiveElementValveData& data, bool colorFlag,
                           const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddDuctStraightToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctStraightData& data, bool colorFlag,
                              const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddDuctElbowToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctElbowData& data, bool colorFlag,
                           const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddDuctHopperToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctHopperData& data, bool colorFlag,
                            const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddDuctScurveToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctScurveData& data, bool colorFlag,
                            const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddDuctConnectionToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctConnectionData& data,
                                bool colorFlag, const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  bool AddSteelToScene(std::u16string name, vxbase::VxmPrimitiveElementSteelData& data, fbxsdk::FbxScene* scene);

  // Mesh files and their placement list
  bool ReadPolygonTxt(std::string path);
  static bool ReadMeshFile(GtmTriangleSet** triangleSet, std::string path, std::pair<uint32_t, int64_t>& header);
  bool AddPolygonToScene(std::string fileName, GtmTriangleSet* triangleSet, fbxsdk::FbxScene* scene);

  const std::list<PolygonTxtRecord>& GetPolygonTxtRecords() const { return records_; }

 private:
  enum class Layout { Strip, Fan, Polygon };
  enum class UvLayout { None, PerDrawPoint, PerTriangleCorner };
  struct DrawArray {
    const vxbase::VxmFloatArray* points;
    const vxbase::VxmFloatArray* normals;
    const vxbase::VxmFloatArray* texCoords;  // null: none
    Layout layout;
  };
  struct ElementMesh {
    const char* step;
    std::vector<DrawArray> arrays;
    int materialKind;
    bool colorFlag;
    vxbase::VxmColor color;
    fbxsdk::FbxFileTexture* texture = nullptr;
    fbxsdk::FbxNode::EShadingMode shading;
    UvLayout uv = UvLayout::None;
    const vxbase::VxmPrimitiveElementSteelData* tSectionShift = nullptr;  // points moved for T sections
  };

  bool CheckArrays(const ElementMesh& element) const;
  bool BuildElementNode(const std::u16string& name, ElementMesh element, fbxsdk::FbxScene* scene);
  fbxsdk::FbxVector4 ScenePoint(double x, double y, double z) const;
  fbxsdk::FbxVector4 SceneNormal(double x, double y, double z) const;
  static std::vector<DrawArray> ListArrays(const vxbase::VxmFloatArrayList& points,
                                           const vxbase::VxmFloatArrayList& normals, Layout layout);
  template <typename Data>
  bool AddArrayElement(const char* step, const std::u16string& name, Data& data, Layout layout, int materialKind,
                       bool colorFlag, const vxbase::VxmColor& color, const vxbase::VxmColor& defaultColor,
                       fbxsdk::FbxScene* scene);
  bool TexturedElement(int textureNumber, bool hasTexCoords, fbxsdk::FbxScene* scene, fbxsdk::FbxFileTexture*& texture);
  void ReportSkippedFile(const std::string& path, const std::string& reason) const;
  fbxsdk::FbxSurfacePhong*& CachedMaterial(int kind);

  std::string logPath_;
  SceneExportSettings settings_;
  std::string textureFolder_;
  int polygonTxtState_ = 0;  // 0 not read yet, 1 read with records, -1 read without records
  std::list<PolygonTxtRecord> records_;
  fbxsdk::FbxFileTexture* transparentTexture_ = nullptr;
  std::array<fbxsdk::FbxSurfacePhong*, 8> materials_{};
};
