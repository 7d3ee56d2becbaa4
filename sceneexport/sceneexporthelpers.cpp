#include "sceneexport/sceneexporthelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/vxbase/vxbvector3.h"
#include "sceneexport/vxlog.h"

using namespace fbxsdk;
using vxbase::VxmColor;
using vxbase::VxmFloatArray;

namespace {

struct UnitRow {
  int selector;
  double scale;
  const FbxSystemUnit* unit;
};

// Model coordinates are millimetres; the scale turns them into the unit that the scene declares.
const UnitRow kUnits[] = {
    {1, 0.001, &FbxSystemUnit::m},
    {2, 0.1, &FbxSystemUnit::cm},
    {3, 0.0393701, &FbxSystemUnit::Inch},
    {4, 0.00328084, &FbxSystemUnit::Foot},
};

struct FileNameRow {
  const char* name;
  InputFileType type;
};

const FileNameRow kFileNames[] = {
    {"structure_system.xml", INPUT_FILE_STRUCTURE},
    {"piping_system.xml", INPUT_FILE_PIPING},
    {"duct_system.xml", INPUT_FILE_DUCT},
    {"plane.xml", INPUT_FILE_PLANE},
};

const char kMeshExtension[] = ".tmsh_vx";

const sceneexport::MaterialRow kMaterials[] = {
    {MATERIAL_PLANE, "Plane", 0},
    {MATERIAL_PLANE_TRANSPARENT, "PlaneTransparent", 1},
    {MATERIAL_PIPE, "Pipe", 2},
    {MATERIAL_PIPE_FITTINGS, "PipeFittngs", 3},
    {MATERIAL_PIPE_TRANSPARENT, "PipeTransparent", 4},
    {MATERIAL_DUCT, "Duct", 5},
    {MATERIAL_DUCT_FITTINGS, "DuctFittngs", 6},
    {MATERIAL_STEEL, "Steel", 7},
};

const VxmColor kPlainColor{0.75f, 0.75f, 0.0f};
const VxmColor kFittingColor{0.5f, 0.5f, 0.5f};
const vxbase::VxbVector3 kReferenceDirection(0.0, 0.0, 1.0);
constexpr int kDivisions = 36;
constexpr int kBendDivisions = 18;

template <typename Data, auto... Args>
void Recalc(vxbase::VxmPrimitiveElementData& data) {
  static_cast<Data&>(data).RecalcDrawPointArray(Args...);
}

// Non-type template arguments cannot be class objects of this kind: the reference direction is
// passed through a small adapter per signature.
template <typename Data>
void RecalcAround(vxbase::VxmPrimitiveElementData& data) {
  static_cast<Data&>(data).RecalcDrawPointArray(true, kDivisions, kReferenceDirection, false);
}
template <typename Data, bool First>
void RecalcDuctAround(vxbase::VxmPrimitiveElementData& data) {
  static_cast<Data&>(data).RecalcDrawPointArray(First, kDivisions, kReferenceDirection);
}
template <typename Data, bool First>
void RecalcDuctBend(vxbase::VxmPrimitiveElementData& data) {
  static_cast<Data&>(data).RecalcDrawPointArray(First, kDivisions, kBendDivisions, kReferenceDirection);
}
void RecalcElbow(vxbase::VxmPrimitiveElementData& data) {
  static_cast<vxbase::VxmPrimitiveElementElbowData&>(data).RecalcDrawPointArray(true, kDivisions, kBendDivisions,
                                                                                kReferenceDirection, false);
}

}  // namespace

