/*
 * Accepts the alias path of an unloaded target for an element seen without an occurrence, then
 * leaves unbinding and waiting to the base class's SetUnloadedAliasAndWait.
 */
#include "qomall/qom/src/gtl_model/gtmimportedelement.h"

#include "qomall/qom/src/gtl_model/gtmoccurrence.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmImportedElement, GtmImportedElementBase)

void GtmImportedElement::OnSetUnloadedAlias(const GtmSmartPtr<GtmOccurrence>& pzSpecifyingOcc,
                                            const GtmAliasPath& zPath,
                                            const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner)
{
    GTU_TRY_BEGIN("GtmImportedElement::OnSetUnloadedAlias")
        GTU_REQUIRE(zPath.IsValid(), "zPath.IsValid()");
        // Checked, like the path, before any state changes, so a refused call leaves the binding,
        // the path and the waiting list as they were.
        GTU_REQUIRE(pzSpecifyingOcc.IsNull(), "pzSpecifyingOcc.IsNull()");
        SetUnloadedAliasAndWait(zPath, pzWaitingOwner);
    GTU_TRY_END
}

} // namespace gtl
