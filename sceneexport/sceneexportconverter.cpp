#include "sceneexport/sceneexportconverter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <system_error>

#include "platform/common/savetarget.h"
#include "platform/common/threadteam.h"
#include "platform/common/utf8text.h"
#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxbvector3.h"
#include "platform/vxbase/vxmprimitiveelement.h"
#include "platform/vxbase/vxmprimitiveelementsteel.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprimitivefuncs.h"
#include "platform/vxbase/vxudrawpointbuilder.h"
#include "platform/vxbase/vxuprojectfile.h"
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"
#include "sceneexport/sceneexporthelpers.h"
#include "sceneexport/stretchpipeline.h"
#include "sceneexport/vxlog.h"

using namespace fbxsdk;
using vxbase::VxmColor;
using vxbase::VxmFloatArray;
using vxbase::VxmFloatArrayList;
using namespace sceneexport;

// Every failing check leaves a record with its own source line.
#define SCENE_CHECK_FAILED() VXLog::WriteError(__FILE__, __LINE__)

namespace {

// Whether a mesh file's set is worth other threads: as many vertex and triangle records as
// platform::kItemsWorthThreads or more. A smaller one's node is made, and the set freed, on the
// calling thread alone: each parallel region wakes every thread, which then waits spinning, and
// every helper thread is started afresh; on a busy machine a folder of many small mesh files lost
// most of its time to them.
bool IsWideMesh(const GtmTriangleSet& set) {
  size_t records = 0;
  for (size_t s = 0; s < set.GetSlotCount(); ++s)
    if (const gtl::GtmEpSection* section = set.GetSection(static_cast<int64_t>(s)))
      records += section->GetRecordCount(0) + section->GetRecordCount(2);
  return records >= platform::kItemsWorthThreads;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings and run

SceneExportConverter::SceneExportConverter(SceneExportSettings settings) : settings_(std::move(settings)) {}

SceneExportConverter::~SceneExportConverter() {
  VXLog& log = VXLog::GetInstance();
  if (log.IsOpen()) {
    log.WriteTime("End time");
    log.Close();
  }
}

void SceneExportConverter::Initialize() {
  const char* value = std::getenv("SCENEEXPORT_CONVERT_LOG");
  if (value != nullptr) logPath_ = value;
  if (logPath_.empty()) return;
  // The log, named when it closes, would take the place of the scene or of an input file.
  const std::string taken = platform::SavesOnto(logPath_, settings_.outputPath)
                                ? settings_.outputPath
                                : InputFileAt(settings_.inputFolder, logPath_);
  if (!taken.empty()) {
    std::fprintf(stderr, "The log is not written: \"%s\" would replace \"%s\", a file of the run.\n",
                 platform::MakeValidUtf8(logPath_).c_str(), platform::MakeValidUtf8(taken).c_str());
    return;
  }
  VXLog::GetInstance().Open(logPath_);
}

bool SceneExportConverter::ConvertMain() {
  VXLog::WriteStart("ConvertMain");
  if (settings_.inputFolder.empty() || settings_.outputPath.empty()) {
    // A usage error is told on the terminal, whatever the log; the log keeps its error record.
    std::fprintf(stderr,
                 "sceneexport: %s given; usage: sceneexport <input folder> <output.fbx> [version] [binary] [axis] "
                 "[unit] [texture] [embed] [texture set]\n",
                 settings_.inputFolder.empty() ? "no input folder" : "no output path");
    SCENE_CHECK_FAILED();
    return false;
  }
  // Saving the scene onto a file that the run reads would lose the input.
  if (const std::string input = InputFileAt(settings_.inputFolder, settings_.outputPath); !input.empty()) {
    VXLog::WriteReason("FBX export failed: \"" + settings_.outputPath + "\" is the input file \"" + input +
                       "\"; it was left untouched");
    SCENE_CHECK_FAILED();
    return false;
  }
  if (settings_.texture && !PrepareTextureFolder()) settings_.texture = false;

  FbxManager* manager = FbxManager::Create();
  if (manager == nullptr) {
    std::printf("Error: Unable to create FBX Manager!\n");
    std::exit(1);
  }
  std::printf("Autodesk FBX SDK version %s\n", manager->GetVersion(true));
  manager->SetIOSettings(FbxIOSettings::Create(manager, "IOSRoot"));
  manager->LoadPluginsDirectory(FbxGetApplicationDirectory(), nullptr);
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  if (scene == nullptr) {
    std::printf("Error: Unable to create FBX scene!\n");
    std::exit(1);
  }
  // The nodes' packed arrays wait in a nameless file beside the output rather than in memory, so
  // that a plant of millions of elements converts; where that file cannot be made (the export then
  // fails on the output itself, or the file system has no room for it) they stay in memory.
  // The folder as the system finds the output: the output path is bytes, "/" its only separator.
  const size_t slash = LastFolderSeparator(settings_.outputPath);
  const std::string outputFolder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : settings_.outputPath.substr(0, slash);
  std::string noSpool;
  scene->SpoolPackedMeshes(outputFolder, noSpool);
  bool created = false;
  try {
    created = CreateScene(manager, scene);
  } catch (const std::exception& error) {  // a full disk under the spool, no memory left for a node
    VXLog::WriteReason(std::string("the scene could not be made: ") + error.what());
  }
  if (!created) {
    manager->Destroy();
    SCENE_CHECK_FAILED();
    return false;
  }
  // Declare the unit and up axis that the control points are in, so readers show the model true to size and upright.
  FbxGlobalSettings& global = scene->GetGlobalSettings();
  const FbxAxisSystem& axes = settings_.axisFlag == 0 ? FbxAxisSystem::MayaYUp : FbxAxisSystem::MayaZUp;
  global.SetAxisSystem(axes);
  global.SetOriginalUpAxis(axes);
  global.SetSystemUnit(SystemUnitOf(settings_.unitScale));
  global.SetOriginalSystemUnit(SystemUnitOf(settings_.unitScale));

  // A path is bytes: the SDK gets the output path as given (the narrow code page is UTF-8, so
  // the conversion to UTF-8 would change only a name that is not UTF-8, into another name).
  const bool saved = SaveScene(manager, scene, settings_.outputPath, VersionTextOf(settings_.versionSelector),
                               settings_.binaryWriter, settings_.embedMedia);
  if (meshRelease_.valid()) meshRelease_.get();
  manager->Destroy();
  if (!saved || !CommitTextureCopies()) {
    SCENE_CHECK_FAILED();
    return false;
  }
  std::printf("Program Success!\n");
  VXLog::WriteEnd("ConvertMain");
  return true;
}

bool SceneExportConverter::CreateScene(FbxManager* manager, FbxScene* scene) {
  VXLog::WriteStart("CreateScene");
  if (manager == nullptr || scene == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  // The document information is a step of its own in the log, though it has no function of its own.
  VXLog::WriteStart("CreateSceneInfo");
  if (FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo")) {
    info->mTitle = "Varnox to Fbx";
    info->mSubject = "Export from Varnox.";
    info->mAuthor = "Varnox.";
    info->mKeywords = "";
    info->mRevision = "";
    info->mComment = "";
    scene->SetSceneInfo(info);
  }
  VXLog::WriteEnd("CreateSceneInfo");

  std::vector<std::string> names;
  // A folder that cannot be listed is a failed conversion, not an empty scene saved as a success.
  if (!ListFiles(settings_.inputFolder, names)) {
    VXLog::WriteReason("cannot list the input folder \"" + settings_.inputFolder + "\": " + std::strerror(errno));
    SCENE_CHECK_FAILED();
    return false;
  }
  // Each primitive XML file is read on a helper thread while the elements of the file before it
  // are added (a reading touches only its own model); what it gave is reported here, in file order.
  std::future<XmlRead> next;
  if (!names.empty()) next = ReadXmlAhead(settings_.inputFolder + "/" + names.front());
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    const std::string path = settings_.inputFolder + "/" + name;
    XmlRead xml = next.valid() ? next.get() : XmlRead{};
    if (k + 1 < names.size()) next = ReadXmlAhead(settings_.inputFolder + "/" + names[k + 1]);
    const vxbase::VxmFiles& files = *xml.files;
    InputFileType type = INPUT_FILE_OTHER;
    GtmTriangleSet* triangleSet = nullptr;
    if (meshRelease_.valid()) meshRelease_.get();
    const bool loaded = LoadXmlFile(path, type, xml, triangleSet);
    // The set read from a mesh file is released once its file has been handled.
    std::unique_ptr<GtmTriangleSet> meshOfFile(triangleSet);
    if (!loaded) continue;
    if (type == INPUT_FILE_MESH && triangleSet != nullptr) {
      AddPolygonToScene(name, triangleSet, scene);
      // Freeing millions of records takes a while: it is done beside the rest of the run (a small
      // set is freed here).
      if (IsWideMesh(*triangleSet))
        meshRelease_ = std::async(std::launch::async, [set = std::move(meshOfFile)]() mutable { set.reset(); });
      continue;
    }
    for (vxbase::VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
      if (model == nullptr) continue;
      // The draw points of the elements are made on all threads, ahead of the elements being added
      // in order on this one; the arrays of their nodes are filled on all threads after them.
      drawPointsAhead_ = true;
      AddInStretches(model->GetPrimitiveElementArray(), &SceneExportConverter::MakeDrawPoints,
                     [&](vxbase::VxmPrimitiveElement* element) {
                       const bool colorFlag = element->IsSetElementColor();
                       const VxmColor color = colorFlag ? element->GetElementColor() : VxmColor{};
                       vxbase::VxmPrimitiveElementData* data = element->GetPrimitiveElementData();
                       if (data == nullptr) return;
                       // kinds without an element operation are skipped; steel members come from the steel array
                       AddPrimitiveElement(element->GetName(), *data, colorFlag, color, scene);
                     });
      drawPointsAhead_ = false;
      AddInStretches(model->GetPrimitiveElementSteelArray(), &SceneExportConverter::MakeSteelData,
                     [&](vxbase::VxmPrimitiveElementSteel* steel) {
                       auto* data =
                           static_cast<vxbase::VxmPrimitiveElementSteelData*>(steel->GetPrimitiveElementData());
                       if (data != nullptr) AddSteelToScene(steel->GetName(), *data, scene);
                     });
    }
  }
  ReportLeftOut(names);
  VXLog::WriteEnd("CreateScene");
  return true;
}

// What the folder holds that the scene leaves out is named, so that nothing is missing without a
// word: a folder without any input file (a wrong folder, or files named otherwise, such as
// "Piping_System.xml"), and every mesh file that "polygon.txt" places and the folder does not hold
// (never copied, FILE misspelt). A folder without any mesh file has its "polygon.txt" read here
// for this alone.
void SceneExportConverter::ReportLeftOut(const std::vector<std::string>& names) {
  std::set<std::string> meshes, reported;
  bool inputs = false;
  for (const std::string& name : names) {
    const InputFileType type = FileTypeOf(name);
    inputs = inputs || type != INPUT_FILE_OTHER;
    if (type == INPUT_FILE_MESH) meshes.insert(name);
  }
  // A folder named as an input file is no entry of the listing; it is named all the same, as a
  // file meant to be there.
  std::vector<std::string> folders;
  std::error_code error;
  for (std::filesystem::directory_iterator it(settings_.inputFolder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if ((FileTypeOf(name) != INPUT_FILE_OTHER || name == "polygon.txt") && IsDirectory(it->path().string()))
      folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders)
    ReportSkippedFile(settings_.inputFolder + "/" + name, "is a folder, not a file; it is passed over", 3);
  if (!inputs)
    ReportSkippedFile(settings_.inputFolder,
                      "holds no primitive XML file (structure_system.xml, piping_system.xml, duct_system.xml, "
                      "plane.xml) and no mesh file (.tmsh_vx); the scene is empty",
                      3);
  const std::string listPath = settings_.inputFolder + "/polygon.txt";
  if (polygonTxt_ == PolygonTxt::NotRead) {
    if (std::find(names.begin(), names.end(), "polygon.txt") == names.end()) return;
    polygonTxt_ = ReadPolygonTxt(listPath) ? PolygonTxt::Records : PolygonTxt::NoRecords;
  }
  for (const PolygonTxtRecord& record : records_)
    if (meshes.count(record.fileName) == 0 && reported.insert(record.fileName).second)
      ReportSkippedFile(
          listPath,
          "places mesh file \"" + record.fileName + "\", which the folder does not hold; nothing is drawn for it", 3);
}

bool SceneExportConverter::ListFiles(std::string folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;  // errno tells why
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!IsDirectory(folder + "/" + name)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());  // byte order: output does not depend on the file system
  return true;
}

std::string SceneExportConverter::InputFileAt(const std::string& folder, const std::string& path) {
  std::vector<std::string> names;
  if (!ListFiles(folder, names)) return {};
  for (const std::string& name : names) {
    const std::string file = folder + "/" + name;
    if ((FileTypeOf(file) != INPUT_FILE_OTHER || name == "polygon.txt") && platform::SavesOnto(path, file)) return file;
  }
  return {};
}

void SceneExportConverter::ReportSkippedFile(const std::string& path, const std::string& reason, int level) const {
  VXLog::Write(path + ": " + reason, level);
  const std::string text = platform::MakeValidUtf8(path + ": " + reason);
  std::fprintf(stderr, "sceneexport: %s\n", text.c_str());
}

SceneExportConverter::XmlRead SceneExportConverter::ReadXml(const std::string& path) {
  XmlRead xml;
  try {
    xml.read =
        vxbase::VxuProjectFile::ReadPrimitiveXmlFile(vxbase::VarnoxBaseEnv::ConvertStringAcpIntoUCS2(path), *xml.files);
  } catch (const std::exception& error) {
    xml.threw = true;
    xml.failure = error.what();
  }
  return xml;
}

std::future<SceneExportConverter::XmlRead> SceneExportConverter::ReadXmlAhead(const std::string& path) {
  const InputFileType type = FileTypeOf(path);
  if (type == INPUT_FILE_OTHER || type == INPUT_FILE_MESH) return {};
  return std::async(std::launch::async, &SceneExportConverter::ReadXml, path);
}

bool SceneExportConverter::LoadXmlFile(std::string path, InputFileType& type, XmlRead& xml,
                                       GtmTriangleSet*& triangleSet) {
  VXLog::WriteStart("LoadXmlFile");
  if (path.empty()) {
    SCENE_CHECK_FAILED();
    return false;
  }
  const size_t separator = LastFolderSeparator(path);
  const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  type = FileTypeOf(path);
  if (type == INPUT_FILE_OTHER) return true;

  bool result = true;
  if (type == INPUT_FILE_MESH) {
    if (polygonTxt_ == PolygonTxt::NotRead)
      polygonTxt_ = ReadPolygonTxt(folder + "polygon.txt") ? PolygonTxt::Records : PolygonTxt::NoRecords;
    if (polygonTxt_ == PolygonTxt::Records) {
      std::pair<uint32_t, int64_t> header{0, 0};
      std::string reason;
      result = ReadMeshFile(&triangleSet, path, header, &reason);
      if (!result) ReportSkippedFile(path, "mesh file not read: " + reason);
    }
  } else {
    if (xml.threw) {
      ReportSkippedFile(path, "primitive XML file not read: " + xml.failure);
      return false;
    }
    result = xml.read;
    if (!result) ReportSkippedFile(path, "primitive XML file not read");
  }
  VXLog::WriteEnd("LoadXmlFile");
  return result;
}

bool SceneExportConverter::SaveScene(FbxManager* manager, FbxScene* scene, const std::string& utf8Path,
                                     const char* versionText, bool binaryWriter, bool embedMedia) {
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  if (exporter == nullptr) return false;
  int format = -1;
  if (!binaryWriter) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    format = registry->GetNativeWriterFormat();
    for (int i = 0; i < registry->GetWriterFormatCount(); ++i) {
      if (registry->WriterIsFBX(i) && FbxString(registry->GetWriterFormatDescription(i)).Find("ascii") >= 0) {
        format = i;
        break;
      }
    }
  }
  FbxIOSettings* io = manager->GetIOSettings();
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Material", true);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Texture", true);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", embedMedia);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Shape", true);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Gobo", true);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Animation", true);
  io->SetBoolProp("Export|AdvOptGrp|Fbx|Global_Settings", true);

  if (!exporter->Initialize(utf8Path.c_str(), format, io)) {
    std::printf("Call to FbxExporter::Initialize() failed.\n");
    std::printf("Error returned: %s\n\n", exporter->GetStatus().GetErrorString());
    VXLog::WriteReason(std::string("FBX export failed: ") + exporter->GetStatus().GetErrorString());
    return false;
  }
  int major = 0, minor = 0, revision = 0;
  FbxManager::GetFileFormatVersion(major, minor, revision);
  std::printf("FBX file format version %d.%d.%d\n\n", major, minor, revision);
  if (!exporter->SetFileExportVersion(versionText, FbxSceneRenamer::eNone)) {
    std::printf("Call to FbxExporter::SetFileExportVersion() failed.\n");
    std::printf("Error returned: %s\n\n", exporter->GetStatus().GetErrorString());
    return false;
  }
  const bool exported = exporter->Export(scene, false);
  if (!exported) VXLog::WriteReason(std::string("FBX export failed: ") + exporter->GetStatus().GetErrorString());
  exporter->Destroy();
  return exported;
}

