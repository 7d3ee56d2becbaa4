#pragma once
// CVIfcIStandard: the interface of every standard record of the model library.

#include <string>

class CVIfcIStandard {
public:
  virtual ~CVIfcIStandard() = default;
  // The record as labelled lines joined by line ends (no line end after the last).
  virtual std::string Dump() const = 0;
};
