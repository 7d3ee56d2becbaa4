// A B-rep vertex: its point and the vertex uses that refer to it. Runtime class "GtmBrepVertex",
// creatable, base GtmCompRepChildElement, kind 0.
//
// Held by its scope's child list and by each vertex use of its vertex-use list; holds its point
// (1-to-1); its back-net hook holds nothing. Unlike the other back-net kinds, a deleted vertex
// stays in its back net until it is relinked there or destroyed. Archive form: contents: the
// element part; relations: the child-element part, the vertex-use list, the point hook, then the
// back-net hook (raw archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepVertex : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepVertex)

public:
    GtmBrepVertex();
    // Leaves the back net, lets go of its point, then of its vertex uses; never raises.
    ~GtmBrepVertex() override;

    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepVertex.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepVertex.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 0; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes its point, detaches every vertex use (each use's reference released; the uses stay
    // with their edges), then leaves its scope; the back net keeps it.
    void OnDeleteElement() override;
    bool IsBrepElement() const override { return true; }

    // Whether the point hook is paired.
    bool IsSetPoint() const;

    // The back net's scope; the owner scope; the first vertex use (list order) that finds one.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUH1ToN& GetTVerticesRUH() { return m_zTVerticesRUH; }
    const GtmRUH1ToN& GetTVerticesRUH() const { return m_zTVerticesRUH; }
    // Pairs with the point's hook; the vertex holds the point.
    GtmRUH1To1& GetPointRUH() { return m_zPointRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }

private:
    GtmRUH1ToN m_zTVerticesRUH;
    GtmRUH1To1 m_zPointRUH;
    GtmRUHNTo1 m_zBackNetRUH;
};

} // namespace gtl
