#include "bimexport/shapedata/cvifcfacetduct.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcfacetpipe.h"
#include "platform/vxbase/vxuprimitivefuncs.h"

using vxbase::VxbVector3;

namespace {

VxbVector3 ToDouble3(const CVIfcFloat3& v) { return {v.x, v.y, v.z}; }

// A side-line point (double) moved by the height half vector, back in single precision.
CVIfcFloat3 Offset(const VxbVector3& p, const VxbVector3& h) { return ToFloat3(p + h); }

// The point at parameter j (0 to 8) of the two straight halves from start through corner to end.
VxbVector3 ThroughCorner(int j, const VxbVector3& start, const VxbVector3& corner, const VxbVector3& end) {
  if (j <= 4) {
    const double t = j * 0.25;
    return start * (1.0 - t) + corner * t;
  }
  const double t = (j - 4) * 0.25;
  return corner * (1.0 - t) + end * t;
}

// Unit vector at angle phi from e1 towards e2.
VxbVector3 ArcDirection(const VxbVector3& e1, const VxbVector3& e2, double phi) {
  return e2 * std::sin(phi) + e1 * std::cos(phi);
}

// The section of a bend: half vectors, lengths, and the first bend's centre and frame.
struct Bend {
  CVIfcFloat3 w3, h3;  // half vectors W and H
  float w = 0.0f;
  float theta = 0.0f;
  CVIfcFloat3 centre;
  float radius = 0.0f;
  CVIfcFloat3 e1, e2, normal;
  float mitre = 0.0f;  // distance from a corner to its mitre points
  CVIfcFloat3 bisector;
};

// The checks shared by elbow and S-curve: a section too small, legs doubling back or a bend
// radius below the half width give nothing. chordPoint is the point whose offset from axis 1,
// scaled by the half-angle factor, leads from the corner to the bend centre.
std::optional<Bend> MakeBend(const VxbVector3& axis1, const VxbVector3& axis2, const VxbVector3& vecW,
                             const VxbVector3& vecH, const CVIfcFloat3& chordPoint, bool normaliseE2) {
  Bend bend;
  bend.w3 = ToFloat3(vecW);
  bend.h3 = ToFloat3(vecH);
  if (Length(bend.w3) < 1e-12f || Length(bend.h3) < 1e-12f) return std::nullopt;
  const CVIfcFloat3 a1 = ToFloat3(axis1);
  const CVIfcFloat3 a2 = ToFloat3(axis2);
  bend.normal = Normalized(Cross(a1, a2));
  bend.theta = CalcAngleBetweenVectors(axis1, axis2);
  const float factor = CalcHalfAngleFactor(bend.theta);
  if (factor < 0.0f) return std::nullopt;
  bend.centre = a1 + (chordPoint - a1) * factor;
  // The section at the start is +-W +-H as given, whichever of the two lies in the bend plane: the
  // one less along the plane's normal is the half width, taken towards the bend's centre, and the
  // other the height, taken along the normal (so that the end half vector H x A2 points inwards).
  if (std::fabs(Dot(Normalized(bend.w3), bend.normal)) > std::fabs(Dot(Normalized(bend.h3), bend.normal)))
    std::swap(bend.w3, bend.h3);
  if (Dot(bend.w3, bend.centre) < 0.0f) bend.w3 = -bend.w3;
  if (Dot(bend.h3, bend.normal) < 0.0f) bend.h3 = -bend.h3;
  bend.w = Length(bend.w3);
  bend.radius = Length(bend.centre);
  if (bend.radius < bend.w) return std::nullopt;
  bend.e1 = Normalized(-bend.centre);
  bend.e2 = Cross(bend.normal, bend.e1);
  if (normaliseE2) bend.e2 = Normalized(bend.e2);
  bend.mitre = bend.w / std::max(std::cos(bend.theta * 0.5f), 1e-6f);
  bend.bisector = Normalized(bend.centre - a1);
  return bend;
}

CVIfcFloatList Strip(std::initializer_list<CVIfcFloat3> points) { return CVIfcFloatList(points); }

}  // namespace

