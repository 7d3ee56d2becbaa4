/*
 * Builds primitive elements with hand-picked dimensions and pairs each with the result its
 * conversion should give. Builder functions add one element to the caller's group through Add and
 * set its data; the case tables wrap them in lambdas, so no element exists until a test calls make
 * with its own group and id. The expected boxes and face counts are plain numbers that follow from
 * the builders' dimensions, so a dimension changed in a builder must be changed in every row that
 * uses it. The expected warnings quote the element's name and id as well, and they hold for
 * elements made with id 1.
 */
#pragma once
// Elements of every kind that the faceted converter handles, each with the box of its ideal
// body (the solid that the facets approximate) worked out by hand from its data, and elements
// whose conversion fails with the warning they log.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivegroup.h"

namespace facetedcases {

using vxbase::VxbVector3;
using vxbase::VxmPrimitiveElement;
using vxbase::VxmPrimitiveGroup;
using Make = std::function<VxmPrimitiveElement&(VxmPrimitiveGroup&, int id)>;

struct IdealBox {
  std::array<double, 3> min, max;
  // Serves as the scale for tolerances, so one relative limit suits a box of 30 and an S-curve of
  // 3414.
  double LargestSide() const { return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]}); }
};

struct ShapeCase {
  const char* name;
  Make make;
  size_t items;  // breps
  // A sum over the breps: a flange with one disc has 34 faces, one with two discs has 2 * 34 = 68.
  size_t faces;  // faces of all breps together
  // Not in world coordinates: for a straight duct this frame starts at a corner of the section, so
  // its box runs from 0 although the duct is centred on its reference point.
  IdealBox box;  // in the element's own frame
  bool hasSweptForm;
};

template <class E>
E& Add(VxmPrimitiveGroup& group, int id, const char* name) {
  // Widens char by char without decoding, which is correct for ASCII names and would garble
  // anything else. The end pointer leaves out the terminating zero.
  std::u16string wide(name, name + std::char_traits<char>::length(name));
  return group.AddChildPrimitiveElement<E>(id, wide);
}

inline VxmPrimitiveElement& Cylinder(VxmPrimitiveGroup& g, int id, float radius) {
  // The radius is a parameter so that the failure cases can pass 0 or a value near the limit of
  // float.
  auto& e = Add<vxbase::VxmPrimitiveElementCylinder>(g, id, "cylinder");
  e.SetAxis({0, 0, 100});
  e.SetRadius(radius);
  return e;
}

inline VxmPrimitiveElement& Flange(VxmPrimitiveGroup& g, int id, int c1, int c2) {
  // The connection values decide which discs appear. With -1 for both, discs of width 8 stand at
  // both ends and the box spans z 0 to 50; with c2 = 0 a single disc is left, from 50 - 8 = 42 to
  // 50.
  auto& e = Add<vxbase::VxmPrimitiveElementFlange>(g, id, "flange");
  e.SetAxis({0, 0, 50});
  e.SetRadius(40);
  e.SetWidth(8);
  e.SetConnection1(c1);
  e.SetConnection2(c2);
  return e;
}

// A 90-degree elbow of pipe radius 20 about the centre (0,100,0).
inline VxmPrimitiveElement& Elbow(VxmPrimitiveGroup& g, int id, VxbVector3 axis2) {
  // With axis2 = (0,100,0) the pipe leaves the origin along x and ends at (100,100,0). Its outer
  // side lies 100 + 20 = 120 from the centre, hence x up to 120 and y down to -20. An axis2 of
  // (-100,0,0) runs straight back along axis1 and leaves no bend to build.
  auto& e = Add<vxbase::VxmPrimitiveElementElbow>(g, id, "elbow");
  e.SetAxis1({100, 0, 0});
  e.SetAxis2(axis2);
  e.SetRadius(20);
  e.SetMajorRadius(100);
  return e;
}

