// The steel members of CVIfcShapeSweptSolid: one extruded profile per member, either the
// parameterized profile of the section kind or the arbitrary profile of the section loops.

#include <vector>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcschemarules.h"
#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "bimexport/shapedata/sweptsolidgeometry.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using vxbase::VxbVector3;
using vxbase::VxmPrimitiveElementSteel;

// Logs the converter's step; a member of another kind gets null at once, one that cannot be
// written null after its step. Members with the arbitrary-steel flag take the arbitrary profile,
// the others the profile that `fill` makes from the member's section sizes.
template <class Member, class Profile, class Fill>
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertSteel(const char* step, int kind, Fill fill) {
  CVIfcLog::WriteStart(step);
  if (m_element->GetElementType() != kind) return nullptr;
  // The test runs before the first NewInDesign call, so a refused member leaves no half-filled
  // profile or solid behind in the design.
  const bool writable = IsSteelMemberWritable();
  IfcExtrudedAreaSolid* solid = nullptr;
  if (writable && m_arbitrarySteel) {
    solid = ConvertArbitrarySteel();
  } else if (writable) {
    Profile* profile = RoseObject::NewInDesign<Profile>(m_design);
    profile->ProfileType(IfcProfileTypeEnum::AREA);
    // The cast relies on the kind test above: Member has to be the class that belongs to `kind`,
    // so change the two template and call arguments together. `fill` sets the section sizes only;
    // name, placement, direction and depth follow in CreateParameterizedSteelSolid.
    fill(*profile, static_cast<const Member&>(*m_element));
    solid = CreateParameterizedSteelSolid(profile);
  }
  CVIfcLog::WriteEnd(step);
  return solid;
}

namespace {

std::vector<double> WidthHeightThicknesses(const VxmPrimitiveElementSteel& steel) {
  const auto& member = static_cast<const vxbase::VxmPrimitiveElementSteelFlanged&>(steel);
  return {member.GetB(), member.GetH(), member.GetT1(), member.GetT2()};
}

// The section sizes of the member's kind, each of which must be a positive length; a custom
// member has none.
std::vector<double> SectionSizes(const VxmPrimitiveElementSteel& member) {
  // Each case casts to the class of its kind, so a new steel kind needs its own case here; without
  // one it falls to the default and its sizes go unchecked.
  switch (member.GetElementType()) {
    case vxbase::PRIMITIVE_STEEL_H_SECTION:
    case vxbase::PRIMITIVE_STEEL_I_SECTION:
    case vxbase::PRIMITIVE_STEEL_T_SECTION:
    case vxbase::PRIMITIVE_STEEL_CHANNEL: return WidthHeightThicknesses(member);
    case vxbase::PRIMITIVE_STEEL_ANGLE: {
      const auto& angle = static_cast<const vxbase::VxmPrimitiveElementSteelAngle&>(member);
      return {angle.GetA(), angle.GetB(), angle.GetT1(), angle.GetT2()};
    }
    case vxbase::PRIMITIVE_STEEL_FLAT: {
      const auto& flat = static_cast<const vxbase::VxmPrimitiveElementSteelFlat&>(member);
      return {flat.GetW(), flat.GetT()};
    }
    case vxbase::PRIMITIVE_STEEL_SQUARE_PIPE: {
      const auto& pipe = static_cast<const vxbase::VxmPrimitiveElementSteelSquarePipe&>(member);
      return {pipe.GetA(), pipe.GetB(), pipe.GetT()};
    }
    // With an empty list the size loop in IsSteelMemberWritable passes, and the length and the
    // section frame alone decide.
    default: return {};
  }
}

void FillIShape(IfcIShapeProfileDef& profile, const vxbase::VxmPrimitiveElementSteelFlanged& member) {
  profile.OverallWidth(member.GetB());
  profile.OverallDepth(member.GetH());
  profile.WebThickness(member.GetT1());
  profile.FlangeThickness(member.GetT2());
}

}  // namespace

