// bimexport: converts one primitive XML file into one IFC file.
//
//   bimexport INPUT.xml OUTPUT.ifc [--pipingmodellibpath FILE] [--ductmodellibpath FILE]
//
// Exit codes: 1 fewer than two paths, 2 the primitive XML cannot be read, 3 the IFC file cannot
// be built or saved, 12 a needed pipe or duct model library cannot be read (the file is still
// written), 0 otherwise.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bimexport/cvifcargumentanalyzer.h"
#include "bimexport/cvifclog.h"
#include "bimexport/cvifclogsettings.h"
#include "bimexport/ifcbuilder.h"
#include "platform/common/savetarget.h"
#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxuprojectfile.h"

namespace {

// Logs the reason an exception carries, when it carries one (on standard error when the log
// cannot take it).
void LogExceptionReason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    CVIfcLog::WriteReason(e.what());
  } catch (...) {
  }
}

}  // namespace

// At debug level 3, copies the input XML to the target path, replacing an earlier copy (as a
// save: a run that dies leaves the earlier copy).
void CopyInputFile(std::string inputPath, std::string targetPath) {
  if (GetDebugLevel() <= 2) return;
  std::string why;
  const bool copied = platform::CopyFileAsSave(inputPath, targetPath, "xml", why);
  CVIfcLog::WriteBlankLine();
  if (copied) {
    CVIfcLog::Write("Copy input file. -> " + targetPath, CVIfcLog::LEVEL_INFO);
  } else {
    CVIfcLog::Write("Failed to copy input file.", CVIfcLog::LEVEL_WARNING);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::u16string inputPath = vxbase::VarnoxBaseEnv::ConvertStringAcpIntoUCS2(argv[1]);
  const std::string outputPath = argv[2];
  // The file the IFC file is saved as: the output path with ".ifc" for an extension.
  const std::string savePath = IfcBuilder::SavePathOf(outputPath);

  SetApplicationIdentity(outputPath, {savePath, argv[1]});
  CVIfcLog::WriteSummary(outputPath);
  CVIfcLog::Write("Start IFC export process.", CVIfcLog::LEVEL_PLAIN);
  // The IFC file never replaces the input it is made from (an input named *.ifc, or a link to it).
  if (platform::SavesOnto(savePath, argv[1])) {
    CVIfcLog::WriteReason("Failed to save the IFC file " + savePath + ": it is the input file " + argv[1] +
                          "; it was left untouched");
    return 3;
  }

  // The log names this step after the reader's call, as the run's log prescribes.
  CVIfcLog::WriteStart("VxuProjectFile::ReadPrimitiveXmlFile");
  auto files = std::make_unique<vxbase::VxmFiles>();
  try {
    vxbase::VxuProjectFile::ReadPrimitiveXmlFile(inputPath, *files);
  } catch (...) {
    LogExceptionReason(std::current_exception());
    CVIfcLog::Write("ReadPrimitiveXmlFile() Exception Error!", CVIfcLog::LEVEL_ERROR);
    CVIFC_LOG_SOURCE_POSITION();
    return 2;
  }
  CVIfcLog::WriteEnd("VxuProjectFile::ReadPrimitiveXmlFile");

  const std::vector<std::string> options(argv + 3, argv + argc);
  const CVIfcArgumentParameter arguments = CVIfcArgumentAnalyzer().Analyze(options);

  int result = 0;
  try {
    IfcBuilder builder(files.get());
    builder.Initialize();
    result = builder.Write(outputPath, arguments, GetDebugLevel());
  } catch (...) {
    LogExceptionReason(std::current_exception());
    CVIfcLog::Write("IfcBuilder::Write() Exception Error!", CVIfcLog::LEVEL_ERROR);
    CVIFC_LOG_SOURCE_POSITION();
    return 3;
  }

  CVIfcLog::WriteBlankLine();
  CVIfcLog::Write("Completed IFC export.", CVIfcLog::LEVEL_PLAIN);
  CopyInputFile(argv[1], outputPath + "_input.xml");
  return result;
}