inline VxmPrimitiveElement& Reducer(VxmPrimitiveGroup& g, int id, bool concentric) {
  // When not concentric, the small end moves along the deviation by 50 - 25 = 25. It then covers y
  // from 0 to 50, still inside the large end's -50 to 50, so both reducers share one box.
  auto& e = Add<vxbase::VxmPrimitiveElementReducer>(g, id, "reducer");
  e.SetAxis({0, 0, 120});
  e.SetDeviation({0, 1, 0});
  e.SetRadius1(50);
  e.SetRadius2(25);
  e.SetConcentric(concentric);
  return e;
}

// A 90-degree duct elbow: bend centre (0,1000,0), radius 1000, section 200 x 100.
inline VxmPrimitiveElement& DuctElbow(VxmPrimitiveGroup& g, int id, int inner, int outer, bool rectangular = true,
                                      VxbVector3 vecW = {0, 100, 0}) {
  // vecW and vecH are half vectors: 100 and 50 give the 200 x 100 section. The default vecW leaves
  // an inner radius of 1000 - 100 = 900; the failure case passes 1200, more than the bend radius,
  // so the inner side would fall beyond the bend centre.
  auto& e = Add<vxbase::VxmPrimitiveElementDuctElbow>(g, id, "duct elbow");
  e.SetRectangular(rectangular);
  e.SetAxis1({1000, 0, 0});
  e.SetAxis2({0, 1000, 0});
  e.SetVecW(vecW);
  e.SetVecH({0, 0, 50});
  e.SetInnerShape(inner);
  e.SetOuterShape(outer);
  return e;
}

// Two bends of 45 degrees, legs 1000, 2000 and 1000: first bend centre (0, 1000 / tan(22.5), 0).
inline VxmPrimitiveElement& Scurve(VxmPrimitiveGroup& g, int id, int shape, bool rectangular = true) {
  auto& e = Add<vxbase::VxmPrimitiveElementDuctScurve>(g, id, "duct S-curve");
  // Each component of a leg of length 2000 at 45 degrees, about 1414.2.
  const double diagonal = 2000.0 * std::sqrt(0.5);
  e.SetRectangular(rectangular);
  e.SetAxis1({1000, 0, 0});
  e.SetAxis2({diagonal, diagonal, 0});
  e.SetAxis3({1000, 0, 0});
  e.SetVecW({0, 100, 0});
  e.SetVecH({0, 0, 50});
  e.SetShape(shape);
  return e;
}

inline VxmPrimitiveElement& DuctStraight(VxmPrimitiveGroup& g, int id, bool rectangular) {
  auto& e = Add<vxbase::VxmPrimitiveElementDuctStraight>(g, id, "duct straight");
  e.SetRectangular(rectangular);
  e.SetAxis({1000, 0, 0});
  e.SetVecW({0, 100, 0});
  e.SetVecH({0, 0, 50});
  return e;
}

inline VxmPrimitiveElement& Hopper(VxmPrimitiveGroup& g, int id, bool rectangular) {
  // Both ends are given by half vectors, and the deviation shifts the far one. That end covers y
  // from 50 - 50 = 0 to 100 and x from -100 to 100, inside the near end's extent, so the near end
  // alone sets the box in x and y.
  auto& e = Add<vxbase::VxmPrimitiveElementDuctHopper>(g, id, "duct hopper");
  e.SetRectangular(rectangular);
  e.SetAxis({0, 0, 500});
  e.SetVecDeviation({0, 50, 0});
  e.SetVecW1({200, 0, 0});
  e.SetVecH1({0, 100, 0});
  e.SetVecW2({100, 0, 0});
  e.SetVecH2({0, 50, 0});
  return e;
}

// Shared by every duct elbow row: the outer side reaches 1000 + 100 from the bend centre, as an
// arc or as a square corner, giving x up to 1100 and y down to -100. The inner shape lies within
// that and does not change the box.
const IdealBox kDuctElbowBox{{0, -100, -50}, {1100, 1000, 50}};
// The end is 1000 + 1414.2 + 1000 = 3414.2 along x, and the rise is the y part of the middle leg.
// Both must stand before kScurveBox, which is initialised from them.
const double kScurveEnd = 2000.0 + 2000.0 * std::sqrt(0.5), kScurveRise = 2000.0 * std::sqrt(0.5);
const IdealBox kScurveBox{{0, -100, -50}, {kScurveEnd, kScurveRise + 100, 50}};