// A member is written only when its solid is valid: a positive length, positive section sizes
// and a section frame whose directions are finite and not zero (lengths that overflow included).
bool CVIfcShapeSweptSolid::IsSteelMemberWritable() const {
  // The element must already be known to be a steel member; both callers test its kind before they
  // call.
  const auto& member = static_cast<const VxmPrimitiveElementSteel&>(*m_element);
  if (!sweptsolid::IsPositiveLength(member.GetLength())) return false;
  // The sizes count on the arbitrary path too, although that profile is traced from the loops: an
  // H section with T1 = 0 is refused even when its loops are good.
  for (const double size : SectionSizes(member)) {
    if (!sweptsolid::IsPositiveLength(size)) return false;
  }
  const bool tSection = member.GetElementType() == vxbase::PRIMITIVE_STEEL_T_SECTION;
  // These are the same arguments that CreateSectionPlacement passes, so the directions tested are
  // the ones written later. Keep the two calls alike. Parallel DirU and DirV are refused here,
  // because their cross product, the extrusion axis, is zero.
  return sweptsolid::HasDirections(
      sweptsolid::SteelSectionFrame(member.GetDirU(), member.GetDirV(), tSection, m_arbitrarySteel));
}

// Custom members have no parameterized profile: always the arbitrary one.
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertCustom2Arbitrary() {
  static const char* const kStep = "CVIfcShapeSweptSolid::ConvertCustom2Arbitrary";
  CVIfcLog::WriteStart(kStep);
  if (m_element->GetElementType() != vxbase::PRIMITIVE_STEEL_CUSTOM) return nullptr;
  // The flag m_arbitrarySteel does not choose the profile here, unlike in ConvertSteel; the length
  // and frame tests are the same.
  IfcExtrudedAreaSolid* solid = IsSteelMemberWritable() ? ConvertArbitrarySteel() : nullptr;
  CVIfcLog::WriteEnd(kStep);
  return solid;
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertHSection2IShape() {
  using Member = vxbase::VxmPrimitiveElementSteelHSection;
  return ConvertSteel<Member, IfcIShapeProfileDef>("CVIfcShapeSweptSolid::ConvertHSection2IShape",
                                                   vxbase::PRIMITIVE_STEEL_H_SECTION, FillIShape);
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertISection2IShape() {
  using Member = vxbase::VxmPrimitiveElementSteelISection;
  return ConvertSteel<Member, IfcIShapeProfileDef>("CVIfcShapeSweptSolid::ConvertISection2IShape",
                                                   vxbase::PRIMITIVE_STEEL_I_SECTION, FillIShape);
}

// The depth is measured from the outer face of the flange to the foot of the web, so it takes the
// full height H and not the web alone. The turned frame of a T section comes from
// SteelSectionFrame, not from the profile.
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertTSection2TShape() {
  using Member = vxbase::VxmPrimitiveElementSteelTSection;
  return ConvertSteel<Member, IfcTShapeProfileDef>("CVIfcShapeSweptSolid::ConvertTSection2TShape",
                                                   vxbase::PRIMITIVE_STEEL_T_SECTION,
                                                   [](IfcTShapeProfileDef& profile, const Member& member) {
                                                     profile.Depth(member.GetH());
                                                     profile.FlangeWidth(member.GetB());
                                                     profile.WebThickness(member.GetT1());
                                                     profile.FlangeThickness(member.GetT2());
                                                   });
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertAngle2LShape() {
  using Member = vxbase::VxmPrimitiveElementSteelAngle;
  return ConvertSteel<Member, IfcLShapeProfileDef>("CVIfcShapeSweptSolid::ConvertAngle2LShape",
                                                   vxbase::PRIMITIVE_STEEL_ANGLE,
                                                   [](IfcLShapeProfileDef& profile, const Member& member) {
                                                     // The L profile carries one thickness for both legs.
                                                     // T1 is written; T2 takes part only in the size test
                                                     // of SectionSizes.
                                                     profile.Depth(member.GetA());
                                                     profile.Width(member.GetB());
                                                     profile.Thickness(member.GetT1());
                                                   });
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertChannel2UShape() {
  using Member = vxbase::VxmPrimitiveElementSteelChannel;
  return ConvertSteel<Member, IfcUShapeProfileDef>(
      "CVIfcShapeSweptSolid::ConvertChannel2UShape", vxbase::PRIMITIVE_STEEL_CHANNEL,
      [](IfcUShapeProfileDef& profile, const Member& member) {
        profile.Depth(member.GetH());
        profile.FlangeWidth(member.GetB());
        profile.WebThickness(member.GetT1());
        // The flange slope below makes the thickness vary along the flange, so the written value
        // is derived from both thicknesses: T1 = 10 and T2 = 12 give about 12.44.
        profile.FlangeThickness(sweptsolid::ChannelFlangeThickness(member.GetT1(), member.GetT2()));
        profile.FlangeSlope(5.0);  // degrees, the plane angle unit of the file
      });
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertFlat2Rectangle() {
  using Member = vxbase::VxmPrimitiveElementSteelFlat;
  return ConvertSteel<Member, IfcRectangleProfileDef>("CVIfcShapeSweptSolid::ConvertFlat2Rectangle",
                                                      vxbase::PRIMITIVE_STEEL_FLAT,
                                                      [](IfcRectangleProfileDef& profile, const Member& member) {
                                                        // The profile's x runs along -DirV, so the width W
                                                        // lies along DirV and, with perpendicular
                                                        // directions, the thickness T along DirU.
                                                        profile.XDim(member.GetW());
                                                        profile.YDim(member.GetT());
                                                      });
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertSquarePipe2RectangleHollow() {
  using Member = vxbase::VxmPrimitiveElementSteelSquarePipe;
  return ConvertSteel<Member, IfcRectangleHollowProfileDef>(
      "CVIfcShapeSweptSolid::ConvertSquarePipe2RectangleHollow", vxbase::PRIMITIVE_STEEL_SQUARE_PIPE,
      [](IfcRectangleHollowProfileDef& profile, const Member& member) {
        // B goes to x and A to y because the section frame has its x along -DirV. Exchanging them
        // would turn a tube of unequal sides by a quarter turn. The wall thickness is the same on
        // all four sides.
        profile.XDim(member.GetB());
        profile.YDim(member.GetA());
        profile.WallThickness(member.GetT());
      });
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::ConvertArbitrarySteel() {
  const auto& member = static_cast<const VxmPrimitiveElementSteel&>(*m_element);
  // The profile comes first, so that a member without a usable outline returns before a solid is
  // created.
  IfcArbitraryClosedProfileDef* profile = CreateArbitraryProfile(member.GetUVLoop());
  if (!profile) return nullptr;
  IfcExtrudedAreaSolid* solid = CreateSteelExtrudedSolid(profile);
  // An arbitrary profile has no placement of its own: its loop coordinates count directly in the
  // section frame, which is why CreateProfilePlacement is not used on this path.
  solid->Position(CreateSectionPlacement());
  return solid;
}

// Common end of both paths, hence the general profile type. It expects a profile that is not null
// and a member that passed IsSteelMemberWritable, and it leaves Position to the caller, who must
// set it to turn the section into the member's direction.
IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::CreateSteelExtrudedSolid(IfcProfileDef* profile) {
  const auto& member = static_cast<const VxmPrimitiveElementSteel&>(*m_element);
  IfcExtrudedAreaSolid* solid = RoseObject::NewInDesign<IfcExtrudedAreaSolid>(m_design);
  profile->ProfileType(IfcProfileTypeEnum::AREA);
  profile->ProfileName(FitLabel(
      m_design, ConvertWideToUtf8(member.GetName()), [&member] { return LabelOwner(member); }, "Profile name"));
  solid->SweptArea(profile);
  // The extrusion direction is read in the solid's own placement, so (0, 0, 1) means the axis of
  // the section frame and not the element's z. The member's real direction comes from
  // CreateSectionPlacement alone.
  solid->ExtrudedDirection(m_values->GetDirection(3, 0.0, 0.0, 1.0));
  solid->Depth(member.GetLength());
  return solid;
}

IfcExtrudedAreaSolid* CVIfcShapeSweptSolid::CreateParameterizedSteelSolid(IfcParameterizedProfileDef* profile) {
  IfcExtrudedAreaSolid* solid = CreateSteelExtrudedSolid(profile);
  // Two placements are involved: this one puts the section plane into the element's frame, the
  // next one puts the profile into that plane.
  solid->Position(CreateSectionPlacement());
  profile->Position(CreateProfilePlacement());
  return solid;
}

IfcAxis2Placement3D* CVIfcShapeSweptSolid::CreateSectionPlacement() {
  const auto& member = static_cast<const VxmPrimitiveElementSteel&>(*m_element);
  const bool tSection = member.GetElementType() == vxbase::PRIMITIVE_STEEL_T_SECTION;
  const sweptsolid::Frame frame =
      sweptsolid::SteelSectionFrame(member.GetDirU(), member.GetDirV(), tSection, m_arbitrarySteel);
  IfcAxis2Placement3D* placement = RoseObject::NewInDesign<IfcAxis2Placement3D>(m_design);
  // The section plane passes through the element's origin; the location in the frame is not read.
  placement->Location(m_values->GetCartesianPoint(3, 0.0, 0.0, 0.0));
  // The directions keep the lengths the member gives them, since IFC takes only the orientation
  // from them. The x direction is DirU or DirV up to sign, and the axis is their cross product, so
  // the two are perpendicular even if DirU and DirV are not.
  placement->Axis(m_values->GetDirection(3, frame.axis.x, frame.axis.y, frame.axis.z));
  placement->RefDirection(m_values->GetDirection(3, frame.refDirection.x, frame.refDirection.y, frame.refDirection.z));
  return placement;
}

IfcArbitraryClosedProfileDef* CVIfcShapeSweptSolid::CreateArbitraryProfile(
    const std::vector<vxbase::VxmUVLoop>& loops) {
  // A profile needs its outer curve and some area: without an outline loop, or with one whose
  // points lie on one line, there is no profile.
  if (loops.empty() || loops.front().empty() || vxbase::VxmLiesOnOneLine(loops.front())) return nullptr;
  // A hole without area (its points on one line or in one point) would be a void that readers
  // cannot close the solid around: it is left out, and the log names the member.
  std::vector<const vxbase::VxmUVLoop*> holes;
  bool flatHole = false;
  // Loop 0 is the outline, so the holes start at 1. An empty loop is skipped without a word, while
  // any number of flat ones give a single warning: outline, empty loop, flat loop and square leave
  // one hole and one warning.
  for (size_t i = 1; i < loops.size(); ++i) {
    if (loops[i].empty()) continue;
    if (vxbase::VxmLiesOnOneLine(loops[i]))
      flatHole = true;
    else
      holes.push_back(&loops[i]);
  }
  if (flatHole) WriteElementWarning(*m_element, "A hole of the steel section has no area; it is left out.");
  // The profile with voids must have at least one inner curve, so the class can be chosen only
  // after the unusable holes are gone.
  if (holes.empty()) {
    IfcArbitraryClosedProfileDef* profile = RoseObject::NewInDesign<IfcArbitraryClosedProfileDef>(m_design);
    profile->OuterCurve(CreateLoopCurve(loops.front()));
    return profile;
  }
  IfcArbitraryProfileDefWithVoids* profile = RoseObject::NewInDesign<IfcArbitraryProfileDefWithVoids>(m_design);
  profile->OuterCurve(CreateLoopCurve(loops.front()));
  for (const vxbase::VxmUVLoop* hole : holes) profile->InnerCurves()->AddUnique(CreateLoopCurve(*hole));
  return profile;
}

IfcCompositeCurve* CVIfcShapeSweptSolid::CreateLoopCurve(const vxbase::VxmUVLoop& loop) {
  IfcCompositeCurve* curve = RoseObject::NewInDesign<IfcCompositeCurve>(m_design);
  std::vector<IfcCartesianPoint*> points;
  points.reserve(loop.size());
  for (const vxbase::VxmUV& uv : loop) {
    // One point instance is made per corner and used by the two edges that meet there, so the
    // edges join exactly.
    points.push_back(m_values->GetCartesianPoint(2, static_cast<double>(uv.u), static_cast<double>(uv.v)));
  }
  for (size_t i = 0; i < points.size(); ++i) {
    IfcPolyline* edge = RoseObject::NewInDesign<IfcPolyline>(m_design);
    edge->Points()->Append(points[i]);
    // The remainder closes the loop: four points give the edges 0-1, 1-2, 2-3 and 3-0.
    edge->Points()->Append(points[(i + 1) % points.size()]);
    IfcCompositeCurveSegment* segment = RoseObject::NewInDesign<IfcCompositeCurveSegment>(m_design);
    // The last segment is continuous as well, which is what marks a composite curve as closed; a
    // profile needs a closed curve.
    segment->Transition(IfcTransitionCode::CONTINUOUS);
    // Each edge is built in loop direction, so the segments run end to start without reversal.
    segment->SameSense(true);
    segment->ParentCurve(edge);
    curve->Segments()->Append(segment);
  }
  curve->SelfIntersect(RoseLogical::False);
  return curve;
}