std::optional<CVIfcFacetShell> TessellateDuctStraight(const CVIfcFacetDuctStraightData& data) {
  if (!data.rectangular) return std::nullopt;
  return CloseFacetShell(
      CreateBrepFromFaces(CreateBoxFaces(ToFloat3(data.axis), ToFloat3(data.vecW * 2.0), ToFloat3(data.vecH * 2.0))));
}

std::optional<CVIfcFacetShell> TessellateDuctConnection(const CVIfcFacetDuctConnectionData& data) {
  return CloseFacetShell(
      CreateBrepFromFaces(CreateBoxFaces(ToFloat3(data.axis1), ToFloat3(data.axis2), ToFloat3(data.axis3))));
}

std::optional<CVIfcFacetShell> TessellateDuctHopper(const CVIfcFacetDuctHopperData& data) {
  if (!data.rectangular) return std::nullopt;
  const CVIfcFloat3 farCentre = ToFloat3(data.axis) + ToFloat3(data.vecDeviation);
  auto corners = [](const CVIfcFloat3& centre, const CVIfcFloat3& w, const CVIfcFloat3& h) {
    return CVIfcFloatList{centre + w + h, centre - w + h, centre - w - h, centre + w - h};
  };
  const CVIfcFloatList c1 = corners(CVIfcFloat3{}, ToFloat3(data.vecW1), ToFloat3(data.vecH1));
  const CVIfcFloatList c2 = corners(farCentre, ToFloat3(data.vecW2), ToFloat3(data.vecH2));
  // each near corner joined to the far corner it faces, a side that is not flat cut along the
  // diagonal that keeps the solid convex (the strip's triangles meet on its second and third points)
  const vxbase::VxuHopperSides sides = vxbase::VxuPrimitiveFuncs::CalcHopperSides(
      data.vecW1, data.vecH1, data.axis + data.vecDeviation, data.vecW2, data.vecH2);
  CVIfcFloatList far, near;
  std::vector<CVIfcFloatList> strips;
  for (int m = 0; m < 4; ++m) {
    const int next = (m + 1) % 4;
    const CVIfcFloat3& f = c2[sides.far[m]];
    const CVIfcFloat3& fNext = c2[sides.far[next]];
    if (sides.cut[m] < 0)
      strips.push_back({fNext, c1[next], f, c1[m]});
    else
      strips.push_back({f, c1[m], fNext, c1[next]});
    far.push_back(f);
    near.push_back(c1[next]);
  }
  return CloseFacetShell(CreateBrepFromStripsAndCaps(strips, far, near));
}

