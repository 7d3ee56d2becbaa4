#pragma once

#include <array>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/savetarget.h"
#include "platform/fbx/fbxsdk.h"
#include "platform/vxbase/vxbvector3.h"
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

namespace gtl {
class GtmTriangleSet;  // the kernel's sectioned triangle mesh, read from mesh files
}
using gtl::GtmTriangleSet;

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

  // Factor from millimetres to the unit of the unit selector (1 m, 2 cm, 3 inch, 4 foot, other mm).
  static double UnitScaleOf(int unitSelector);
  // "FBX201900" for 1, "FBX201800" for 2, "FBX202000" otherwise.
  static const char* VersionTextOf(int versionSelector);
  // The kind of a file of the input folder, by its exact name or its last extension.
  static InputFileType FileTypeOf(const std::string& path);

  // Opens the conversion log named by SCENEEXPORT_CONVERT_LOG, when it is set and not empty.
  void Initialize();
  // The whole run: texture folder, FBX manager and scene, scene content, saving; true when saved.
  bool ConvertMain();
  // Document information, then every file of the input folder in name order into the scene.
  bool CreateScene(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene);
  // The names of the plain files of the folder, sorted byte by byte; false when it cannot be listed.
  static bool ListFiles(std::string folder, std::vector<std::string>& names);
  // The file of the input folder that the run reads (a primitive XML or mesh file, "polygon.txt")
  // and that a save of `path` would replace; empty when there is none.
  static std::string InputFileAt(const std::string& folder, const std::string& path);
  // What reading a primitive XML file gave (read on a helper thread ahead of its turn).
  struct XmlRead {
    std::unique_ptr<vxbase::VxmFiles> files = std::make_unique<vxbase::VxmFiles>();
    bool read = false;
    bool threw = false;
    std::string failure;  // what it threw
  };
  static XmlRead ReadXml(const std::string& path);
  // Reading of the file `path` on a helper thread when it is primitive XML; else not valid.
  static std::future<XmlRead> ReadXmlAhead(const std::string& path);
  // Handles one file of the folder by its type: primitive XML (read ahead into `xml`, whose
  // failures are reported here), a mesh file read into a triangle set.
  bool LoadXmlFile(std::string path, InputFileType& type, XmlRead& xml, GtmTriangleSet*& triangleSet);
  // Writes the scene with the ASCII or the default writer in the version of the text; true when written.
  static bool SaveScene(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const std::string& utf8Path,
                        const char* versionText, bool binaryWriter, bool embedMedia);

  // Materials and textures
  // Sets the texture folder: the source folder itself when embedding, else a copy beside the output.
  // The copy is made at once but has no name until the scene is saved (CommitTextureCopies).
  bool PrepareTextureFolder();
  // Copies every plain file of the source folder into the target folder, each copy writable.
  static bool CopyTextureFiles(const char* sourceFolder, const char* targetFolder);
  // The same copies, kept in `copies` without a name until they are committed.
  static bool StageTextureFiles(const char* sourceFolder, const char* targetFolder, platform::StagedCopies& copies);
  // Gives the texture copies their names in the texture folder, once the scene is saved.
  bool CommitTextureCopies();
  // The file texture of a texture number ("%da.png", -2 the shared "transparent.png"); false without one.
  bool CreateTexture(int textureNumber, fbxsdk::FbxScene* scene, fbxsdk::FbxFileTexture*& texture);
  // A Phong material of the kind: shared per kind without own colour or texture, else the element's own.
  bool CreateMaterial(int kind, std::string name, bool colorFlag, const vxbase::VxmColor& color,
                      fbxsdk::FbxFileTexture* texture, fbxsdk::FbxScene* scene, fbxsdk::FbxSurfacePhong*& material);
  // Binds the material to every polygon of the mesh and to its node.
  bool AddMaterial(fbxsdk::FbxMesh* mesh, fbxsdk::FbxSurfacePhong* material);

  // Primitive elements as mesh nodes: each lets VarnoxBase compute the element's draw points, turns
  // them into one mesh node under the root named after the element and gives it its material; false,
  // with an error record and nothing in the scene, after a failed check.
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
  // Reads the placement list "polygon.txt"; true when it gave at least one record.
  bool ReadPolygonTxt(std::string path);
  // Reads a mesh file's version word, its 64-bit value (0 for version 1) and its triangle set; false,
  // with nothing placed and `reason` (when given) saying why, for anything but a readable regular
  // file of version 1, 2 or 3.
  static bool ReadMeshFile(GtmTriangleSet** triangleSet, std::string path, std::pair<uint32_t, int64_t>& header,
                           std::string* reason = nullptr);
  // One mesh node for a mesh file, placed and coloured by its placement record.
  bool AddPolygonToScene(std::string fileName, GtmTriangleSet* triangleSet, fbxsdk::FbxScene* scene);

  // The records read from "polygon.txt".
  const std::list<PolygonTxtRecord>& GetPolygonTxtRecords() const { return records_; }