// ---------------------------------------------------------------------------------------------
// Materials and textures

bool SceneExportConverter::PrepareTextureFolder() {
  const std::string& output = settings_.outputPath;
  const size_t separator = LastSeparator(output);
  const std::string outputFolder = separator == std::string::npos ? std::string() : output.substr(0, separator + 1);
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = output.rfind('.');
  const size_t nameEnd = dot != std::string::npos && dot >= nameStart ? dot : output.size();
  const std::string outputName = output.substr(nameStart, nameEnd - nameStart);

  std::string source;
  switch (settings_.textureSet) {
    case 0: source = settings_.inputFolder + "/Texture/Simple/"; break;
    case 1: source = settings_.inputFolder + "/Texture/Detail/"; break;
    default: return false;
  }
  if (settings_.embedMedia) {
    textureFolder_ = source;
  } else {
    const std::string target = outputFolder + outputName + ".fbm/";
    if (StageTextureFiles(source.c_str(), target.c_str(), textureCopies_)) textureFolder_ = target;
  }
  if (!textureFolder_.empty()) textureSource_ = source;
  return !textureFolder_.empty();
}

bool SceneExportConverter::CommitTextureCopies() {
  std::string why;
  if (textureCopies_.Commit(why)) return true;
  VXLog::WriteReason("the texture copies in \"" + textureFolder_ + "\" failed: " + why);
  return false;
}