std::optional<CVIfcFacetShell> TessellateDuctElbow(const CVIfcFacetDuctElbowData& data) {
  const CVIfcFloat3 a1 = ToFloat3(data.axis1);
  const CVIfcFloat3 a2 = ToFloat3(data.axis2);
  const auto bend = MakeBend(data.axis1, data.axis2, data.vecW, data.vecH, (a1 + a2) * 0.5f, false);
  if (!bend || !data.rectangular) return std::nullopt;
  const int inner = data.innerShape;
  const int outer = data.outerShape;

  const CVIfcFloat3 end = a1 + a2;
  const CVIfcFloat3 endHalf = Normalized(Cross(bend->h3, a2)) * bend->w;  // D2
  const CVIfcFloat3 pin = a1 + bend->bisector * bend->mitre;
  const CVIfcFloat3 pout = a1 - bend->bisector * bend->mitre;
  const CVIfcFloat3& w = bend->w3;
  const CVIfcFloat3& h = bend->h3;

  std::vector<CVIfcFloatList> strips;
  CVIfcFloatList startCap, endCap;
  if (inner == 0 || outer == 0) {
    // Side lines of nine points: A along the inner wall, B along the outer wall.
    const VxbVector3 c = ToDouble3(bend->centre), e1 = ToDouble3(bend->e1), e2 = ToDouble3(bend->e2);
    const VxbVector3 wd = ToDouble3(w), pind = ToDouble3(pin), poutd = ToDouble3(pout);
    const VxbVector3 endInner = ToDouble3(end) + ToDouble3(endHalf);
    const VxbVector3 endOuter = ToDouble3(end) - ToDouble3(endHalf);
    const double radius = bend->radius, halfWidth = bend->w, theta = bend->theta;
    VxbVector3 sideA[9], sideB[9];
    for (int j = 0; j <= 8; ++j) {
      const double phi = j * theta * 0.125;
      const VxbVector3 u = ArcDirection(e1, e2, phi);
      if (inner == 0)
        sideA[j] = c + u * (radius - halfWidth);
      else if (inner == 2 && outer == 0)
        sideA[j] = wd * (1.0 - j * 0.125) + endInner * (j * 0.125);
      else
        sideA[j] = ThroughCorner(j, wd, pind, endInner);

      if (inner != 1 && outer == 0) {
        sideB[j] = c + u * (radius + halfWidth);
      } else if (inner == 0 && outer == 1) {
        sideB[j] = ThroughCorner(j, -wd, poutd, endOuter);
      } else if (j == 0) {
        sideB[j] = -wd;
      } else if (j == 8) {
        sideB[j] = endOuter;
      } else {
        const double psi = j == 1 ? 0.0 : j == 7 ? theta : phi;
        sideB[j] = pind + ArcDirection(e1, e2, psi) * (2.0 * halfWidth);
      }
    }
    const VxbVector3 hd = ToDouble3(h);
    CVIfcFloatList bottom, top, innerWall, outerWall;
    for (int j = 0; j <= 8; ++j) {
      bottom.insert(bottom.end(), {Offset(sideB[j], -hd), Offset(sideA[j], -hd)});
      top.insert(top.end(), {Offset(sideA[j], hd), Offset(sideB[j], hd)});
      // Both walls follow their side lines, so that the walls and the bottom and top faces
      // share every edge (a square corner is then a straight side line through the corner).
      innerWall.insert(innerWall.end(), {Offset(sideA[j], -hd), Offset(sideA[j], hd)});
      outerWall.insert(outerWall.end(), {Offset(sideB[j], hd), Offset(sideB[j], -hd)});
    }
    strips = {bottom, top, innerWall, outerWall};
    startCap = {Offset(sideB[0], -hd), Offset(sideA[0], -hd), Offset(sideA[0], hd), Offset(sideB[0], hd)};
    endCap = {Offset(sideB[8], -hd), Offset(sideA[8], -hd), Offset(sideA[8], hd), Offset(sideB[8], hd)};
  } else {
    // Square corners and chamfers: bottom and top by the pair of codes, each wall by its own
    // code. Pairs other than (1,1) and (2,1) follow the same rules and give an open shell.
    const CVIfcFloat3 ein = end + endHalf, eout = end - endHalf;
    if (inner == 1 && outer == 1) {
      strips.push_back(Strip({-w - h, w - h, pout - h, pin - h, eout - h, ein - h}));
      strips.push_back(Strip({eout + h, ein + h, pout + h, pin + h, -w + h, w + h}));
    } else {
      strips.push_back(Strip({-w - h, w - h, pout - h, ein - h, eout - h}));
      strips.push_back(Strip({eout + h, ein + h, pout + h, w + h, -w + h}));
    }
    if (inner == 1) {
      strips.push_back(Strip({w - h, w + h, pin - h, pin + h}));
      strips.push_back(Strip({pin - h, pin + h, ein - h, ein + h}));
    } else {
      strips.push_back(Strip({w - h, w + h, ein - h, ein + h}));
    }
    strips.push_back(Strip({-w + h, -w - h, pout + h, pout - h}));
    if (outer == 1) strips.push_back(Strip({pout + h, pout - h, eout + h, eout - h}));
    startCap = {-w - h, w - h, w + h, -w + h};
    endCap = {ein - h, eout - h, eout + h, ein + h};
  }
  return CloseFacetShell(CreateBrepFromStripsAndCaps(strips, startCap, endCap));
}