namespace sceneexport {

const FbxSystemUnit& SystemUnitOf(double unitScale) {
  for (const UnitRow& row : kUnits)
    if (row.scale == unitScale) return *row.unit;
  return FbxSystemUnit::mm;
}

const MaterialRow* MaterialRowOf(int kind) {
  for (const MaterialRow& row : kMaterials)
    if (row.kind == kind) return &row;
  return nullptr;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path from text (an argument, a setting) splits at both separators.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// A path made from the input folder and a listed name splits only at the "/" put before the name:
// "\\" is an ordinary byte of a name from the directory listing.
size_t LastFolderSeparator(const std::string& path) { return path.rfind('/'); }

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An error record about a mesh file of the folder, by its name.
void WriteMeshError(const std::string& fileName, const char* what) {
  VXLog::Write("mesh file \"" + fileName + "\" " + what, 4);
}

// Why the path is not a regular file that can be opened for reading, or empty when it is.
std::string RegularFileProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO does not block the open
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? std::string() : std::string("not a regular file");
}

// Why the file cannot be opened for reading, or empty when it can.
std::string UnreadableReason(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return std::string();
}

size_t DrawPointCount(const VxmFloatArray& points) { return points.size() / 3; }

// Three floats of draw point j, or zero past the end of a shorter array.
void TripleAt(const VxmFloatArray& values, size_t j, double& x, double& y, double& z) {
  if (3 * j + 2 < values.size()) {
    x = values[3 * j];
    y = values[3 * j + 1];
    z = values[3 * j + 2];
  } else {
    x = y = z = 0.0;
  }
}

// Texture coordinate j with its v axis flipped; a missing pair reads as (0, 0), written (0, 1).
FbxVector2 FlippedUvAt(const VxmFloatArray* texCoords, size_t j) {
  if (texCoords == nullptr || 2 * j + 1 >= texCoords->size()) return FbxVector2(0.0, 1.0);
  return FbxVector2((*texCoords)[2 * j], 1.0 - static_cast<double>((*texCoords)[2 * j + 1]));
}

// Whether the placement turns the mesh inside out: a mirroring matrix (negative determinant; for a
// matrix with a perspective row its sign is that of the map's Jacobian wherever w is defined).
bool MirrorsHandedness(const vxbase::VxbMatrix4& m) {
  double a[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[r][c] = m.GetElement(r, c);
  // Gaussian elimination with partial pivoting: the sign of the product of the pivots.
  bool negative = false;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (!(a[pivot][c] != 0.0)) return false;  // singular (or not a number): keep the corner order
    if (pivot != c) {
      std::swap(a[pivot], a[c]);
      negative = !negative;
    }
    if (a[c][c] < 0.0) negative = !negative;
    for (int r = c + 1; r < 4; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return negative;
}

// Whether every value, moved by moves[i % 3] (in doubles, as WriteArrayPoints adds them), is a
// number that single precision can hold. The whole array is looked at without a branch per value
// (a failure is rare), three values at a time.
bool WithinSinglePrecision(const VxmFloatArray& values, const double (&moves)[3]) {
  if (moves[0] == 0.0 && moves[1] == 0.0 && moves[2] == 0.0) {
    // Unmoved, a value fits when it is a finite float: its exponent bits are not all set.
    constexpr std::uint32_t kExponent = 0x7f800000u;
    std::uint32_t highest = 0;
    for (const float f : values) highest = std::max(highest, std::bit_cast<std::uint32_t>(f) & kExponent);
    return highest != kExponent;
  }
  constexpr double kMax = std::numeric_limits<float>::max();
  const size_t n = values.size();
  const float* v = values.data();
  bool within = true;  // "<=" is also false for NaN
  size_t i = 0;
  for (; i + 3 <= n; i += 3)
    within &= (std::fabs(v[i] + moves[0]) <= kMax) & (std::fabs(v[i + 1] + moves[1]) <= kMax) &
              (std::fabs(v[i + 2] + moves[2]) <= kMax);
  for (; i < n; ++i) within &= std::fabs(v[i] + moves[i % 3]) <= kMax;
  return within;
}

}  // namespace sceneexport

using namespace sceneexport;

double SceneExportConverter::UnitScaleOf(int unitSelector) {
  for (const UnitRow& row : kUnits)
    if (row.selector == unitSelector) return row.scale;
  return 1.0;
}

const char* SceneExportConverter::VersionTextOf(int versionSelector) {
  switch (versionSelector) {
    case 1: return "FBX201900";
    case 2: return "FBX201800";
    default: return "FBX202000";
  }
}

InputFileType SceneExportConverter::FileTypeOf(const std::string& path) {
  const size_t separator = LastFolderSeparator(path);
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  for (const FileNameRow& row : kFileNames)
    if (name == row.name) return row.type;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.compare(dot, std::string::npos, kMeshExtension) == 0) return INPUT_FILE_MESH;
  return INPUT_FILE_OTHER;
}

template <typename Data, bool (SceneExportConverter::*Add)(std::u16string, Data&, bool, const VxmColor&, FbxScene*)>
bool SceneExportConverter::AddColoured(SceneExportConverter& converter, const std::u16string& name,
                                       vxbase::VxmPrimitiveElementData& data, bool colorFlag, const VxmColor& color,
                                       FbxScene* scene) {
  return (converter.*Add)(name, static_cast<Data&>(data), colorFlag, color, scene);
}

bool SceneExportConverter::AddPlane(SceneExportConverter& converter, const std::u16string& name,
                                    vxbase::VxmPrimitiveElementData& data, bool, const VxmColor&, FbxScene* scene) {
  return converter.AddPlaneToScene(name, static_cast<vxbase::VxmPrimitiveElementPlaneData&>(data), scene);
}

const SceneExportConverter::Member* SceneExportConverter::RowOf(int kind) {
  using namespace vxbase;
  using L = Layout;
  using S = SceneExportConverter;
  constexpr auto kLight = FbxNode::eLightShading;
  constexpr auto kTexture = FbxNode::eTextureShading;
  static const Member kTable[] = {
      {PRIMITIVE_PLANE, "AddPlaneToScene", &Recalc<VxmPrimitiveElementPlaneData, true, false>, &S::AddPlane, L::Polygon,
       MATERIAL_PLANE, kPlainColor, kTexture},
      {PRIMITIVE_CYLINDER, "AddPipeCylinderToScene", &RecalcAround<VxmPrimitiveElementCylinderData>,
       &S::AddColoured<VxmPrimitiveElementCylinderData, &S::AddPipeCylinderToScene>, L::Strip, MATERIAL_PIPE,
       kPlainColor, kTexture},
      {PRIMITIVE_FLANGE, "AddPipeFlangeToScene", &RecalcAround<VxmPrimitiveElementFlangeData>,
       &S::AddColoured<VxmPrimitiveElementFlangeData, &S::AddPipeFlangeToScene>, L::Strip, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_ELBOW, "AddPipeElbowToScene", &RecalcElbow,
       &S::AddColoured<VxmPrimitiveElementElbowData, &S::AddPipeElbowToScene>, L::Strip, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_TEE, "AddPipeTeeToScene", &RecalcAround<VxmPrimitiveElementTeeData>,
       &S::AddColoured<VxmPrimitiveElementTeeData, &S::AddPipeTeeToScene>, L::Strip, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_BOX, "AddPipeBoxToScene", &Recalc<VxmPrimitiveElementBoxData, true, false>,
       &S::AddColoured<VxmPrimitiveElementBoxData, &S::AddPipeBoxToScene>, L::Strip, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_REDUCER, "AddPipeReducerToScene", &RecalcAround<VxmPrimitiveElementReducerData>,
       &S::AddColoured<VxmPrimitiveElementReducerData, &S::AddPipeReducerToScene>, L::Strip, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_VALVE, "AddPipeValveToScene", &RecalcAround<VxmPrimitiveElementValveData>,
       &S::AddColoured<VxmPrimitiveElementValveData, &S::AddPipeValveToScene>, L::Fan, MATERIAL_PIPE_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_DUCT_STRAIGHT, "AddDuctStraightToScene", &RecalcDuctAround<VxmPrimitiveElementDuctStraightData, true>,
       &S::AddColoured<VxmPrimitiveElementDuctStraightData, &S::AddDuctStraightToScene>, L::Strip, MATERIAL_DUCT,
       kPlainColor, kLight},
      {PRIMITIVE_DUCT_ELBOW, "AddDuctElbowToScene", &RecalcDuctBend<VxmPrimitiveElementDuctElbowData, true>,
       &S::AddColoured<VxmPrimitiveElementDuctElbowData, &S::AddDuctElbowToScene>, L::Strip, MATERIAL_DUCT_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_DUCT_HOPPER, "AddDuctHopperToScene", &RecalcDuctAround<VxmPrimitiveElementDuctHopperData, false>,
       &S::AddColoured<VxmPrimitiveElementDuctHopperData, &S::AddDuctHopperToScene>, L::Strip, MATERIAL_DUCT_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_DUCT_SCURVE, "AddDuctScurveToScene", &RecalcDuctBend<VxmPrimitiveElementDuctScurveData, false>,
       &S::AddColoured<VxmPrimitiveElementDuctScurveData, &S::AddDuctScurveToScene>, L::Strip, MATERIAL_DUCT_FITTINGS,
       kFittingColor, kLight},
      {PRIMITIVE_DUCT_CONNECTION, "AddDuctConnectionToScene", &Recalc<VxmPrimitiveElementDuctConnectionData, true>,
       &S::AddColoured<VxmPrimitiveElementDuctConnectionData, &S::AddDuctConnectionToScene>, L::Strip,
       MATERIAL_DUCT_FITTINGS, kFittingColor, kLight},
  };
  for (const Member& row : kTable)
    if (row.kind == kind) return &row;
  return nullptr;
}

const SceneExportConverter::Member& SceneExportConverter::MemberOf(int kind) {
  // Every member of a model's steel array, whatever its kind.
  static const Member kSteel{-1,          "AddSteelToScene", nullptr,       nullptr,
                             Layout::Fan, MATERIAL_STEEL,    kFittingColor, FbxNode::eTextureShading};
  const Member* row = RowOf(kind);
  return row != nullptr ? *row : kSteel;
}