bool SceneExportConverter::CopyTextureFiles(const char* sourceFolder, const char* targetFolder) {
  platform::StagedCopies copies;
  if (!StageTextureFiles(sourceFolder, targetFolder, copies)) return false;
  std::string why;
  return copies.Commit(why);
}

bool SceneExportConverter::StageTextureFiles(const char* sourceFolder, const char* targetFolder,
                                             platform::StagedCopies& copies) {
  if (sourceFolder == nullptr || targetFolder == nullptr) return false;
  std::string source = sourceFolder;
  std::string target = targetFolder;
  if (!source.empty() && IsSeparator(source.back())) source.pop_back();
  if (!target.empty() && IsSeparator(target.back())) target.pop_back();
  if (source.empty() || target.empty()) return false;
  if (access(source.c_str(), F_OK) != 0) return false;
  std::error_code error;
  if (std::filesystem::weakly_canonical(source, error) == std::filesystem::weakly_canonical(target, error))
    return false;

  std::vector<std::string> names;
  if (!ListFiles(source, names)) return false;
  for (const std::string& name : names) {
    const std::string from = source + "/" + name;
    if (!FileExists(from)) return false;  // neither a folder nor a plain file: nothing to copy it as
    // As a save: a run that dies leaves no part of a copy, nor the folder; the copy is the
    // output's own (mode 0666 less the umask), so a read-only source does not leave it
    // write-protected.
    std::string why;
    if (!copies.Add(from, target, name, why)) {
      copies.Discard();
      return false;
    }
  }
  return true;
}

