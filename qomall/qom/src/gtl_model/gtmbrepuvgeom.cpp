#include "qomall/qom/src/gtl_model/gtmbrepuvgeom.h"

#include "qomall/qom/src/gtl_model/gtmbreptedge.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepUVGeom, GtmElement)

GtmBrepUVGeom::GtmBrepUVGeom() : m_zLink(this) { }

GtmBrepUVGeom::~GtmBrepUVGeom() = default;

void GtmBrepUVGeom::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_zFirstCurve << m_zSecondCurve;
        } else {
            ar >> m_zFirstCurve >> m_zSecondCurve;
        }
    GTU_TRY_END
}

void GtmBrepUVGeom::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zLink.SerializeRelations(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepUVGeom::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::GetElementOwnerScope")
        return m_zLink.GetElementOwnerScope();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepUVGeom::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::FindBelongingCompRepScope")
        return m_zLink.FindBelongingCompRepScope();
    GTU_TRY_END
}

void GtmBrepUVGeom::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::OnDeleteElement")
        m_zLink.BreakPairWithNotify();
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmBrepUVGeom::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepUVGeom::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zLink.GetRUH(), &GtmBrepTEdge::GetUVGeomRUH);
    GTU_TRY_END
}

} // namespace gtl
