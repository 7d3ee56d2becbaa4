// Value types of the FBX scene model: doubles, vectors and colours.
#pragma once

namespace fbxsdk {

using FbxDouble = double;

// Three doubles: a colour or a vector property value.
struct FbxDouble3 {
  double mData[3] = {0.0, 0.0, 0.0};
  FbxDouble3() = default;
  FbxDouble3(double x, double y, double z) : mData{x, y, z} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
};

// Two doubles: a texture coordinate (u, v).
struct FbxVector2 {
  double mData[2] = {0.0, 0.0};
  FbxVector2() = default;
  FbxVector2(double x, double y) : mData{x, y} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
};

// Four doubles: a control point (x, y, z, w) or a normal (x, y, z, w).
struct FbxVector4 {
  double mData[4] = {0.0, 0.0, 0.0, 0.0};
  FbxVector4() = default;
  FbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
};

// An RGBA colour, each channel a double in 0..1.
struct FbxColor {
  double mRed = 0.0, mGreen = 0.0, mBlue = 0.0, mAlpha = 1.0;
  FbxColor() = default;
  FbxColor(double red, double green, double blue, double alpha = 1.0)
      : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
};

}  // namespace fbxsdk
