// The base of the elements that a representation scope owns directly: polygon volumes,
// multi-polylines, multi-points and the B-rep volumes, faces, surface uses, edges and vertices.
// Runtime class "GtmCompRepChildElement", not creatable, base GtmElement.
//
// Ownership: the element is a member of at most one scope's child list through its owner-scope
// hook; while it is a member the list holds one counted reference to it. The element holds
// nothing of its scope.
//
// Archive form: contents: the element part; relations: the element part, then the owner-scope
// hook through the delayed pass (its membership is stored by the scope's child list).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCloneListener;
class GtmCompRep;
class GtmMultiPoint;
class GtmMultiPolyline;
class GtmPolygonVolume;

class GtmCompRepChildElement : public GtmElement {
    GTM_DECLARE_DYNAMIC(GtmCompRepChildElement)

public:
    GtmCompRepChildElement();
    // Still in a child list: both owners notified, the list's count and reference go, without
    // the pre-detach event.
    ~GtmCompRepChildElement() override;

    void SerializeRelations(GtmArchive& ar) override;
    // The scope whose child list holds the element; null when it is in none.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves the child list (element and scope notified, count - 1, unlinked, pre-detach event
    // 8, the list's reference released), then the generic relations go. Subclasses run it at the
    // end of their own deletion.
    void OnDeleteElement() override;

    // The operations the class adds, in the order of their virtual slots.
    // Transforms the properties of the element and of every element below it, each once
    // (tolerance, 4x4 matrix of 16 doubles), each followed by its OnPostTransformProperties.
    // Elements transformed before an error stay transformed.
    virtual void OnTransform(double dZeroTol, const double adMatrix[16]);
    // Creates a copy of the element in the target representation and returns it through
    // rpzResult; the listener, when given, hears of it. Here: GtuRuntimeError "not implemented".
    virtual void OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                                   GtmCloneListener* pListener);
    // Whether the element is one of the B-rep kinds; false here.
    virtual bool IsBrepElement() const { return false; }

    // NotifyChanged, then the shape-changed event: what every edit of the element's geometry sends.
    void NotifyShapeChanged();

    // The member hook in a scope's child list.
    GtmRUHNTo1& GetOwnerScopeRUH() { return m_zOwnerScopeRUH; }
    const GtmRUHNTo1& GetOwnerScopeRUH() const { return m_zOwnerScopeRUH; }

private:
    GtmRUHNTo1 m_zOwnerScopeRUH;
};

// New elements created by runtime class in the owner's family and added to the owner's scope
// (created when it has none), which numbers them. Raise GtuRuntimeError "!pzOwner.IsNull()"
// before anything is created; an element whose attach failed is freed with its last pointer.
GtmSmartPtr<GtmMultiPoint> GtxCreateMultiPoint(const GtmSmartPtr<GtmCompRep>& pzOwner);
// nValue: the polyline set's initial value.
GtmSmartPtr<GtmMultiPolyline> GtxCreateMultiPolyline(const GtmSmartPtr<GtmCompRep>& pzOwner, uint32_t nValue);
GtmSmartPtr<GtmPolygonVolume> GtxCreatePolygonVolume(const GtmSmartPtr<GtmCompRep>& pzOwner);

} // namespace gtl
