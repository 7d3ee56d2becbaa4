#pragma once
// CVIfcArgumentAnalyzer: turns the arguments after the two positional paths into the
// argument parameters. An option is "--" or "/" followed by its key, case-sensitive, as one
// whole argument; its value is the next argument, whatever it looks like.

#include <string>
#include <vector>

#include "bimexport/cvifcargumentparameter.h"

class CVIfcArgumentAnalyzer {
public:
  virtual ~CVIfcArgumentAnalyzer() = default;

  // Reads "pipingmodellibpath" and "ductmodellibpath"; other arguments are ignored.
  CVIfcArgumentParameter Analyze(std::vector<std::string> arguments) const;
  // The argument after the first one naming the key; empty when none or it is the last.
  static std::string GetOptionValue(std::vector<std::string> arguments, std::string key);
  // Whether the argument is exactly "--" + key or "/" + key.
  static bool MatchOption(const std::string& argument, const std::string& key);
};
