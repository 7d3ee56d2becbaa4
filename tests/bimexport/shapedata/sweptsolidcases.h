/*
 * Builds sample pipe, duct and steel elements on demand and works out the world box each should
 * show once converted and read back. A case is only a recipe: calling its function with a group
 * creates the element, which then goes to ExpectedBox together with the case's flag. ExpectedBox
 * works from the element's getters, so a case can change its dimensions without any change there.
 * Steel members carry both named dimensions and outline loops, and the flag decides which of the
 * two the box comes from, so both must describe the same section.
 */
#pragma once
// A table of elements of every kind that has a swept form, and the bounding box that a reader
// should show for each, computed from the element's own data (reference point, axes, radii,
// section sizes and loops).

#include <functional>
#include <string>
#include <vector>

#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivegroup.h"
#include "tests/bimexport/shapedata/readerbox.h"

namespace sweptcases {

using namespace vxbase;
using readerbox::V3;

// Positions and directions both become the plain vector of the box arithmetic, so the formulas
// below can add one to the other.
inline V3 ToV3(const VxbVector3& v) { return {v.x, v.y, v.z}; }
inline V3 ToV3(const VxbCoord3& p) { return {p.x, p.y, p.z}; }

// No element exists until make is called, and each call adds a new one to the group passed in. The
// flag has to reach both the converter and ExpectedBox with the same value; the pipe and duct
// cases leave it out and so get false.
struct ShapeCase {
  std::string name;
  std::function<VxmPrimitiveElement&(VxmPrimitiveGroup&)> make;
  bool arbitrarySteel = false;
};

template <class Element>
Element& Add(VxmPrimitiveGroup& group, const char16_t* name, VxbCoord3 ref) {
  // The counter belongs to each instantiation of the template, so each element type numbers its
  // own elements from 101. It keeps rising through the process, so an id depends on how many of
  // that type were built before.
  static int32_t id = 100;
  Element& e = group.AddChildPrimitiveElement<Element>(++id, name);
  e.SetRefPoint(ref);
  return e;
}

// A rectangle outline of size du x dv centred in the (u, v) plane, counter-clockwise.
inline VxmUVLoop Rectangle(float du, float dv, float cu = 0.0f, float cv = 0.0f) {
  // The corners start at the lowest u and v, and the first is not repeated at the end.
  // Rectangle(50, 50, 80, 0) runs from 55 to 105 in u and from -25 to 25 in v.
  return {
      {cu - du / 2, cv - dv / 2}, {cu + du / 2, cv - dv / 2}, {cu + du / 2, cv + dv / 2}, {cu - du / 2, cv + dv / 2}};
}

// The outline of an I section of depth h along u and width b along v.
inline VxmUVLoop IOutline(float h, float b, float web, float flange) {
  // For h 300, b 200, web 9 and flange 14, the outline spans -150 to 150 in u and -100 to 100 in
  // v. The web faces then lie at v = -4.5 and 4.5, the inner flange faces at u = -136 and 136.
  const float u0 = -h / 2, u1 = h / 2, v0 = -b / 2, v1 = b / 2, w = web / 2;
  return {{u0, v0}, {u0 + flange, v0}, {u0 + flange, -w}, {u1 - flange, -w}, {u1 - flange, v0}, {u1, v0},
          {u1, v1}, {u1 - flange, v1}, {u1 - flange, w},  {u0 + flange, w},  {u0 + flange, v1}, {u0, v1}};
}

// Pass u and v as perpendicular unit vectors: ExpectedBox multiplies section sizes by them as they
// stand, so a longer vector would enlarge the expected section. Their order matters too, because
// the member runs along u x v (a T section against it), and swapping them sends it the other way.
template <class Member>
Member& AddMember(VxmPrimitiveGroup& group, const char16_t* name, VxbCoord3 ref, VxbVector3 u, VxbVector3 v,
                  float length) {
  Member& m = Add<Member>(group, name, ref);
  m.SetDirU(u);
  m.SetDirV(v);
  m.SetLength(length);
  return m;
}

const double kCos30 = std::sqrt(3.0) / 2.0;

// Elements of every pipe and duct kind with a swept form, and of every steel kind on the path
// that its converter takes for the flag.
inline std::vector<ShapeCase> PipeAndDuctCases() {
  std::vector<ShapeCase> cases;
  // The expected box is not symmetric about the axis, because the reader's 15-sided ring has a
  // vertex on one side and an edge opposite. Here the first vertex points along +y, so y runs from
  // 200 - 50 cos 12° = 151.09 to 250, x from 50.27 to 149.73 and z from 300 to 800.
  cases.push_back({"cylinder along z", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementCylinder>(g, u"P-1", {100, 200, 300});
                     e.SetAxis({0, 0, 500});
                     e.SetRadius(50);
                     return e;
                   }});
  // A negative direction also turns the ring: its first vertex now points along -z, so z reaches
  // the full -25 on that side but only about 24.45 on the other.
  cases.push_back({"cylinder along -x", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementCylinder>(g, u"P-2", {-50, 10, 0});
                     e.SetAxis({-400, 0, 0});
                     e.SetRadius(25);
                     return e;
                   }});
  // No connection is set, so this case rests on the values a new element starts with. With both
  // ends free a disc is expected at each end, y from 0 to 15 and from 45 to 60.
  cases.push_back({"flange with both ends free", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementFlange>(g, u"F-1", {0, 0, 1000});
                     e.SetAxis({0, 60, 0});
                     e.SetWidth(15);
                     e.SetRadius(90);
                     return e;
                   }});
  cases.push_back({"flange connected at end 2 only", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementFlange>(g, u"F-2", {10, 20, 30});
                     e.SetAxis({0, 0, 40});
                     e.SetWidth(12);
                     e.SetRadius(70);
                     // A negative connection means a free end, zero or more a connected one. Only
                     // the disc at end 2 is expected here, z from 58 to 70.
                     e.SetConnection1(-1);
                     e.SetConnection2(0);
                     return e;
                   }});
  cases.push_back({"flange connected at end 1 only", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementFlange>(g, u"F-3", {10, 20, 30});
                     e.SetAxis({40, 0, 0});
                     e.SetWidth(12);
                     e.SetRadius(70);
                     e.SetConnection1(0);
                     e.SetConnection2(-1);
                     return e;
                   }});
  // The bend ends at (650, 0, 150), which is the reference point plus both axes, since the major
  // radius equals the axis lengths.
  cases.push_back({"elbow of 90 degrees", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementElbow>(g, u"E-1", {500, 0, 0});
                     e.SetAxis1({0, 0, 150});
                     e.SetAxis2({150, 0, 0});
                     e.SetRadius(50);
                     e.SetMajorRadius(150);
                     return e;
                   }});
  cases.push_back({"elbow of 45 degrees", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementElbow>(g, u"E-2", {0, 300, 0});
                     // The axes give only directions to the expected box; the bend radius of 60
                     // sets the size. The centre line therefore ends at about (42.43, 317.57, 0),
                     // whatever the axis lengths of 80 and 113.
                     e.SetAxis1({80, 0, 0});
                     e.SetAxis2({80, 80, 0});
                     e.SetRadius(20);
                     e.SetMajorRadius(60);
                     return e;
                   }});
  cases.push_back({"tee", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementTee>(g, u"T-1", {0, 0, 0});
                     e.SetAxis1({200, 0, 0});
                     // The ratio extends the main pipe backwards from the reference point by that
                     // share of axis 1, so the pipe runs from x = -100 to 200 and the branch
                     // starts at x = 0.
                     e.SetAxisRatio(0.5f);
                     e.SetRadius1(40);
                     e.SetAxis3({0, 150, 0});
                     e.SetRadius3(30);
                     return e;
                   }});
  cases.push_back({"box", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementBox>(g, u"B-1", {0, 0, 0});
                     e.SetAxis1({0, 0, 300});
                     e.SetAxis2({100, 0, 0});
                     e.SetAxis3({0, 200, 0});
                     return e;
                   }});
  cases.push_back({"box turned 30 degrees", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementBox>(g, u"B-2", {-200, -100, 50});
                     // Axes 2 and 3 are 80 and 60 long and stay perpendicular after the turn. The
                     // reference corner is not the lowest in x: the box runs from -230 to about
                     // -130.72 there, and from -100 to about -8.04 in y.
                     e.SetAxis1({0, 0, 120});
                     e.SetAxis2({80 * kCos30, 40, 0});
                     e.SetAxis3({-30, 60 * kCos30, 0});
                     return e;
                   }});
  cases.push_back({"rectangular straight duct", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementDuctStraight>(g, u"D-1", {1000, 500, 200});
                     e.SetAxis({0, 800, 0});
                     // The section vectors are half sizes measured from the centre, so this duct
                     // is 300 wide and 200 high: x from 850 to 1150, z from 100 to 300.
                     e.SetVecW({150, 0, 0});
                     e.SetVecH({0, 0, 100});
                     e.SetRectangular(true);
                     return e;
                   }});
  cases.push_back({"circular straight duct", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& e = Add<VxmPrimitiveElementDuctStraight>(g, u"D-2", {1000, 500, 200});
                     e.SetAxis({0, 800, 0});
                     // For a round duct the length of this vector is the radius; the expected box
                     // does not read the other section vector.
                     e.SetVecW({150, 0, 0});
                     e.SetVecH({0, 0, 150});
                     e.SetRectangular(false);
                     return e;
                   }});
  cases.push_back({"duct connection", [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     // Unlike the straight duct, the reference point is a corner and the axes are
                     // full edges, giving a box from (300, 300, 300) to (500, 400, 420).
                     auto& e = Add<VxmPrimitiveElementDuctConnection>(g, u"DC-1", {300, 300, 300});
                     e.SetAxis1({0, 0, 120});
                     e.SetAxis2({200, 0, 0});
                     e.SetAxis3({0, 100, 0});
                     return e;
                   }});
  return cases;
}

