// A B-rep edge: its start and end vertex uses, its curve and the edge uses that refer to it.
// Runtime class "GtmBrepEdge", creatable, base GtmCompRepChildElement, kind 2.
//
// Held by its scope's child list and by each edge use of its edge-use list; holds its two vertex
// uses and its curve (1-to-1 each); its back-net hook holds nothing. Archive form: contents: the
// element part; relations: the child-element part, the edge-use list, the start and end vertex-use
// hooks, the curve hook, then the back-net hook (raw archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmBrepCurve;
class GtmBrepTVertex;
class GtmCompRepScope;

class GtmBrepEdge : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepEdge)

public:
    GtmBrepEdge();
    // Leaves the back net, lets go of its curve, end and start vertex uses, then of its edge
    // uses; never raises.
    ~GtmBrepEdge() override;

    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepEdge.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepEdge.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 2; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes its curve, its start and its end vertex use, then every edge use that refers to it,
    // leaves the back net, then leaves its scope.
    void OnDeleteElement() override;
    bool IsBrepElement() const override { return true; }

    // The vertex uses paired with the start and end hooks, and the curve; null when unpaired.
    GtmSmartPtr<GtmBrepTVertex> GetStartTVertex() const;
    GtmSmartPtr<GtmBrepTVertex> GetEndTVertex() const;
    GtmSmartPtr<GtmBrepCurve> GetCurve() const;
    bool IsSetCurve() const;

    // The back net's scope; the owner scope; the first edge use (list order) that finds one.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUH1ToN& GetTEdgesRUH() { return m_zTEdgesRUH; }
    const GtmRUH1ToN& GetTEdgesRUH() const { return m_zTEdgesRUH; }
    // Pair with a vertex use's edge hook; the edge holds the vertex use.
    GtmRUH1To1& GetStartTVertexRUH() { return m_zStartTVertexRUH; }
    GtmRUH1To1& GetEndTVertexRUH() { return m_zEndTVertexRUH; }
    // Pairs with the curve's hook; the edge holds the curve.
    GtmRUH1To1& GetCurveRUH() { return m_zCurveRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    const GtmRUHNTo1& GetBackNetRUH() const { return m_zBackNetRUH; }

private:
    GtmRUH1ToN m_zTEdgesRUH;
    GtmRUH1To1 m_zStartTVertexRUH;
    GtmRUH1To1 m_zEndTVertexRUH;
    GtmRUH1To1 m_zCurveRUH;
    GtmRUHNTo1 m_zBackNetRUH;
};

} // namespace gtl
