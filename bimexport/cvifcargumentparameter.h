#pragma once
// CVIfcArgumentParameter: the model library paths given on the command line (narrow texts);
// empty when the option was not given.

#include <string>

class CVIfcArgumentParameter {
public:
  CVIfcArgumentParameter() = default;
  CVIfcArgumentParameter(const CVIfcArgumentParameter&) = default;
  CVIfcArgumentParameter& operator=(const CVIfcArgumentParameter&) = default;
  virtual ~CVIfcArgumentParameter() = default;

  // Value of "pipingmodellibpath".
  const std::string& GetPipingModelLibPath() const { return m_pipingModelLibPath; }
  void SetPipingModelLibPath(std::string path) { m_pipingModelLibPath = std::move(path); }
  // Value of "ductmodellibpath".
  const std::string& GetDuctModelLibPath() const { return m_ductModelLibPath; }
  void SetDuctModelLibPath(std::string path) { m_ductModelLibPath = std::move(path); }

private:
  std::string m_pipingModelLibPath;
  std::string m_ductModelLibPath;
};