inline const std::vector<ShapeCase>& ShapeCases() {
  // Built on the first call and kept, so the reference and the row order stay the same for later
  // loops. The lambdas need the explicit reference return type: without it they would return the
  // element by value.
  static const std::vector<ShapeCase> cases = {{"cylinder", [](auto& g, int id) -> auto& {return Cylinder(g, id, 10);
}
, 1, 34, {{-10, -10, 0}, {10, 10, 100}}, true
}  // namespace facetedcases
, {"flange, no end connected", [](auto& g, int id) -> auto& {return Flange(g, id, -1, -1);
}
, 2, 68, {{-40, -40, 0}, {40, 40, 50}}, true
}
, {"flange, end 2 connected", [](auto& g, int id) -> auto& {return Flange(g, id, -1, 0);
}
, 1, 34, {{-40, -40, 42}, {40, 40, 50}}, true
}
, {"elbow", [](auto& g, int id) -> auto& {return Elbow(g, id, {0, 100, 0});
}
, 1, 258, {{0, -20, -20}, {120, 100, 20}}, true
}
, {"tee", [](auto& g, int id) -> auto& {auto& e = Add<vxbase::VxmPrimitiveElementTee>(g, id, "tee");
e.SetAxis1({200, 0, 0});
e.SetAxis3({0, 0, 80});
// The run extends behind the origin by the ratio times axis1: 0.5 * 200 = 100, so x goes from -100
// to 200. The branch along z sets the top at 80.
e.SetAxisRatio(0.5f);
e.SetRadius1(30);
e.SetRadius3(15);
return e;
}
, 2, 68, {{-100, -30, -30}, {200, 30, 80}}, true
}
, {"box", [](auto& g, int id) -> auto& {auto& e = Add<vxbase::VxmPrimitiveElementBox>(g, id, "box");
// Three edges from one corner at the origin, so the box is simply their lengths. The 12 faces make
// two for each of the six sides.
e.SetAxis1({10, 0, 0});
e.SetAxis2({0, 20, 0});
e.SetAxis3({0, 0, 30});
return e;
}
, 1, 12, {{0, 0, 0}, {10, 20, 30}}, true
}
, {"concentric reducer", [](auto& g, int id) -> auto& {return Reducer(g, id, true);
}
, 1, 34, {{-50, -50, 0}, {50, 50, 120}}, false
}
, {"eccentric reducer", [](auto& g, int id) -> auto& {return Reducer(g, id, false);
}
, 1, 34, {{-50, -50, 0}, {50, 50, 120}}, false
}
, {"valve", [](auto& g, int id) -> auto& {auto& e = Add<vxbase::VxmPrimitiveElementValve>(g, id, "valve");
e.SetAxis1({100, 0, 0});
e.SetAxis2({100, 0, 0});
// The two body axes meet at x = 100, where the handle rises to z = 60. The body radius of 25 sets
// y and the lower z limit.
e.SetAxisHandle({0, 0, 60});
e.SetRadius(25);
e.SetRadiusHandle(10);
return e;
}
, 3, 51, {{0, -25, -25}, {200, 25, 60}}, false
}
, {"duct straight", [](auto& g, int id) -> auto& {return DuctStraight(g, id, true);
}
, 1, 12, {{0, 0, 0}, {1000, 200, 100}}, true
}
, {"duct connection",
   [](auto& g, int id) -> auto& {auto& e = Add<vxbase::VxmPrimitiveElementDuctConnection>(g, id, "duct connection");
e.SetAxis1({0, 0, 300});
e.SetAxis2({400, 0, 0});
e.SetAxis3({0, 200, 0});
return e;
}
, 1, 12, {{0, 0, 0}, {400, 200, 300}}, true
}
, {"duct hopper", [](auto& g, int id) -> auto& {return Hopper(g, id, true);
}
, 1, 10, {{-200, -100, 0}, {200, 100, 500}}, false
}
, {"duct elbow (0,0)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 0, 0);
}
, 1, 66, kDuctElbowBox, false
}
, {"duct elbow (0,1)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 0, 1);
}
, 1, 66, kDuctElbowBox, false
}
, {"duct elbow (1,0)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 1, 0);
}
, 1, 66, kDuctElbowBox, false
}
, {"duct elbow (1,1)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 1, 1);
}
, 1, 18, kDuctElbowBox, false
}
, {"duct elbow (2,0)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 2, 0);
}
, 1, 66, kDuctElbowBox, false
}
, {"duct elbow (2,1)", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 2, 1);
}
, 1, 14, kDuctElbowBox, false
}
, {"duct S-curve 0", [](auto& g, int id) -> auto& {return Scurve(g, id, 0);
}
, 1, 130, kScurveBox, false
}
, {"duct S-curve 1", [](auto& g, int id) -> auto& {return Scurve(g, id, 1);
}
, 1, 26, kScurveBox, false
}
,
}
;
return cases;
}

