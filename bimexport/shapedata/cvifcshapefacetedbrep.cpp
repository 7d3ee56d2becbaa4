/*
 * Turns an element's dimensions into shells of planar faces and writes each shell as an
 * IfcFacetedBrep. A table picks the tessellation by the element's kind, NumberPoints reduces each
 * shell to distinct points and corner numbers, and CreateBrep makes the IFC instances from those
 * numbers. Tessellating makes no IFC instance, so CVIfcFacetLookahead can run it in batches on a
 * worker while the caller's thread makes instances. The caller passes the elements to Begin in
 * conversion order and each converter takes its own meshes; an element that was not prepared is
 * tessellated on the spot.
 */
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  // Keeps the pointer and not a copy, so the text must outlive the step; the literals in the table
  // do. The destructor writes the end on every way out of the scope.
  explicit LogStep(const char* step) : m_step(step) { CVIfcLog::WriteStart(m_step); }
  ~LogStep() { CVIfcLog::WriteEnd(m_step); }
  LogStep(const LogStep&) = delete;
  LogStep& operator=(const LogStep&) = delete;

private:
  const char* m_step;
};

// A tessellation returns either one optional shell or a list of them; the two overloads bring both
// to a list, so ShellsOf needs no case for either. A missing shell becomes an empty list, which
// the converter reports as a failure.
std::vector<CVIfcFacetShell> AsList(std::optional<CVIfcFacetShell>&& shell) {
  std::vector<CVIfcFacetShell> list;
  if (shell) list.push_back(std::move(*shell));
  return list;
}
// The named parameter is an lvalue, so the explicit move hands the shells on without copying their
// faces.
std::vector<CVIfcFacetShell> AsList(std::vector<CVIfcFacetShell>&& shells) { return std::move(shells); }

// The shells of an element of the kind Element, by the tessellation of its dimensions;
// none when the element is not of that kind.
template <class Element, class Tessellation>
std::vector<CVIfcFacetShell> ShellsOf(const VxmPrimitiveElement& element, Tessellation tessellate) {
  // Checks the class behind the kind number: an element that reports a kind but is of another
  // class gives no shells instead of being read through the wrong type.
  const auto* e = dynamic_cast<const Element*>(&element);
  if (!e) return {};
  return AsList(tessellate(*e));
}

// The tessellation of each kind with a faceted form, and the step that brackets it in the log.
struct KindBuilder {
  int kind;
  const char* step;
  // A plain function pointer, so the lambdas of the table can capture nothing: all that a
  // tessellation uses has to come from the element it is given.
  std::vector<CVIfcFacetShell> (*tessellate)(const VxmPrimitiveElement& element);
};

