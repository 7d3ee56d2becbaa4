// FbxAxisSystem: which axis of the file's coordinates points up, which to the front,
// and the handedness; written as the UpAxis, FrontAxis and CoordAxis global settings.
#pragma once

namespace fbxsdk {

class FbxAxisSystem {
public:
  // Negated values point the axis the other way (-eZAxis: down).
  enum EUpVector : int { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
  // Of the two axes other than up, eParityEven names the first and eParityOdd the second
  // (in the order X, Y, Z); negated values point it the other way.
  enum EFrontVector : int { eParityEven = 1, eParityOdd = 2 };
  enum ECoordSystem : int { eRightHanded = 0, eLeftHanded = 1 };

  // Up and front values outside the enumerations give Y up, Z front.
  FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord);

  static const FbxAxisSystem MayaYUp;  // Y up, Z front, right-handed
  static const FbxAxisSystem MayaZUp;  // Z up, -Y front, right-handed

  // The axes as the file holds them: index 0 X, 1 Y, 2 Z, each with a sign of +1 or -1.
  struct FileAxes {
    int up, upSign, front, frontSign, coord, coordSign;
  };
  FileAxes GetFileAxes() const { return axes_; }

private:
  FileAxes axes_;
};

}  // namespace fbxsdk
