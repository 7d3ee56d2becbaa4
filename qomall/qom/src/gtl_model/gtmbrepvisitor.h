// The top-down walk of a B-rep body with one hook per element kind. From a volume: its shells;
// from a shell: its face uses; from a face use: its face; from a face: its loops, then its surface
// use; from a surface use: its surface; from a loop: its edge uses; from an edge use: its UV
// geometry, then its edge; from an edge: its start vertex use, its end vertex use, then its curve;
// from a vertex use: its vertex; from a vertex: its point. Each list in list order, depth first;
// the next member is read after the current member's walk returned.
//
// A topology hook returning false stops the walk below that element (its siblings are still
// walked); the geometry hooks' results are not used. With m_bVisitSharedOnce set, a face, an edge
// or a vertex is walked only from its first use (the first member of its own list of uses), so an
// element shared by several uses is walked once; clear, it is walked once per use.
//
// A plain polymorphic class (not a model object); hooks receive counted handles. A hook that
// raises ends the walk (each level traces its name). Hooks must not remove the member being
// walked from its list.
#pragma once

#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmBrepCurve;
class GtmBrepEdge;
class GtmBrepFace;
class GtmBrepLoop;
class GtmBrepPoint;
class GtmBrepShell;
class GtmBrepSurface;
class GtmBrepTEdge;
class GtmBrepTFace;
class GtmBrepTSurface;
class GtmBrepTVertex;
class GtmBrepUVGeom;
class GtmBrepVertex;
class GtmBrepVolume;

class GtmBrepVisitor {
public:
    GtmBrepVisitor() = default;
    virtual ~GtmBrepVisitor() = default;

    // The operations of a walk, in the order of their virtual slots. At the start and the end of
    // every VisitUpToDown: nothing here.
    virtual void OnPreVisitUpToDown() { }
    virtual void OnPostVisitUpToDown() { }
    // One hook per kind; true here. Topology hooks: true descends below the element.
    virtual bool OnVisitVolume(const GtmSmartPtr<GtmBrepVolume>&) { return true; }
    virtual bool OnVisitShell(const GtmSmartPtr<GtmBrepShell>&) { return true; }
    virtual bool OnVisitTFace(const GtmSmartPtr<GtmBrepTFace>&) { return true; }
    virtual bool OnVisitFace(const GtmSmartPtr<GtmBrepFace>&) { return true; }
    virtual bool OnVisitTSurface(const GtmSmartPtr<GtmBrepTSurface>&) { return true; }
    virtual bool OnVisitSurface(const GtmSmartPtr<GtmBrepSurface>&) { return true; }
    virtual bool OnVisitLoop(const GtmSmartPtr<GtmBrepLoop>&) { return true; }
    virtual bool OnVisitTEdge(const GtmSmartPtr<GtmBrepTEdge>&) { return true; }
    virtual bool OnVisitUVGeom(const GtmSmartPtr<GtmBrepUVGeom>&) { return true; }
    virtual bool OnVisitEdge(const GtmSmartPtr<GtmBrepEdge>&) { return true; }
    virtual bool OnVisitCurve(const GtmSmartPtr<GtmBrepCurve>&) { return true; }
    virtual bool OnVisitTVertex(const GtmSmartPtr<GtmBrepTVertex>&) { return true; }
    virtual bool OnVisitVertex(const GtmSmartPtr<GtmBrepVertex>&) { return true; }
    virtual bool OnVisitPoint(const GtmSmartPtr<GtmBrepPoint>&) { return true; }

    // OnPreVisitUpToDown, the walk from the element (a geometry element: its hook alone), then
    // OnPostVisitUpToDown. A null element: the two calls alone.
    void VisitUpToDown(const GtmSmartPtr<GtmBrepVolume>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepShell>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepTFace>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepFace>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepTSurface>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepLoop>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepTEdge>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepEdge>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepTVertex>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepVertex>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepSurface>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepUVGeom>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepCurve>& pzElement);
    void VisitUpToDown(const GtmSmartPtr<GtmBrepPoint>& pzElement);

    bool IsVisitSharedOnce() const { return m_bVisitSharedOnce; }

protected:
    // The recursive walk, one per topology kind: the element's hook, then (when it returned true)
    // what lies below it.
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepVolume> pzVolume);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepShell> pzShell);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepTFace> pzTFace);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepFace> pzFace);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepTSurface> pzTSurface);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepLoop> pzLoop);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepTEdge> pzTEdge);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepEdge> pzEdge);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepTVertex> pzTVertex);
    void DoVisitUpToDown(GtmSmartPtr<GtmBrepVertex> pzVertex);

    bool m_bVisitSharedOnce = false;

private:
    template <class T> void VisitTopology(const GtmSmartPtr<T>& pzElement);
    template <class T, class Hook> void VisitGeometry(const GtmSmartPtr<T>& pzElement, Hook hook);
};

} // namespace gtl