// Steel members of every kind with a converter, each with loops that trace its own section so
// that both profile paths must give the same solid.
inline std::vector<ShapeCase> SteelCases(bool arbitrary) {
  std::vector<ShapeCase> cases;
  // The suffix keeps the names of the two runs apart, as both build the same members.
  const std::string path = arbitrary ? " (arbitrary profile)" : " (parameterized profile)";
  cases.push_back(
      {"H section" + path,
       [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
         auto& m = AddMember<VxmPrimitiveElementSteelHSection>(g, u"H-300x200", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 3000);
         m.SetH(300), m.SetB(200), m.SetT1(9), m.SetT2(14);
         // The loop repeats the dimensions set just above; a change to one needs the same change
         // to the other, or the two profile paths would expect different solids.
         m.AddUVLoop(IOutline(300, 200, 9, 14));
         return m;
       },
       arbitrary});
  cases.push_back({"I section turned 30 degrees" + path,
                   [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     // Here u x v is (-0.5, cos 30°, 0), so the member runs towards -x and +y. The
                     // expected box goes from about -954.13 to 154.13 in x, 168.75 to 1963.30 in y
                     // and 175 to 425 in z.
                     auto& m = AddMember<VxmPrimitiveElementSteelISection>(g, u"I-250x125", {100, 200, 300}, {0, 0, 1},
                                                                           {kCos30, 0.5, 0}, 2000);
                     m.SetH(250), m.SetB(125), m.SetT1(7.5f), m.SetT2(12.5f);
                     m.AddUVLoop(IOutline(250, 125, 7.5f, 12.5f));
                     return m;
                   },
                   arbitrary});
  cases.push_back(
      {"T section" + path,
       [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
         auto& m =
             AddMember<VxmPrimitiveElementSteelTSection>(g, u"CT-150x150", {0, 1000, 0}, {0, 0, 1}, {1, 0, 0}, 1500);
         m.SetH(150), m.SetB(150), m.SetT1(7), m.SetT2(10);
         // The flange lies at the low end of u, from -75 to -65, and the web fills the rest. The
         // loop is centred on its overall extents, not on its centre of gravity, to match the
         // centred box of the parameterized path.
         m.AddUVLoop(
             {{-75, -75}, {-65, -75}, {-65, -3.5f}, {75, -3.5f}, {75, 3.5f}, {-65, 3.5f}, {-65, 75}, {-75, 75}});
         return m;
       },
       arbitrary});
  cases.push_back(
      {"angle" + path,
       [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
         auto& m = AddMember<VxmPrimitiveElementSteelAngle>(g, u"L-100x75", {500, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1200);
         m.SetA(100), m.SetB(75), m.SetT1(8), m.SetT2(8);
         // This outline runs clockwise, unlike Rectangle's. The expected box takes only extremes,
         // so the direction does not affect it.
         m.AddUVLoop({{-50, 37.5f}, {50, 37.5f}, {50, 29.5f}, {-42, 29.5f}, {-42, -37.5f}, {-50, -37.5f}});
         return m;
       },
       arbitrary});
  cases.push_back(
      {"channel" + path,
       [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
         auto& m = AddMember<VxmPrimitiveElementSteelChannel>(g, u"C-200x80", {0, 0, 500}, {0, 1, 0}, {0, 0, 1}, 2500);
         m.SetH(200), m.SetB(80), m.SetT1(7.5f), m.SetT2(11);
         m.AddUVLoop(
             {{-100, -40}, {-100, 40}, {100, 40}, {100, -40}, {89, -40}, {89, 32.5f}, {-89, 32.5f}, {-89, -40}});
         return m;
       },
       arbitrary});
  cases.push_back(
      {"flat" + path,
       [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
         auto& m = AddMember<VxmPrimitiveElementSteelFlat>(g, u"FB-12x100", {-300, 0, 0}, {0, 0, 1}, {0, -1, 0}, 800);
         // The width lies along v and the thickness along u, hence a loop of 12 by 100.
         m.SetW(100), m.SetT(12);
         m.AddUVLoop(Rectangle(12, 100));
         return m;
       },
       arbitrary});
  cases.push_back({"square pipe" + path,
                   [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
                     auto& m = AddMember<VxmPrimitiveElementSteelSquarePipe>(g, u"BX-150x100", {0, -500, 0}, {0, 0, 1},
                                                                             {1, 0, 0}, 1000);
                     m.SetA(150), m.SetB(100), m.SetT(6);
                     m.AddUVLoop(Rectangle(150, 100));
                     // The hole is smaller by twice the wall thickness each way: 150 - 12 = 138
                     // and 100 - 12 = 88.
                     m.AddUVLoop(Rectangle(138, 88));
                     return m;
                   },
                   arbitrary});
  // A custom member has no named dimensions, only loops, so it has no parameterized counterpart.
  if (arbitrary) {
    cases.push_back(
        {"custom member with two holes",
         [](VxmPrimitiveGroup& g) -> VxmPrimitiveElement& {
           auto& m = AddMember<VxmPrimitiveElementSteelCustom>(g, u"X-1", {0, 0, 2000}, {1, 0, 0}, {0, 0, 1}, 600);
           // The outer outline must be added first, because ExpectedBox measures the first loop
           // alone. Its offset of (20, -10) gives u from -130 to 170 and v from -110 to 90, which
           // shows whether a converter wrongly centres the section.
           m.AddUVLoop(Rectangle(300, 200, 20, -10));
           m.AddUVLoop(Rectangle(50, 50, -40, 0));
           m.AddUVLoop(Rectangle(50, 50, 80, 0));
           return m;
         },
         true});
  }
  return cases;
}

// The section extents (depth along DirU, width along DirV) of a parameterized steel profile.
inline void SectionSize(const VxmPrimitiveElement& e, double& alongU, double& alongV) {
  switch (e.GetElementType()) {
    case PRIMITIVE_STEEL_H_SECTION: {
      auto& m = static_cast<const VxmPrimitiveElementSteelHSection&>(e);
      alongU = m.GetH(), alongV = m.GetB();
      return;
    }
    case PRIMITIVE_STEEL_I_SECTION: {
      auto& m = static_cast<const VxmPrimitiveElementSteelISection&>(e);
      alongU = m.GetH(), alongV = m.GetB();
      return;
    }
    case PRIMITIVE_STEEL_T_SECTION: {
      auto& m = static_cast<const VxmPrimitiveElementSteelTSection&>(e);
      alongU = m.GetH(), alongV = m.GetB();
      return;
    }
    case PRIMITIVE_STEEL_CHANNEL: {
      auto& m = static_cast<const VxmPrimitiveElementSteelChannel&>(e);
      alongU = m.GetH(), alongV = m.GetB();
      return;
    }
    case PRIMITIVE_STEEL_ANGLE: {
      auto& m = static_cast<const VxmPrimitiveElementSteelAngle&>(e);
      alongU = m.GetA(), alongV = m.GetB();
      return;
    }
    case PRIMITIVE_STEEL_FLAT: {
      auto& m = static_cast<const VxmPrimitiveElementSteelFlat&>(e);
      alongU = m.GetT(), alongV = m.GetW();
      return;
    }
    case PRIMITIVE_STEEL_SQUARE_PIPE: {
      auto& m = static_cast<const VxmPrimitiveElementSteelSquarePipe&>(e);
      alongU = m.GetA(), alongV = m.GetB();
      return;
    }
    // A kind without named dimensions gets zeros, which would shrink its box to a line;
    // ExpectedBox sends custom members down the loop path instead.
    default: alongU = alongV = 0;
  }
}

// The box a reader should show for the element in world coordinates.
inline readerbox::Box ExpectedBox(const VxmPrimitiveElement& e, bool arbitrary) {
  using namespace readerbox;
  // The box starts inverted, with its minimum above its maximum, and comes back that way for a
  // kind that no branch below handles.
  Box box;
  const V3 p = ToV3(e.GetRefPoint());
  switch (e.GetElementType()) {
    case PRIMITIVE_CYLINDER: {
      auto& c = static_cast<const VxmPrimitiveElementCylinder&>(e);
      AddBar(box, p, p + ToV3(c.GetAxis()), c.GetRadius());
      break;
    }
    case PRIMITIVE_FLANGE: {
      auto& f = static_cast<const VxmPrimitiveElementFlange&>(e);
      const V3 a = ToV3(f.GetAxis());
      const V3 width = f.GetWidth() * Unit(a);
      const bool bothFree = f.GetConnection1() < 0 && f.GetConnection2() < 0;
      // Both discs are expected when the two ends are alike, free or connected; otherwise only the
      // one at the connected end. Each disc lies inside the axis, so the far one starts one width
      // before its tip.
      if (bothFree || f.GetConnection1() >= 0) AddBar(box, p, p + width, f.GetRadius());
      if (bothFree || f.GetConnection2() >= 0) AddBar(box, p + a - width, p + a, f.GetRadius());
      break;
    }
    case PRIMITIVE_ELBOW: {
      auto& el = static_cast<const VxmPrimitiveElementElbow&>(e);
      AddElbow(box, p, ToV3(el.GetAxis1()), ToV3(el.GetAxis2()), el.GetRadius(), el.GetMajorRadius());
      break;
    }
    case PRIMITIVE_TEE: {
      auto& t = static_cast<const VxmPrimitiveElementTee&>(e);
      const V3 a1 = ToV3(t.GetAxis1());
      AddBar(box, p - static_cast<double>(t.GetAxisRatio()) * a1, p + a1, t.GetRadius1());
      AddBar(box, p, p + ToV3(t.GetAxis3()), t.GetRadius3());
      break;
    }
    case PRIMITIVE_BOX: {
      auto& b = static_cast<const VxmPrimitiveElementBox&>(e);
      AddParallelepiped(box, p, ToV3(b.GetAxis1()), ToV3(b.GetAxis2()), ToV3(b.GetAxis3()));
      break;
    }
    case PRIMITIVE_DUCT_CONNECTION: {
      auto& b = static_cast<const VxmPrimitiveElementDuctConnection&>(e);
      AddParallelepiped(box, p, ToV3(b.GetAxis1()), ToV3(b.GetAxis2()), ToV3(b.GetAxis3()));
      break;
    }
    case PRIMITIVE_DUCT_STRAIGHT: {
      // The duct runs along its axis from its reference point, which is the centre of its section.
      auto& d = static_cast<const VxmPrimitiveElementDuctStraight&>(e);
      const V3 w = ToV3(d.GetVecW()), h = ToV3(d.GetVecH()), a = ToV3(d.GetAxis());
      if (d.IsRectangular()) {
        // The start corner is half a section away from the centre in both directions, and the
        // doubled vectors span the full section.
        AddParallelepiped(box, p - w - h, 2.0 * w, 2.0 * h, a);
      } else {
        AddBar(box, p, p + a, Norm(w));
      }
      break;
    }
    default: {
      if (!VxmPrimitiveElement::IsSteelType(e.GetElementType())) break;
      auto& m = static_cast<const VxmPrimitiveElementSteel&>(e);
      const V3 u = ToV3(m.GetDirU()), v = ToV3(m.GetDirV());
      const bool tSection = e.GetElementType() == PRIMITIVE_STEEL_T_SECTION;
      // A T section is expected turned by half a turn about v: both its run and its u coordinates
      // change sign. The two signs belong together, as flipping only one would give a mirror
      // image. The T case above, starting at y = 1000, therefore runs down to y = -500.
      const V3 run = (tSection ? -1.0 : 1.0) * static_cast<double>(m.GetLength()) * Unit(Cross(u, v));
      if (arbitrary || e.GetElementType() == PRIMITIVE_STEEL_CUSTOM) {
        // Holes lie inside the outer outline and cannot widen the box, so the first loop is
        // enough. The member must have at least one loop, since front() on an empty list is
        // undefined.
        for (const VxmUV& q : m.GetUVLoop().front()) {
          const V3 s = p + (tSection ? -1.0 : 1.0) * static_cast<double>(q.u) * u + static_cast<double>(q.v) * v;
          box.Add(s);
          box.Add(s + run);
        }
      } else {
        double du = 0, dv = 0;
        SectionSize(e, du, dv);
        // The section is centred on the reference point. No sign is needed for the T section's u
        // here, because a centred extent is the same either way.
        AddParallelepiped(box, p - 0.5 * du * u - 0.5 * dv * v, du * u, dv * v, run);
      }
    }
  }
  return box;
}

}  // namespace sweptcases
