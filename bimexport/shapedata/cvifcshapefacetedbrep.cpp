#include "bimexport/shapedata/cvifcshapefacetedbrep.h"

#include <optional>
#include <utility>

#include "bimexport/cvifcflattable.h"
#include "bimexport/cvifclog.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/ifcutil.h"
#include "bimexport/shapedata/cvifcfacetduct.h"
#include "bimexport/shapedata/cvifcfacetpipe.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitiveelements.h"

using namespace vxbase;

namespace {

// Brackets one builder in the log with its step name.
class LogStep {
public:
  explicit LogStep(const char* step) : m_step(step) { CVIfcLog::WriteStart(m_step); }
  ~LogStep() { CVIfcLog::WriteEnd(m_step); }
  LogStep(const LogStep&) = delete;
  LogStep& operator=(const LogStep&) = delete;

private:
  const char* m_step;
};

std::vector<CVIfcFacetShell> AsList(std::optional<CVIfcFacetShell>&& shell) {
  std::vector<CVIfcFacetShell> list;
  if (shell) list.push_back(std::move(*shell));
  return list;
}

}  // namespace

struct CVIfcShapeFacetedBrep::KindBuilder {
  int kind;
  ItemList (CVIfcShapeFacetedBrep::*build)();
};

CVIfcShapeFacetedBrep::CVIfcShapeFacetedBrep(RoseDesign* design, const CVIfcOutputConfig* config,
                                             CVIfcValueElementArray* values, const VxmPrimitiveElement* element)
    : CVIfcShapeData(design, config, values), m_element(element) {}

IfcShapeRepresentation* CVIfcShapeFacetedBrep::Convert() {
  // The representation is made only once its items exist: one left without items by a
  // failed element would make the whole file invalid.
  const ItemList items = CreateFacetedBreps();
  if (items.empty()) return nullptr;
  for (IfcRepresentationItem* item : items) {
    if (!item) {
      CVIFC_LOG_SOURCE_POSITION();
      return nullptr;
    }
  }
  return CreateRepresentation(*m_element, items, "Brep");
}

