// What the four B-rep geometry elements (surface, UV geometry, curve, point) share: the 1-to-1
// hook to the topology element that uses the geometry (surface use, edge use, edge, vertex), kept
// first in each class after its GtmElement part.
//
// Ownership: while paired, the pair holds the geometry element once; the topology side's hook
// names that rule (GtmRUHHold::Partner), this hook none, so a pair made from either end (also by
// loading) holds the geometry once. Breaking the pair from the geometry side gives it back.
// Observer policy: GtmRUH1To1ObserverForShapeChanged (the topology end fires shape-changed).
#pragma once

#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

namespace gtl {

class GtmArchive;
class GtmCompRepScope;
class GtmElement;
class GtmElementOwnerScope;

class GtmBrepGeometryLink {
public:
    // An unpaired hook owned by pGeometry.
    explicit GtmBrepGeometryLink(GtmElement* pGeometry);
    GtmBrepGeometryLink(const GtmBrepGeometryLink&) = delete;
    GtmBrepGeometryLink& operator=(const GtmBrepGeometryLink&) = delete;

    GtmRUH1To1& GetRUH() { return m_zTopologyRUH; }
    const GtmRUH1To1& GetRUH() const { return m_zTopologyRUH; }
    // The topology element paired with the geometry; null when unpaired.
    GtmSmartPtr<GtmElement> GetTopologyElement() const;
    // The representation scope of the paired topology element (its own search); null when
    // unpaired or when that element belongs to no scope.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    // The same as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const;
    // The notifying break of the pair, only when paired: the geometry is notified, the topology
    // element notified and its shape-changed event fired, both ends cleared, the pre-detach events
    // (8) of the topology element and then of the geometry, and the pair's reference to the
    // geometry given back (the caller holds the geometry: DeleteElement does).
    void BreakPairWithNotify();
    // The relations phase of the hook: registered in the collect pass and stored with the pair's
    // partner object, so the geometry and its topology element travel together.
    void SerializeRelations(GtmArchive& ar);

private:
    GtmRUH1To1 m_zTopologyRUH;
};

} // namespace gtl