// The inner braces fill the tessellation's dimensions by position, so the getters must stay in
// that order; two of the same type swapped would still compile and give a wrong shape. Tessellate
// and CreateFacetedBreps both search this table, so one row adds a kind to both.
const KindBuilder kKindBuilders[] = {
    {PRIMITIVE_CYLINDER, "CVIfcShapeFacetedBrep::CreateFacetedBrepCylinder",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementCylinder>(element, [](const auto& e) {
         return TessellateCylinder({e.GetAxis(), e.GetRadius()});
       });
     }},
    {PRIMITIVE_FLANGE, "CVIfcShapeFacetedBrep::CreateFacetedBrepFlange",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementFlange>(element, [](const auto& e) {
         return TessellateFlange({e.GetAxis(), e.GetRadius(), e.GetWidth(), e.GetConnection1(), e.GetConnection2()});
       });
     }},
    {PRIMITIVE_ELBOW, "CVIfcShapeFacetedBrep::CreateFacetedBrepElbow",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementElbow>(element, [](const auto& e) {
         return TessellateElbow({e.GetAxis1(), e.GetAxis2(), e.GetRadius()});
       });
     }},
    {PRIMITIVE_TEE, "CVIfcShapeFacetedBrep::CreateFacetedBrepTee",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementTee>(element, [](const auto& e) {
         return TessellateTee({e.GetAxis1(), e.GetAxis3(), e.GetAxisRatio(), e.GetRadius1(), e.GetRadius3()});
       });
     }},
    {PRIMITIVE_BOX, "CVIfcShapeFacetedBrep::CreateFacetedBrepBox",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementBox>(element, [](const auto& e) {
         return TessellateBox({e.GetAxis1(), e.GetAxis2(), e.GetAxis3()});
       });
     }},
    {PRIMITIVE_REDUCER, "CVIfcShapeFacetedBrep::CreateFacetedBrepReducer",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementReducer>(element, [](const auto& e) {
         return TessellateReducer({e.GetAxis(), e.GetDeviation(), e.GetRadius1(), e.GetRadius2(), e.IsConcentric()});
       });
     }},
    {PRIMITIVE_VALVE, "CVIfcShapeFacetedBrep::CreateFacetedBrepValve",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementValve>(element, [](const auto& e) {
         return TessellateValve({e.GetAxis1(), e.GetAxis2(), e.GetAxisHandle(), e.GetRadius(), e.GetRadiusHandle()});
       });
     }},
    {PRIMITIVE_DUCT_STRAIGHT, "CVIfcShapeFacetedBrep::CreateFacetedBrepDuctStraight",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementDuctStraight>(element, [](const auto& e) {
         return TessellateDuctStraight({e.IsRectangular(), e.GetAxis(), e.GetVecW(), e.GetVecH()});
       });
     }},
    {PRIMITIVE_DUCT_ELBOW, "CVIfcShapeFacetedBrep::CreateFacetedBrepDuctElbow",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementDuctElbow>(element, [](const auto& e) {
         return TessellateDuctElbow({e.IsRectangular(), e.GetAxis1(), e.GetAxis2(), e.GetVecW(), e.GetVecH(),
                                     e.GetInnerShape(), e.GetOuterShape()});
       });
     }},
    {PRIMITIVE_DUCT_HOPPER, "CVIfcShapeFacetedBrep::CreateFacetedBrepDuctHopper",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementDuctHopper>(element, [](const auto& e) {
         return TessellateDuctHopper({e.IsRectangular(), e.GetAxis(), e.GetVecDeviation(), e.GetVecW1(), e.GetVecH1(),
                                      e.GetVecW2(), e.GetVecH2()});
       });
     }},
    {PRIMITIVE_DUCT_SCURVE, "CVIfcShapeFacetedBrep::CreateFacetedBrepDuctScurve",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementDuctScurve>(element, [](const auto& e) {
         return TessellateDuctScurve(
             {e.IsRectangular(), e.GetAxis1(), e.GetAxis2(), e.GetAxis3(), e.GetVecW(), e.GetVecH(), e.GetShape()});
       });
     }},
    {PRIMITIVE_DUCT_CONNECTION, "CVIfcShapeFacetedBrep::CreateFacetedBrepDuctConnection",
     [](const VxmPrimitiveElement& element) {
       return ShellsOf<VxmPrimitiveElementDuctConnection>(element, [](const auto& e) {
         return TessellateDuctConnection({e.GetAxis1(), e.GetAxis2(), e.GetAxis3()});
       });
     }},
};

// Gives one mesh for each shell, in the same order. The shells are used up, because NumberPoints
// recycles their face lists.
std::vector<CVIfcFacetMesh> MeshesOf(std::vector<CVIfcFacetShell>&& shells) {
  std::vector<CVIfcFacetMesh> meshes;
  meshes.reserve(shells.size());
  for (CVIfcFacetShell& shell : shells) meshes.push_back(CVIfcShapeFacetedBrep::NumberPoints(std::move(shell)));
  return meshes;
}

const KindBuilder* FindKindBuilder(int kind) {
  for (const KindBuilder& builder : kKindBuilders)
    if (builder.kind == kind) return &builder;
  return nullptr;
}

}  // namespace

// The job in work reads m_elements and writes m_ready through this object, so the worker is
// finished before any of the members go.
CVIfcFacetLookahead::~CVIfcFacetLookahead() { m_worker.Finish(); }

// Clears first, because a batch still in work may be reading the old m_elements. The first batch
// starts here, so it can be done by the time the first Take asks for it.
void CVIfcFacetLookahead::Begin(std::vector<const VxmPrimitiveElement*> elements) {
  Clear();
  m_elements = std::move(elements);
  // emplace keeps the first position of an element listed twice; the shells made for its later
  // position are never handed out.
  for (size_t i = 0; i < m_elements.size(); ++i) m_index.emplace(m_elements[i], i);
  Queue();
}

// The wait has to come before the containers are touched: until the job ends, the worker is still
// reading m_elements and filling m_ready.
void CVIfcFacetLookahead::Clear() {
  m_worker.Wait();
  m_index.clear();
  m_elements.clear();
  m_shells.clear();
  m_ready.clear();
  m_first = m_next = 0;
  m_queued = false;
}

