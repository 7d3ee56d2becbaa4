/*
 * Builds a text from an IFC item by walking down its graph: Item picks the kind of solid, Profile
 * names the swept section, and the small helpers format points, directions and numbers. Null parts
 * become words such as "(unset)", so an incomplete graph gives a readable difference. Since tests
 * compare the text exactly, a change of wording or number format here changes what they must
 * expect.
 */
#pragma once
// One line of text per swept solid, naming what its instance graph holds: the profile with its
// sizes (and name), the solid's position (location, axis, reference direction), the extrusion
// direction and depth, or the revolution axis and angle. Numbers with nine significant digits.
// A parameterized profile whose own position is not the origin with x along (1,0) says so.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/rose/rose.h"

namespace describeitem {

inline std::string Num(double v) {
  // Rounding noise such as 6e-17 and negative zero both become "0"; otherwise "%.9g" would print
  // "-0" or a tiny exponent and equal shapes would differ in text.
  if (std::fabs(v) < 5e-10) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

inline std::string List(ListOfDouble* values) {
  // A missing list and an empty one stay apart: the first gives "(unset)", the second "()".
  if (!values) return "(unset)";
  std::string text = "(";
  for (size_t i = 0; i < values->Size(); ++i) text += (i ? "," : "") + Num(values->Get(i));
  return text + ")";
}

inline std::string Point(IfcCartesianPoint* p) { return p ? List(p->Coordinates()) : "(unset)"; }
inline std::string Dir(IfcDirection* d) { return d ? List(d->DirectionRatios()) : "(unset)"; }

inline std::string Placement(IfcAxis2Placement3D* p) {
  if (!p) return "(no position)";
  return Point(p->Location()) + " z" + Dir(p->Axis()) + " x" + Dir(p->RefDirection());
}

inline std::string CurveEdges(IfcCurve* curve) {
  auto* composite = RoseCast<IfcCompositeCurve>(curve);
  // Counts segments, including a closing one of zero length. Other kinds of curve give "?".
  return composite ? std::to_string(composite->Segments()->Size()) : "?";
}

inline std::string Profile(IfcProfileDef* profile) {
  if (!profile) return "(no profile)";
  std::string text;
  std::string position;
  if (auto* parameterized = RoseCast<IfcParameterizedProfileDef>(profile)) {
    IfcAxis2Placement2D* p = parameterized->Position();
    const std::string where = p ? Point(p->Location()) + Dir(p->RefDirection()) : "(unset)";
    // The comparison is on formatted text, so it inherits the rounding of Num. An unset reference
    // direction gives "(0,0)(unset)" and is therefore reported.
    if (where != "(0,0)(1,0)") position = " positioned " + where;
  }
  // The order of the casts matters, because a cast also matches subtypes: the hollow rectangle
  // must come before the rectangle, and the profile with voids before the closed profile, or wall
  // and holes would go missing from the text.
  if (auto* c = RoseCast<IfcCircleProfileDef>(profile)) {
    text = "circle r=" + Num(c->Radius());
  } else if (auto* r = RoseCast<IfcRectangleHollowProfileDef>(profile)) {
    text = "hollow " + Num(r->XDim()) + "x" + Num(r->YDim()) + " wall " + Num(r->WallThickness());
  } else if (auto* r = RoseCast<IfcRectangleProfileDef>(profile)) {
    text = "rectangle " + Num(r->XDim()) + "x" + Num(r->YDim());
  } else if (auto* i = RoseCast<IfcIShapeProfileDef>(profile)) {
    // Width comes before depth, so a member named H-300x200 reads "I 200x300".
    text = "I " + Num(i->OverallWidth()) + "x" + Num(i->OverallDepth()) + " web " + Num(i->WebThickness()) +
           " flange " + Num(i->FlangeThickness());
  } else if (auto* t = RoseCast<IfcTShapeProfileDef>(profile)) {
    text = "T depth " + Num(t->Depth()) + " flange width " + Num(t->FlangeWidth()) + " web " + Num(t->WebThickness()) +
           " flange " + Num(t->FlangeThickness());
  } else if (auto* l = RoseCast<IfcLShapeProfileDef>(profile)) {
    text = "L " + Num(l->Depth()) + "x" + Num(l->Width()) + " thickness " + Num(l->Thickness());
  } else if (auto* u = RoseCast<IfcUShapeProfileDef>(profile)) {
    text = "U depth " + Num(u->Depth()) + " flange width " + Num(u->FlangeWidth()) + " web " + Num(u->WebThickness()) +
           " flange " + Num(u->FlangeThickness()) + " slope " + Num(u->FlangeSlope());
  } else if (auto* v = RoseCast<IfcArbitraryProfileDefWithVoids>(profile)) {
    text = "outline of " + CurveEdges(v->OuterCurve()) + " edges with holes of";
    // One count per hole, so two four-sided holes read "with holes of 4 4".
    for (size_t k = 0; k < v->InnerCurves()->Size(); ++k) text += " " + CurveEdges(v->InnerCurves()->Get(k));
  } else if (auto* a = RoseCast<IfcArbitraryClosedProfileDef>(profile)) {
    text = "outline of " + CurveEdges(a->OuterCurve()) + " edges";
  } else {
    text = profile->GetType()->name;
  }
  if (profile->ProfileType() != IfcProfileTypeEnum::AREA) text += " (not AREA)";
  // The name is optional in IFC, so it is read only when set.
  if (profile->IsSet("ProfileName")) text += " '" + std::string(profile->ProfileName()) + "'";
  return text + position;
}

inline std::string Item(IfcRepresentationItem* item) {
  if (auto* e = RoseCast<IfcExtrudedAreaSolid>(item)) {
    return "extrude " + Profile(e->SweptArea()) + " at " + Placement(e->Position()) + " along " +
           Dir(e->ExtrudedDirection()) + " depth " + Num(e->Depth());
  }
  if (auto* r = RoseCast<IfcRevolvedAreaSolid>(item)) {
    IfcAxis1Placement* axis = r->Axis();
    return "revolve " + Profile(r->SweptArea()) + " at " + Placement(r->Position()) + " about " +
           (axis ? Point(axis->Location()) + Dir(axis->Axis()) : "(unset)") + " angle " + Num(r->Angle());
  }
  // Other items give just their type name, so an unexpected kind still shows in a comparison.
  return item ? item->GetType()->name : "(null)";
}

}  // namespace describeitem
