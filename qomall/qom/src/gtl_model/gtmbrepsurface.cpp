/*
 * Gives one surface value its persistence, scope lookup and deletion, all of which lean on the
 * link to a surface use. The value travels with the contents and the link with the relations, so
 * the pair is known only once relations are loaded, and the partner check runs in a later phase.
 */
#include "qomall/qom/src/gtl_model/gtmbrepsurface.h"

#include "qomall/qom/src/gtl_model/gtmbreptsurface.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepSurface, GtmElement)

GtmBrepSurface::GtmBrepSurface() : m_zLink(this) { }

// Members are destroyed in reverse order, so the surface value is already gone when the link
// breaks a remaining pair. Code reached from that step must not read the surface.
GtmBrepSurface::~GtmBrepSurface() = default;

void GtmBrepSurface::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepSurface::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_zSurface;
        } else {
            ar >> m_zSurface;
        }
    GTU_TRY_END
}

void GtmBrepSurface::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepSurface::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zLink.SerializeRelations(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepSurface::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepSurface::GetElementOwnerScope")
        return m_zLink.GetElementOwnerScope();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepSurface::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepSurface::FindBelongingCompRepScope")
        return m_zLink.FindBelongingCompRepScope();
    GTU_TRY_END
}

void GtmBrepSurface::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepSurface::OnDeleteElement")
        m_zLink.BreakPairWithNotify();
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmBrepSurface::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepSurface::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        // The base phase runs first; the accessor passed here names the surface use's hook that
        // counts as the right partner.
        GtxCheckPairedWith(ar, m_zLink.GetRUH(), &GtmBrepTSurface::GetSurfaceRUH);
    GTU_TRY_END
}

} // namespace gtl