// Takes the next range of at most kBatchElements. With 1200 elements the batches are 0 to 511, 512
// to 1023 and 1024 to 1199; the fourth call finds first equal to end, leaves m_queued false and
// runs nothing.
void CVIfcFacetLookahead::Queue() {
  const size_t first = m_next;
  const size_t end = std::min(m_elements.size(), first + kBatchElements);
  m_queued = first < end;
  if (!m_queued) return;
  m_next = end;
  // The range is captured by value. From here until the next Wait m_ready belongs to the worker
  // and m_elements must not change.
  m_worker.Run([this, first, end] {
    // m_ready still holds the batch that Advance swapped out, so shells of it that nobody took are
    // destroyed on the worker.
    m_ready.clear();
    m_ready.reserve(end - first);
    for (size_t i = first; i < end; ++i) m_ready.push_back(CVIfcShapeFacetedBrep::Tessellate(*m_elements[i]));
  });
}

// m_first moves on by the size of the old batch, so it must be added before the swap. On the first
// call m_shells is empty and m_first stays 0. Queue may run only after the swap, since its job
// clears m_ready.
void CVIfcFacetLookahead::Advance() {
  m_worker.Wait();
  m_first += m_shells.size();
  m_shells.swap(m_ready);
  Queue();
}

// Moves forward only: elements that are passed over lose their shells once their batch is swapped
// out. With 1200 elements, asking first for number 600 advances twice, to m_first 512, and takes
// entry 88.
std::optional<std::vector<CVIfcFacetMesh>> CVIfcFacetLookahead::Take(const VxmPrimitiveElement* element) {
  const auto it = m_index.find(element);
  if (it == m_index.end() || it->second < m_first) return std::nullopt;
  while (it->second >= m_first + m_shells.size() && m_queued) Advance();
  if (it->second >= m_first + m_shells.size()) return std::nullopt;
  // Leaves nothing in the slot, so a second request for the same element returns nothing and its
  // converter tessellates it again.
  return std::exchange(m_shells[it->second - m_first], std::nullopt);
}

CVIfcShapeFacetedBrep::CVIfcShapeFacetedBrep(RoseDesign* design, const CVIfcOutputConfig* config,
                                             CVIfcValueElementArray* values, const VxmPrimitiveElement* element,
                                             CVIfcFacetLookahead* ahead)
    : CVIfcShapeData(design, config, values), m_element(element), m_ahead(ahead) {}

IfcShapeRepresentation* CVIfcShapeFacetedBrep::Convert() {
  // The representation is made only once its items exist: one left without items by a
  // failed element would make the whole file invalid.
  const ItemList items = CreateFacetedBreps();
  if (items.empty()) return nullptr;
  // A single null entry drops the whole element, because CreateRepresentation accepts no null
  // items.
  for (IfcRepresentationItem* item : items) {
    if (!item) {
      CVIFC_LOG_SOURCE_POSITION();
      return nullptr;
    }
  }
  return CreateRepresentation(*m_element, items, "Brep");
}

std::optional<std::vector<CVIfcFacetMesh>> CVIfcShapeFacetedBrep::Tessellate(const VxmPrimitiveElement& element) {
  const KindBuilder* builder = FindKindBuilder(element.GetElementType());
  // The same two conditions as in CreateFacetedBreps. Returning nothing here differs from an empty
  // list, which says that the tessellation ran and failed.
  if (!builder || !HasFiniteFrameOrigin(element)) return std::nullopt;
  return MeshesOf(builder->tessellate(element));
}

// Numbers points in the order the faces first use them, which CreateBrep relies on. The table is
// kept per thread, so the worker and the caller's thread can number shells at the same time, and
// is reset for each shell.
CVIfcFacetMesh CVIfcShapeFacetedBrep::NumberPoints(CVIfcFacetShell&& shell) {
  // Points are the same when their coordinates are equal (0.0 and -0.0 are one point), as the
  // run's cache finds them.
  thread_local CVIfcFlatTable<CVIfcFloat3, std::uint32_t, CVIfcFloat3Hash> numbers;
  CVIfcFacetMesh mesh;
  // Counts every corner of every face to size the lists. Six quads of a box have 24 corner uses
  // but only 8 distinct points; the table is reset with 12.
  size_t uses = 0;
  for (const CVIfcFloatList& face : shell.faces) uses += face.size();
  numbers.Reset(uses / 2);
  mesh.corners.reserve(uses);
  mesh.faceEnds.reserve(shell.faces.size());
  for (const CVIfcFloatList& face : shell.faces) {
    for (const CVIfcFloat3& p : face) {
      if (const std::uint32_t* found = numbers.Find(p)) {
        mesh.corners.push_back(*found);
        continue;
      }
      const auto number = static_cast<std::uint32_t>(mesh.points.size());
      mesh.points.push_back(p);
      numbers.Insert(p, number);
      mesh.corners.push_back(number);
    }
    // Stores the running total and not the size of the face: two quads give the ends 4 and 8.
    mesh.faceEnds.push_back(static_cast<std::uint32_t>(mesh.corners.size()));
  }
  // The flag is read before the shell is moved away on the next line.
  mesh.closed = shell.closed;
  RecycleFacetShell(std::move(shell));
  return mesh;
}

CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateFacetedBreps() {
  const KindBuilder* builder = FindKindBuilder(m_element->GetElementType());
  if (!builder) {
    WriteElementWarning(*m_element, "The primitive element is not supported type at facet shape.");
    return {};
  }
  // An element whose placement cannot be written gets no shape either.
  ItemList items;
  // The step closes at the end of this block, so the failure warning below is logged after the end
  // of the step.
  if (HasFiniteFrameOrigin(*m_element)) {
    const LogStep step(builder->step);
    // An empty list from the lookahead counts as an answer: the failed tessellation is not tried
    // again and leads to the warning. Only a missing value makes this thread tessellate.
    std::optional<std::vector<CVIfcFacetMesh>> shells = m_ahead ? m_ahead->Take(m_element) : std::nullopt;
    if (!shells) shells = MeshesOf(builder->tessellate(*m_element));
    items = CreateBreps(*shells);
  }
  if (items.empty()) WriteElementWarning(*m_element, "Failed to convert primitive element to facet shape.");
  return items;
}

IfcFace* CVIfcShapeFacetedBrep::CreatePolyLoopFace(const std::vector<IfcCartesianPoint*>& points) {
  IfcPolyLoop* loop = RoseObject::NewInDesign<IfcPolyLoop>(m_design);
  RosePtrListOf<IfcCartesianPoint>* polygon = loop->Polygon();
  // IfcPolyLoop joins its last point to its first by itself, so the points are appended as given
  // and the first is not repeated.
  for (IfcCartesianPoint* point : points) polygon->Append(point);
  IfcFaceOuterBound* bound = RoseObject::NewInDesign<IfcFaceOuterBound>(m_design);
  bound->Bound(loop);
  bound->Orientation(true);
  IfcFace* face = RoseObject::NewInDesign<IfcFace>(m_design);
  face->Bounds()->AddUnique(bound);
  return face;
}

// Makes the points of a face before its loop, bound and face, face by face, so the order of the
// instances follows the mesh and not the thread that tessellated it.
IfcFacetedBrep* CVIfcShapeFacetedBrep::CreateBrep(const CVIfcFacetMesh& shell) {
  IfcFacetedBrep* brep = RoseObject::NewInDesign<IfcFacetedBrep>(m_design);
  IfcClosedShell* closed = RoseObject::NewInDesign<IfcClosedShell>(m_design);
  brep->Outer(closed);
  RosePtrSetOf<IfcFace>* faces = closed->CfsFaces();
  faces->Reserve(shell.faceEnds.size());
  std::vector<IfcCartesianPoint*> shared;  // of the distinct points met so far
  shared.reserve(shell.points.size());
  std::vector<IfcCartesianPoint*> points;  // one list for every face
  std::uint32_t begin = 0;
  for (const std::uint32_t end : shell.faceEnds) {
    points.clear();
    for (std::uint32_t k = begin; k < end; ++k) {
      const std::uint32_t number = shell.corners[k];
      // Numbers rise in order of first use, so a point not met yet has exactly the number
      // shared.size(). A mesh numbered in another order would read past the end of shared.
      if (number == shared.size()) {
        const CVIfcFloat3& p = shell.points[number];
        shared.push_back(m_values->GetCartesianPoint(3, double(p.x), double(p.y), double(p.z)));
      }
      points.push_back(shared[number]);
    }
    faces->AddUnique(CreatePolyLoopFace(points));
    begin = end;
  }
  return brep;
}

// Open shells are collected into one flag, so an element gets a single warning however many of its
// shells do not close. They are still added to the items.
CVIfcShapeFacetedBrep::ItemList CVIfcShapeFacetedBrep::CreateBreps(const std::vector<CVIfcFacetMesh>& shells) {
  ItemList items;
  bool open = false;
  for (const CVIfcFacetMesh& shell : shells) {
    items.push_back(CreateBrep(shell));
    open = open || !shell.closed;
  }
  if (open)
    WriteElementWarning(*m_element, "The facet shape of the primitive element does not close; it is written as built.");
  return items;
}
