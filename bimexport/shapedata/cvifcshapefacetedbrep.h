#pragma once
// CVIfcShapeFacetedBrep: the body shape of a pipe or duct element as one or more
// IfcFacetedBrep solids, closed shells of planar faces tessellated from the element's
// dimensions in its own frame. Points come from the value caches, so equal coordinates share
// one IfcCartesianPoint. A tessellation whose faces do not close is written as built with a
// warning; only one that cannot be written at all (see CloseFacetShell) gives no shape.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bimexport/shapedata/cvifcfacetshell.h"
#include "bimexport/shapedata/cvifcshapedata.h"
#include "platform/common/serialworker.h"

namespace vxbase {
class VxmPrimitiveElement;
}
class IfcCartesianPoint;
class IfcFace;
class IfcFacetedBrep;
class IfcRepresentationItem;

// A shell's faces as numbers of its distinct points, in the order the faces meet them: point
// k is first used by corner `corners[j]` == k, the first such j. Face i has the corners from
// faceEnds[i - 1] (0 for the first) to faceEnds[i].
struct CVIfcFacetMesh {
  std::vector<CVIfcFloat3> points;
  std::vector<std::uint32_t> corners;
  std::vector<std::uint32_t> faceEnds;
  bool closed = true;  // as the shell's
};

// Shells of elements tessellated ahead of their conversion on a thread of their own, a batch
// at a time while the instances of the batch before are made in order on the caller's thread.
// A tessellation depends on its element alone, so the shells, and the file, are the same
// whichever thread made them.
class CVIfcFacetLookahead {
public:
  CVIfcFacetLookahead() = default;
  ~CVIfcFacetLookahead();
  CVIfcFacetLookahead(const CVIfcFacetLookahead&) = delete;
  CVIfcFacetLookahead& operator=(const CVIfcFacetLookahead&) = delete;

  // Starts tessellating the elements (CVIfcShapeFacetedBrep::Tessellate) in the order they
  // will be asked for; they must outlive the lookahead or the next Begin or Clear.
  void Begin(std::vector<const vxbase::VxmPrimitiveElement*> elements);
  // The prepared shells of the element, taken out; nothing when it was not among the elements
  // or an element after it was taken already. Waits for its batch when that is not done.
  std::optional<std::vector<CVIfcFacetMesh>> Take(const vxbase::VxmPrimitiveElement* element);
  // Waits for the batch in work and drops every shell not taken.
  void Clear();

private:
  static constexpr std::size_t kBatchElements = 512;
  using Batch = std::vector<std::optional<std::vector<CVIfcFacetMesh>>>;
  // Starts the batch from m_next on, when there is one.
  void Queue();
  // Makes the batch in work the current one and starts the next.
  void Advance();

  std::vector<const vxbase::VxmPrimitiveElement*> m_elements;
  std::unordered_map<const vxbase::VxmPrimitiveElement*, std::size_t> m_index;
  Batch m_shells;  // of the elements from m_first on
  Batch m_ready;   // the batch in work, written by the worker only
  std::size_t m_first = 0;
  std::size_t m_next = 0;  // the first element of no batch yet
  bool m_queued = false;   // a batch is in work or ready
  platform::SerialWorker m_worker;
};

class CVIfcShapeFacetedBrep : public CVIfcShapeData {
public:
  // The element is not owned; it must outlive the converter. Shells prepared for the element
  // in `ahead` (when given) are taken instead of tessellating it again.
  CVIfcShapeFacetedBrep(RoseDesign* design, const CVIfcOutputConfig* config, CVIfcValueElementArray* values,
                        const vxbase::VxmPrimitiveElement* element, CVIfcFacetLookahead* ahead = nullptr);

  // The shells of the element's faceted form (no IFC instance made, nothing logged): nothing
  // for a kind without one or an element whose frame origin is not finite, which the converter
  // does not tessellate; an empty list when the tessellation fails.
  static std::optional<std::vector<CVIfcFacetMesh>> Tessellate(const vxbase::VxmPrimitiveElement& element);
  // The shell's faces as numbers of its distinct points; the shell's face lists go back to
  // the shell builders of the thread.
  static CVIfcFacetMesh NumberPoints(CVIfcFacetShell&& shell);

  // Representation "Body" / "Brep" of the element's breps, each styled with the element's (or
  // its group's) colour; null when the element has none (the reason is logged).
  IfcShapeRepresentation* Convert() override;

  // The breps of the element by its kind; empty for a kind without faceted form (warning) or
  // a failed conversion (warning), such as an element whose frame origin is not finite.
  ItemList CreateFacetedBreps();

  // A face bounded by one poly loop through the points (outer bound, orientation TRUE).
  IfcFace* CreatePolyLoopFace(const std::vector<IfcCartesianPoint*>& points);
  // The faceted brep whose closed shell holds the shell's faces in order, each distinct point
  // asked of the run's cache once, when a face first uses it.
  IfcFacetedBrep* CreateBrep(const CVIfcFacetMesh& shell);

private:
  ItemList CreateBreps(const std::vector<CVIfcFacetMesh>& shells);

  const vxbase::VxmPrimitiveElement* m_element;
  CVIfcFacetLookahead* m_ahead;
};