bool SceneExportConverter::CreateTexture(int textureNumber, FbxScene* scene, FbxFileTexture*& texture) {
  VXLog::WriteStart("CreateTexture");
  if (scene == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  std::string image;
  bool shared = false;
  if (textureNumber >= 0) {
    image = std::to_string(textureNumber) + "a.png";
  } else if (textureNumber == kTransparentTexture) {
    if (transparentTexture_ != nullptr) {
      texture = transparentTexture_;
    } else {
      image = "transparent.png";
      shared = true;
    }
  } else {
    VXLog::WriteEnd("CreateTexture");
    return false;
  }
  if (texture == nullptr) {
    const std::string path = textureFolder_ + image;
    const std::string read = textureSource_ + image;  // the copy at `path` is named once the scene is saved
    if (!FileExists(read)) {
      VXLog::Write("texture image \"" + path + "\" not found", 4);
      SCENE_CHECK_FAILED();
      return false;
    }
    // An image that cannot be read would fail the whole export when it is embedded: leave it
    // out here, so that its element keeps its material without the texture.
    const std::string unreadable = UnreadableReason(read);
    if (!unreadable.empty()) {
      VXLog::Write("texture image \"" + path + "\" cannot be read: " + unreadable, 4);
      SCENE_CHECK_FAILED();
      return false;
    }
    texture = FbxFileTexture::Create(scene, "Diffuse Texture");
    if (texture != nullptr) {
      texture->SetFileName(path.c_str());  // the path's own bytes, like the output path
      texture->SetTextureUse(FbxTexture::eStandard);
      texture->SetMappingType(FbxTexture::eUV);
      texture->SetMaterialUse(FbxFileTexture::eModelMaterial);
      texture->SetSwapUV(false);
      texture->SetTranslation(0.0, 0.0);
      texture->SetScale(1.0, 1.0);
      texture->SetRotation(0.0, 0.0, 0.0);
    }
    if (shared) transparentTexture_ = texture;
  }
  VXLog::WriteEnd("CreateTexture");
  return true;
}

FbxSurfacePhong*& SceneExportConverter::CachedMaterial(int kind) { return materials_[MaterialRowOf(kind)->slot]; }

bool SceneExportConverter::CreateMaterial(int kind, std::string name, bool colorFlag, const VxmColor& color,
                                          FbxFileTexture* texture, FbxScene* scene, FbxSurfacePhong*& material) {
  VXLog::WriteStart("CreateMaterial");
  if (scene == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  material = nullptr;
  const MaterialRow* row = MaterialRowOf(kind);
  const bool transparentKind = kind == MATERIAL_PIPE_TRANSPARENT || kind == MATERIAL_PLANE_TRANSPARENT;
  std::string ownName;
  bool shared = true;
  if (texture != nullptr || colorFlag) {
    if (transparentKind) {
      if (CachedMaterial(kind) != nullptr) {
        material = CachedMaterial(kind);
        VXLog::WriteEnd("CreateMaterial");
        return true;
      }
      ownName = row->name;
    } else {
      ownName = std::move(name);
      shared = false;
    }
  } else if (row != nullptr && !transparentKind) {
    if (CachedMaterial(kind) != nullptr) {
      material = CachedMaterial(kind);
      VXLog::WriteEnd("CreateMaterial");
      return true;
    }
    ownName = row->name;
  }
  const std::string objectName = ownName.empty() ? "material" : "material_" + ownName;
  material = FbxSurfacePhong::Create(scene, objectName.c_str());
  if (material == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  material->Emissive.Set(FbxDouble3(0.0, 0.0, 0.0));
  material->Ambient.Set(FbxDouble3(1.0, 0.0, 0.0));
  material->Diffuse.Set(FbxDouble3(color.r, color.g, color.b));
  material->TransparentColor.Set(transparentKind ? FbxDouble3(1.0, 1.0, 1.0) : FbxDouble3(0.0, 0.0, 0.0));
  material->TransparencyFactor.Set(1.0);
  material->ShadingModel.Set(FbxString("Phong"));
  material->Shininess.Set(0.5);
  material->SpecularFactor.Set(0.0);
  if (texture != nullptr) material->Diffuse.ConnectSrcObject(texture);
  if (shared && row != nullptr) CachedMaterial(kind) = material;
  VXLog::WriteEnd("CreateMaterial");
  return true;
}

bool SceneExportConverter::AddMaterial(FbxMesh* mesh, FbxSurfacePhong* material) {
  FbxLayerElementMaterial* element = AttachMaterial(mesh, material);
  if (element == nullptr) return false;
  SetMaterialIndices(mesh, element);
  return true;
}

FbxLayerElementMaterial* SceneExportConverter::AttachMaterial(FbxMesh* mesh, FbxSurfacePhong* material) {
  VXLog::WriteStart("AddMaterial");
  if (mesh == nullptr || material == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  FbxLayerElementMaterial* element = mesh->CreateElementMaterial();
  if (element == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  element->SetMappingMode(FbxLayerElement::eByPolygon);
  element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  FbxNode* node = mesh->GetNode(0);
  if (node == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  node->AddMaterial(material);
  VXLog::WriteEnd("AddMaterial");
  return element;
}

void SceneExportConverter::SetMaterialIndices(FbxMesh* mesh, FbxLayerElementMaterial* element) {
  const int polygons = mesh->GetPolygonCount();
  element->GetIndexArray().SetCount(polygons);
  for (int i = 0; i < polygons; ++i) element->GetIndexArray().SetAt(i, 0);
}

// ---------------------------------------------------------------------------------------------
// Primitive elements as mesh nodes

bool SceneExportConverter::AddPrimitiveElement(const std::u16string& name, vxbase::VxmPrimitiveElementData& data,
                                               bool colorFlag, const VxmColor& color, FbxScene* scene) {
  const Member* row = RowOf(data.GetPrimitiveKind());
  return row != nullptr && row->add(*this, name, data, colorFlag, color, scene);
}

FbxVector4 SceneExportConverter::ScenePoint(double x, double y, double z) const {
  const double s = settings_.unitScale;
  if (settings_.axisFlag != 0) return FbxVector4(x * s, y * s, z * s, 1.0);
  return FbxVector4(x * s, z * s, -y * s, 1.0);
}

FbxVector4 SceneExportConverter::SceneNormal(double x, double y, double z) const {
  if (settings_.axisFlag != 0) return FbxVector4(x, y, z, 1.0);
  return FbxVector4(x, z, -y, 1.0);
}

std::vector<SceneExportConverter::DrawArray> SceneExportConverter::ListArrays(const VxmFloatArrayList& points,
                                                                              const VxmFloatArrayList& normals,
                                                                              Layout layout) {
  static const VxmFloatArray kEmpty;
  std::vector<DrawArray> arrays;
  for (size_t i = 0; i < points.size(); ++i)
    arrays.push_back({&points[i], i < normals.size() ? &normals[i] : &kEmpty, nullptr, layout});
  return arrays;
}

void SceneExportConverter::WriteElementError(const std::u16string& name, const char* what) {
  VXLog::Write("element \"" + vxbase::VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(name) + "\" " + what, 4);
}

bool SceneExportConverter::CheckArrays(const ElementMesh& element) const {
  for (const DrawArray& array : element.arrays) {
    if (array.points->empty() || array.normals->empty()) {
      SCENE_CHECK_FAILED();
      return false;
    }
  }
  return true;
}

bool SceneExportConverter::CheckSingleArray(const std::u16string& name, const VxmFloatArray& points,
                                            const VxmFloatArray& normals) const {
  if (points.empty() || normals.empty()) {
    WriteElementError(name, "has no draw points");
    SCENE_CHECK_FAILED();
    return false;
  }
  return true;
}

bool SceneExportConverter::CheckFiniteArrays(const std::u16string& name, const ElementMesh& element) const {
  // A T section's points as they are written, moved by its shift.
  const vxbase::VxbVector3 shift = PointShiftOf(element);
  const double moves[3] = {shift.x, shift.y, shift.z};
  static constexpr double kNone[3] = {0.0, 0.0, 0.0};
  for (const DrawArray& array : element.arrays) {
    const bool within = WithinSinglePrecision(*array.points, moves) && WithinSinglePrecision(*array.normals, kNone) &&
                        (array.texCoords == nullptr || WithinSinglePrecision(*array.texCoords, kNone));
    if (!within) {
      // A draw point beyond single precision would make the writer refuse the whole scene.
      WriteElementError(name, "has a draw point that single precision cannot hold");
      SCENE_CHECK_FAILED();
      return false;
    }
  }
  if (moves[0] == 0.0 && moves[1] == 0.0 && moves[2] == 0.0) return true;
  // Moved far by its shift, the points of a sound T section may no longer be told apart in
  // single precision.
  std::vector<vxbase::VxuDrawArrayView> views;
  for (const DrawArray& array : element.arrays)
    views.push_back({array.points, array.normals, array.layout == Layout::Fan});
  if (!vxbase::VxuIsSoundSurface(views, true, shift) && vxbase::VxuIsSoundSurface(views, true)) {
    WriteElementError(name, "has a draw point that single precision cannot hold");
    SCENE_CHECK_FAILED();
    return false;
  }
  return true;
}

vxbase::VxbVector3 SceneExportConverter::PointShiftOf(const ElementMesh& element) {
  if (element.steelData == nullptr || element.steelData->GetPrimitiveKind() != vxbase::PRIMITIVE_STEEL_T_SECTION)
    return vxbase::VxbVector3();
  const auto& steel = *element.steelData;
  return -(static_cast<double>(steel.GetTSectionShift()) * (steel.GetDirection1() * steel.GetDirection2()));
}

FbxMesh* SceneExportConverter::CreateElementNode(const std::string& utf8Name, FbxScene* scene, FbxNode*& node,
                                                 FbxLayer*& layer, FbxLayerElementNormal*& normals) {
  FbxNode* root = scene->GetRootNode();
  node = FbxNode::Create(scene, utf8Name.c_str());
  FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
  if (root == nullptr || node == nullptr || mesh == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  node->AddNodeAttribute(mesh);
  layer = mesh->GetLayer(0);
  if (layer == nullptr) {
    mesh->CreateLayer();
    layer = mesh->GetLayer(0);
  }
  normals = FbxLayerElementNormal::Create(mesh, "Normal");
  if (layer == nullptr || normals == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  normals->SetMappingMode(FbxLayerElement::eByControlPoint);
  normals->SetReferenceMode(FbxLayerElement::eDirect);
  return mesh;
}

FbxLayerElementUV* SceneExportConverter::CreateUvElement(const ElementMesh& element, FbxMesh* mesh, size_t total) {
  FbxLayerElementUV* uvs = mesh->CreateElementUV("DiffuseUV", FbxLayerElement::eTextureDiffuse);
  if (uvs == nullptr) {
    SCENE_CHECK_FAILED();
    return nullptr;
  }
  uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
  uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  if (element.uv == UvLayout::PerDrawPoint) {
    uvs->GetIndexArray().SetCount(static_cast<int>(total));
  } else {
    const size_t n = DrawPointCount(*element.arrays.front().points);
    uvs->GetIndexArray().SetCount(n >= 3 ? static_cast<int>(3 * (n - 2)) : 0);
  }
  return uvs;
}

void SceneExportConverter::WriteArrayPoints(const ElementMesh& element, const DrawArray& array, int base,
                                            FbxVector4* controlPoints, FbxLayerElementNormal* normals,
                                            FbxLayerElementUV* uvs) const {
  const bool shifted =
      element.steelData != nullptr && element.steelData->GetPrimitiveKind() == vxbase::PRIMITIVE_STEEL_T_SECTION;
  const vxbase::VxbVector3 shift = PointShiftOf(element);
  const size_t n = DrawPointCount(*array.points);
  for (size_t j = 0; j < n; ++j) {
    double x, y, z;
    TripleAt(*array.points, j, x, y, z);
    if (shifted) {
      vxbase::VxbCoord3 p(x, y, z);
      p += shift;
      p.GetComponents(x, y, z);
    }
    const int at = base + static_cast<int>(j);
    controlPoints[at] = ScenePoint(x, y, z);
    double nx, ny, nz;
    TripleAt(*array.normals, j, nx, ny, nz);
    normals->GetDirectArray().SetAt(at, SceneNormal(nx, ny, nz));
    if (uvs != nullptr) uvs->GetDirectArray().SetAt(at, FlippedUvAt(array.texCoords, j));
  }
}

void SceneExportConverter::AddArrayPolygons(const ElementMesh& element, const DrawArray& array, int base, FbxMesh* mesh,
                                            FbxLayerElementUV* uvs, int& uvCorner) const {
  const int n = static_cast<int>(DrawPointCount(*array.points));
  auto corner = [&](int index) {
    mesh->AddPolygon(index);
    if (uvs == nullptr) return;
    if (element.uv == UvLayout::PerDrawPoint)
      uvs->GetIndexArray().SetAt(index, index);
    else
      uvs->GetIndexArray().SetAt(uvCorner++, index);
  };
  switch (array.layout) {
    case Layout::Strip:
      for (int k = 0; k + 2 < n; ++k) {
        mesh->BeginPolygon(-1, -1, -1, true);
        corner(base + k);
        corner(base + k + (k % 2 == 0 ? 1 : 2));
        corner(base + k + (k % 2 == 0 ? 2 : 1));
        mesh->EndPolygon();
      }
      break;
    case Layout::Fan:
      for (int t = 0; t + 2 < n; ++t) {
        mesh->BeginPolygon(-1, -1, -1, true);
        corner(base);
        corner(base + 1 + t);
        corner(base + 2 + t);
        mesh->EndPolygon();
      }
      break;
    case Layout::Polygon:
      mesh->BeginPolygon(-1, -1, 0, true);
      for (int j = 0; j < n; ++j) corner(base + j);
      mesh->EndPolygon();
      break;
  }
}

// The one procedure of every element kind: control points and normals per draw point, the arrays
// triangulated by their layout, the material, the node under the root.
bool SceneExportConverter::BuildElementNode(const std::u16string& name, ElementMesh element, FbxScene* scene) {
  size_t total = 0;
  for (const DrawArray& array : element.arrays) total += DrawPointCount(*array.points);
  // An element without any draw point becomes a node with an empty mesh; the record says so.
  if (total == 0) WriteElementError(name, "has no draw points");
  if (total > static_cast<size_t>(INT32_MAX / 3)) {
    SCENE_CHECK_FAILED();
    return false;
  }
  if (!CheckFiniteArrays(name, element)) return false;
  const std::string utf8Name = vxbase::VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(name);
  FbxSurfacePhong* material = nullptr;
  CreateMaterial(element.materialKind, utf8Name, element.colorFlag, element.color, element.texture, scene, material);

  FbxNode* node = nullptr;
  FbxLayer* layer = nullptr;
  FbxLayerElementNormal* normals = nullptr;
  FbxMesh* mesh = CreateElementNode(utf8Name, scene, node, layer, normals);
  if (mesh == nullptr) return false;
  FbxLayerElementUV* uvs = nullptr;
  if (element.uv != UvLayout::None && (uvs = CreateUvElement(element, mesh, total)) == nullptr) return false;
  layer->SetNormals(normals);
  FbxLayerElementMaterial* materials = material != nullptr ? AttachMaterial(mesh, material) : nullptr;
  PendingNode pending{std::move(element), mesh, normals, uvs, materials, total};
  node->SetShadingMode(pending.element.shading);
  scene->GetRootNode()->AddChild(node);
  VXLog::WriteEnd(pending.element.step);
  if (fillLater_)
    pending_.push_back(std::move(pending));
  else
    FillNode(pending);
  return true;
}

void SceneExportConverter::FillNode(const PendingNode& pending) const {
  const ElementMesh& element = pending.element;
  FbxMesh* mesh = pending.mesh;
  mesh->InitControlPoints(static_cast<int>(pending.total));
  FbxVector4* controlPoints = mesh->GetControlPoints();  // used only when an array has points
  // Every array is sized once: one normal (and UV) per draw point, the polygons counted ahead.
  pending.normals->GetDirectArray().SetCount(static_cast<int>(pending.total));
  if (pending.uvs != nullptr) pending.uvs->GetDirectArray().SetCount(static_cast<int>(pending.total));
  size_t polygons = 0, corners = 0;
  for (const DrawArray& array : element.arrays) {
    const size_t n = DrawPointCount(*array.points);
    if (n == 0) continue;
    const size_t triangles = array.layout == Layout::Polygon ? 0 : (n >= 3 ? n - 2 : 0);
    polygons += array.layout == Layout::Polygon ? 1 : triangles;
    corners += array.layout == Layout::Polygon ? n : 3 * triangles;
  }
  mesh->ReservePolygonCount(static_cast<int>(polygons));
  mesh->ReservePolygonVertexCount(static_cast<int>(corners));
  int uvCorner = 0;
  int base = 0;
  for (const DrawArray& array : element.arrays) {
    if (array.points->empty()) continue;
    WriteArrayPoints(element, array, base, controlPoints, pending.normals, pending.uvs);
    AddArrayPolygons(element, array, base, mesh, pending.uvs, uvCorner);
    base += static_cast<int>(DrawPointCount(*array.points));
  }
  if (pending.materials != nullptr) SetMaterialIndices(mesh, pending.materials);
  // The node holds its own copy now: the element's draw points are freed, so that the elements
  // made after it reuse their memory instead of fresh pages (and the file is written with less held).
  if (element.source != nullptr) element.source->ReleaseDrawPointArray();
  // The mesh is final: its arrays are kept compressed as the file stores them, not item by item.
  mesh->Pack();
}

template <typename Element, typename Make, typename Add>
void SceneExportConverter::AddInStretches(const std::vector<Element*>& elements, Make make, Add add) {
  // What a stretch's adding left to fill; one list per stretch, each made before its nodes are filled.
  std::vector<std::vector<PendingNode>> pending((elements.size() + kStretchElements - 1) / kStretchElements);
  // Nodes left unfilled by a failure are not written: the conversion fails with it.
  struct FillLater {
    SceneExportConverter& converter;
    explicit FillLater(SceneExportConverter& c) : converter(c) { converter.fillLater_ = true; }
    ~FillLater() {
      converter.fillLater_ = false;
      converter.pending_.clear();
    }
  } const fillLater(*this);
  StretchPipeline::Run(
      elements.size(), kStretchElements,
      [&](size_t i) {
        if (elements[i] != nullptr) make(*elements[i]);
      },
      [&](size_t stretch, size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
          if (elements[i] != nullptr) add(elements[i]);
        pending[stretch].swap(pending_);
        pending_.clear();
        return pending[stretch].size();
      },
      [&](size_t stretch, size_t node) {
        FillNode(pending[stretch][node]);
        // Nothing reads the list of a filled node's draw arrays again.
        std::vector<DrawArray>().swap(pending[stretch][node].element.arrays);
      });
}

bool SceneExportConverter::TexturedElement(int textureNumber, bool hasTexCoords, FbxScene* scene,
                                           FbxFileTexture*& texture) {
  texture = nullptr;
  if (!settings_.texture || !hasTexCoords) return false;
  if (!CreateTexture(textureNumber, scene, texture)) {
    texture = nullptr;
    return false;
  }
  return true;
}

SceneExportConverter::ElementMesh SceneExportConverter::MeshOf(const Member& member,
                                                               vxbase::VxmPrimitiveElementData& data, bool colorFlag,
                                                               const VxmColor& color) {
  ElementMesh element{
      member.step,   {}, member.materialKind, colorFlag, colorFlag ? color : member.defaultColor, nullptr,
      member.shading};
  element.source = &data;
  return element;
}

bool SceneExportConverter::StartElement(const Member& member, vxbase::VxmPrimitiveElementData& data,
                                        FbxScene* scene) const {
  VXLog::WriteStart(member.step);
  if (scene == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  if (member.recalc != nullptr && !drawPointsAhead_) member.recalc(data);
  return true;
}

void SceneExportConverter::MakeDrawPoints(vxbase::VxmPrimitiveElement& element) {
  vxbase::VxmPrimitiveElementData* data = element.GetPrimitiveElementData();
  // Only the kinds that are added; the same call as StartElement's.
  const Member* row = data != nullptr ? RowOf(data->GetPrimitiveKind()) : nullptr;
  if (row != nullptr && row->recalc != nullptr) row->recalc(*data);
}

void SceneExportConverter::MakeSteelData(vxbase::VxmPrimitiveElementSteel& steel) {
  // The data of a member (and its faces) are made on first use and touch only that member.
  steel.GetPrimitiveElementData();
}

// The members whose data hold a list of arrays: the procedure of the tee.
template <typename Data>
bool SceneExportConverter::AddListedElement(int kind, const std::u16string& name, Data& data, bool colorFlag,
                                            const VxmColor& color, FbxScene* scene) {
  const Member& member = MemberOf(kind);
  if (!StartElement(member, data, scene)) return false;
  ElementMesh element = MeshOf(member, data, colorFlag, color);
  element.arrays = ListArrays(data.GetPointArray(), data.GetNormalArray(), member.layout);
  if (!CheckArrays(element)) return false;
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPlaneToScene(std::u16string name, vxbase::VxmPrimitiveElementPlaneData& data,
                                           FbxScene* scene) {
  const Member& member = MemberOf(vxbase::PRIMITIVE_PLANE);
  if (!StartElement(member, data, scene)) return false;
  const VxmFloatArrayList& points = data.GetPointArray();
  const VxmFloatArrayList& normals = data.GetNormalArray();
  if (points.empty() || normals.empty() || points.size() != normals.size()) {
    if (points.empty()) WriteElementError(name, "has no draw points");
    SCENE_CHECK_FAILED();
    return false;
  }
  const bool groupColor = data.IsSetGroupColor();
  ElementMesh element = MeshOf(member, data, groupColor, data.GetGroupColor());
  element.arrays = ListArrays(points, normals, member.layout);
  const VxmFloatArrayList& texCoords = data.GetTexCoordArray();
  if (TexturedElement(data.GetTextureNumber(), !texCoords.empty(), scene, element.texture)) {
    if (data.GetTextureNumber() == kTransparentTexture) element.materialKind = MATERIAL_PLANE_TRANSPARENT;
    element.uv = UvLayout::PerDrawPoint;
    if (texCoords.size() == points.size())
      for (size_t i = 0; i < points.size(); ++i) element.arrays[i].texCoords = &texCoords[i];
  }
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPipeCylinderToScene(std::u16string name, vxbase::VxmPrimitiveElementCylinderData& data,
                                                  bool colorFlag, const VxmColor& color, FbxScene* scene) {
  const Member& member = MemberOf(vxbase::PRIMITIVE_CYLINDER);
  if (!StartElement(member, data, scene)) return false;
  if (!CheckSingleArray(name, data.GetPointArray(), data.GetNormalArray())) return false;
  if (!data.IsFittedAxis()) {
    vxbase::VxbCoord3 start, end;
    vxbase::VxuPrimitiveFuncs::CalcFittedCylinderAxis(data, false, 0.1, start, end, true);
    data.SetAxisEndPoints(start, end);
  }
  ElementMesh element = MeshOf(member, data, colorFlag, color);
  element.arrays = {{&data.GetPointArray(), &data.GetNormalArray(), nullptr, member.layout}};
  if (TexturedElement(data.GetTextureNumber(), !data.GetTexCoordArray().empty(), scene, element.texture)) {
    if (data.GetTextureNumber() == kTransparentTexture) element.materialKind = MATERIAL_PIPE_TRANSPARENT;
    element.uv = UvLayout::PerTriangleCorner;
    element.arrays.front().texCoords = &data.GetTexCoordArray();
  }
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPipeFlangeToScene(std::u16string name, vxbase::VxmPrimitiveElementFlangeData& data,
                                                bool colorFlag, const VxmColor& color, FbxScene* scene) {
  const Member& member = MemberOf(vxbase::PRIMITIVE_FLANGE);
  if (!StartElement(member, data, scene)) return false;
  ElementMesh strips = MeshOf(member, data, colorFlag, color);
  strips.arrays = ListArrays(data.GetStripPointArray(), data.GetStripNormalArray(), Layout::Strip);
  if (!CheckArrays(strips)) return false;
  ElementMesh element = MeshOf(member, data, colorFlag, color);
  element.arrays = ListArrays(data.GetFanPointArray(), data.GetFanNormalArray(), Layout::Fan);
  if (!CheckArrays(element)) return false;
  // The fans are numbered first, the strips after the last fan.
  element.arrays.insert(element.arrays.end(), strips.arrays.begin(), strips.arrays.end());
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPipeElbowToScene(std::u16string name, vxbase::VxmPrimitiveElementElbowData& data,
                                               bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_ELBOW, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddPipeTeeToScene(std::u16string name, vxbase::VxmPrimitiveElementTeeData& data,
                                             bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_TEE, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddPipeBoxToScene(std::u16string name, vxbase::VxmPrimitiveElementBoxData& data,
                                             bool colorFlag, const VxmColor& color, FbxScene* scene) {
  const Member& member = MemberOf(vxbase::PRIMITIVE_BOX);
  if (!StartElement(member, data, scene)) return false;
  ElementMesh element = MeshOf(member, data, colorFlag, color);
  element.arrays = ListArrays(data.GetPointArray(), data.GetNormalArray(), member.layout);
  if (!data.IsEmptyFaceAllowed() && !CheckArrays(element)) return false;
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPipeReducerToScene(std::u16string name, vxbase::VxmPrimitiveElementReducerData& data,
                                                 bool colorFlag, const VxmColor& color, FbxScene* scene) {
  const Member& member = MemberOf(vxbase::PRIMITIVE_REDUCER);
  if (!StartElement(member, data, scene)) return false;
  if (!CheckSingleArray(name, data.GetPointArray(), data.GetNormalArray())) return false;
  ElementMesh element = MeshOf(member, data, colorFlag, color);
  element.arrays = {{&data.GetPointArray(), &data.GetNormalArray(), nullptr, member.layout}};
  return BuildElementNode(name, std::move(element), scene);
}

bool SceneExportConverter::AddPipeValveToScene(std::u16string name, vxbase::VxmPrimitiveElementValveData& data,
                                               bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_VALVE, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddDuctStraightToScene(std::u16string name,
                                                  vxbase::VxmPrimitiveElementDuctStraightData& data, bool colorFlag,
                                                  const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_DUCT_STRAIGHT, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddDuctElbowToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctElbowData& data,
                                               bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_DUCT_ELBOW, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddDuctHopperToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctHopperData& data,
                                                bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_DUCT_HOPPER, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddDuctScurveToScene(std::u16string name, vxbase::VxmPrimitiveElementDuctScurveData& data,
                                                bool colorFlag, const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_DUCT_SCURVE, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddDuctConnectionToScene(std::u16string name,
                                                    vxbase::VxmPrimitiveElementDuctConnectionData& data, bool colorFlag,
                                                    const VxmColor& color, FbxScene* scene) {
  return AddListedElement(vxbase::PRIMITIVE_DUCT_CONNECTION, name, data, colorFlag, color, scene);
}

bool SceneExportConverter::AddSteelToScene(std::u16string name, vxbase::VxmPrimitiveElementSteelData& data,
                                           FbxScene* scene) {
  const Member& member = MemberOf(data.GetPrimitiveKind());
  if (!StartElement(member, data, scene)) return false;
  const bool groupColor = data.IsSetGroupColor();
  ElementMesh element = MeshOf(member, data, groupColor, data.GetGroupColor());
  element.arrays = ListArrays(data.GetPointArray(), data.GetNormalArray(), member.layout);
  if (!CheckArrays(element)) return false;
  element.steelData = &data;
  return BuildElementNode(name, std::move(element), scene);
}

// ---------------------------------------------------------------------------------------------
// Mesh files and their placement list

bool SceneExportConverter::ReadPolygonTxt(std::string path) {
  std::string problem;
  const bool read = PolygonTxtRecord::ReadList(path, records_, &problem);
  if (!problem.empty()) ReportSkippedFile(path, "placement list not read: " + problem);
  return read;
}

namespace {

// The archive's buffer for a mesh file: a read call per MiB of the file, not per 4 KiB; a smaller
// file gets a buffer of its own size (at least the archive's usual 4 KiB). The archive makes two
// buffers of this size and zeroes them: for a file of 22 KB two of 1 MiB, touched afresh for every
// file, took most of the time of a folder of many small mesh files.
constexpr uint64_t kMeshReadBuffer = uint64_t{1} << 20;

}  // namespace

bool SceneExportConverter::ReadMeshFile(GtmTriangleSet** triangleSet, std::string path,
                                        std::pair<uint32_t, int64_t>& header, std::string* reason) {
  if (triangleSet == nullptr || path.empty()) return false;
  *triangleSet = nullptr;
  header = {0, 0};
  const auto fail = [&](const std::string& why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  // safety: only a regular file is opened (a FIFO would block the run, a device never end)
  const std::string notRegular = RegularFileProblem(path);
  if (!notRegular.empty()) return fail(notRegular);
  std::unique_ptr<gtl::GtuStdioFile> file;
  std::unique_ptr<gtl::GtmArchive> archive;
  std::unique_ptr<GtmTriangleSet> set;
  std::string why;
  try {
    file = std::make_unique<gtl::GtuStdioFile>(path.c_str(), "rb");
    file->OnSeek(0, gtl::GTU_SEEK_BEGIN);
    const auto buffer = static_cast<uint32_t>(
        std::clamp<uint64_t>(file->OnGetLength(), gtl::GTM_ARCHIVE_DEFAULT_BUFFER, kMeshReadBuffer));
    // mode 10: loading, the archive leaves the file to its owner; no mapper, so no archive header
    archive = std::make_unique<gtl::GtmArchive>(file.get(), gtl::GTM_ARCHIVE_LOAD | gtl::GTM_ARCHIVE_NO_CLOSE, nullptr,
                                                nullptr, 2, gtl::GtmLibInfoTable{}, buffer, false);
    uint32_t version = 0;  // u32 at offset 0
    *archive >> version;
    if (version >= 1 && version <= 3) {
      int64_t value = 0;  // i64 at offset 4, versions 2 and 3 only; not used
      if (version >= 2) *archive >> value;
      header = {version, value};
      set = std::make_unique<GtmTriangleSet>();
      *archive >> *set;  // the body: the triangle set with its section records
      archive->Close();
    } else {
      why = "version " + std::to_string(version) + ": An unsupported version of the file has been specified.";
    }
  } catch (const gtl::GtuFileException&) {
    why = "cannot be opened";
  } catch (const gtl::GtmArchiveException& error) {
    why = std::string("the mesh data are cut short or damaged (archive error ") +
          gtl::GtxGetArchiveCauseName(error.GetCause()) + ")";
  } catch (const gtl::GtuMemoryException&) {
    why = "not enough memory";
  } catch (const std::bad_alloc&) {
    why = "not enough memory";
  } catch (...) {
    why = "the mesh data are damaged";
  }
  if (!why.empty()) {
    // Nothing of the file is left behind: the archive is dropped unread, the set deleted.
    if (archive) {
      try {
        archive->Abort();
      } catch (...) {  // the file is skipped whatever the archive says while it is dropped
      }
    }
    header = {0, 0};
    return fail(why);
  }
  *triangleSet = set.release();
  return true;
}

bool SceneExportConverter::AddPolygonToScene(std::string fileName, GtmTriangleSet* triangleSet, FbxScene* scene) {
  VXLog::WriteStart("AddPolygonToScene");
  if (fileName.empty() || triangleSet == nullptr || scene == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  const auto record =
      std::find_if(records_.begin(), records_.end(), [&](const PolygonTxtRecord& r) { return r.fileName == fileName; });
  if (record == records_.end()) {
    WriteMeshError(fileName, "has no record in \"polygon.txt\"");
    SCENE_CHECK_FAILED();
    return false;
  }
  FileMesh mesh;
  if (!NumberMeshPoints(fileName, *triangleSet, *record, mesh) || !NumberMeshTriangles(fileName, *triangleSet, mesh) ||
      !AddMeshNode(*record, *triangleSet, mesh, scene))
    return false;
  VXLog::WriteEnd("AddPolygonToScene");
  return true;
}

namespace {

// The sections of a set in the order its iterators walk them: section 0, then each next one in
// tree order, until the walk leaves the slot table. False for a walk longer than the slot table
// (damaged tree links that lead round in a circle).
bool WalkedSections(const GtmTriangleSet& set, std::vector<int64_t>& sections) {
  const auto slots = static_cast<int64_t>(set.GetSlotCount());
  sections.clear();
  for (int64_t s = 0; s >= 0 && s < slots; s = set.GetNextSectionIndex(s)) {
    // safety: a walk that comes round again would never end
    if (static_cast<int64_t>(sections.size()) == slots) return false;
    sections.push_back(s);
  }
  return true;
}

// Calls visit(g, rank) for each slot of section s that the iterator of the kind visits, in slot
// order, rank counting them from 0, until visit answers false. The slots visited and accepted.
template <uint32_t Kind, typename Visit>
int64_t WalkSection(const GtmTriangleSet& set, int64_t s, Visit visit) {
  const gtl::GtmEpSection* section = set.GetSection(s);
  const auto records = static_cast<int64_t>(section != nullptr ? section->GetRecordCount(Kind) : 0);
  int64_t rank = 0;
  for (int64_t local = 0; local < records; ++local) {
    const int64_t g = s * gtl::GTM_EP_LOCAL_LIMIT + local;
    if (!set.Qualifies(Kind, g)) continue;
    if (!visit(g, rank)) break;
    ++rank;
  }
  return rank;
}

// What one section's walk found: the slots accepted, and the rank of the first refused (-1 none).
struct SectionWalk {
  int64_t count = 0;
  int64_t refusedAt = -1;
};

// Each walked section's first number (the total at the end) into first; the position of the first
// walked section whose walk was refused, or whose slots would pass the limit of `limit` items (a
// refusal at the limit itself counts as passing it: the limit is checked first), and whether it
// was the limit. The position is the count of sections when nothing was refused.
std::pair<size_t, bool> NumberWalks(const std::vector<SectionWalk>& walks, int64_t limit, std::vector<int64_t>& first) {
  first.assign(walks.size() + 1, 0);
  int64_t total = 0;
  for (size_t k = 0; k < walks.size(); ++k) {
    const int64_t reached = walks[k].refusedAt >= 0 ? walks[k].refusedAt + 1 : walks[k].count;
    if (total + reached > limit) return {k, true};
    if (walks[k].refusedAt >= 0) return {k, false};
    first[k] = total;
    total += walks[k].count;
  }
  first[walks.size()] = total;
  return {walks.size(), false};
}

}  // namespace

SceneExportConverter::MeshPoint SceneExportConverter::PlaceMeshPoint(const GtmTriangleSet& set, int64_t vertex,
                                                                     const PolygonTxtRecord& record,
                                                                     FbxVector4& point) const {
  float xyz[3];
  if (!set.GetVertexCoordAsFloat(vertex, xyz)) return MeshPoint::Unreadable;
  vxbase::VxbCoord3 p(xyz[0], xyz[1], xyz[2]);
  p *= record.matrix;
  point = ScenePoint(p.x, p.y, p.z);
  // safety: a point the writer cannot hold would cost the whole scene, not only this node
  if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) return MeshPoint::NotFinite;
  return MeshPoint::Placed;
}

bool SceneExportConverter::NumberMeshPoints(const std::string& fileName, const GtmTriangleSet& set,
                                            const PolygonTxtRecord& record, FileMesh& mesh) const {
  if (!WalkedSections(set, mesh.sections)) {
    SCENE_CHECK_FAILED();
    return false;
  }
  // Dense numbering of the live vertices in walking order: per section a vector from local index
  // to control point (-1 none), so a mesh of millions of vertices costs no map of handles.
  mesh.dense.assign(set.GetSlotCount(), {});
  for (int64_t s : mesh.sections)
    if (const gtl::GtmEpSection* section = set.GetSection(s))
      mesh.dense[static_cast<size_t>(s)].assign(section->GetRecordCount(0), -1);
  mesh.wide = IsWideMesh(set);
  std::vector<SectionWalk> walks(mesh.sections.size());
  std::vector<MeshPoint> refusals(mesh.sections.size(), MeshPoint::Placed);
  const auto count = static_cast<int64_t>(mesh.sections.size());
#pragma omp parallel for schedule(dynamic) if (mesh.wide)
  for (int64_t k = 0; k < count; ++k) {
    std::vector<int32_t>& locals = mesh.dense[static_cast<size_t>(mesh.sections[k])];
    walks[k].count = WalkSection<0>(set, mesh.sections[k], [&](int64_t g, int64_t rank) {
      FbxVector4 point;
      refusals[k] = PlaceMeshPoint(set, g, record, point);
      if (refusals[k] != MeshPoint::Placed) {
        walks[k].refusedAt = rank;
        return false;
      }
      locals[GtmTriangleSet::GetLocalIndexOf(g)] = static_cast<int32_t>(rank);  // made global below
      return true;
    });
  }
  // safety: the control points are counted in 32 bits, as the file stores them
  const auto [refused, atLimit] = NumberWalks(walks, INT32_MAX, mesh.firstPoint);
  if (refused < walks.size()) {
    if (!atLimit && refusals[refused] == MeshPoint::NotFinite)
      WriteMeshError(fileName, "has a point that is not a finite number after its placement");
    SCENE_CHECK_FAILED();
    return false;
  }
#pragma omp parallel for schedule(dynamic) if (mesh.wide)
  for (int64_t k = 0; k < count; ++k)
    for (int32_t& point : mesh.dense[static_cast<size_t>(mesh.sections[k])])
      if (point >= 0) point += static_cast<int32_t>(mesh.firstPoint[k]);
  return true;
}

namespace {

// The control points of a triangle's corners; false when a corner is not a live vertex.
bool MeshTriangle(const GtmTriangleSet& set, const std::vector<std::vector<int32_t>>& dense, int64_t triangle,
                  std::array<int32_t, 3>& controlPoints) {
  int64_t corners[3] = {-1, -1, -1};
  controlPoints = {-1, -1, -1};
  if (set.GetTriangleVertexIndex(triangle, corners, true)) {
    for (size_t k = 0; k < 3; ++k) {
      // safety: the handle is checked before its section and local index are used
      if (corners[k] < 0) continue;
      const size_t section = static_cast<size_t>(set.GetSectionIndexOf(corners[k]));
      if (section >= dense.size()) continue;
      const size_t local = GtmTriangleSet::GetLocalIndexOf(corners[k]);
      if (local < dense[section].size()) controlPoints[k] = dense[section][local];
    }
  }
  return controlPoints[0] >= 0 && controlPoints[1] >= 0 && controlPoints[2] >= 0;
}

}  // namespace

bool SceneExportConverter::NumberMeshTriangles(const std::string& fileName, const GtmTriangleSet& set,
                                               FileMesh& mesh) const {
  std::vector<SectionWalk> walks(mesh.sections.size());
  const auto count = static_cast<int64_t>(mesh.sections.size());
#pragma omp parallel for schedule(dynamic) if (mesh.wide)
  for (int64_t k = 0; k < count; ++k)
    walks[k].count = WalkSection<2>(set, mesh.sections[k], [&](int64_t g, int64_t rank) {
      std::array<int32_t, 3> controlPoints;
      if (MeshTriangle(set, mesh.dense, g, controlPoints)) return true;
      walks[k].refusedAt = rank;
      return false;
    });
  // safety: the corners and their colour indexes are counted in 32 bits, as the file stores them
  const auto [refused, atLimit] = NumberWalks(walks, INT32_MAX / 3, mesh.firstTriangle);
  if (refused < walks.size()) {
    if (!atLimit) WriteMeshError(fileName, "has a triangle whose corner is not a live vertex");
    SCENE_CHECK_FAILED();
    return false;
  }
  return true;
}

bool SceneExportConverter::AddMeshNode(const PolygonTxtRecord& record, const GtmTriangleSet& set,
                                       const FileMesh& fileMesh, FbxScene* scene) {
  const std::string nodeName =
      vxbase::VarnoxBaseEnv::ConvertStringUCS2IntoUTF8(vxbase::VarnoxBaseEnv::ConvertStringAcpIntoUCS2(
          record.nodeName.empty() ? std::string("child") : record.nodeName));
  FbxNode* root = scene->GetRootNode();
  FbxNode* node = FbxNode::Create(scene, nodeName.c_str());
  FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
  if (root == nullptr || node == nullptr || mesh == nullptr) {
    SCENE_CHECK_FAILED();
    return false;
  }
  node->AddNodeAttribute(mesh);
  const int triangles = static_cast<int>(fileMesh.firstTriangle.back());
  FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
  if (colors != nullptr) {
    colors->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    colors->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // One colour key per file: the direct array holds the record's colour at index 0, and the
    // index of every corner is 0.
    const auto channel = [&record](size_t i) {
      return static_cast<double>(static_cast<float>(record.color[i]) / 255.0f);
    };
    colors->GetDirectArray().Add(FbxColor(channel(0), channel(1), channel(2), channel(3)));
  }
  // The three large arrays are made side by side: the first touch of fresh memory is most of
  // their cost. A small mesh's are made on this thread, when they are waited for.
  const std::launch beside = fileMesh.wide ? std::launch::async : std::launch::deferred;
  std::future<void> points =
      std::async(beside, [&] { mesh->InitControlPoints(static_cast<int>(fileMesh.firstPoint.back())); });
  std::future<void> colorIndexes = std::async(beside, [&] {
    if (colors != nullptr) colors->GetIndexArray().SetCount(3 * triangles);
  });
  int* corners = mesh->InitTriangles(triangles);
  points.get();
  colorIndexes.get();
  FbxVector4* controlPoints = mesh->GetControlPoints();
  // A mirroring placement reverses the turning sense of every triangle; the corners are then written
  // in the opposite order, so that the triangles keep facing the side they faced in the file.
  const bool mirrored = MirrorsHandedness(record.matrix);
  const auto count = static_cast<int64_t>(fileMesh.sections.size());
#pragma omp parallel for schedule(dynamic) if (fileMesh.wide)
  for (int64_t k = 0; k < count; ++k) {
    const int64_t s = fileMesh.sections[k];
    WalkSection<0>(set, s, [&](int64_t g, int64_t rank) {
      return PlaceMeshPoint(set, g, record, controlPoints[fileMesh.firstPoint[k] + rank]) == MeshPoint::Placed;
    });
    WalkSection<2>(set, s, [&](int64_t g, int64_t rank) {
      std::array<int32_t, 3> triangle;
      MeshTriangle(set, fileMesh.dense, g, triangle);
      if (mirrored) std::swap(triangle[1], triangle[2]);
      std::copy(triangle.begin(), triangle.end(), corners + 3 * (fileMesh.firstTriangle[k] + rank));
      return true;
    });
  }
  node->SetShadingMode(FbxNode::eTextureShading);
  root->AddChild(node);
  mesh->Pack();
  return true;
}
