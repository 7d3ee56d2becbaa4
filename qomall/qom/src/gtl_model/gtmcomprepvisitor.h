// One operation run over an element of a representation and over what belongs to it: a B-rep
// element and its topology and geometry below it, a polygon volume and its faces, or a single
// element of another kind. Subclasses give the per-element operation; visitors are plain classes
// built on the stack by their users (not model objects, not deleted through this base).
#pragma once

namespace gtl {

class GtmElement;
class GtmPolygonVolume;

class GtmCompRepVisitor {
public:
    // The operations of a visitor, in the order of their virtual slots.
    // Before the walk; nothing here.
    virtual void OnPreOperation() {}
    // The operation on one element; true: the walk goes below it.
    virtual bool OnElementOperation(GtmElement* pElement) = 0;
    // After the walk; nothing here.
    virtual void OnPostOperation() {}

    // OnPreOperation, DoOperationSub(pElement), OnPostOperation.
    void DoOperation(GtmElement* pElement);
    // The walk for the element's class, by the first row of the dispatch table (in
    // gtmcomprepvisitor.cpp) that its runtime class is, or derives from: B-rep elements walked top
    // down, multi-points, multi-polylines, polygon faces and triangle-set sections alone, polygon
    // volumes with their faces, other classes not at all. A B-rep element raises
    // GtuNotSupportedException until the kernel has the B-rep walk.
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