const CVIfcShapeFacetedBrep::KindBuilder* CVIfcShapeFacetedBrep::FindKindBuilder(int kind) {
  static const KindBuilder kBuilders[] = {
      {PRIMITIVE_CYLINDER, &CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder},
      {PRIMITIVE_FLANGE, &CVIfcShapeFacetedBrep::CreateFacetedBrepFlange},
      {PRIMITIVE_ELBOW, &CVIfcShapeFacetedBrep::CreateFacetedBrepElbow},
      {PRIMITIVE_TEE, &CVIfcShapeFacetedBrep::CreateFacetedBrepTee},
      {PRIMITIVE_BOX, &CVIfcShapeFacetedBrep::CreateFacetedBrepBox},
      {PRIMITIVE_REDUCER, &CVIfcShapeFacetedBrep::CreateFacetedBrepReducer},
      {PRIMITIVE_VALVE, &CVIfcShapeFacetedBrep::CreateFacetedBrepValve},
      {PRIMITIVE_DUCT_STRAIGHT, &CVIfcShapeFacetedBrep::CreateFacetedBrepDuctStraight},
      {PRIMITIVE_DUCT_ELBOW, &CVIfcShapeFacetedBrep::CreateFacetedBrepDuctElbow},
      {PRIMITIVE_DUCT_HOPPER, &CVIfcShapeFacetedBrep::CreateFacetedBrepDuctHopper},
      {PRIMITIVE_DUCT_SCURVE, &CVIfcShapeFacetedBrep::CreateFacetedBrepDuctScurve},
      {PRIMITIVE_DUCT_CONNECTION, &CVIfcShapeFacetedBrep::CreateFacetedBrepDuctConnection},
  };
  for (const KindBuilder& builder : kBuilders)
    if (builder.kind == kind) return &builder;
  return nullptr;
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBreps() {
  const KindBuilder* builder = FindKindBuilder(m_element->GetElementType());
  if (!builder) {
    WriteElementWarning(*m_element, "The primitive element is not supported type at facet shape.");
    return {};
  }
  // An element whose placement cannot be written gets no shape either.
  ItemList items = HasFiniteFrameOrigin(*m_element) ? (this->*builder->build)() : ItemList{};
  if (items.empty()) WriteElementWarning(*m_element, "Failed to convert primitive element to facet shape.");
  return items;
}

std::vector<IfcCartesianPoint*> CVIfcShapeFacetedBrep::CreatePointList(const CVIfcFloatList& points) {
  std::vector<IfcCartesianPoint*> list;
  FillPointList(points, list);
  return list;
}

void CVIfcShapeFacetedBrep::FillPointList(const CVIfcFloatList& points, std::vector<IfcCartesianPoint*>& list) {
  list.clear();
  list.reserve(points.size());
  for (const CVIfcFloat3& p : points)
    list.push_back(m_values->GetCartesianPoint(3, double(p.x), double(p.y), double(p.z)));
}

IfcFace* CVIfcShapeFacetedBrep::CreatePolyLoopFace(const std::vector<IfcCartesianPoint*>& points) {
  IfcPolyLoop* loop = RoseObject::NewInDesign<IfcPolyLoop>(m_design);
  for (IfcCartesianPoint* point : points) loop->Polygon()->Append(point);
  IfcFaceOuterBound* bound = RoseObject::NewInDesign<IfcFaceOuterBound>(m_design);
  bound->Bound(loop);
  bound->Orientation(true);
  IfcFace* face = RoseObject::NewInDesign<IfcFace>(m_design);
  face->Bounds()->AddUnique(bound);
  return face;
}

IfcFacetedBrep* CVIfcShapeFacetedBrep::CreateBrep(const CVIfcFacetShell& shell) {
  IfcFacetedBrep* brep = RoseObject::NewInDesign<IfcFacetedBrep>(m_design);
  IfcClosedShell* closed = RoseObject::NewInDesign<IfcClosedShell>(m_design);
  brep->Outer(closed);
  // The faces of a shell share their corners: each distinct point is asked of the run's cache
  // once, and the shell's later uses take the same instance from this table.
  thread_local CVIfcFlatTable<CVIfcFloat3, IfcCartesianPoint*, CVIfcFloat3Hash> shared;
  size_t uses = 0;
  for (const CVIfcFloatList& face : shell.faces) uses += face.size();
  shared.Reset(uses / 2);
  std::vector<IfcCartesianPoint*> points;  // one list for every face
  for (const CVIfcFloatList& face : shell.faces) {
    points.clear();
    for (const CVIfcFloat3& p : face) {
      if (IfcCartesianPoint* const* found = shared.Find(p)) {
        points.push_back(*found);
        continue;
      }
      points.push_back(m_values->GetCartesianPoint(3, double(p.x), double(p.y), double(p.z)));
      shared.Insert(p, points.back());
    }
    closed->CfsFaces()->AddUnique(CreatePolyLoopFace(points));
  }
  return brep;
}

// One brep per shell; a shell that does not close is written as built, and the element named
// in a warning.
CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateBreps(std::vector<CVIfcFacetShell>&& shells) {
  ItemList items;
  bool open = false;
  for (CVIfcFacetShell& shell : shells) {
    items.push_back(CreateBrep(shell));
    open = open || !shell.closed;
    RecycleFacetShell(std::move(shell));
  }
  if (open)
    WriteElementWarning(*m_element, "The facet shape of the primitive element does not close; it is written as built.");
  return items;
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder");
  const auto* e = dynamic_cast<const VxmPrimitiveElementCylinder*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateCylinder({e->GetAxis(), e->GetRadius()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepFlange() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepFlange");
  const auto* e = dynamic_cast<const VxmPrimitiveElementFlange*>(m_element);
  if (!e) return {};
  return CreateBreps(
      TessellateFlange({e->GetAxis(), e->GetRadius(), e->GetWidth(), e->GetConnection1(), e->GetConnection2()}));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepElbow() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepElbow");
  const auto* e = dynamic_cast<const VxmPrimitiveElementElbow*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateElbow({e->GetAxis1(), e->GetAxis2(), e->GetRadius()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepTee() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepTee");
  const auto* e = dynamic_cast<const VxmPrimitiveElementTee*>(m_element);
  if (!e) return {};
  return CreateBreps(
      TessellateTee({e->GetAxis1(), e->GetAxis3(), e->GetAxisRatio(), e->GetRadius1(), e->GetRadius3()}));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepBox() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepBox");
  const auto* e = dynamic_cast<const VxmPrimitiveElementBox*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateBox({e->GetAxis1(), e->GetAxis2(), e->GetAxis3()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepReducer() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepReducer");
  const auto* e = dynamic_cast<const VxmPrimitiveElementReducer*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateReducer(
      {e->GetAxis(), e->GetDeviation(), e->GetRadius1(), e->GetRadius2(), e->IsConcentric()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepValve() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepValve");
  const auto* e = dynamic_cast<const VxmPrimitiveElementValve*>(m_element);
  if (!e) return {};
  return CreateBreps(TessellateValve(
      {e->GetAxis1(), e->GetAxis2(), e->GetAxisHandle(), e->GetRadius(), e->GetRadiusHandle()}));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepDuctStraight() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepDuctStraight");
  const auto* e = dynamic_cast<const VxmPrimitiveElementDuctStraight*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateDuctStraight({e->IsRectangular(), e->GetAxis(), e->GetVecW(), e->GetVecH()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepDuctElbow() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepDuctElbow");
  const auto* e = dynamic_cast<const VxmPrimitiveElementDuctElbow*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateDuctElbow({e->IsRectangular(), e->GetAxis1(), e->GetAxis2(), e->GetVecW(),
                                                 e->GetVecH(), e->GetInnerShape(), e->GetOuterShape()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepDuctHopper() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepDuctHopper");
  const auto* e = dynamic_cast<const VxmPrimitiveElementDuctHopper*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateDuctHopper({e->IsRectangular(), e->GetAxis(), e->GetVecDeviation(), e->GetVecW1(),
                                                  e->GetVecH1(), e->GetVecW2(), e->GetVecH2()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepDuctScurve() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepDuctScurve");
  const auto* e = dynamic_cast<const VxmPrimitiveElementDuctScurve*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateDuctScurve({e->IsRectangular(), e->GetAxis1(), e->GetAxis2(), e->GetAxis3(),
                                                  e->GetVecW(), e->GetVecH(), e->GetShape()})));
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBrepDuctConnection() {
  const LogStep step("CVIfcShapeFacetedBrep::CreateFacetedBrepDuctConnection");
  const auto* e = dynamic_cast<const VxmPrimitiveElementDuctConnection*>(m_element);
  if (!e) return {};
  return CreateBreps(AsList(TessellateDuctConnection({e->GetAxis1(), e->GetAxis2(), e->GetAxis3()})));
}
