/*
 * Keeps a curve whose place in the model is known only through its pair. Scope questions go to
 * m_zLink, which asks the paired topology element at each call, so the answer follows the pair and
 * is null without one. Loading fills the value and the hook in separate steps, and a further step
 * checks the class of the hook's partner.
 */
#include "qomall/qom/src/gtl_model/gtmbrepcurve.h"

#include "qomall/qom/src/gtl_model/gtmbrepedge.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepCurve, GtmElement)

GtmBrepCurve::GtmBrepCurve() : m_zLink(this) { }

GtmBrepCurve::~GtmBrepCurve() = default;

void GtmBrepCurve::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepCurve::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            // The value goes out as its unsigned bit pattern: -1 is written as 4294967295, and the
            // cast after loading gives -1 again.
            ar << m_zCurve << static_cast<uint32_t>(m_nStoredValue);
        } else {
            uint32_t nValue = 0;
            ar >> m_zCurve >> nValue;
            m_nStoredValue = static_cast<int32_t>(nValue);
        }
    GTU_TRY_END
}

void GtmBrepCurve::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepCurve::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zLink.SerializeRelations(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepCurve::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepCurve::GetElementOwnerScope")
        return m_zLink.GetElementOwnerScope();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepCurve::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepCurve::FindBelongingCompRepScope")
        return m_zLink.FindBelongingCompRepScope();
    GTU_TRY_END
}

void GtmBrepCurve::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepCurve::OnDeleteElement")
        m_zLink.BreakPairWithNotify();
        // The break above gave back the pair's reference, so from here the curve relies on the one
        // its caller holds.
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmBrepCurve::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepCurve::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zLink.GetRUH(), &GtmBrepEdge::GetCurveRUH);
    GTU_TRY_END
}

} // namespace gtl
