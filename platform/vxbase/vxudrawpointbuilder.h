#pragma once
// Collects the draw-point arrays of one element: points and normals as floats x, y, z per draw
// point in model coordinates (the element's reference point added), texture coordinates u, v
// per draw point where asked for. Every array is a triangle strip or a fan whose triangles face
// the side that the normals of its points point to, as the scene converter triangulates them
// (strip: (k, k+1, k+2) for even k, (k, k+2, k+1) for odd k; fan: (0, t+1, t+2)).
//
// Shapes are given in the element's own frame (millimetres, double precision); flat faces get
// points of their own, so that no point is shared by two faces of different normals.

#include <array>
#include <initializer_list>
#include <vector>

#include "platform/vxbase/vxbcoord3.h"
#include "platform/vxbase/vxmprimitiveelementdata.h"
#include "platform/vxbase/vxudrawgeometry.h"

namespace vxbase {

// A line of points with a normal per point and, optionally, texture coordinates per point.
struct VxuDrawLine {
  std::vector<VxbVector3> points;
  std::vector<VxbVector3> normals;
  std::vector<std::array<float, 2>> texCoords;  // empty, or one pair per point
};

class VxuDrawPointBuilder {
public:
  explicit VxuDrawPointBuilder(const VxbCoord3& origin) : m_origin(origin) {}

  // One strip zigzagging between two lines of equal length (a0, b0, a1, b1, ...); the two
  // lines change places when that turns the triangles to the side of the normals.
  void AddLineStrip(const VxuDrawLine& a, const VxuDrawLine& b);
  // One flat convex polygon (points in order around it) with the normal of its plane that points
  // along `outward`: as a zigzag strip (p0, p1, pn-1, p2, pn-2, ...), or as a fan around p0.
  void AddFlatStrip(const std::vector<VxbVector3>& polygon, const VxbVector3& outward);
  void AddFlatFan(const std::vector<VxbVector3>& polygon, const VxbVector3& outward);
  // One fan of a triangle with a normal per corner, turned to face the side of the normals.
  void AddTriangleFan(const VxuDrawLine& triangle);

  // A ring of divisions + 1 points (the last repeating the first) about centre, each with its
  // radial direction as normal.
  static VxuDrawLine Ring(const VxbVector3& centre, const VxuRingFrame& frame, double radius, int divisions);
  // The tube between the ring about nearCentre (near radius) and the ring about farCentre (far
  // radius), both across the same unit axis: one strip of 2 (divisions + 1) points whose normals
  // are those of the cone through the two rings; texture coordinates (k / divisions, 0 near and
  // 1 far) when asked for.
  void AddTube(const VxbVector3& nearCentre, double nearRadius, const VxbVector3& farCentre, double farRadius,
               const VxbVector3& unitAxis, const VxbVector3& reference, int divisions, bool texCoords = false);
  // A round pipe of the radius swept through stations (centre and unit tangent each) that turn
  // in the plane of the unit normal: one strip between each two neighbouring rings.
  void AddSweep(const std::vector<VxbVector3>& centres, const std::vector<VxbVector3>& tangents,
                const VxbVector3& normal, double radius, int divisions);
  // A round duct: the tube (AddTube) or the sweep (AddSweep, the rings across the tangents) closed by
  // the flat discs of its first and last ring, facing away from it.
  void AddClosedTube(const VxbVector3& nearCentre, double nearRadius, const VxbVector3& farCentre, double farRadius,
                     const VxbVector3& unitAxis, const VxbVector3& reference, int divisions);
  void AddClosedSweep(const std::vector<VxbVector3>& centres, const std::vector<VxbVector3>& tangents,
                      const VxbVector3& normal, double radius, int divisions);
  // A cone from the ring about baseCentre (across the unit axis) to the apex: one triangle fan per
  // ring segment with the cone's normals, then the base disc as a fan facing away from the apex.
  void AddCone(const VxbVector3& apex, const VxbVector3& baseCentre, const VxbVector3& unitAxis,
               const VxbVector3& reference, double radius, int divisions);
  // The flat disc of a ring's polygon as a fan around its centre (centre, then the ring closed),
  // facing along `outward`.
  void AddDiscFan(const VxbVector3& centre, double radius, const VxuRingFrame& frame, int divisions,
                  const VxbVector3& outward);
  // The same disc as a zigzag strip over its polygon.
  void AddDiscStrip(const VxbVector3& centre, double radius, const VxuRingFrame& frame, int divisions,
                    const VxbVector3& outward);
  // The six faces of the parallelepiped spanned from the origin of the frame by a, b and c, one
  // four-point strip each.
  void AddBox(const VxbVector3& a, const VxbVector3& b, const VxbVector3& c);

