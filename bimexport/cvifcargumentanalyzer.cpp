#include "bimexport/cvifcargumentanalyzer.h"

CVIfcArgumentParameter CVIfcArgumentAnalyzer::Analyze(std::vector<std::string> arguments) const {
  CVIfcArgumentParameter parameter;
  if (std::string pipe = GetOptionValue(arguments, "pipingmodellibpath"); !pipe.empty()) {
    parameter.SetPipingModelLibPath(std::move(pipe));
  }
  if (std::string duct = GetOptionValue(arguments, "ductmodellibpath"); !duct.empty()) {
    parameter.SetDuctModelLibPath(std::move(duct));
  }
  return parameter;
}

std::string CVIfcArgumentAnalyzer::GetOptionValue(std::vector<std::string> arguments, std::string key) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!MatchOption(arguments[i], key)) continue;
    return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
  }
  return {};
}

// A plain comparison: the same as matching "^(--|/)" + key + "$" for keys without regular
// expression characters, and never a pattern built from outside text.
bool CVIfcArgumentAnalyzer::MatchOption(const std::string& argument, const std::string& key) {
  return argument == "--" + key || argument == "/" + key;
}
