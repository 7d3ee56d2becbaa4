/*
 * Keeps the specifying occurrence beside the imported element's alias: setting an unloaded alias
 * stores it before the wait is set up, and the counted-pointer phase writes or reads it after the
 * base's own pointers, an order both directions share.
 */
#include "qomall/qom/src/gtl_model/gtmassyelement.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAssyElement, GtmImportedElementBase)

GtmAssyElement::~GtmAssyElement()
{
    GTU_NOTHROW_BEGIN("GtmAssyElement::~GtmAssyElement")
        m_pzSpecifyingOcc.Reset();
    GTU_NOTHROW_END
}

void GtmAssyElement::OnSetUnloadedAlias(const GtmSmartPtr<GtmOccurrence>& pzSpecifyingOcc, const GtmAliasPath& zPath,
                                        const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner)
{
    GTU_TRY_BEGIN("GtmAssyElement::OnSetUnloadedAlias")
        GTU_REQUIRE(zPath.IsValid(), "zPath.IsValid()");
        // Both checks stand before NotifyChanged, so a refused call leaves the element unmarked
        // and its occurrence unchanged.
        GTU_REQUIRE(!pzSpecifyingOcc.IsNull(), "!pzSpecifyingOcc.IsNull()");
        NotifyChanged();
        m_pzSpecifyingOcc = pzSpecifyingOcc;
        SetUnloadedAliasAndWait(zPath, pzWaitingOwner);
    GTU_TRY_END
}

void GtmAssyElement::SerializeSmartPtrs(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmAssyElement::SerializeSmartPtrs")
        GtmImportedElementBase::SerializeSmartPtrs(ar);
        if (ar.IsStoring()) {
            ar.WriteObjectPtr(m_pzSpecifyingOcc);
            return;
        }
        ar.ReadObjectPtr(m_pzSpecifyingOcc);
    GTU_TRY_END
}

} // namespace gtl
