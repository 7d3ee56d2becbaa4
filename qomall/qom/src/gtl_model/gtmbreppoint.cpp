/*
 * Saves, loads, deletes and finds the scope of a single coordinate triple whose place in the model
 * comes from its link to a vertex. Contents carry the numbers and relations carry the link, both
 * after the base class's part. A last loading phase then checks what the link was paired with.
 * Scope questions go straight to the link, so the answer changes as soon as the pair is broken.
 */
#include "qomall/qom/src/gtl_model/gtmbreppoint.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmbrepvertex.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepPoint, GtmElement)

GtmBrepPoint::GtmBrepPoint() : m_zLink(this) { }

GtmBrepPoint::~GtmBrepPoint() = default;

void GtmBrepPoint::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepPoint::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_adPoint;
        } else {
            ar >> m_adPoint;
        }
    GTU_TRY_END
}

void GtmBrepPoint::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepPoint::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        // Written and read at the same place, right after the base part; moving it would misread
        // existing archives.
        m_zLink.SerializeRelations(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepPoint::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepPoint::GetElementOwnerScope")
        return m_zLink.GetElementOwnerScope();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepPoint::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepPoint::FindBelongingCompRepScope")
        return m_zLink.FindBelongingCompRepScope();
    GTU_TRY_END
}

void GtmBrepPoint::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepPoint::OnDeleteElement")
        m_zLink.BreakPairWithNotify();
        // Comes after the pair is broken, so those notifications go out while the generic
        // relations still exist.
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmBrepPoint::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepPoint::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        GtxCheckPairedWith(ar, m_zLink.GetRUH(), &GtmBrepVertex::GetPointRUH);
    GTU_TRY_END
}

} // namespace gtl
