#pragma once
// CVIfcPipeStandard: one standard pipe part (cylinder, flange, elbow, tee, reducer, valve) as
// a pipe model library row gives it. Lengths in millimetres, angles in whole degrees.

#include <cstdint>
#include <string>

#include "bimexport/cvifcstandard.h"

class CVIfcPipeStandard : public CVIfcStandard {
public:
  CVIfcPipeStandard() : CVIfcStandard(RECORD_PIPE) {}
  CVIfcPipeStandard(const CVIfcPipeStandard&) = default;
  CVIfcPipeStandard& operator=(const CVIfcPipeStandard&) = default;
  ~CVIfcPipeStandard() override = default;

  // Seventeen labelled lines, the colon at display column 42.
  std::string Dump() const override;

  std::string m_classification;    // valve classification
  std::string m_equipmentIfcCode;  // valve: large-middle-small material codes
  std::string m_nominalSize1;      // as written, such as "25A"
  std::string m_nominalSize2;      // tee and reducer
  int32_t m_nominalNumber1 = 0;    // nominal size 1 without its last character
  int32_t m_nominalNumber2 = 0;
  double m_outsideDiameter1 = 0.0;
  double m_outsideDiameter2 = 0.0;  // tee: branch
  double m_hubDiameter = 0.0;       // flange: outside diameter of the pipe it fits
  double m_thickness = 0.0;         // flange
  int32_t m_angle = 0;              // elbow
  double m_centerToEnd1 = 0.0;      // elbow, tee
  double m_centerToEnd2 = 0.0;      // tee branch
  double m_faceToFace = 0.0;        // reducer, valve
  double m_centerToHandle = 0.0;    // valve
  double m_handleDiameter = 0.0;    // valve
};
