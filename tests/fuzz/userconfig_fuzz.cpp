// Fuzz target of the user configuration "Varnox.ini", as bimexport reads it: the log settings and
// every setting of the output configuration. Any file gives settings within their ranges (a
// value out of range or not parsed leaves the default); a text read into a caller's buffer is
// terminated inside it or refused.

#include "bimexport/cvifclogsettings.h"
#include "bimexport/cvifcoutputconfig.h"
#include "platform/vxbase/varnoxbaseenv.h"

#include "tests/fuzz/fuzzinputfile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The configuration file of the run, in a folder of the run taken as $XDG_CONFIG_HOME.
const std::string& ConfigFilePath() {
  static const std::string path = [] {
    const std::string base = fuzztest::MakeRunFolder("fuzzconfig");
    std::filesystem::create_directories(base + "/CORVANE/Varnox");
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    // the settings come from the file alone
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.rfind("CVN_IFC_", 0) == 0) variables.push_back(text.substr(0, text.find('=')));
    }
    for (const std::string& variable : variables) ::unsetenv(variable.c_str());
    vxbase::VarnoxBaseEnv::SetCompanyName(u"CORVANE");
    vxbase::VarnoxBaseEnv::SetApplicationName(u"Varnox");
    vxbase::VarnoxBaseEnv::SetApplicationConfigFileName(u"Varnox.ini");
    return base + "/CORVANE/Varnox/Varnox.ini";
  }();
  return path;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// Every key that bimexport reads, in UTF-8 and in UTF-16LE with its byte-order mark.
extern "C" void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds) {
  const std::string text =
      "; settings of a run\r\n[ExportIFC]\r\nDebugLevel=2\r\nOutputLog=/tmp/out.log\r\nTargetCAD=Rebro\r\n"
      "ConvertVXPset=1\r\nConvertBEBridge=2\r\nPipeLayer=1\r\nDuctLayer=0\r\nPrioritizeFacetPipe=1\r\n"
      "PrioritizeFacetDuct=0\r\nPrioritizeArbitrarySteel=1\r\nFlowElementType=1\r\nPsetVersion=1.2\r\n"
      "BEBridgeVersion=6.1\r\nPipeStandardSizeTolerance=0.5\r\nDuctStandardSizeTolerance=2e-3\r\n"
      "  # indented comment\r\n[ExportIfcFile]\r\nExportPipeAsDuct = yes \r\n";
  seeds->push_back("\xEF\xBB\xBF" + text);
  std::string wide = "\xFF\xFE";
  for (char c : text) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  seeds->push_back(wide);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzztest::WriteFile(ConfigFilePath(), data, size)) return 0;
  const CVIfcLogSettings log = DecideLogSettings("/tmp/out.ifc");
  if (!InRange(log.debugLevel, 0, 3)) std::abort();
  if (log.debugLevel > 0 && log.logPath.empty()) std::abort();

  CVIfcOutputConfig config;
  config.Read();
  config.ReadPsetVersion();
  config.ReadBEBridgeVersion();
  if (!InRange(config.m_pipeLayer, 0, 2) || !InRange(config.m_ductLayer, 0, 2)) std::abort();
  if (!InRange(config.m_targetCAD, 0, 4) || !InRange(config.m_flowElementType, -1, 1)) std::abort();
  if (!(config.m_pipeStandardSizeTolerance >= 1e-6) || !(config.m_ductStandardSizeTolerance >= 1e-6)) std::abort();

  char16_t buffer[8];
  if (vxbase::VarnoxBaseEnv::ReadUserConfig(u"ExportIFC", u"TargetCAD", buffer, nullptr, true)) {
    if (std::char_traits<char16_t>::find(buffer, std::size(buffer), u'\0') == nullptr) std::abort();
  }
  return 0;
}
