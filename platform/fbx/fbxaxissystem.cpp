/*
 * Turns an up vector, a front vector and a handedness into the axis indices and signs kept in
 * axes_. Up fixes one axis, front picks one of the other two, and the third follows with a sign
 * that fits the handedness.
 */
#include "platform/fbx/fbxaxissystem.h"

#include <cstdlib>

namespace fbxsdk {

const FbxAxisSystem FbxAxisSystem::MayaYUp(eYAxis, eParityOdd, eRightHanded);
const FbxAxisSystem FbxAxisSystem::MayaZUp(eZAxis, static_cast<EFrontVector>(-eParityOdd), eRightHanded);

namespace {

int SignOf(int value) { return value < 0 ? -1 : 1; }

// +1 when (a, b, c) is an even permutation of (0, 1, 2), so that e_a x e_b = e_c.
int Parity(int a, int b, int c) { return (a + 1) % 3 == b && (b + 1) % 3 == c ? 1 : -1; }

}  // namespace

FbxAxisSystem::FbxAxisSystem(EUpVector up, EFrontVector front, ECoordSystem coord) {
  int upAxis = std::abs(static_cast<int>(up)) - 1;
  int parity = std::abs(static_cast<int>(front));
  // One bad value replaces both up and front, since front only has meaning relative to up; coord
  // is kept.
  if (upAxis < 0 || upAxis > 2 || parity < 1 || parity > 2) {
    up = eYAxis;
    front = eParityOdd;
    upAxis = 1;
    parity = 2;
  }
  int others[2], n = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis != upAxis) others[n++] = axis;
  }
  const int frontAxis = others[parity - 1];
  // The three indices sum to 3. MayaZUp has up 2, front 1 with sign -1 and so coord 0; Parity(0,
  // 2, 1) is -1, which makes coordSign -1 * 1 * -1 = +1.
  const int coordAxis = 3 - upAxis - frontAxis;
  axes_.up = upAxis;
  axes_.upSign = SignOf(up);
  axes_.front = frontAxis;
  axes_.frontSign = SignOf(front);
  axes_.coord = coordAxis;
  // Right-handed: coord x up = front.
  axes_.coordSign = axes_.frontSign * axes_.upSign * Parity(coordAxis, upAxis, frontAxis);
  if (coord == eLeftHanded) axes_.coordSign = -axes_.coordSign;
}

}  // namespace fbxsdk
