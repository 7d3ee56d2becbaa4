#include "bimexport/shapedata/cvifcfacetpipe.h"

#include <algorithm>
#include <cmath>

#include "bimexport/ifcutil.h"

CVIfcFloat3 ToFloat3(const vxbase::VxbVector3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

namespace {

struct RingAxes {
  CVIfcFloat3 u;
  CVIfcFloat3 v;
};

RingAxes AxesAcross(const CVIfcFloat3& unitAxis) {
  const PerpendicularAxes axes = CalcPerpendicularAxes(unitAxis.x, unitAxis.y, unitAxis.z);
  return {ToFloat3(axes.u), ToFloat3(axes.v)};
}

// The band between a ring about the far centre and a ring about the near centre, both across
// the same axis.
std::optional<CVIfcFacetShell> BandShell(const CVIfcFloat3& axis, const CVIfcFloat3& farCentre, float farRadius,
                                         const CVIfcFloat3& nearCentre, float nearRadius) {
  const RingAxes axes = AxesAcross(Normalized(axis));
  const CVIfcFloatList farRing = CreateRing(farCentre, axes.u, axes.v, farRadius);
  const CVIfcFloatList nearRing = CreateRing(nearCentre, axes.u, axes.v, nearRadius);
  return CloseFacetShell(CreateBrepFromBand(CreateBandFromRings(farRing, nearRing)));
}

// The cone from a ring about the axis through the centre to the apex; a reversed ring faces
// the other way along the axis.
std::optional<CVIfcFacetShell> ConeShell(const CVIfcFloat3& apex, const CVIfcFloat3& axis, const CVIfcFloat3& centre,
                                         float radius, bool reversed) {
  const RingAxes axes = AxesAcross(Normalized(axis));
  CVIfcFloatList ring = CreateRing(centre, axes.u, axes.v, radius);
  if (reversed) std::reverse(ring.begin(), ring.end());
  return CloseFacetShell(CreateBrepFromCone(apex, ring));
}

// All or nothing: a list builder with a piece that cannot be written gives no shape at all.
// The pieces are moved, not copied, into the list.
template <size_t N>
std::vector<CVIfcFacetShell> AllWritable(std::optional<CVIfcFacetShell> (&&pieces)[N]) {
  std::vector<CVIfcFacetShell> shells;
  shells.reserve(N);
  for (auto& piece : pieces) {
    if (!piece) return {};
    shells.push_back(std::move(*piece));
  }
  return shells;
}

}  // namespace

std::optional<CVIfcFacetShell> TessellateCylinder(const CVIfcFacetCylinderData& data) {
  const CVIfcFloat3 a = ToFloat3(data.axis);
  return BandShell(a, a, data.radius, CVIfcFloat3{}, data.radius);
}

std::vector<CVIfcFacetShell> TessellateFlange(const CVIfcFacetFlangeData& data) {
  const bool unconnected = data.connection1 < 0 && data.connection2 < 0;
  const CVIfcFloat3 a = ToFloat3(data.axis);
  const CVIfcFloat3 n = Normalized(a);
  const float r = data.radius;
  std::vector<CVIfcFacetShell> discs;
  if (data.connection1 >= 0 || unconnected) {
    auto disc = BandShell(a, n * data.width, r, CVIfcFloat3{}, r);
    if (!disc) return {};
    discs.push_back(std::move(*disc));
  }
  if (data.connection2 >= 0 || unconnected) {
    auto disc = BandShell(a, a, r, a - n * data.width, r);
    if (!disc) return {};
    discs.push_back(std::move(*disc));
  }
  return discs;
}

std::optional<CVIfcFacetShell> TessellateElbow(const CVIfcFacetElbowData& data) {
  const float theta = CalcAngleBetweenVectors(data.axis1, data.axis2);
  const float factor = CalcHalfAngleFactor(theta);
  if (factor < 0.0f) return std::nullopt;  // legs doubling back or undefined
  const CVIfcFloat3 a1 = ToFloat3(data.axis1);
  const CVIfcFloat3 a2 = ToFloat3(data.axis2);
  const CVIfcFloat3 centre = a1 + ((a1 + a2) * 0.5f - a1) * factor;
  const float bendRadius = Length(centre);
  const CVIfcFloat3 e1 = -centre * (1.0f / bendRadius);
  const CVIfcFloat3 n = Normalized(Cross(a1, a2));
  const CVIfcFloat3 e2 = Cross(n, e1);

  // rings[j][k]: ring point k at station j of the bend.
  CVIfcFloatList rings[9];
  for (int j = 0; j <= 8; ++j) {
    const float phi = static_cast<float>(j) * theta * 0.125f;
    const CVIfcFloat3 station = centre + (e1 * std::cos(phi) + e2 * std::sin(phi)) * bendRadius;
    const CVIfcFloat3 radial = Normalized(station - centre);
    rings[j] = CreateRing(station, radial, n, data.radius);
  }
  std::vector<CVIfcFloatList> strips(16);
  for (int s = 0; s < 16; ++s) {
    for (int j = 0; j <= 8; ++j) {
      strips[s].push_back(rings[j][s]);
      strips[s].push_back(rings[j][(s + 15) % 16]);
    }
  }
  return CloseFacetShell(CreateBrepFromStrips(strips));
}

std::vector<CVIfcFacetShell> TessellateTee(const CVIfcFacetTeeData& data) {
  const CVIfcFloat3 a1 = ToFloat3(data.axis1);
  const CVIfcFloat3 a3 = ToFloat3(data.axis3);
  return AllWritable({BandShell(a3, a3, data.radius3, CVIfcFloat3{}, data.radius3),
                      BandShell(a1, a1, data.radius1, -(a1 * data.axisRatio), data.radius1)});
}

std::optional<CVIfcFacetShell> TessellateBox(const CVIfcFacetBoxData& data) {
  return CloseFacetShell(
      CreateBrepFromFaces(CreateBoxFaces(ToFloat3(data.axis1), ToFloat3(data.axis2), ToFloat3(data.axis3))));
}

std::optional<CVIfcFacetShell> TessellateReducer(const CVIfcFacetReducerData& data) {
  const vxbase::VxbVector3 offset =
      data.concentric ? vxbase::VxbVector3{} : data.deviation * (double(data.radius1) - double(data.radius2));
  const CVIfcFloat3 a = ToFloat3(data.axis);
  return BandShell(a, a + ToFloat3(offset), data.radius2, CVIfcFloat3{}, data.radius1);
}

std::vector<CVIfcFacetShell> TessellateValve(const CVIfcFacetValveData& data) {
  const CVIfcFloat3 apex = ToFloat3(data.axis1);
  const CVIfcFloat3 a2 = ToFloat3(data.axis2);
  const CVIfcFloat3 ah = ToFloat3(data.axisHandle);
  // a handle axis of no length is a valve without a handle: its two body cones (as the scene
  // export draws it), not a valve without a shape
  if (!(Length(ah) > 0.0f))
    return AllWritable(
        {ConeShell(apex, apex, CVIfcFloat3{}, data.radius, false), ConeShell(apex, a2, apex + a2, data.radius, true)});
  return AllWritable({ConeShell(apex, apex, CVIfcFloat3{}, data.radius, false),
                      ConeShell(apex, a2, apex + a2, data.radius, true),
                      ConeShell(apex, ah, apex + ah, data.radiusHandle, true)});
}
