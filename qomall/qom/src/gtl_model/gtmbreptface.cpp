/*
 * Implements a face's use in a shell, which has little state of its own: one stored value and two
 * links. The shell link decides its lifetime and is the first route to a scope; the face link is
 * the fallback. Deletion cuts the first and leaves the second for the destructor.
 */
#include "qomall/qom/src/gtl_model/gtmbreptface.h"

#include "qomall/qom/src/gtl_model/gtmbrepface.h"
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepTFace, GtmElement)

GtmBrepTFace::GtmBrepTFace() : m_zShellRUH(this), m_zFaceRUH(this) { }

// The declaration order of the two hooks fixes the order of release; swapping the members would
// leave the shell before the face.
GtmBrepTFace::~GtmBrepTFace() = default;

void GtmBrepTFace::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTFace::SerializeContents")
        GtmElement::SerializeContents(ar);
        GtxSerializeStoredValue(ar, m_nStoredValue0);
    GTU_TRY_END
}

void GtmBrepTFace::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepTFace::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zShellRUH.SerializeDelayed(ar);
        m_zFaceRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepTFace::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepTFace::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

void GtmBrepTFace::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepTFace::OnDeleteElement")
        GtxDetachMemberWithEvents(m_zShellRUH);
        DeleteGenericRUHList();
    GTU_TRY_END
}

// A shell without a scope gives null here even when the face is in a back net. The face is asked
// only after the shell link is gone, as after OnDeleteElement.
GtmSmartPtr<GtmCompRepScope> GtmBrepTFace::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepTFace::FindBelongingCompRepScope")
        return GtxFindScopeOfUse<GtmBrepShell, GtmBrepFace>(m_zShellRUH, m_zFaceRUH);
    GTU_TRY_END
}

} // namespace gtl