  // A side wall of a duct: the line of the wall's mid-height points, extruded by -half and +half
  // (the height half vector); the wall breaks at the points marked as corners. Normals across the
  // line's tangent and the height, on the side that `side` points to at the line's start.
  void AddWall(const std::vector<VxbVector3>& line, const std::vector<bool>& corners, const VxbVector3& half,
               const VxbVector3& side);
  // The flat face between two lines of equal length, moved by offset, facing along `outward`.
  void AddFloor(const std::vector<VxbVector3>& a, const std::vector<VxbVector3>& b, const VxbVector3& offset,
                const VxbVector3& outward);

  // The body of a rectangular duct bend between its inner and its outer side line (mid-height
  // points, lines of equal length, wall corners marked): the floor at -half, the one at +half, the
  // inner wall (normals along `side` at its start), the outer wall (along -side), then the end
  // sections across the lines' first points (facing startOutward) and their last points (endOutward).
  void AddRectangularBend(const std::vector<VxbVector3>& inner, const std::vector<bool>& innerCorners,
                          const std::vector<VxbVector3>& outer, const std::vector<bool>& outerCorners,
                          const VxbVector3& half, const VxbVector3& side, const VxbVector3& startOutward,
                          const VxbVector3& endOutward);

  // Whether the arrays made so far are a sound surface (VxuIsSoundSurface) and no radius given to
  // the builder was zero or below. A degenerate element (a size of zero or below, a shape too
  // small to tell apart at its place or too large for single precision) fails, and is given no
  // draw points.
  bool IsSound(bool closed) const { return AreSound({this}, closed); }
  // The same for a surface made by several builders together.
  static bool AreSound(std::initializer_list<const VxuDrawPointBuilder*> parts, bool closed);

  VxmFloatArrayList& Points() { return m_points; }
  VxmFloatArrayList& Normals() { return m_normals; }
  VxmFloatArrayList& TexCoords() { return m_texCoords; }

private:
  void Append(VxmFloatArray& points, VxmFloatArray& normals, const VxbVector3& p, const VxbVector3& n) const;
  void AddFlat(std::vector<VxbVector3> polygon, const VxbVector3& outward, bool fan);
  // A radius of zero or below makes no true solid: the surface is then not sound.
  void NoteRadius(double radius);

  VxbCoord3 m_origin;
  VxmFloatArrayList m_points;
  VxmFloatArrayList m_normals;
  VxmFloatArrayList m_texCoords;
  std::vector<bool> m_fans;   // per array: a fan (else a strip)
  bool m_degenerate = false;  // a radius of zero or below was given
};

// One array of draw points as the soundness check reads it: a strip or a fan.
struct VxuDrawArrayView {
  const VxmFloatArray* points;
  const VxmFloatArray* normals;
  bool fan;
};

// Whether the arrays, every point moved by `move` (in double precision, then held as a float, as
// readers hold it), are a sound surface: a normal of unit length at every point, every triangle
// of an area that single precision holds (neither zero nor beyond its range) facing the side of
// its corners' normals; a closed solid also encloses a positive volume. Values that single
// precision cannot hold at all are left to the caller's own check, which names them (true).
bool VxuIsSoundSurface(const std::vector<VxuDrawArrayView>& arrays, bool closed, const VxbVector3& move = {});

// The divisions of a ring or bend as the draw-point calls take them, held to 3 .. 1024.
int ClampDivisions(int divisions);

}  // namespace vxbase
