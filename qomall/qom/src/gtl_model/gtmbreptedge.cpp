/*
 * Implements an edge's use in a loop: version-dependent persistence, scope lookup through the loop
 * or the edge, and deletion. Storing and loading run through the same statements and the same
 * version tests, so both directions agree on which fields exist. Deletion removes the UV geometry
 * and the loop link but leaves the edge link to the destructor, so the edge can still supply a
 * scope afterwards if it is in a back net.
 */
#include "qomall/qom/src/gtl_model/gtmbreptedge.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbreploop.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTEdge, GtmElement)

GtmBrepTEdge::GtmBrepTEdge()
    : m_zLoopRUH(this), m_zEdgeRUH(this), m_zUVGeomRUH(this, GtmRUHHold::Partner), m_zTSurfaceRUH(this)
{
}

// The hooks' own destructors, in reverse order of declaration: the surface use, the UV geometry,
// the edge, the loop.
GtmBrepTEdge::~GtmBrepTEdge() = default;

// Not a plain minimum version, so GtxHasClassSchema cannot replace it. Schema 40 gives 4 and 0:
// absent; 41 gives 4 and 1: present; 55 gives 5 and 5: absent; 60 gives 6 and 0: present.
bool GtxTEdgeStoresThirdValue(const GtmArchive& ar)
{
    if (ar.IsRaw()) return true;
    // The flag bit must be cleared before dividing; left in, it would make the quotient far larger
    // than 6 and every schema would pass.
    const uint32_t nSchema = ar.GetObjectSchema(GtmBrepTEdge::GetRuntimeClassStatic()) & ~GTM_SCHEMA_VERSIONABLE;
    return nSchema / 10 >= 6 || (nSchema / 10 == 4 && nSchema % 10 >= 1);
}

void GtmBrepTEdge::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTEdge::SerializeContents")
        GtmElement::SerializeContents(ar);
        GtxSerializeStoredValue(ar, m_anStoredValue[0]);
        GtxSerializeStoredValue(ar, m_anStoredValue[1]);
        // When the test fails on loading, the member keeps its value, which is 0 in a newly
        // constructed edge use.
        if (GtxTEdgeStoresThirdValue(ar)) GtxSerializeStoredValue(ar, m_anStoredValue[2]);
    GTU_TRY_END
}

void GtmBrepTEdge::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTEdge::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zLoopRUH.SerializeDelayed(ar);
        m_zEdgeRUH.SerializeDelayed(ar);
        m_zUVGeomRUH.SerializeDelayedScopeLink(ar);
        if (ar.IsRaw()) m_zTSurfaceRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTEdge::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepTEdge::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

// The UV geometry is deleted while the edge use is still in its loop, so a scope search through
// the edge use still reaches the loop. The smart pointer from GetPairOwner ends with the
// condition; the pair's own hold keeps the geometry alive into DeleteElement.
void GtmBrepTEdge::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepTEdge::OnDeleteElement")
        if (GtmElement* pUVGeom = GtxDynamicCast<GtmElement>(m_zUVGeomRUH.GetPairOwner().Get()))
            pUVGeom->DeleteElement();
        GtxDetachMemberWithEvents(m_zLoopRUH);
        DeleteGenericRUHList();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepTEdge::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepTEdge::FindBelongingCompRepScope")
        return GtxFindScopeOfUse<GtmBrepLoop, GtmBrepEdge>(m_zLoopRUH, m_zEdgeRUH);
    GTU_TRY_END
}

void GtmBrepTEdge::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTEdge::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zUVGeomRUH, &GtmBrepUVGeom::GetTopologyRUH);
    GTU_TRY_END
}

} // namespace gtl
