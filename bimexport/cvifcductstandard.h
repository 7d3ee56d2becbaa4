#pragma once
// CVIfcDuctStandard: one standard rectangular duct part (straight, elbow, hopper, S-curve) as
// a duct model library row gives it. Lengths in millimetres, angles in whole degrees.

#include <cstdint>
#include <string>

#include "bimexport/cvifcstandard.h"

class CVIfcDuctStandard : public CVIfcStandard {
public:
  CVIfcDuctStandard() : CVIfcStandard(RECORD_DUCT) {}
  CVIfcDuctStandard(const CVIfcDuctStandard&) = default;
  CVIfcDuctStandard& operator=(const CVIfcDuctStandard&) = default;
  ~CVIfcDuctStandard() override = default;

  // Seventeen labelled lines, the colon at display column 43.
  std::string Dump() const override;

  // Sets the nominal numbers from the size text: "WxH" or "W1xH1_W2xH2"; a part that does
  // not read leaves its two numbers 0.
  void SetNominalSizes();
  // Reads "<number>x<number>" anywhere in the UTF-8 text (full-width forms folded first);
  // true when both numbers are read and not 0. Both outputs are 0 first.
  static bool ParseWidthByHeight(const std::string& text, int32_t& width, int32_t& height);

  std::string m_sizeText;  // such as "300x200", or two joined by "_"
  int32_t m_nominalW1 = 0;
  int32_t m_nominalH1 = 0;
  int32_t m_nominalW2 = 0;
  int32_t m_nominalH2 = 0;
  double m_outsideW1 = 0.0;
  double m_outsideH1 = 0.0;
  double m_outsideW2 = 0.0;       // hopper
  double m_outsideH2 = 0.0;       // hopper
  int32_t m_angle = 0;            // elbow
  double m_centerToEnd = 0.0;     // elbow
  std::string m_eccentricity;     // hopper
  double m_deviationW = 0.0;      // hopper: offset of end 2 in width
  double m_deviationH = 0.0;      // hopper: offset of end 2 in height
  double m_faceToFace = 0.0;      // hopper, S-curve
  double m_straightLength = 0.0;  // S-curve
};
