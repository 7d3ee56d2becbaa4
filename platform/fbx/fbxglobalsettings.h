// FbxGlobalSettings: the axes and unit that a scene's coordinates are in.
// Defaults: Y up (MayaYUp) in centimetres, the original values the same.
#pragma once

#include "platform/fbx/fbxaxissystem.h"
#include "platform/fbx/fbxsystemunit.h"

namespace fbxsdk {

class FbxGlobalSettings {
public:
  // The axes of the scene's coordinates (UpAxis, FrontAxis, CoordAxis and their signs).
  void SetAxisSystem(const FbxAxisSystem& axes) { axes_ = axes; }
  // The up axis of the application the scene came from (OriginalUpAxis and its sign).
  void SetOriginalUpAxis(const FbxAxisSystem& axes) { originalAxes_ = axes; }
  // The unit of the scene's coordinates (UnitScaleFactor).
  void SetSystemUnit(const FbxSystemUnit& unit) { unit_ = unit; }
  // The unit of the application the scene came from (OriginalUnitScaleFactor).
  void SetOriginalSystemUnit(const FbxSystemUnit& unit) { originalUnit_ = unit; }

  const FbxAxisSystem& GetAxisSystem() const { return axes_; }
  const FbxAxisSystem& GetOriginalAxisSystem() const { return originalAxes_; }
  const FbxSystemUnit& GetSystemUnit() const { return unit_; }
  const FbxSystemUnit& GetOriginalSystemUnit() const { return originalUnit_; }

private:
  FbxAxisSystem axes_ = FbxAxisSystem::MayaYUp;
  FbxAxisSystem originalAxes_ = FbxAxisSystem::MayaYUp;
  FbxSystemUnit unit_ = FbxSystemUnit::cm;
  FbxSystemUnit originalUnit_ = FbxSystemUnit::cm;
};

}  // namespace fbxsdk
