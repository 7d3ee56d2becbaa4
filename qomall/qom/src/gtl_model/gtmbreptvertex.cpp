#include "qomall/qom/src/gtl_model/gtmbreptvertex.h"

#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTVertex, GtmElement)

GtmBrepTVertex::GtmBrepTVertex() : m_zEdgeRUH(this), m_zVertexRUH(this) { }

// The hooks' own destructors, in reverse order of declaration: the vertex, then the edge.
GtmBrepTVertex::~GtmBrepTVertex() = default;

void GtmBrepTVertex::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTVertex::SerializeContents")
        GtmElement::SerializeContents(ar);
        GtxSerializeStoredValue(ar, m_nStoredValue0);
    GTU_TRY_END
}

void GtmBrepTVertex::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTVertex::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zEdgeRUH.SerializeDelayed(ar);
        m_zVertexRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTVertex::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepTVertex::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

void GtmBrepTVertex::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepTVertex::OnDeleteElement")
        if (m_zEdgeRUH.IsPaired()) {
            // Both alive until the events are out: the edge's reference may be the last.
            const GtmSmartPtr<GtmObject> pzEdge = m_zEdgeRUH.GetPairOwner();
            const GtmSmartPtr<GtmBrepTVertex> pzKeep(this);
            m_zEdgeRUH.Attach(nullptr); // this use, then the edge, notified; both hooks cleared
            GtmRUHObserverForRukBackNet::OnPostDetach(pzEdge.Get());
            GtmRUHObserverForRukBackNet::OnPostDetach(this);
        }
        DeleteGenericRUHList();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepTVertex::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepTVertex::FindBelongingCompRepScope")
        const GtmSmartPtr<GtmBrepEdge> pzEdge(GtxDynamicCast<GtmBrepEdge>(m_zEdgeRUH.GetPairOwner().Get()));
        return pzEdge.IsNull() ? GtmSmartPtr<GtmCompRepScope>() : pzEdge->FindBelongingCompRepScope();
    GTU_TRY_END
}

void GtmBrepTVertex::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTVertex::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zEdgeRUH, &GtmBrepEdge::GetStartTVertexRUH, &GtmBrepEdge::GetEndTVertexRUH);
    GTU_TRY_END
}

} // namespace gtl
