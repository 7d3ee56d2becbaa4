// One operation run over an element of a representation and over what belongs to it: a B-rep
// element and its topology and geometry below it, a polygon volume and its faces, or a single
// element of another kind. Subclasses give the per-element operation; visitors are plain classes
// built on the stack by their users (not model objects, not deleted through this base).
#pragma once

#include "qomall/qom/src/gtl_model/gtmbrepvisitor.h"

namespace gtl {

class GtmElement;
class GtmPolygonVolume;

class GtmCompRepVisitor {
public:
    // The adapter that walks B-rep bodies for a representation visitor: every element the B-rep
    // walk meets goes to the main visitor's OnElementOperation, whose result decides the descent.
    // A face, edge or vertex shared by several uses is walked from its first use only.
    class BrepVisitor : public GtmBrepVisitor {
    public:
        // Raises GtuRuntimeError "m_pzMainVisitor != NULL" for a null main visitor.
        explicit BrepVisitor(GtmCompRepVisitor* pMainVisitor);
        ~BrepVisitor() override = default;
        bool OnVisitVolume(const GtmSmartPtr<GtmBrepVolume>& p) override;
        bool OnVisitShell(const GtmSmartPtr<GtmBrepShell>& p) override;
        bool OnVisitTFace(const GtmSmartPtr<GtmBrepTFace>& p) override;
        bool OnVisitFace(const GtmSmartPtr<GtmBrepFace>& p) override;
        bool OnVisitTSurface(const GtmSmartPtr<GtmBrepTSurface>& p) override;
        bool OnVisitSurface(const GtmSmartPtr<GtmBrepSurface>& p) override;
        bool OnVisitLoop(const GtmSmartPtr<GtmBrepLoop>& p) override;
        bool OnVisitTEdge(const GtmSmartPtr<GtmBrepTEdge>& p) override;
        bool OnVisitUVGeom(const GtmSmartPtr<GtmBrepUVGeom>& p) override;
        bool OnVisitEdge(const GtmSmartPtr<GtmBrepEdge>& p) override;
        bool OnVisitCurve(const GtmSmartPtr<GtmBrepCurve>& p) override;
        bool OnVisitTVertex(const GtmSmartPtr<GtmBrepTVertex>& p) override;
        bool OnVisitVertex(const GtmSmartPtr<GtmBrepVertex>& p) override;
        bool OnVisitPoint(const GtmSmartPtr<GtmBrepPoint>& p) override;

    private:
        bool Forward(GtmElement* pElement);
        GtmCompRepVisitor* m_pzMainVisitor; // not owned
    };

    // The operations of a visitor, in the order of their virtual slots.
    // Before the walk; nothing here.
    virtual void OnPreOperation() { }
    // The operation on one element; true: the walk goes below it.
    virtual bool OnElementOperation(GtmElement* pElement) = 0;
    // After the walk; nothing here.
    virtual void OnPostOperation() { }

    // OnPreOperation, DoOperationSub(pElement), OnPostOperation.
    void DoOperation(GtmElement* pElement);
    // The walk for the element's class, by the first row of the dispatch table (in
    // gtmcomprepvisitor.cpp) that its runtime class is, or derives from: B-rep elements walked top
    // down, multi-points, multi-polylines, polygon faces and triangle-set sections alone, polygon
    // volumes with their faces, other classes not at all.
    void DoOperationSub(GtmElement* pElement);
    // OnElementOperation with the volume; when it returned true, with each of the volume's faces
    // in list order (their results are not used).
    void DoOperationImpl(GtmPolygonVolume* pVolume);

protected:
    GtmCompRepVisitor() = default;
    ~GtmCompRepVisitor() = default;
    GtmCompRepVisitor(const GtmCompRepVisitor&) = default;
    GtmCompRepVisitor& operator=(const GtmCompRepVisitor&) = default;
};

} // namespace gtl