std::optional<CVIfcFacetShell> TessellateDuctScurve(const CVIfcFacetDuctScurveData& data) {
  const CVIfcFloat3 a1 = ToFloat3(data.axis1);
  const CVIfcFloat3 corner2 = a1 + ToFloat3(data.axis2);  // M
  const CVIfcFloat3 end = corner2 + ToFloat3(data.axis3);
  const auto bend = MakeBend(data.axis1, data.axis2, data.vecW, data.vecH, end * 0.25f, true);
  if (!bend || !data.rectangular) return std::nullopt;
  const CVIfcFloat3& w = bend->w3;
  const CVIfcFloat3& h = bend->h3;

  std::vector<CVIfcFloatList> strips;
  CVIfcFloatList startCap, endCap;
  if (data.shape == 0) {
    // Side lines of 17 points: the first bend, then the second as its mirror about end / 2.
    const VxbVector3 c1 = ToDouble3(bend->centre), e1 = ToDouble3(bend->e1), e2 = ToDouble3(bend->e2);
    const VxbVector3 endd = ToDouble3(end);
    const double innerRadius = double(bend->radius) - bend->w, outerRadius = double(bend->radius) + bend->w;
    VxbVector3 line1[17], line2[17];
    for (int k = 0; k <= 8; ++k) {
      const VxbVector3 u = ArcDirection(e1, e2, k * double(bend->theta) * 0.125);
      line1[k] = c1 + u * innerRadius;
      line2[k] = c1 + u * outerRadius;
      if (k <= 7) {
        line1[16 - k] = endd - (c1 + u * outerRadius);
        line2[16 - k] = endd - (c1 + u * innerRadius);
      }
    }
    const VxbVector3 hd = ToDouble3(h);
    CVIfcFloatList bottom, top, side1, side2;
    for (int k = 0; k <= 16; ++k) {
      bottom.insert(bottom.end(), {Offset(line2[k], -hd), Offset(line1[k], -hd)});
      top.insert(top.end(), {Offset(line1[k], hd), Offset(line2[k], hd)});
      side1.insert(side1.end(), {Offset(line1[k], -hd), Offset(line1[k], hd)});
      side2.insert(side2.end(), {Offset(line2[k], hd), Offset(line2[k], -hd)});
    }
    strips = {bottom, top, side1, side2};
    startCap = {Offset(line2[0], -hd), Offset(line1[0], -hd), Offset(line1[0], hd), Offset(line2[0], hd)};
    endCap = {Offset(line2[16], -hd), Offset(line1[16], -hd), Offset(line1[16], hd), Offset(line2[16], hd)};
  } else {
    const CVIfcFloat3 mitre = bend->bisector * bend->mitre;
    const CVIfcFloat3 p1 = a1 - mitre, q1 = a1 + mitre, p2 = corner2 - mitre, q2 = corner2 + mitre;
    const CVIfcFloat3 ew = end + w, emw = end - w;
    strips = {
        Strip({-w - h, w - h, p1 - h, q1 - h, p2 - h, q2 - h, emw - h, ew - h}),
        Strip({w + h, -w + h, q1 + h, p1 + h, q2 + h, p2 + h, ew + h, emw + h}),
        Strip({w - h, w + h, q1 - h, q1 + h}),
        Strip({q1 - h, q1 + h, q2 - h, q2 + h}),
        Strip({q2 - h, q2 + h, ew - h, ew + h}),
        Strip({-w + h, -w - h, p1 + h, p1 - h}),
        Strip({p1 + h, p1 - h, p2 + h, p2 - h}),
        Strip({p2 + h, p2 - h, emw + h, emw - h}),
    };
    startCap = {-w - h, w - h, w + h, -w + h};
    endCap = {emw - h, ew - h, ew + h, emw + h};
  }
  return CloseFacetShell(CreateBrepFromStripsAndCaps(strips, startCap, endCap));
}
