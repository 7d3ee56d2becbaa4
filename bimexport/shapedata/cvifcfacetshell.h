#pragma once
// Working data of the faceted B-rep converter, before any IFC instance exists: single-precision
// points, point strips read as triangle strips, caps, and the closed shell of planar faces they
// make. Points are compared by value, as the value caches share one IfcCartesianPoint per
// coordinate triple (0.0 and -0.0 are one point).

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// A single-precision point or vector of the element's own frame (millimetres).
struct CVIfcFloat3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend bool operator==(const CVIfcFloat3& a, const CVIfcFloat3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// Hash of a point that agrees with operator== (-0.0 hashes as 0.0).
struct CVIfcFloat3Hash {
  std::size_t operator()(const CVIfcFloat3& p) const;
};

CVIfcFloat3 operator+(const CVIfcFloat3& a, const CVIfcFloat3& b);
CVIfcFloat3 operator-(const CVIfcFloat3& a, const CVIfcFloat3& b);
CVIfcFloat3 operator-(const CVIfcFloat3& a);
CVIfcFloat3 operator*(const CVIfcFloat3& a, float f);
float Dot(const CVIfcFloat3& a, const CVIfcFloat3& b);
CVIfcFloat3 Cross(const CVIfcFloat3& a, const CVIfcFloat3& b);
float Length(const CVIfcFloat3& a);
// The vector scaled to length 1; a zero vector stays zero.
CVIfcFloat3 Normalized(const CVIfcFloat3& a);

// An ordered list of points: a strip, a cap or a face.
using CVIfcFloatList = std::vector<CVIfcFloat3>;

// A shell of planar faces, each an ordered loop of distinct points. `closed` is false for a
// shell whose faces do not close: it is written as built all the same.
struct CVIfcFacetShell {
  std::vector<CVIfcFloatList> faces;
  bool closed = true;
};

// Unit-circle tables: the single-precision cosine and sine of k x pi / 8 for k = 0 to 16.
// Entry 16 differs from entry 0 in the last bits; rings therefore close on their point 0.
const std::array<float, 17>& FacetCos();
const std::array<float, 17>& FacetSin();

// Ring of 16 points centre + (u COS[k] + v SIN[k]) x radius, k = 0 to 15.
CVIfcFloatList CreateRing(const CVIfcFloat3& centre, const CVIfcFloat3& u, const CVIfcFloat3& v, float radius);
// The band of two rings: the 17 pairs (far[k], near[k]), pair 16 repeating pair 0.
CVIfcFloatList CreateBandFromRings(const CVIfcFloatList& farRing, const CVIfcFloatList& nearRing);

// Triangles (p[i-1], p[i], p[i+1]) of every strip, leaving out those with two equal corners,
// then cap 1 and cap 2 as one face each when they have at least 3 distinct points.
CVIfcFacetShell CreateBrepFromStripsAndCaps(const std::vector<CVIfcFloatList>& strips, const CVIfcFloatList& cap1,
                                            const CVIfcFloatList& cap2);
// Strips closed by the cap of their first points and the cap of their last points.
CVIfcFacetShell CreateBrepFromStrips(const std::vector<CVIfcFloatList>& strips);
// Each list is one face in strip order, split into its triangles.
CVIfcFacetShell CreateBrepFromFaces(const std::vector<CVIfcFloatList>& faces);
// A band of 17 pairs alternating between two rings, closed by the two 16-sided ring faces.
CVIfcFacetShell CreateBrepFromBand(const CVIfcFloatList& band);
// The triangles from every ring edge to the apex, closed by the ring face.
CVIfcFacetShell CreateBrepFromCone(const CVIfcFloat3& apex, const CVIfcFloatList& ring);
// The six faces of the parallelepiped spanned from the origin by a, b and c: the a-pair,
// the b-pair, the c-pair, each face four points in strip order.
std::vector<CVIfcFloatList> CreateBoxFaces(const CVIfcFloat3& a, const CVIfcFloat3& b, const CVIfcFloat3& c);

// Relative weld tolerance: points of a shell closer than this times the largest side of the
// shell's box are one point. Slips of single precision are some 1e-7 of the side (a few units in
// the last place); distinct corners of slender shapes (a plate of 1 mm at 100 m, a tube of radius
// 3 mm over 120 m) lie 1e-5 of the side apart, and must stay apart.
inline constexpr double kFacetWeldTolerance = 1e-6;

// The shell ready to be written, or nothing when it cannot be written at all (no face, a
// coordinate that is not finite, a face of fewer than 3 distinct points). Points that coincide
// within the weld tolerance become one point first; faces that shrink below 3 points by this
// (slivers) are left out. When every edge is then shared by exactly two faces and all faces are
// connected, the faces are turned (first point kept) so that each shared edge runs in opposite
// directions in its two faces, and the whole shell so that it faces outwards. Otherwise the
// welded faces come back as built, with `closed` false.
std::optional<CVIfcFacetShell> CloseFacetShell(CVIfcFacetShell shell);

// Hands the face lists of a shell that is no longer needed to the shell builders of this
// thread, whose triangles take them instead of new memory; the shell is left without faces.
void RecycleFacetShell(CVIfcFacetShell&& shell);
