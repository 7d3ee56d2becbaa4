#pragma once
// What the converter's operations look up and the small helpers they share: the unit, file-name,
// material and member tables, path helpers and the reading of draw-point arrays. None of it makes a
// check record of its own; every check and its record stays in sceneexportconverter.cpp.

#include <cstddef>
#include <string>

#include "platform/fbx/fbxsdk.h"
#include "platform/vxbase/vxbmatrix4.h"
#include "platform/vxbase/vxmprimitiveelementdata.h"
#include "sceneexport/sceneexportconverter.h"

// One row of the member table, one per kind with an element operation (and the row of every steel
// member): the step name, the draw-point call with the member's arguments (none for steel, whose
// faces are only read), the element operation that the run hands the kind to (none for steel,
// whose members come from the steel array), how the arrays are triangulated, the material kind,
// the default colour and the shading mode.
struct SceneExportConverter::Member {
  int kind;
  const char* step;
  void (*recalc)(vxbase::VxmPrimitiveElementData& data);
  bool (*add)(SceneExportConverter& converter, const std::u16string& name, vxbase::VxmPrimitiveElementData& data,
              bool colorFlag, const vxbase::VxmColor& color, fbxsdk::FbxScene* scene);
  Layout layout;
  int materialKind;
  vxbase::VxmColor defaultColor;
  fbxsdk::FbxNode::EShadingMode shading;
};

namespace sceneexport {

// Elements added as one stretch; their draw points are made at most a stretch ahead (bounds the
// arrays held at once).
inline constexpr size_t kStretchElements = 4096;
inline constexpr int kTransparentTexture = -2;

// The unit that the scene declares for a unit scale (millimetres for any other scale).
const fbxsdk::FbxSystemUnit& SystemUnitOf(double unitScale);

struct MaterialRow {
  int kind;
  const char* name;
  size_t slot;  // place in the converter's cache: Plane, PlaneTransparent, Pipe, PipeFittngs, ...
};
// The row of a material kind; null for a kind without one.
const MaterialRow* MaterialRowOf(int kind);

bool IsSeparator(char c);
// A path from text (an argument, a setting) splits at both separators.
size_t LastSeparator(const std::string& path);
// A path made from the input folder and a listed name splits only at the "/" put before the name:
// "\\" is an ordinary byte of a name from the directory listing.
size_t LastFolderSeparator(const std::string& path);
bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);
// Why the path is not a regular file that can be opened for reading, or empty when it is.
std::string RegularFileProblem(const std::string& path);
// Why the file cannot be opened for reading, or empty when it can.
std::string UnreadableReason(const std::string& path);
// An error record about a mesh file of the folder, by its name.
void WriteMeshError(const std::string& fileName, const char* what);

size_t DrawPointCount(const vxbase::VxmFloatArray& points);
// Three floats of draw point j, or zero past the end of a shorter array.
void TripleAt(const vxbase::VxmFloatArray& values, size_t j, double& x, double& y, double& z);
// Texture coordinate j with its v axis flipped; a missing pair reads as (0, 0), written (0, 1).
fbxsdk::FbxVector2 FlippedUvAt(const vxbase::VxmFloatArray* texCoords, size_t j);
// Whether the placement turns the mesh inside out: a mirroring matrix (negative determinant; for a
// matrix with a perspective row its sign is that of the map's Jacobian wherever w is defined).
bool MirrorsHandedness(const vxbase::VxbMatrix4& m);
// Whether every value, moved by moves[i % 3] (in doubles, as WriteArrayPoints adds them), is a
// number that single precision can hold.
bool WithinSinglePrecision(const vxbase::VxmFloatArray& values, const double (&moves)[3]);

}  // namespace sceneexport
