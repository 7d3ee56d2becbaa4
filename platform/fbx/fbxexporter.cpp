/*
 * Checks a target and its settings, then turns a scene into records and writes them through a
 * binary or ASCII sink. Initialize must succeed before Export; SetFileExportVersion may come
 * before or after Initialize, and its choice holds until changed. These three calls record their
 * outcome in status_, so a later call overwrites an earlier error.
 */
#include "platform/fbx/fbxexporter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/common/savetarget.h"
#include "platform/common/utf8text.h"
#include "platform/fbx/fbxiosettings.h"
#include "platform/fbx/fbxmanager.h"
#include "platform/fbx/fbxscene.h"
#include "platform/fbx/writer/fbxasciisink.h"
#include "platform/fbx/writer/fbxbinarysink.h"
#include "platform/fbx/writer/fbxfileversions.h"
#include "platform/fbx/writer/fbxoutput.h"
#include "platform/fbx/writer/fbxscenerecords.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk {

namespace {

std::string SupportedVersions() {
  std::string list;
  for (const detail::VersionText& row : detail::VersionTexts())
    list += (list.empty() ? "" : ", ") + std::string(row.text);
  return list;
}

}  // namespace

FbxExporter* FbxExporter::Create(FbxManager* manager, const char* name) {
  if (manager == nullptr) return nullptr;
  return manager->Own(std::unique_ptr<FbxExporter>(new FbxExporter(*manager, name)));
}

// The settings are only borrowed, so the pointer is dropped when the manager destroys them; Export
// then falls back to the manager's settings.
void FbxExporter::Forget(const FbxObject& gone) {
  if (&gone == settings_) settings_ = nullptr;
}

bool FbxExporter::Fail(FbxStatus::EStatusCode code, const std::string& message) {
  status_.SetCode(code, message);
  return false;
}

bool FbxExporter::Initialize(const char* fileName, int fileFormat, FbxIOSettings* settings) {
  // Cleared first, so that a failed call also blocks Export for a target accepted earlier.
  initialized_ = false;
  if (fileName == nullptr || *fileName == '\0') return Fail(FbxStatus::eInvalidParameter, "no file name given");
  if (fileFormat == -1) fileFormat = detail::NativeWriterFormat();
  if (detail::FindWriter(fileFormat) == nullptr)
    return Fail(FbxStatus::eInvalidParameter, "unknown writer format " + std::to_string(fileFormat));
  // Made absolute so that a bare name such as a.fbx gets the current directory as its folder, not
  // an empty path.
  const std::filesystem::path folder = std::filesystem::absolute(fileName).parent_path();
  struct stat info {};
  const bool reached = stat(folder.c_str(), &info) == 0;
  if (!reached || !S_ISDIR(info.st_mode)) {
    // the system's own reason: a folder that is there but cannot be searched is no missing one
    const std::string why = reached           ? "is not a folder"
                            : errno == ENOENT ? "does not exist"
                                              : std::string("cannot be reached: ") + std::strerror(errno);
    return Fail(FbxStatus::eInvalidFile, "cannot write \"" + platform::MakeValidUtf8(fileName) + "\": the folder \"" +
                                             platform::MakeValidUtf8(folder.string()) + "\" " + why);
  }
  // Refused early, before the scene is turned into records; the write checks again.
  platform::SaveTarget target;
  if (!target.Resolve(fileName)) return Fail(FbxStatus::eInvalidFile, target.Error());
  // Target, format and settings are stored only once the checks above have passed.
  fileName_ = fileName;
  writerFormat_ = fileFormat;
  settings_ = settings;
  initialized_ = true;
  status_.Clear();
  return true;
}

bool FbxExporter::SetFileExportVersion(FbxString version, FbxSceneRenamer::ERenamingMode) {
  const int fileVersion = detail::FileVersionOf(version.Str());
  // 0 marks a text that names no supported version; the version chosen earlier then stays in
  // force.
  if (fileVersion == 0)
    return Fail(FbxStatus::eInvalidFileVersion,
                "unsupported FBX file version \"" + version.Str() + "\" (supported: " + SupportedVersions() + ")");
  fileVersion_ = fileVersion;
  status_.Clear();
  return true;
}

bool FbxExporter::Export(FbxScene* scene, bool) {
  if (!initialized_) return Fail(FbxStatus::eFailure, "the exporter was not initialised");
  if (scene == nullptr || scene->GetFbxManager() != GetFbxManager())
    return Fail(FbxStatus::eInvalidParameter, "no scene of this manager given");
  // Not null here: Initialize accepted this format, and initialized_ was tested above.
  const detail::WriterInfo& writer = *detail::FindWriter(writerFormat_);
  const FbxIOSettings* settings = settings_ ? settings_ : GetFbxManager()->GetIOSettings();
  // The fallback applies both when there are no settings at all and when the switch was never set,
  // so by default materials and textures are written and media are not embedded.
  auto flag = [settings](const char* name, bool fallback) {
    return settings ? settings->GetBoolProp(name, fallback) : fallback;
  };
  detail::ExportOptions options;
  options.fileVersion = fileVersion_ != 0 ? fileVersion_ : writer.defaultFileVersion;
  options.embedMedia = flag("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  options.writeMaterials = flag("Export|AdvOptGrp|Fbx|Material", true);
  options.writeTextures = flag("Export|AdvOptGrp|Fbx|Texture", true);
  options.outputPath = fileName_;
  // Taken once, so that the options given to Build and the footer id below rest on the same time.
  options.creationTime = detail::CreationTime::Now();
  try {
    // The records are complete before the OutputFile is constructed, so an error while building
    // them comes before any output.
    const std::vector<detail::Record> records = detail::FbxSceneRecords::Build(*scene, options);
    detail::OutputFile file(fileName_);
    std::unique_ptr<detail::RecordSink> sink;
    if (writer.form == detail::FileForm::Binary) {
      sink = std::make_unique<detail::BinarySink>(file, *detail::LayoutOf(options.fileVersion),
                                                  detail::IdsForCreationTime(options.creationTime.Text()).footerId);
    } else {
      sink = std::make_unique<detail::AsciiSink>(file, options.fileVersion);
    }
    sink->Write(records);
    // Reached only when no step above threw; the output takes its place under the target name only
    // when complete.
    file.Commit();
  } catch (const detail::WriteError& error) {
    return Fail(FbxStatus::eFailure, error.what());
  } catch (const std::bad_alloc&) {
    return Fail(FbxStatus::eFailure, "not enough memory to write \"" + platform::MakeValidUtf8(fileName_) + "\"");
  }
  status_.Clear();
  return true;
}

}  // namespace fbxsdk
