#pragma once
// CVIfcBuilderParameters: the one parameter object of a bimexport run, held by the document
// builder and read by the element conversion: the argument parameters, the model library and
// the output configuration. It starts empty and with the default configuration; the builder
// fills all three before the first IFC instance and changes only the result code afterwards.

#include "bimexport/cvifcargumentparameter.h"
#include "bimexport/cvifcmodellibrary.h"
#include "bimexport/cvifcoutputconfig.h"

class CVIfcBuilderParameters {
public:
  CVIfcBuilderParameters() = default;
  CVIfcBuilderParameters(const CVIfcBuilderParameters&) = default;
  CVIfcBuilderParameters& operator=(const CVIfcBuilderParameters&) = default;
  virtual ~CVIfcBuilderParameters() = default;

  // Declared in this order so that the configuration goes first, the arguments last.
  CVIfcArgumentParameter m_argumentParameter;  // model library paths from the command line
  CVIfcModelLibrary m_modelLibrary;            // pipe and duct standard tables of the run
  CVIfcOutputConfig m_outputConfig;            // every setting of the run, result code included
};
