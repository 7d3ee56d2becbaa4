// A B-rep edge use: one edge as used by one loop. Runtime class "GtmBrepTEdge", creatable, base
// GtmElement, kind 3.
//
// Held by its loop's edge-use list; holds its edge (a member of the edge's edge-use list) and its
// UV geometry (1-to-1); its place in a surface use's edge-use list holds nothing. Archive form:
// contents: the element part, then three stored values (u32 each; the third only in raw archives
// and for class schemas 41 to 49 and 60 and up); relations: the element part, the loop hook, the
// edge hook, the UV-geometry hook, then the surface-use hook (raw archives only).
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepTEdge : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepTEdge)

public:
    GtmBrepTEdge();
    // Leaves its surface use, its UV geometry (releasing it), its edge (releasing it) and its
    // loop; never raises.
    ~GtmBrepTEdge() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    int32_t GetElementTypeCode() const override { return 3; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes its UV geometry, leaves its loop (the loop's change step, post-detach events on
    // both), then its generic relations go; its edge and surface use stay until it is destroyed.
    void OnDeleteElement() override;

    // In a loop: the loop's result (final); else, when its edge is in a back net, the edge's
    // result; else null.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;

    GtmRUHNTo1& GetLoopRUH() { return m_zLoopRUH; }
    GtmRUHNTo1& GetEdgeRUH() { return m_zEdgeRUH; }
    // Pairs with the UV geometry's hook; the edge use holds the UV geometry.
    GtmRUH1To1& GetUVGeomRUH() { return m_zUVGeomRUH; }
    GtmRUHNTo1& GetTSurfaceRUH() { return m_zTSurfaceRUH; }
    uint32_t GetStoredValue(int i) const { return m_anStoredValue[i]; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUHNTo1 m_zLoopRUH;
    GtmRUHNTo1 m_zEdgeRUH;
    GtmRUH1To1 m_zUVGeomRUH;
    uint32_t m_anStoredValue[3] = {0, 0, 0}; // m_nStoredValue0 to m_nStoredValue2
    GtmRUHNTo1 m_zTSurfaceRUH;
};

// Whether an edge use's third stored value is in the archive: raw archives, and class schemas S
// (bit 31 cleared) with S / 10 of 6 or more, or S / 10 of 4 and S mod 10 of 1 or more.
bool GtxTEdgeStoresThirdValue(const GtmArchive& ar);

} // namespace gtl
