// A B-rep vertex use: the start or the end of one edge, referring to one vertex. Runtime class
// "GtmBrepTVertex", creatable, base GtmElement, kind 1.
//
// Held by its edge (through the edge's start or end hook, paired with this use's edge hook);
// holds its vertex (a member of the vertex's vertex-use list). Whether it is the start or the end
// is known only from the edge. Archive form: contents: the element part, then the stored value
// (u32); relations: the element part, the edge hook, then the vertex hook.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepTVertex : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepTVertex)

public:
    GtmBrepTVertex();
    // Leaves its vertex (releasing it), then unpairs from its edge; never raises.
    ~GtmBrepTVertex() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    int32_t GetElementTypeCode() const override { return 1; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Unpairs from its edge (both notified, post-detach events on the edge and on the use, the
    // edge's reference released), then its generic relations go; its vertex stays until it is
    // destroyed.
    void OnDeleteElement() override;

    // Paired with an edge: the edge's result (final); else null.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;

    // Pairs with an edge's start or end hook.
    GtmRUH1To1& GetEdgeRUH() { return m_zEdgeRUH; }
    GtmRUHNTo1& GetVertexRUH() { return m_zVertexRUH; }
    int32_t GetStoredValue0() const { return m_nStoredValue0; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUH1To1 m_zEdgeRUH;
    GtmRUHNTo1 m_zVertexRUH;
    int32_t m_nStoredValue0 = -1;
};

} // namespace gtl
