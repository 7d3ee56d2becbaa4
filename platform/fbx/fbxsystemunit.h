// FbxSystemUnit: the length unit of the file's coordinates, as centimetres per unit.
#pragma once

namespace fbxsdk {

class FbxSystemUnit {
public:
  explicit FbxSystemUnit(double centimetresPerUnit) : scaleFactor_(centimetresPerUnit) {}
  // Centimetres per unit: the UnitScaleFactor written to the file.
  double GetScaleFactor() const { return scaleFactor_; }

  static const FbxSystemUnit mm;
  static const FbxSystemUnit cm;
  static const FbxSystemUnit m;
  static const FbxSystemUnit Inch;
  static const FbxSystemUnit Foot;

private:
  double scaleFactor_;
};

}  // namespace fbxsdk