private:
  // How an array of draw points becomes polygons: a triangle strip whose odd triangles are turned
  // so that all face one side, a fan around the array's first point, or one polygon of all points.
  enum class Layout { Strip, Fan, Polygon };
  // Texture coordinates: none, one per control point (planes), or one per triangle corner (cylinder).
  enum class UvLayout { None, PerDrawPoint, PerTriangleCorner };
  // One array of an element: its points, normals and texture coordinates (null: none), and its layout.
  struct DrawArray {
    const vxbase::VxmFloatArray* points;
    const vxbase::VxmFloatArray* normals;
    const vxbase::VxmFloatArray* texCoords;  // null: none
    Layout layout;
  };
  // What the one procedure turns into a node: the arrays in control-point order and the material inputs.
  struct ElementMesh {
    const char* step;
    std::vector<DrawArray> arrays;
    int materialKind;
    bool colorFlag;
    vxbase::VxmColor color;
    fbxsdk::FbxFileTexture* texture = nullptr;
    fbxsdk::FbxNode::EShadingMode shading;
    UvLayout uv = UvLayout::None;
    const vxbase::VxmPrimitiveElementSteelData* steelData = nullptr;  // a steel member's data (its T-section shift)
    vxbase::VxmPrimitiveElementData* source = nullptr;  // whose draw points the arrays are; released once filled
  };
  struct Member;

  // The member table: the row of a kind with an element operation; null for the kinds that the
  // run skips (steel members come from the model's steel array).
  static const Member* RowOf(int kind);
  // The row of a kind, the steel row for every kind without one of its own.
  static const Member& MemberOf(int kind);
  template <typename Data,
            bool (SceneExportConverter::*Add)(std::u16string, Data&, bool, const vxbase::VxmColor&, fbxsdk::FbxScene*)>
  static bool AddColoured(SceneExportConverter& converter, const std::u16string& name,
                          vxbase::VxmPrimitiveElementData& data, bool colorFlag, const vxbase::VxmColor& color,
                          fbxsdk::FbxScene* scene);
  static bool AddPlane(SceneExportConverter& converter, const std::u16string& name,
                       vxbase::VxmPrimitiveElementData& data, bool colorFlag, const vxbase::VxmColor& color,
                       fbxsdk::FbxScene* scene);
  // Hands one element of a model's element array to the operation of its kind; false when skipped or failed.
  bool AddPrimitiveElement(const std::u16string& name, vxbase::VxmPrimitiveElementData& data, bool colorFlag,
                           const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);

  // Step-start record, the scene check and the member's draw-point call (unless made ahead).
  bool StartElement(const Member& member, vxbase::VxmPrimitiveElementData& data, fbxsdk::FbxScene* scene) const;
  // Makes the draw points of one element of a model's element array ahead of its adding, on any
  // thread: the call reads and writes only that element's data.
  static void MakeDrawPoints(vxbase::VxmPrimitiveElement& element);
  // The same for a steel member: its data (with its faces) are made ahead.
  static void MakeSteelData(vxbase::VxmPrimitiveElementSteel& steel);
  // Adds `elements` in stretches (StretchPipeline): `make` makes each element's draw points on any
  // thread, at most a stretch ahead; `add` adds each element in order on this thread (nodes,
  // materials, log records), leaving the nodes' arrays to be filled on all threads meanwhile.
  template <typename Element, typename Make, typename Add>
  void AddInStretches(const std::vector<Element*>& elements, Make make, Add add);
  // The member's material inputs: own colour, else its default colour with a false flag.
  static ElementMesh MeshOf(const Member& member, vxbase::VxmPrimitiveElementData& data, bool colorFlag,
                            const vxbase::VxmColor& color);
  // The procedure of the members whose data hold a list of arrays.
  template <typename Data>
  bool AddListedElement(int kind, const std::u16string& name, Data& data, bool colorFlag, const vxbase::VxmColor& color,
                        fbxsdk::FbxScene* scene);

  // Checks: every array has points and normals; a single array has them (else the element is
  // named in the log); no value is beyond single precision. Each failure writes its record.
  bool CheckArrays(const ElementMesh& element) const;
  bool CheckSingleArray(const std::u16string& name, const vxbase::VxmFloatArray& points,
                        const vxbase::VxmFloatArray& normals) const;
  bool CheckFiniteArrays(const std::u16string& name, const ElementMesh& element) const;
  // How far a T section's points are moved: -tSectionShift (DirU x DirV), the vectors as given; zero otherwise.
  static vxbase::VxbVector3 PointShiftOf(const ElementMesh& element);
  static void WriteElementError(const std::u16string& name, const char* what);

  // The one procedure: material, node, mesh, control points, normals and polygons, node under the root.
  // Within AddInStretches the arrays are filled later, on any thread (FillNode).
  bool BuildElementNode(const std::u16string& name, ElementMesh element, fbxsdk::FbxScene* scene);
  // A node whose mesh arrays are still to be filled from its element's draw points.
  struct PendingNode {
    ElementMesh element;
    fbxsdk::FbxMesh* mesh;
    fbxsdk::FbxLayerElementNormal* normals;
    fbxsdk::FbxLayerElementUV* uvs;              // null: none
    fbxsdk::FbxLayerElementMaterial* materials;  // null: no material
    size_t total;                                // draw points of all arrays
  };
  // Control points, normals, texture coordinates, polygons and material indices of one node; each
  // node's arrays are its own, so nodes are filled on several threads at once. The element's draw
  // points are released after (ReleaseDrawPointArray): nothing reads them once the node is filled.
  void FillNode(const PendingNode& pending) const;
  // The material element of the mesh (mapping by polygon, index to direct) and the material on its
  // node; null after a failed check. SetMaterialIndices then binds every polygon to it.
  static fbxsdk::FbxLayerElementMaterial* AttachMaterial(fbxsdk::FbxMesh* mesh, fbxsdk::FbxSurfacePhong* material);
  static void SetMaterialIndices(fbxsdk::FbxMesh* mesh, fbxsdk::FbxLayerElementMaterial* element);
  // Node named after the element with its mesh "mesh", layer 0 and the normal element; null after a failed check.
  static fbxsdk::FbxMesh* CreateElementNode(const std::string& utf8Name, fbxsdk::FbxScene* scene,
                                            fbxsdk::FbxNode*& node, fbxsdk::FbxLayer*& layer,
                                            fbxsdk::FbxLayerElementNormal*& normals);
  // The texture-coordinate element "DiffuseUV" with its index array sized; null after a failed check.
  static fbxsdk::FbxLayerElementUV* CreateUvElement(const ElementMesh& element, fbxsdk::FbxMesh* mesh, size_t total);
  // Control points, normals and texture coordinates of one array, from control point base on.
  void WriteArrayPoints(const ElementMesh& element, const DrawArray& array, int base, fbxsdk::FbxVector4* controlPoints,
                        fbxsdk::FbxLayerElementNormal* normals, fbxsdk::FbxLayerElementUV* uvs) const;
  // The polygons of one array by its layout, with the texture-coordinate index entries of their corners.
  void AddArrayPolygons(const ElementMesh& element, const DrawArray& array, int base, fbxsdk::FbxMesh* mesh,
                        fbxsdk::FbxLayerElementUV* uvs, int& uvCorner) const;
  // A draw point and a normal by the axis rule (the point also by the unit scale).
  fbxsdk::FbxVector4 ScenePoint(double x, double y, double z) const;
  fbxsdk::FbxVector4 SceneNormal(double x, double y, double z) const;
  static std::vector<DrawArray> ListArrays(const vxbase::VxmFloatArrayList& points,
                                           const vxbase::VxmFloatArrayList& normals, Layout layout);
  // Whether a plane or cylinder is textured: flag on, texture coordinates present and the texture made.
  bool TexturedElement(int textureNumber, bool hasTexCoords, fbxsdk::FbxScene* scene, fbxsdk::FbxFileTexture*& texture);
  // "<path>: <reason>" in the log at the level (an error unless told) and on standard error.
  void ReportSkippedFile(const std::string& path, const std::string& reason, int level = 4) const;
  // Warns of a folder without any input file, of a sub-folder named as an input file or as
  // "polygon.txt", and of every mesh file that "polygon.txt" places and the folder does not hold as
  // a mesh file.
  void ReportLeftOut(const std::vector<std::string>& names);
  // The steps of AddPolygonToScene: the live vertices numbered and their placed points checked,
  // the triangles checked, then the node made and its arrays filled. Each step takes one section
  // of the set at a time on all threads; the numbers follow the set's walking order (sections in
  // tree order, slots in order), as one walk of its iterators would give them.
  struct FileMesh {
    std::vector<int64_t> sections;            // the sections in walking order
    std::vector<int64_t> firstPoint;          // per walked section its first control point; then the total
    std::vector<int64_t> firstTriangle;       // the same for the triangles
    std::vector<std::vector<int32_t>> dense;  // per section: local index -> control point, -1 none
    bool wide = false;                        // worth the threads: many records
  };
  // A live vertex's point placed by the record and the run's axis rule and unit.
  enum class MeshPoint { Placed, Unreadable, NotFinite };
  MeshPoint PlaceMeshPoint(const GtmTriangleSet& set, int64_t vertex, const PolygonTxtRecord& record,
                           fbxsdk::FbxVector4& point) const;
  bool NumberMeshPoints(const std::string& fileName, const GtmTriangleSet& set, const PolygonTxtRecord& record,
                        FileMesh& mesh) const;
  bool NumberMeshTriangles(const std::string& fileName, const GtmTriangleSet& set, FileMesh& mesh) const;
  bool AddMeshNode(const PolygonTxtRecord& record, const GtmTriangleSet& set, const FileMesh& fileMesh,
                   fbxsdk::FbxScene* scene);
  fbxsdk::FbxSurfacePhong*& CachedMaterial(int kind);

  std::string logPath_;
  SceneExportSettings settings_;
  std::string textureFolder_;  // where the scene says the images are
  std::string textureSource_;  // where they are read from while the scene is made
  platform::StagedCopies textureCopies_;
  // Whether the folder's "polygon.txt" was read, and whether it gave records.
  enum class PolygonTxt { NotRead, Records, NoRecords };
  PolygonTxt polygonTxt_ = PolygonTxt::NotRead;
  bool drawPointsAhead_ = false;  // the elements being added had their draw points made by MakeDrawPoints
  bool fillLater_ = false;        // BuildElementNode leaves the arrays to AddInStretches' filling
  std::vector<PendingNode> pending_;
  std::list<PolygonTxtRecord> records_;
  // The set read from the last mesh file, freed on a helper thread while the run goes on; waited
  // for before the next file and once the scene is saved (mesh records share the kernel's list
  // pools, so one set at a time is read or freed).
  std::future<void> meshRelease_;
  fbxsdk::FbxFileTexture* transparentTexture_ = nullptr;
  std::array<fbxsdk::FbxSurfacePhong*, 8> materials_{};
};