struct FailureCase {
  const char* name;
  Make make;
  // The complete text, including "ID : 1", so make has to be called with id 1 for the comparison
  // to hold.
  std::string warning;
};

inline const std::vector<FailureCase>& FailureCases() {
  const std::string failed = "Failed to convert primitive element to facet shape. (Name : ";
  static const std::vector<FailureCase> cases = {
      {"steel member",
       [](auto& g, int id) -> auto& {return Add<vxbase::VxmPrimitiveElementSteelHSection>(g, id, "beam");
}
, "The primitive element is not supported type at facet shape. (Name : \"beam\", ID : 1, Type : Steel H Section)"
}
, {"elbow legs doubling back", [](auto& g, int id) -> auto& {return Elbow(g, id, {-100, 0, 0});
}
, failed + "\"elbow\", ID : 1, Type : Elbow)"
}
, {"cylinder of radius 0", [](auto& g, int id) -> auto& {return Cylinder(g, id, 0);
}
, failed + "\"cylinder\", ID : 1, Type : Cylinder)"
}
, {"duct elbow bend radius below half width",
   [](auto& g, int id) -> auto& {return DuctElbow(g, id, 0, 0, true, {0, 1200, 0});
}
, failed + "\"duct elbow\", ID : 1, Type : Duct Elbow)"
}
, {"cylinder whose far ring overflows single precision",
   [](auto& g, int id) -> auto& {auto& e = static_cast<vxbase::VxmPrimitiveElementCylinder&>(Cylinder(g, id, 3e38f));
// The radius and the centre each fit a float, whose limit is about 3.4e38, but their sum does not.
// The axis runs at 45 degrees, so the ring adds up to 3e38 * 0.707 = 2.1e38 to the centre's 3e38.
e.SetAxis({3e38, 0, 3e38});  // the ring reaches past the far centre along x
return e;
}
, failed + "\"cylinder\", ID : 1, Type : Cylinder)"
}
, {"duct straight whose corner overflows",
   [](auto& g,
      int id) -> auto& {auto& e = static_cast<vxbase::VxmPrimitiveElementDuctStraight&>(DuctStraight(g, id, true));
// The duct's frame starts at the reference point minus the half vectors: -1e308 - 1e308 = -2e308
// is past the double limit of about 1.8e308, although each input is finite.
e.SetRefPoint({-1e308, 0, 0});
e.SetVecW({1e308, 100, 0});
return e;
}
, failed + "\"duct straight\", ID : 1, Type : Duct Straight)"
}
, {"circular duct straight", [](auto& g, int id) -> auto& {return DuctStraight(g, id, false);
}
, failed + "\"duct straight\", ID : 1, Type : Duct Straight)"
}
, {"circular duct elbow", [](auto& g, int id) -> auto& {return DuctElbow(g, id, 0, 0, false);
}
, failed + "\"duct elbow\", ID : 1, Type : Duct Elbow)"
}
, {"circular duct hopper", [](auto& g, int id) -> auto& {return Hopper(g, id, false);
}
, failed + "\"duct hopper\", ID : 1, Type : Duct Hopper)"
}
, {"circular duct S-curve", [](auto& g, int id) -> auto& {return Scurve(g, id, 0, false);
}
, failed + "\"duct S-curve\", ID : 1, Type : Duct Scurve)"
}
,
}
;
return cases;
}

}  // namespace facetedcases
